// Paintshop Pro pictures (file format 3.0 of Paint Shop Pro 5 and the later versions): the
// general image attributes, the palette and the raster layers, each channel stored
// uncompressed, run-length encoded or zlib-compressed ("LZ77"), 8-bit palette, 8-bit greyscale
// or 24-bit colour. The picture is the merged image of the visible raster layers, laid over
// white in their stored order with their opacity and transparency masks; a single opaque layer
// covering the canvas keeps its stored form (palette, grey or 24 bit).
//
// Refused with the reason, as leaving them out or merging them as plain layers would show
// another picture: visible vector, adjustment, mask and art-media layers (they need a renderer
// of their own), layers in blend modes other than Normal, JPEG-compressed files and 1-, 4-, 16-
// and 48-bit depths. Group layers hold nothing of their own and hidden layers show nothing; both
// are passed over. Not read: the composite image bank (the layers give the same picture),
// selections, alpha channels, thumbnails and metadata.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "raster/codecs/codec_util.h"
#include "raster/palette.h"

namespace quill::raster::codecs {
namespace {

constexpr char kSignature[] = "Paint Shop Pro Image File\n\x1a";  // then five zero bytes
constexpr size_t kSignatureSize = 32;
constexpr size_t kFileHeaderSize = kSignatureSize + 4;  // and the major and minor version

enum BlockId : uint16_t {
  kImageBlock = 0,
  kColorBlock = 2,
  kLayerStartBlock = 3,
  kLayerBlock = 4,
  kChannelBlock = 5,
};
enum Compression : uint16_t { kNone = 0, kRle = 1, kLz77 = 2, kJpeg = 3 };
enum BitmapType : uint16_t { kImageBitmap = 0, kTransparencyMask = 1 };
enum ChannelType : uint16_t { kComposite = 0, kRed = 1, kGreen = 2, kBlue = 3 };
// Layer types from file format 4 on; format 3 knows only normal and floating-selection layers,
// both raster.
enum LayerType : uint8_t {
  kRasterLayer = 1,
  kFloatingSelection = 2,
  kVectorLayer = 3,
  kAdjustmentLayer = 4,
  kGroupLayer = 5,
  kMaskLayer = 6,
  kArtMediaLayer = 7,
};
constexpr uint8_t kBlendNormal = 0;

// A block: its id and where its data lies. Format 3 headers also carry the length of the
// block's first chunk ("initial data").
struct Block {
  uint16_t id = 0;
  uint64_t start = 0;    // first data byte
  uint64_t length = 0;   // data bytes
  uint64_t initial = 0;  // format 3 only
};

class Reader {
 public:
  Reader(Bytes data, uint16_t major) : data_(data), major_(major) {}

  bool Newer() const { return major_ >= 4; }
  Bytes Data() const { return data_; }

  // The block header at pos, its data checked to lie inside [pos, end).
  bool ReadBlock(uint64_t pos, uint64_t end, Block& block, std::string* error) const {
    const uint64_t headerSize = Newer() ? 10 : 14;
    if (pos > end || end - pos < headerSize || !HasBytes(data_, pos, headerSize))
      return Fail(error, "Paintshop Pro block header is truncated");
    const uint8_t* p = data_.data() + pos;
    if (std::memcmp(p, "~BK\0", 4) != 0) return Fail(error, "Paintshop Pro block header is damaged");
    block.id = Le16(p + 4);
    if (Newer()) {
      block.length = Le32(p + 6);
    } else {
      block.initial = Le32(p + 6);
      block.length = Le32(p + 10);
    }
    block.start = pos + headerSize;
    if (block.length > end - block.start) return Fail(error, "Paintshop Pro block runs past its end");
    return true;
  }

  bool Has(uint64_t pos, uint64_t count) const { return HasBytes(data_, pos, count); }
  const uint8_t* At(uint64_t pos) const { return data_.data() + pos; }

