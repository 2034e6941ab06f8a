// GIF through giflib: the first image of a file, and writing with a palette (the image's own, or
// one chosen by median cut for deeper pictures).
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "raster/codecs/codec_util.h"
#include "raster/codecs/quantize.h"
#include "raster/palette.h"

namespace quill::raster::codecs {
namespace {

// Holds the data being read and how far giflib has read into it. ReadGif passes its address as the
// user data, so it must outlive the giflib handle.
struct GifSource {
  Bytes data;
  size_t pos = 0;
};

// Copies as many of the requested bytes as remain: fewer than asked near the end of the data, and
// 0 once pos reaches the end.
int GifRead(GifFileType* gif, GifByteType* out, int count) {
  auto* src = static_cast<GifSource*>(gif->UserData);
  if (count <= 0) return 0;
  const size_t n = std::min<size_t>(static_cast<size_t>(count), src->data.size() - src->pos);
  std::memcpy(out, src->data.data() + src->pos, n);
  src->pos += n;
  return static_cast<int>(n);
}

// Lets a unique_ptr close a decoding handle, ignoring the error code that closing reports.
struct GifCloser {
  void operator()(GifFileType* gif) const {
    int err = 0;
    DGifCloseFile(gif, &err);
  }
};

// Falls back to a generic message when giflib has no text for the code.
std::string GifReason(int code) {
  const char* text = GifErrorString(code);
  return text ? std::string("GIF: ") + text : "corrupt GIF data";
}

}  // namespace

bool ProbeGif(Bytes data) {
  // Accepts only the signatures "GIF87a" and "GIF89a".
  return data.size() >= 6 && std::memcmp(data.data(), "GIF8", 4) == 0 && (data[4] == '7' || data[4] == '9') &&
         data[5] == 'a';
}

namespace {
// Decodes the first image into `out`, or with out null only reads how large the picture is.
bool ReadGif(Bytes data, Bitmap* out, ImageHeader* header, std::string* error) {
  // Declared before the handle, so the source is destroyed after the handle that reads through it.
  GifSource source{data, 0};
  int code = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, GifRead, &code));
  if (!gif) return Fail(error, GifReason(code));
  // Taken from the last graphics control block seen before the image; -1 means no colour is
  // transparent.
  int transparent = -1;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return Fail(error, GifReason(gif->Error));
    // Reaching the end of the file before any image descriptor is an error, not an empty picture.
    if (type == TERMINATE_RECORD_TYPE) return Fail(error, "GIF file holds no image");
    if (type == EXTENSION_RECORD_TYPE) {
      int function = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &function, &block) == GIF_ERROR)
        return Fail(error, GifReason(gif->Error));
      // block[0] is the sub-block length; a graphics control block needs at least 4 bytes.
      if (function == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
      }
      // Skips the remaining sub-blocks of the extension until giflib returns a null block.
      while (block) {
        if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return Fail(error, GifReason(gif->Error));
      }
      continue;
    }
    // Only the first image descriptor is decoded; the function returns from inside this iteration.
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return Fail(error, GifReason(gif->Error));
    const GifImageDesc& desc = gif->Image;
    const int64_t left = desc.Left, top = desc.Top, width = desc.Width, height = desc.Height;
    std::string reason;
    if (width <= 0 || height <= 0) return Fail(error, "GIF image has no pixels");
    if (!CheckDecodeSize(width, height, &reason)) return Fail(error, reason);
    // The picture is the logical screen with the first image placed on it; a screen too small
    // for the image grows to hold it.
    const int64_t canvasW = std::max<int64_t>(gif->SWidth, left + width);
    const int64_t canvasH = std::max<int64_t>(gif->SHeight, top + height);
    // Header-only path: it reports the canvas as an 8-bit picture without reading any pixels.
    if (out == nullptr) {
      if (!CheckDecodeSize(canvasW, canvasH, error)) return false;
      header->width = static_cast<int32_t>(canvasW);
      header->height = static_cast<int32_t>(canvasH);
      header->format = PixelFormat::Bit8;
      header->decodeBytes = BitmapBytes(canvasW, canvasH, PixelFormat::Bit8);
      return true;
    }
    // A local colour map takes precedence over the global one.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    Palette palette;
    if (map && map->ColorCount > 0 && map->Colors) {
      // Entries are stored blue, green, red; at most 256 are kept.
      for (int i = 0; i < map->ColorCount && i < 256; ++i) {
        palette.push_back({map->Colors[i].Blue, map->Colors[i].Green, map->Colors[i].Red, 0});
      }
    } else {
      palette = GreyPalette(256);
    }
    // The transparent colour shows the white background.
    if (transparent >= 0 && static_cast<size_t>(transparent) < palette.size()) {
      palette[static_cast<size_t>(transparent)] = {255, 255, 255, 0};
    }
    // The background index is the transparent index if there is one. Otherwise it is the screen's
    // background colour, used only when a global map exists, and 0 if not.
    int background = transparent >= 0 ? transparent : (gif->SColorMap ? gif->SBackGroundColor : 0);
    if (background < 0 || static_cast<size_t>(background) >= palette.size()) background = 0;
    Bitmap picture;
    if (!PrepareBitmap(picture, canvasW, canvasH, PixelFormat::Bit8, error)) return false;
    picture.SetPalette(palette);
    if (background != 0)
      std::fill(picture.Data(), picture.Data() + picture.DataSize(), static_cast<uint8_t>(background));
    std::vector<GifPixelType> line(static_cast<size_t>(width));
    const auto readLine = [&](int64_t y) {
      if (DGifGetLine(gif.get(), line.data(), static_cast<int>(width)) == GIF_ERROR) return false;
      // Rows are offset by top and columns by left, one byte per pixel.
      uint8_t* dst = picture.ScanLine(static_cast<int32_t>(top + y)) + left;
      for (int64_t x = 0; x < width; ++x) {
        const uint8_t index = line[static_cast<size_t>(x)];
        // Indices outside the palette show the background.
        dst[x] = index < palette.size() ? index : static_cast<uint8_t>(background);
      }
      return true;
    };
    // A call with zero rows only asks whether decoding was stopped, so a stop is reported as such
    // rather than as a giflib error.
    const auto fail = [&] { return Fail(error, DecodeRowsDone(0) ? kDecodeStopped : GifReason(gif->Error)); };
    if (desc.Interlace) {
      // These are the four interlace passes. For a height of 10 they read rows 0 and 8, then 4,
      // then 2 and 6, then 1, 3, 5, 7 and 9.
      constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass) {
        for (int64_t y = kStart[pass]; y < height; y += kStep[pass]) {
          if (!readLine(y) || DecodeRowsDone(static_cast<uint64_t>(width))) return fail();
        }
      }
    } else {
      for (int64_t y = 0; y < height; ++y) {
        if (!readLine(y) || DecodeRowsDone(static_cast<uint64_t>(width))) return fail();
      }
    }
    *out = std::move(picture);
    return true;
  }
}
}  // namespace

