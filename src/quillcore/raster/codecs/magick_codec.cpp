// The older formats, read through GraphicsMagick with the coder chosen by the file extension
// (the content is not trusted to pick a coder: a ".tga" is only ever read as Targa).
#include <magick/api.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "raster/codecs/codec_util.h"

namespace quill::raster::codecs {
namespace {

void SilentError(const ExceptionType, const char*, const char*) {}

void StartMagick() {
  static std::once_flag once;
  std::call_once(once, [] {
    InitializeMagick(nullptr);
    SetErrorHandler(SilentError);
    SetWarningHandler(SilentError);
    SetMagickResourceLimit(WidthResource, kMaxSide);
    SetMagickResourceLimit(HeightResource, kMaxSide);
    SetMagickResourceLimit(PixelsResource, kMaxPixels);
  });
}

const char* CoderFor(std::string_view ext) {
  struct Map {
    std::string_view ext;
    const char* coder;
  };
  static constexpr Map kMap[] = {
      {"tga", "TGA"}, {"win", "TGA"}, {"vst", "TGA"}, {"vda", "TGA"}, {"icb", "TGA"},  {"pcx", "PCX"},
      {"pcc", "PCX"}, {"scr", "PCX"}, {"sgi", "SGI"}, {"rgb", "SGI"}, {"rgba", "SGI"}, {"bw", "SGI"},
      {"pcd", "PCD"}, {"cut", "CUT"}, {"rla", "RLA"}, {"rpf", "RLA"}, {"wmf", "WMF"},  {"fax", "FAX"},
  };
  for (const Map& m : kMap) {
    if (m.ext == ext) return m.coder;
  }
  return nullptr;
}

struct ImageInfoFree {
  void operator()(ImageInfo* info) const { DestroyImageInfo(info); }
};
struct ImageFree {
  void operator()(Image* image) const { DestroyImageList(image); }
};
struct ExceptionScope {
  ExceptionInfo info;
  ExceptionScope() { GetExceptionInfo(&info); }
  ~ExceptionScope() { DestroyExceptionInfo(&info); }
  std::string Reason(const char* fallback) const {
    std::string text = info.reason ? info.reason : fallback;
    if (info.description) text += std::string(" (") + info.description + ")";
    return text;
  }
};

// libwmf prints its complaints about a broken header on stderr itself, past GraphicsMagick's
// handlers; so only data that starts like a metafile (placeable or plain) is handed over.
bool LooksLikeWmf(Bytes data) {
  if (data.size() >= 22 + 18 && Le32(data.data()) == 0x9AC6CDD7u) return true;
  return data.size() >= 18 && (Le16(data.data()) == 1 || Le16(data.data()) == 2) &&
         Le16(data.data() + 2) == 9;
}

}  // namespace

bool DecodeWithMagick(Bytes data, std::string_view ext, Bitmap& out, std::string* error) {
  const char* coder = CoderFor(ext);
  if (!coder) return Fail(error, "no loader for the extension \"" + std::string(ext) + "\"");
  if (data.empty()) return Fail(error, "the file is empty");
  if (std::string_view(coder) == "WMF" && !LooksLikeWmf(data)) return Fail(error, "not a Windows metafile");
  StartMagick();
  std::unique_ptr<ImageInfo, ImageInfoFree> info(CloneImageInfo(nullptr));
  if (!info) return Fail(error, "cannot start GraphicsMagick");
  const std::string name = std::string(coder) + ":image";
  std::snprintf(info->filename, sizeof info->filename, "%s", name.c_str());
  std::snprintf(info->magick, sizeof info->magick, "%s", coder);

  // Look at the size first, so that an absurd header is refused before pixels are allocated.
  {
    ExceptionScope exception;
    std::unique_ptr<Image, ImageFree> ping(PingBlob(info.get(), data.data(), data.size(), &exception.info));
    if (!ping) return Fail(error, exception.Reason("cannot read the file"));
    std::string reason;
    if (!CheckDecodeSize(static_cast<int64_t>(ping->columns), static_cast<int64_t>(ping->rows), &reason)) {
      return Fail(error, reason);
    }
  }
  ExceptionScope exception;
  std::unique_ptr<Image, ImageFree> image(BlobToImage(info.get(), data.data(), data.size(), &exception.info));
  if (!image) return Fail(error, exception.Reason("cannot read the file"));
  // A truncated or damaged file comes back as a partial picture with a corrupt-image warning;
  // we refuse it rather than show made-up pixels.
  if (exception.info.severity == CorruptImageWarning || exception.info.severity >= ErrorException) {
    return Fail(error, exception.Reason("corrupt file"));
  }
  const auto width = static_cast<int64_t>(image->columns), height = static_cast<int64_t>(image->rows);
  std::string reason;
  if (!CheckDecodeSize(width, height, &reason)) return Fail(error, reason);

  const bool indexed = image->storage_class == PseudoClass && image->colors > 0 && image->colors <= 256 &&
                       !image->matte && image->colormap;
  const PixelFormat format = !indexed             ? PixelFormat::Bit24
                             : image->colors <= 2 ? PixelFormat::Bit1
                                                  : PixelFormat::Bit8;
  Bitmap picture;
  if (!PrepareBitmap(picture, width, height, format, error)) return false;
  if (indexed) {
    Palette palette;
    for (unsigned long i = 0; i < image->colors; ++i) {
      const PixelPacket& c = image->colormap[i];
      palette.push_back(
          {ScaleQuantumToChar(c.blue), ScaleQuantumToChar(c.green), ScaleQuantumToChar(c.red), 0});
    }
    picture.SetPalette(palette);
  }
  for (int64_t y = 0; y < height; ++y) {
    const PixelPacket* pixels =
        AcquireImagePixels(image.get(), 0, static_cast<long>(y), image->columns, 1, &exception.info);
    if (!pixels) return Fail(error, exception.Reason("cannot read the pixels"));
    uint8_t* row = picture.ScanLine(static_cast<int32_t>(y));
    if (indexed) {
      const IndexPacket* indexes = AccessImmutableIndexes(image.get());
      if (!indexes) return Fail(error, "cannot read the palette indices");
      for (int64_t x = 0; x < width; ++x) {
        const unsigned index = indexes[x] < image->colors ? indexes[x] : 0;
        if (format == PixelFormat::Bit1) {
          if (index) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        } else {
          row[x] = static_cast<uint8_t>(index);
        }
      }
    } else {
      for (int64_t x = 0; x < width; ++x) {
        const PixelPacket& p = pixels[x];
        // GraphicsMagick's opacity counts up to transparent.
        const unsigned alpha = image->matte ? 255u - ScaleQuantumToChar(p.opacity) : 255u;
        row[3 * x] = OverWhite(ScaleQuantumToChar(p.blue), alpha);
        row[3 * x + 1] = OverWhite(ScaleQuantumToChar(p.green), alpha);
        row[3 * x + 2] = OverWhite(ScaleQuantumToChar(p.red), alpha);
      }
    }
    // GraphicsMagick's own decoding cannot be stopped midway; handing its rows over can.
    if (DecodeRowsDone(picture.Stride())) return Fail(error, kDecodeStopped);
  }
  // GraphicsMagick puts Targa rows top to bottom whatever the origin, but ignores the
  // right-to-left bit (0x10 of the image descriptor), which would leave such pictures mirrored.
  if (std::string_view(coder) == "TGA" && data.size() >= 18 && (data[17] & 0x10) != 0) {
    ApplyOrientation(picture, 2);
  }
  out = std::move(picture);
  return true;
}

}  // namespace quill::raster::codecs