 private:
  Bytes data_;
  uint16_t major_;
};

struct Attributes {
  bool seen = false;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t compression = 0;
  uint16_t depth = 0;
  bool greyscale = false;
  uint16_t layerCount = 0;
};

struct Layer {
  int32_t left = 0, top = 0;  // on the canvas
  int32_t width = 0, height = 0;
  uint8_t opacity = 255;
  std::vector<uint8_t> channels[4];  // composite (grey or palette index), red, green, blue
  std::vector<uint8_t> mask;         // transparency, when stored
};

bool ReadAttributes(const Reader& r, const Block& b, Attributes& a, std::string* error) {
  uint64_t pos = b.start;
  uint64_t chunk = b.initial;
  if (r.Newer()) {
    if (!r.Has(pos, 4)) return Fail(error, "Paintshop Pro image attributes are truncated");
    chunk = Le32(r.At(pos));
    pos += 4;
  }
  // width 4, height 4, resolution 8, metric 1, compression 2, depth 2, planes 2, colours 4,
  // greyscale 1, size 4, active layer 4, layer count 2
  constexpr uint64_t kFields = 38;
  if (chunk < kFields || chunk > b.length || !r.Has(pos, kFields))
    return Fail(error, "Paintshop Pro image attributes are truncated");
  const uint8_t* p = r.At(pos);
  a.width = static_cast<int32_t>(Le32(p));
  a.height = static_cast<int32_t>(Le32(p + 4));
  a.compression = Le16(p + 17);
  a.depth = Le16(p + 19);
  a.greyscale = p[27] != 0;
  a.layerCount = Le16(p + 36);
  a.seen = true;
  return true;
}

bool ReadPalette(const Reader& r, const Block& b, Palette& palette, std::string* error) {
  uint64_t pos = b.start;
  uint32_t count = 0;
  if (r.Newer()) {
    if (b.length < 8 || !r.Has(pos, 8)) return Fail(error, "Paintshop Pro palette is truncated");
    const uint32_t chunk = Le32(r.At(pos));
    count = Le32(r.At(pos + 4));
    if (chunk < 8 || chunk > b.length) return Fail(error, "Paintshop Pro palette is damaged");
    pos += chunk;
  } else {
    if (b.length < 4 || !r.Has(pos, 4)) return Fail(error, "Paintshop Pro palette is truncated");
    count = Le32(r.At(pos));
    pos += 4;
  }
  if (count == 0 || count > 256)
    return Fail(error, "Paintshop Pro palette has " + std::to_string(count) + " colours");
  if (pos + 4ull * count > b.start + b.length || !r.Has(pos, 4ull * count))
    return Fail(error, "Paintshop Pro palette is truncated");
  palette.clear();
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = r.At(pos + 4ull * i);  // blue, green, red, unused
    palette.push_back({e[0], e[1], e[2], 0});
  }
  return true;
}

// Expands one channel of width x height samples into out.
bool Unpack(Bytes src, uint16_t compression, int32_t width, int32_t height, std::vector<uint8_t>& out,
            std::string* error) {
  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height);
  out.assign(size, 0);
  switch (compression) {
    case kNone: {
      // Rows are stored back to back; some writers padded them to four bytes as the first
      // description of the format suggested, which the stored length tells apart.
      const size_t stride =
          src.size() >= size ? static_cast<size_t>(width) : ((static_cast<size_t>(width) + 3) / 4) * 4;
      if (stride != static_cast<size_t>(width) &&
          src.size() < stride * static_cast<size_t>(height - 1) + width)
        return Fail(error, "Paintshop Pro channel is truncated");
      if (stride == static_cast<size_t>(width) && src.size() < size)
        return Fail(error, "Paintshop Pro channel is truncated");
      for (int32_t y = 0; y < height; ++y)
        std::memcpy(out.data() + static_cast<size_t>(y) * width, src.data() + static_cast<size_t>(y) * stride,
                    static_cast<size_t>(width));
      return true;
    }
    case kRle: {
      // A count above 128 repeats the next byte count - 128 times; otherwise count literal
      // bytes follow.
      size_t in = 0, done = 0;
      while (done < size) {
        if (in >= src.size()) return Fail(error, "Paintshop Pro channel is truncated");
        const unsigned count = src[in++];
        if (count > 128) {
          if (in >= src.size()) return Fail(error, "Paintshop Pro channel is truncated");
          const size_t n = std::min<size_t>(count - 128, size - done);
          std::memset(out.data() + done, src[in++], n);
          done += n;
        } else {
          if (count > src.size() - in) return Fail(error, "Paintshop Pro channel is truncated");
          const size_t n = std::min<size_t>(count, size - done);
          std::memcpy(out.data() + done, src.data() + in, n);
          in += count;
          done += n;
        }
      }
      return true;
    }
    case kLz77: {
      z_stream z{};
      if (inflateInit(&z) != Z_OK) return Fail(error, "cannot start zlib");
      z.next_in = const_cast<Bytef*>(src.data());
      z.avail_in = static_cast<uInt>(std::min<size_t>(src.size(), UINT32_MAX));
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(size);
      const int status = inflate(&z, Z_FINISH);
      const bool full = z.avail_out == 0;
      inflateEnd(&z);
      if (status != Z_STREAM_END && !(full && (status == Z_OK || status == Z_BUF_ERROR)))
        return Fail(error, "Paintshop Pro channel has damaged compressed data");
      if (!full) return Fail(error, "Paintshop Pro channel is truncated");
      return true;
    }
    default:
      return Fail(error, "Paintshop Pro compression " + std::to_string(compression) + " is not supported");
  }
}