bool DecodeGif(Bytes data, std::string_view, Bitmap& out, std::string* error) {
  return ReadGif(data, &out, nullptr, error);
}

bool ReadGifHeader(Bytes data, std::string_view, ImageHeader& header, std::string* error) {
  return ReadGif(data, nullptr, &header, error);
}

namespace {

// Appends every byte giflib emits to the output vector and reports all of them as written.
int GifWrite(GifFileType* gif, const GifByteType* data, int count) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + count);
  return count;
}

struct GifWriteCloser {
  void operator()(GifFileType* gif) const {
    int err = 0;
    EGifCloseFile(gif, &err);
  }
};

struct MapFreer {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

}  // namespace

bool EncodeGif(const Bitmap& image, std::vector<uint8_t>& out, std::string* error) {
  // GIF stores sizes in 16 bits.
  if (image.Width() > 65535 || image.Height() > 65535) return Fail(error, "image is too large for GIF");
  const auto width = static_cast<size_t>(image.Width());
  const auto height = static_cast<size_t>(image.Height());
  Palette palette;
  std::vector<uint8_t> indices(width * height);
  if (image.Bits() <= 8) {
    palette = image.Colors();
    if (palette.empty()) return Fail(error, "palette image without a palette");
    if (palette.size() > 256) palette.resize(256);
    for (size_t y = 0; y < height; ++y) {
      const uint8_t* row = image.ScanLine(static_cast<int32_t>(y));
      uint8_t* dst = indices.data() + y * width;
      for (size_t x = 0; x < width; ++x) {
        switch (image.Bits()) {
          case 1:
            // With 1 bit per pixel, pixel 10 is in byte 1 at bit shift 7-2=5, counting from the
            // most significant bit.
            dst[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
            break;
          case 4:
            // With 4 bits per pixel, even pixels take the high nibble and odd pixels the low
            // nibble.
            dst[x] = (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
            break;
          default:
            dst[x] = row[x];
            break;
        }
        // Indices beyond the kept palette are written as index 0.
        if (dst[x] >= palette.size()) dst[x] = 0;
      }
    }
  } else {
    // Pictures deeper than 8 bits get both their index plane and their palette from QuantizeTo256.
    palette = QuantizeTo256(image, indices);
  }
  // giflib wants a power of two entries; the padding stays black and unused.
  int mapSize = 2;
  // The size starts at 2, so a single colour still gets two entries. A 5-colour palette grows 2,
  // 4, 8 and gives 8.
  while (static_cast<size_t>(mapSize) < palette.size())
    mapSize *= 2;
  std::unique_ptr<ColorMapObject, MapFreer> map(GifMakeMapObject(mapSize, nullptr));
  if (!map) return Fail(error, "cannot build the GIF colour map");
  for (int i = 0; i < mapSize; ++i) {
    GifColorType c{0, 0, 0};
    if (static_cast<size_t>(i) < palette.size()) c = {palette[i].Red, palette[i].Green, palette[i].Blue};
    map->Colors[i] = c;
  }
  int code = 0;
  std::unique_ptr<GifFileType, GifWriteCloser> gif(EGifOpen(&out, GifWrite, &code));
  if (!gif) return Fail(error, GifReason(code));
  // The screen uses 8 bits of colour resolution, background 0 and the global map. The image fills
  // the screen without interlacing or a local map.
  if (EGifPutScreenDesc(gif.get(), image.Width(), image.Height(), 8, 0, map.get()) == GIF_ERROR ||
      EGifPutImageDesc(gif.get(), 0, 0, image.Width(), image.Height(), false, nullptr) == GIF_ERROR) {
    return Fail(error, GifReason(gif->Error));
  }
  for (size_t y = 0; y < height; ++y) {
    if (EGifPutLine(gif.get(), indices.data() + y * width, image.Width()) == GIF_ERROR) {
      return Fail(error, GifReason(gif->Error));
    }
  }
  // The handle is released so the guard does not close it again. Closing writes the end of the
  // file, so its failure is reported.
  GifFileType* raw = gif.release();
  if (EGifCloseFile(raw, &code) == GIF_ERROR) return Fail(error, GifReason(code));
  return true;
}

}  // namespace quill::raster::codecs