bool ReadChannel(const Reader& r, const Block& b, const Attributes& a, Layer& layer, std::string* error) {
  uint64_t pos = b.start;
  uint64_t chunk = b.initial;
  if (r.Newer()) {
    if (b.length < 4 || !r.Has(pos, 4)) return Fail(error, "Paintshop Pro channel is truncated");
    chunk = Le32(r.At(pos));
    pos += 4;
    if (chunk < 16) return Fail(error, "Paintshop Pro channel header is damaged");
  } else if (chunk < 12) {
    return Fail(error, "Paintshop Pro channel header is damaged");
  }
  if (chunk > b.length || !r.Has(pos, 12)) return Fail(error, "Paintshop Pro channel is truncated");
  const uint32_t compressed = Le32(r.At(pos));
  const uint16_t bitmap = Le16(r.At(pos + 8));
  const uint16_t channel = Le16(r.At(pos + 10));
  const uint64_t dataStart = b.start + chunk;
  if (compressed > b.start + b.length - dataStart)
    return Fail(error, "Paintshop Pro channel runs past its block");
  const Bytes data = r.Data().subspan(dataStart, compressed);
  std::vector<uint8_t>* target = nullptr;
  if (bitmap == kTransparencyMask) {
    target = &layer.mask;
  } else if (bitmap == kImageBitmap && channel <= kBlue) {
    target = &layer.channels[channel];
  } else {
    return true;  // user masks and the like do not change the merged picture
  }
  return Unpack(data, a.compression, layer.width, layer.height, *target, error);
}

// Reads the layer's header; false with a reason for damage or a layer this decoder cannot show.
// readable is false for layers that add nothing to the picture (hidden, group and empty ones).
bool ReadLayer(const Reader& r, const Block& b, const Attributes& a, Layer& layer, bool& readable,
               uint64_t& total, std::string* error) {
  const auto truncated = [error] { return Fail(error, "Paintshop Pro layer is truncated"); };
  uint64_t pos = b.start;
  const uint64_t end = b.start + b.length;
  uint8_t type = kRasterLayer;
  uint64_t channels = 0;  // where the channel blocks start
  if (r.Newer()) {
    if (!r.Has(pos, 6)) return truncated();
    const uint32_t chunk = Le32(r.At(pos));
    const uint16_t nameLength = Le16(r.At(pos + 4));
    pos += 6 + static_cast<uint64_t>(nameLength);
    if (chunk > b.length || pos > end) return truncated();
    // type 1, image rect 16, saved rect 16, opacity, blend, visible, protected, link 1 each
    if (!r.Has(pos, 38) || pos + 38 > b.start + chunk) return truncated();
    type = r.At(pos)[0];
    pos += 1;
    uint64_t extension = b.start + chunk;
    if (extension + 4 > end || !r.Has(extension, 4)) return truncated();
    // Later versions put a block of their own before the bitmap and channel counts.
    if (std::memcmp(r.At(extension), "~BK\0", 4) == 0) {
      Block inner;
      if (!r.ReadBlock(extension, end, inner, error)) return false;
      extension = inner.start + inner.length;
      if (extension + 4 > end || !r.Has(extension, 4)) return truncated();
    }
    const uint32_t extensionLength = Le32(r.At(extension));
    if (extensionLength < 8 || extensionLength > end - extension) return truncated();
    channels = extension + extensionLength;
  } else {
    pos += 256;  // the name
    if (!r.Has(pos, 38) || pos + 38 > end) return truncated();
    type = kRasterLayer;
    pos += 1;
    if (b.initial > b.length) return truncated();
    channels = b.start + b.initial;
  }
  const uint8_t* p = r.At(pos);
  const auto rect = [p](int i) { return static_cast<int32_t>(Le32(p + 4 * i)); };
  const int64_t saveLeft = rect(4), saveTop = rect(5), saveRight = rect(6), saveBottom = rect(7);
  layer.left = rect(0);
  layer.top = rect(1);
  const int64_t w = saveRight - saveLeft, h = saveBottom - saveTop;
  const int64_t left = static_cast<int64_t>(layer.left) + saveLeft,
                top = static_cast<int64_t>(layer.top) + saveTop;
  layer.opacity = p[32];
  const uint8_t blend = p[33];
  const bool visible = p[34] != 0;
  readable = visible && (type == kRasterLayer || type == kFloatingSelection);
  if (!visible || type == kGroupLayer) return true;
  if (!readable) {
    const char* kind = type == kVectorLayer       ? "vector"
                       : type == kAdjustmentLayer ? "adjustment"
                       : type == kMaskLayer       ? "mask"
                       : type == kArtMediaLayer   ? "art media"
                                                  : nullptr;
    return Fail(error, kind != nullptr
                           ? std::string("Paintshop Pro ") + kind + " layers are not supported"
                           : "Paintshop Pro layer type " + std::to_string(type) + " is not supported");
  }
  std::string reason;
  if (w < 0 || h < 0 || !CheckDecodeSize(w, h, &reason)) return Fail(error, "Paintshop Pro layer: " + reason);
  if (left < INT32_MIN || left > INT32_MAX || top < INT32_MIN || top > INT32_MAX)
    return Fail(error, "Paintshop Pro layer lies outside the picture");
  if (blend != kBlendNormal)
    return Fail(error, "Paintshop Pro layer blend mode " + std::to_string(blend) + " is not supported");
  // Every layer is expanded in full; the sum is held to a few pictures' worth so that a small
  // file of many huge layers cannot keep the decoder busy for long.
  total += static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
  if (total > 4 * static_cast<uint64_t>(DecodePixelLimit()))
    return Fail(error, "Paintshop Pro layers hold too many pixels");
  layer.left = static_cast<int32_t>(left);
  layer.top = static_cast<int32_t>(top);
  layer.width = static_cast<int32_t>(w);
  layer.height = static_cast<int32_t>(h);
  if (layer.width == 0 || layer.height == 0) {
    readable = false;  // an empty layer adds nothing
    return true;
  }
  for (uint64_t at = channels; at < end;) {
    Block channel;
    if (!r.ReadBlock(at, end, channel, error)) return false;
    if (channel.id == kChannelBlock && !ReadChannel(r, channel, a, layer, error)) return false;
    at = channel.start + channel.length;
  }
  return true;
}

// The colour of sample i of a layer as blue, green, red.
void LayerColor(const Layer& layer, size_t i, const Attributes& a, const Palette& palette, uint8_t bgr[3]) {
  if (a.depth == 24) {
    for (int c = 0; c < 3; ++c) {
      const std::vector<uint8_t>& channel = layer.channels[kBlue - c];
      bgr[c] = channel.empty() ? 0 : channel[i];
    }
    return;
  }
  const uint8_t v = layer.channels[kComposite].empty() ? 0 : layer.channels[kComposite][i];
  if (a.greyscale) {
    bgr[0] = bgr[1] = bgr[2] = v;
  } else {
    const PaletteEntry e = v < palette.size() ? palette[v] : PaletteEntry{};
    bgr[0] = e.Blue;
    bgr[1] = e.Green;
    bgr[2] = e.Red;
  }
}

// A layer that is the whole picture as stored: at the origin, canvas-sized, opaque.
bool IsWholePicture(const Layer& layer, const Attributes& a) {
  return layer.left == 0 && layer.top == 0 && layer.width == a.width && layer.height == a.height &&
         layer.opacity == 255 && layer.mask.empty();
}

bool StoreWhole(const Layer& layer, const Attributes& a, const Palette& palette, Bitmap& out,
                std::string* error) {
  if (a.depth == 8) {
    if (!PrepareBitmap(out, a.width, a.height, PixelFormat::Bit8, error)) return false;
    out.SetPalette(a.greyscale ? GreyPalette(256) : palette);
    const std::vector<uint8_t>& v = layer.channels[kComposite];
    for (int32_t y = 0; y < a.height; ++y) {
      if (!v.empty())
        std::memcpy(out.ScanLine(y), v.data() + static_cast<size_t>(y) * a.width,
                    static_cast<size_t>(a.width));
    }
    return true;
  }
  if (!PrepareBitmap(out, a.width, a.height, PixelFormat::Bit24, error)) return false;
  for (int32_t y = 0; y < a.height; ++y) {
    uint8_t* row = out.ScanLine(y);
    for (int32_t x = 0; x < a.width; ++x)
      LayerColor(layer, static_cast<size_t>(y) * a.width + x, a, palette, row + 3 * x);
  }
  return true;
}

// Lays the layer over the canvas (24 bit) with its opacity and transparency mask.
void Merge(const Layer& layer, const Attributes& a, const Palette& palette, Bitmap& canvas) {
  const int32_t x0 = std::max(layer.left, 0), y0 = std::max(layer.top, 0);
  const auto x1 =
      static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(layer.left) + layer.width, a.width));
  const auto y1 =
      static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(layer.top) + layer.height, a.height));
  for (int32_t y = y0; y < y1; ++y) {
    uint8_t* row = canvas.ScanLine(y);
    for (int32_t x = x0; x < x1; ++x) {
      const size_t i = static_cast<size_t>(y - layer.top) * layer.width + static_cast<size_t>(x - layer.left);
      const unsigned mask = layer.mask.empty() ? 255u : layer.mask[i];
      const unsigned alpha = (mask * layer.opacity + 127u) / 255u;
      uint8_t bgr[3];
      LayerColor(layer, i, a, palette, bgr);
      uint8_t* d = row + 3 * static_cast<size_t>(x);
      for (int c = 0; c < 3; ++c)
        d[c] = static_cast<uint8_t>((bgr[c] * alpha + d[c] * (255u - alpha) + 127u) / 255u);
    }
  }
}

}  // namespace

bool ProbePsp(Bytes data) {
  return data.size() >= kFileHeaderSize && std::memcmp(data.data(), kSignature, sizeof kSignature - 1) == 0;
}

bool DecodePsp(Bytes data, std::string_view, Bitmap& out, std::string* error) {
  if (!ProbePsp(data)) return Fail(error, "not a Paintshop Pro file");
  const uint16_t major = Le16(data.data() + kSignatureSize);
  if (major < 3) return Fail(error, "Paintshop Pro file format " + std::to_string(major) + " is too old");
  const Reader r(data, major);
  Attributes a;
  Palette palette;
  std::vector<Layer> layers;
  size_t layerBlocks = 0;
  uint64_t total = 0;
  for (uint64_t pos = kFileHeaderSize; pos < data.size();) {
    Block block;
    if (!r.ReadBlock(pos, data.size(), block, error)) return false;
    pos = block.start + block.length;
    if (block.id == kImageBlock) {
      if (!ReadAttributes(r, block, a, error)) return false;
      std::string reason;
      if (a.width <= 0 || a.height <= 0) return Fail(error, "Paintshop Pro image has no pixels");
      if (!CheckDecodeSize(a.width, a.height, &reason)) return Fail(error, reason);
      if (a.compression == kJpeg) return Fail(error, "JPEG-compressed Paintshop Pro files are not supported");
      if (a.compression > kLz77)
        return Fail(error,
                    "Paintshop Pro compression " + std::to_string(a.compression) + " is not supported");
      if (a.depth != 8 && a.depth != 24)
        return Fail(error,
                    "Paintshop Pro pictures of " + std::to_string(a.depth) + " bits are not supported");
    } else if (block.id == kColorBlock) {
      if (!ReadPalette(r, block, palette, error)) return false;
    } else if (block.id == kLayerStartBlock) {
      if (!a.seen) return Fail(error, "Paintshop Pro layers come before the image attributes");
      const uint64_t end = block.start + block.length;
      for (uint64_t at = block.start; at < end;) {
        Block sub;
        if (!r.ReadBlock(at, end, sub, error)) return false;
        at = sub.start + sub.length;
        if (sub.id != kLayerBlock) continue;
        ++layerBlocks;
        Layer layer;
        bool readable = false;
        if (!ReadLayer(r, sub, a, layer, readable, total, error)) return false;
        if (readable) layers.push_back(std::move(layer));
      }
    }
  }
  if (!a.seen) return Fail(error, "Paintshop Pro file has no image attributes");
  // A file cut off between blocks would otherwise pass for a picture with layers missing.
  if (layerBlocks < a.layerCount)
    return Fail(error, "Paintshop Pro file holds " + std::to_string(layerBlocks) + " of its " +
                           std::to_string(a.layerCount) + " layers");
  if (a.depth == 8 && !a.greyscale && palette.empty())
    return Fail(error, "Paintshop Pro palette picture has no palette");
  if (layers.size() == 1 && IsWholePicture(layers.front(), a))
    return StoreWhole(layers.front(), a, palette, out, error);
  Bitmap canvas;
  if (!PrepareBitmap(canvas, a.width, a.height, PixelFormat::Bit24, error)) return false;
  std::fill(canvas.Data(), canvas.Data() + canvas.DataSize(), 255);
  for (const Layer& layer : layers)
    Merge(layer, a, palette, canvas);
  if (a.depth == 8 && a.greyscale) {
    // Grey layers merged over white stay grey: kept as an 8-bit grey picture.
    if (!PrepareBitmap(out, a.width, a.height, PixelFormat::Bit8, error)) return false;
    out.SetPalette(GreyPalette(256));
    for (int32_t y = 0; y < a.height; ++y) {
      const uint8_t* s = canvas.ScanLine(y);
      uint8_t* d = out.ScanLine(y);
      for (int32_t x = 0; x < a.width; ++x)
        d[x] = s[3 * x];
    }
    return true;
  }
  out = std::move(canvas);
  return true;
}

}  // namespace quill::raster::codecs
