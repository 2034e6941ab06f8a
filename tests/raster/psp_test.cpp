// Paintshop Pro pictures, written here by a small writer that follows the published layout
// (file format 3.0 of Paint Shop Pro 5 and the later layout of format 4 on), decode to the
// picture their layers make; GIMP, an independent reader, is asked to agree where it is
// installed.
#include <zlib.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "raster/codecs/codec_util.h"
#include "raster/codecs/codecs.h"
#include "raster/codecs_test_util.h"

namespace quill::raster {
namespace {

namespace fs = std::filesystem;

// One layer as the writer lays it out. It is a rectangle placed on the canvas that may start at
// negative coordinates or reach past the edge. It holds width * height pixels of samples
// interleaved per pixel, and an optional mask of width * height bytes.
struct PspLayer {
  int32_t left = 0, top = 0;  // the layer's place on the canvas
  int32_t width = 0, height = 0;
  uint8_t opacity = 255;
  bool visible = true;
  uint8_t blend = 0;
  // Expected and LayerBlock treat 1 as raster and every other value as a layer without bitmaps.
  // Format 3 files store 0 here whatever the value.
  uint8_t type = 1;  // raster (format 4 numbering)
  // Per pixel: the grey value or palette index (8 bit), or red, green, blue (24 bit).
  std::vector<uint8_t> samples;
  std::vector<uint8_t> mask;  // transparency, 255 opaque; empty for none
};

// major picks the file layout. An 8-bit picture is grey when greyscale is set and is otherwise
// indexed through palette.
struct PspPicture {
  uint16_t major = 4;
  uint16_t depth = 24;
  bool greyscale = false;
  uint16_t compression = 0;  // 0 none, 1 RLE, 2 LZ77
  int32_t width = 0, height = 0;
  std::vector<uint8_t> palette;  // red, green, blue per entry
  std::vector<PspLayer> layers;
};

// These writers are little-endian; Put16 keeps only the low 16 bits of its argument.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutBytes(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// A block: "~BK\0", the id, then (format 3) the length of the first chunk and the whole length,
// or (format 4 on) the whole length only.
std::vector<uint8_t> MakeBlock(const PspPicture& p, uint16_t id, uint32_t initial,
                               const std::vector<uint8_t>& body) {
  std::vector<uint8_t> out{'~', 'B', 'K', 0};
  Put16(out, id);
  // Only format 3 carries the first chunk's length in the block header; format 4 on writes that
  // length inside the body instead.
  if (p.major < 4) Put32(out, initial);
  Put32(out, static_cast<uint32_t>(body.size()));
  PutBytes(out, body);
  return out;
}

// A byte above 128 is 128 plus a run length of 3 to 127, followed by the repeated byte. A byte up
// to 128 counts the literal bytes that follow. A literal stops just before three equal bytes so
// they can become a run. Example: 5 5 5 5 7 8 becomes 132 5, then 2 7 8.
std::vector<uint8_t> Rle(const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < in.size()) {
    size_t run = 1;
    while (i + run < in.size() && in[i + run] == in[i] && run < 127)
      ++run;
    if (run >= 3) {
      out.push_back(static_cast<uint8_t>(128 + run));
      out.push_back(in[i]);
      i += run;
      continue;
    }
    size_t literal = 0;
    while (i + literal < in.size() && literal < 128 &&
           !(i + literal + 2 < in.size() && in[i + literal] == in[i + literal + 1] &&
             in[i + literal] == in[i + literal + 2]))
      ++literal;
    out.push_back(static_cast<uint8_t>(literal));
    out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(i),
               in.begin() + static_cast<std::ptrdiff_t>(i + literal));
    i += literal;
  }
  return out;
}

std::vector<uint8_t> Compressed(const PspPicture& p, const std::vector<uint8_t>& plain) {
  // Compression 2 is a zlib stream: compressBound sizes the buffer for the worst case, and resize
  // trims it to what compress wrote. Any other value, including the refused 3, passes the bytes
  // through as they are.
  if (p.compression == 1) return Rle(plain);
  if (p.compression == 2) {
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::vector<uint8_t> out(size);
    compress(out.data(), &size, plain.data(), static_cast<uLong>(plain.size()));
    out.resize(size);
    return out;
  }
  return plain;
}

std::vector<uint8_t> ChannelBlock(const PspPicture& p, uint16_t bitmapType, uint16_t channelType,
                                  const std::vector<uint8_t>& plain) {
  const std::vector<uint8_t> data = Compressed(p, plain);
  std::vector<uint8_t> body;
  // From format 4 on, the chunk opens with its own length. That is 16 bytes: four each for that
  // length and the two sizes, plus two each for the two types. Format 3 starts at the sizes, whose
  // 12 bytes are the initial length given to MakeBlock. The stored size precedes the plain size.
  if (p.major >= 4) Put32(body, 16);
  Put32(body, static_cast<uint32_t>(data.size()));
  Put32(body, static_cast<uint32_t>(plain.size()));
  // Bitmap type 0 is picture data and 1 is the transparency mask. Channel type 0 is a lone channel
  // (grey, index or mask), and 1 to 3 are red, green and blue.
  Put16(body, bitmapType);
  Put16(body, channelType);
  PutBytes(body, data);
  return MakeBlock(p, 5, 12, body);
}

std::vector<uint8_t> LayerBlock(const PspPicture& p, const PspLayer& l) {
  std::vector<uint8_t> info;
  const std::string name = "Layer";
  // From format 4 on, the info chunk starts with its length, patched once the chunk is complete,
  // then a 16-bit name length and the name. Format 3 keeps the name in a zero-padded 256-byte
  // field.
  if (p.major >= 4) {
    Put32(info, 0);  // the chunk length, filled in below
    Put16(info, static_cast<uint32_t>(name.size()));
    info.insert(info.end(), name.begin(), name.end());
  } else {
    std::vector<uint8_t> fixed(256, 0);
    std::memcpy(fixed.data(), name.data(), name.size());
    PutBytes(info, fixed);
  }
  info.push_back(p.major >= 4 ? l.type : 0);
  // These are left, top, right and bottom, with right and bottom exclusive, then 0, 0, width and
  // height. The top layer at 3, 2 of 6 x 4 writes 3, 2, 9, 6, then 0, 0, 6, 4.
  for (int32_t v : {l.left, l.top, l.left + l.width, l.top + l.height, 0, 0, l.width, l.height})
    Put32(info, static_cast<uint32_t>(v));
  info.push_back(l.opacity);
  info.push_back(l.blend);
  info.push_back(l.visible ? 1 : 0);
  info.push_back(0);  // transparency protected
  info.push_back(0);  // link group
  for (int i = 0; i < 8; ++i)
    Put32(info, 0);   // mask rectangles
  info.push_back(0);  // mask linked
  info.push_back(0);  // mask disabled
  info.push_back(0);  // invert mask on blend
  Put16(info, 5);     // blend ranges: source and destination, four bytes each
  for (int i = 0; i < 10; ++i)
    Put32(info, 0xFFFF0000u);
  // The patched length counts the whole info chunk, its own four bytes included.
  if (p.major >= 4) {
    const auto size = static_cast<uint32_t>(info.size());
    for (int i = 0; i < 4; ++i)
      info[static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (8 * i));
  }
  std::vector<uint8_t> channels;
  const size_t n = static_cast<size_t>(l.width) * static_cast<size_t>(l.height);
  const bool raster = l.type == 1;  // other kinds of layer carry no bitmaps
  // A 24-bit layer is split from interleaved red, green and blue into three planes, written as
  // channels 1, 2 and 3; an 8-bit layer goes out as one channel.
  if (raster && p.depth == 24) {
    for (uint16_t c = 1; c <= 3; ++c) {
      std::vector<uint8_t> plane(n);
      for (size_t i = 0; i < n; ++i)
        plane[i] = l.samples[3 * i + c - 1];
      PutBytes(channels, ChannelBlock(p, 0, c, plane));
    }
  } else if (raster) {
    PutBytes(channels, ChannelBlock(p, 0, 0, l.samples));
  }
  if (raster && !l.mask.empty()) PutBytes(channels, ChannelBlock(p, 1, 0, l.mask));
  // These counts must match the channel blocks written above: one bitmap, or two with a mask; one
  // or three channels plus one for a mask; zero of each for layers without bitmaps.
  const uint16_t bitmaps = !raster ? 0 : l.mask.empty() ? 1 : 2;
  const uint16_t channelCount =
      !raster ? 0 : static_cast<uint16_t>((p.depth == 24 ? 3 : 1) + (l.mask.empty() ? 0 : 1));
  std::vector<uint8_t> body = info;
  // 8 is the four-byte length plus the two 16-bit counts.
  if (p.major >= 4) Put32(body, 8);  // the bitmap chunk's length
  Put16(body, bitmaps);
  Put16(body, channelCount);
  // For format 3, the initial length is everything before the channel blocks.
  const auto initial = static_cast<uint32_t>(body.size());
  PutBytes(body, channels);
  return MakeBlock(p, 4, initial, body);
}

std::vector<uint8_t> WritePsp(const PspPicture& p) {
  // The signature fills the start of a zero-padded 32-byte field, without the string's closing
  // zero; the major and a minor of 0 follow.
  std::vector<uint8_t> out(32, 0);
  const char signature[] = "Paint Shop Pro Image File\n\x1a";
  std::memcpy(out.data(), signature, sizeof signature - 1);
  Put16(out, p.major);
  Put16(out, 0);

  std::vector<uint8_t> attributes;
  // The attribute fields after this length add up to 38 bytes: width 4, height 4, resolution 8,
  // unit 1, compression, depth and planes 2 each, colours 4, grey flag 1, size 4, active layer 4
  // and layer count 2. Format 4 on adds this 4-byte length and a 4-byte count at the end, 46 in
  // all.
  if (p.major >= 4) Put32(attributes, 46);
  Put32(attributes, static_cast<uint32_t>(p.width));
  Put32(attributes, static_cast<uint32_t>(p.height));
  const double resolution = 72.0;
  uint64_t bits;
  // The resolution is stored as the raw bytes of the double, low 32 bits first.
  std::memcpy(&bits, &resolution, 8);
  Put32(attributes, static_cast<uint32_t>(bits));
  Put32(attributes, static_cast<uint32_t>(bits >> 32));
  attributes.push_back(1);  // per inch
  Put16(attributes, p.compression);
  Put16(attributes, p.depth);
  Put16(attributes, 1);  // planes
  Put32(attributes, p.depth == 24 ? 1u << 24 : 256u);
  attributes.push_back(p.greyscale ? 1 : 0);
  // This is the image size in bytes, for example 13 * 7 * 24 / 8 = 273 for the RGB case.
  Put32(attributes, static_cast<uint32_t>(p.width * p.height * p.depth / 8));
  Put32(attributes, 0);  // active layer
  Put16(attributes, static_cast<uint32_t>(p.layers.size()));
  if (p.major >= 4) Put32(attributes, 1);  // raster layers
  PutBytes(out, MakeBlock(p, 0, 38, attributes));

  // The colour block is written only when a palette is given, and the no-palette refusal depends
  // on that. Each entry is blue, green, red and a zero byte.
  if (!p.palette.empty()) {
    std::vector<uint8_t> colours;
    if (p.major >= 4) Put32(colours, 8);
    Put32(colours, static_cast<uint32_t>(p.palette.size() / 3));
    for (size_t i = 0; i + 2 < p.palette.size(); i += 3) {
      colours.push_back(p.palette[i + 2]);  // blue, green, red, unused
      colours.push_back(p.palette[i + 1]);
      colours.push_back(p.palette[i]);
      colours.push_back(0);
    }
    PutBytes(out, MakeBlock(p, 2, static_cast<uint32_t>(colours.size()), colours));
  }
  std::vector<uint8_t> layers;
  for (const PspLayer& l : p.layers)
    PutBytes(layers, LayerBlock(p, l));
  // All layer blocks go inside one layer-bank block, id 3, in list order.
  PutBytes(out, MakeBlock(p, 3, 0, layers));
  return out;
}

// A layer of w x h whose samples follow a pattern, so that misplaced rows or channels show.
PspLayer Pattern(int32_t w, int32_t h, int channels, int seed) {
  PspLayer l;
  l.width = w;
  l.height = h;
  // For example, x = 1, y = 0, channel 0 and seed 1 give 37 + 29 = 66.
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      for (int c = 0; c < channels; ++c)
        l.samples.push_back(static_cast<uint8_t>((x * 37 + y * 11 + c * 71 + seed * 29) % 256));
    }
  }
  return l;
}

// What the picture should look like: every visible layer laid over white with its opacity and
// mask, as blue, green, red rows.
std::vector<uint8_t> Expected(const PspPicture& p) {
  // The canvas starts white and holds blue, green, red, hence d[2 - c]. Layers are laid in list
  // order, each over what lies below, skipping hidden and non-raster layers and any pixel outside
  // the canvas. Alpha is mask / 255 times opacity / 255, and + 0.5 rounds the result. Example:
  // opacity 128 and mask 11 give alpha of about 0.0217.
  std::vector<uint8_t> canvas(static_cast<size_t>(p.width) * p.height * 3, 255);
  for (const PspLayer& l : p.layers) {
    if (!l.visible || l.type != 1) continue;
    for (int32_t y = 0; y < l.height; ++y) {
      for (int32_t x = 0; x < l.width; ++x) {
        const int32_t cx = l.left + x, cy = l.top + y;
        if (cx < 0 || cy < 0 || cx >= p.width || cy >= p.height) continue;
        const size_t i = static_cast<size_t>(y) * l.width + x;
        uint8_t rgb[3];
        if (p.depth == 24) {
          for (int c = 0; c < 3; ++c)
            rgb[c] = l.samples[3 * i + c];
        } else if (p.greyscale) {
          rgb[0] = rgb[1] = rgb[2] = l.samples[i];
        } else {
          for (int c = 0; c < 3; ++c)
            rgb[c] = p.palette[3 * l.samples[i] + c];
        }
        const double alpha = (l.mask.empty() ? 1.0 : l.mask[i] / 255.0) * l.opacity / 255.0;
        uint8_t* d = canvas.data() + (static_cast<size_t>(cy) * p.width + cx) * 3;
        for (int c = 0; c < 3; ++c)
          d[2 - c] = static_cast<uint8_t>(rgb[c] * alpha + d[2 - c] * (1 - alpha) + 0.5);
      }
    }
  }
  return canvas;
}

// Returns the largest difference in any channel between the decoded picture and the blue, green,
// red rows; expected must cover the picture's full width and height.
int WorstDifference(const Bitmap& image, const std::vector<uint8_t>& expected) {
  int worst = 0;
  for (int32_t y = 0; y < image.Height(); ++y) {
    for (int32_t x = 0; x < image.Width(); ++x) {
      const int32_t c = image.PixelColor(x, y);
      const uint8_t* e = expected.data() + (static_cast<size_t>(y) * image.Width() + x) * 3;
      worst = std::max(
          {worst, std::abs(BlueOf(c) - e[0]), std::abs(GreenOf(c) - e[1]), std::abs(RedOf(c) - e[2])});
    }
  }
  return worst;
}

struct PspCase {
  std::string name;
  PspPicture picture;
  PixelFormat format;  // delivered
};

std::vector<PspCase> Cases() {
  std::vector<uint8_t> palette;
  for (int i = 0; i < 256; ++i) {
    palette.push_back(static_cast<uint8_t>(i));
    palette.push_back(static_cast<uint8_t>(255 - i));
    palette.push_back(static_cast<uint8_t>(i * 7));
  }
  std::vector<PspCase> cases;
  for (uint16_t major : {3, 4, 6}) {
    for (uint16_t compression : {0, 1, 2}) {
      const std::string suffix = "_v" + std::to_string(major) + "_c" + std::to_string(compression);
      PspPicture rgb{major, 24, false, compression, 13, 7, {}, {Pattern(13, 7, 3, 1)}};
      cases.push_back({"rgb" + suffix, rgb, PixelFormat::Bit24});
      PspPicture grey{major, 8, true, compression, 10, 5, {}, {Pattern(10, 5, 1, 2)}};
      cases.push_back({"grey" + suffix, grey, PixelFormat::Bit8});
      PspPicture indexed{major, 8, false, compression, 9, 6, palette, {Pattern(9, 6, 1, 3)}};
      cases.push_back({"palette" + suffix, indexed, PixelFormat::Bit8});
    }
  }
  // Several layers: an offset one with a transparency mask and half opacity over the background,
  // a hidden one and one reaching past the canvas.
  PspLayer top = Pattern(6, 4, 3, 5);
  top.left = 3;
  top.top = 2;
  top.opacity = 128;
  // There are 24 mask values, one per pixel of the 6 x 4 layer, rising by 11 from 0 to 253.
  for (int i = 0; i < 24; ++i)
    top.mask.push_back(static_cast<uint8_t>(i * 11));
  PspLayer hidden = Pattern(12, 8, 3, 6);
  hidden.visible = false;
  PspLayer over = Pattern(5, 5, 3, 7);
  over.left = 9;
  // Placed at 9, -2 with size 5, the layer spans x 9 to 13 and y -2 to 2 of a 12 x 8 canvas, so
  // only x 9 to 11 and y 0 to 2 show.
  over.top = -2;
  PspLayer hiddenVector = Pattern(4, 4, 3, 8);
  hiddenVector.type = 3;
  hiddenVector.visible = false;
  PspLayer group = Pattern(2, 2, 3, 9);
  group.type = 5;
  for (uint16_t major : {3, 4}) {
    // Both formats use compression 2, and the first layer covers the whole canvas, so no white
    // shows through.
    PspPicture layered{major, 24, false, 2, 12, 8, {}, {Pattern(12, 8, 3, 4), top, hidden, over}};
    if (major >= 4) {  // format 3 knows raster layers only
      layered.layers.push_back(hiddenVector);
      layered.layers.push_back(group);
    }
    cases.push_back({"layers_v" + std::to_string(major), layered, PixelFormat::Bit24});
  }
  PspLayer greyTop = Pattern(4, 3, 1, 8);
  greyTop.left = 1;
  greyTop.top = 1;
  greyTop.opacity = 200;
  PspPicture greyLayers{4, 8, true, 1, 7, 5, {}, {Pattern(7, 5, 1, 9), greyTop}};
  cases.push_back({"grey_layers", greyLayers, PixelFormat::Bit8});
  // A lone layer smaller than the canvas: the rest is white.
  PspLayer small = Pattern(3, 2, 3, 10);
  small.left = 2;
  small.top = 1;
  PspPicture partial{4, 24, false, 0, 6, 4, {}, {small}};
  cases.push_back({"partial", partial, PixelFormat::Bit24});
  return cases;
}

TEST(Psp, LayersDecodeToTheMergedPicture) {
  for (const PspCase& c : Cases()) {
    // Each case is written and decoded in memory; the size must match before the pixels are
    // compared.
    const std::vector<uint8_t> file = WritePsp(c.picture);
    Bitmap image;
    const DecodeResult result = DecodeImageMemory(file, "psp", image);
    ASSERT_TRUE(result.ok) << c.name << ": " << result.error;
    EXPECT_EQ(result.decoder, "PSP");
    EXPECT_EQ(image.Format(), c.format) << c.name;
    ASSERT_EQ(image.Width(), c.picture.width) << c.name;
    ASSERT_EQ(image.Height(), c.picture.height) << c.name;
    // Single opaque layers come out exactly; merged ones within the rounding of the blend.
    EXPECT_LE(WorstDifference(image, Expected(c.picture)), c.picture.layers.size() > 1 ? 1 : 0) << c.name;
  }
}

TEST(Psp, UnsupportedAndDamagedFilesSayWhy) {
  PspPicture base{4, 24, false, 1, 8, 4, {}, {Pattern(8, 4, 3, 1)}};
  struct Refused {
    std::string name;
    std::vector<uint8_t> file;
    std::string reason;
  };
  std::vector<Refused> refused;
  PspPicture jpeg = base;
  jpeg.compression = 3;
  // Each refused file differs from base in one field, and the decoder's message must match word
  // for word. Compression 3 still writes its data uncompressed, because Compressed passes it
  // through.
  refused.push_back({"jpeg", WritePsp(jpeg), "JPEG-compressed Paintshop Pro files are not supported"});
  PspPicture deep = base;
  deep.depth = 48;
  refused.push_back({"48 bit", WritePsp(deep), "Paintshop Pro pictures of 48 bits are not supported"});
  PspPicture multiply = base;
  multiply.layers[0].blend = 7;
  refused.push_back({"blend", WritePsp(multiply), "Paintshop Pro layer blend mode 7 is not supported"});
  PspPicture vector = base;
  vector.layers.push_back(Pattern(8, 4, 3, 2));
  vector.layers.back().type = 3;
  refused.push_back({"vector", WritePsp(vector), "Paintshop Pro vector layers are not supported"});
  PspPicture noPalette{4, 8, false, 0, 4, 4, {}, {Pattern(4, 4, 1, 1)}};
  refused.push_back({"palette", WritePsp(noPalette), "Paintshop Pro palette picture has no palette"});
  for (const Refused& r : refused) {
    Bitmap image;
    const DecodeResult result = DecodeImageMemory(r.file, "psp", image);
    EXPECT_FALSE(result.ok) << r.name;
    EXPECT_EQ(result.error, r.reason) << r.name;
  }
  // Every truncation and a damaged byte anywhere fail cleanly or decode (never crash).
  const std::vector<uint8_t> good = WritePsp(base);
  // Every strict prefix of a good file, from empty up to one byte short, must be refused.
  for (size_t size = 0; size < good.size(); ++size) {
    Bitmap image;
    const DecodeResult result = DecodeImageMemory(std::span<const uint8_t>(good.data(), size), "psp", image);
    EXPECT_FALSE(result.ok) << size;
  }
  for (size_t at = 0; at < good.size(); ++at) {
    std::vector<uint8_t> damaged = good;
    // XOR with 0xA5 changes four bits of one byte at a time. The result is ignored, so the decoder
    // is only required to return.
    damaged[at] ^= 0xA5;
    Bitmap image;
    (void)DecodeImageMemory(damaged, "psp", image);
  }
}

// GIMP's reader agrees: each picture is loaded, flattened and written as PNG by GIMP, and that
// PNG must show what our decoder shows.
TEST(Psp, GimpReadsTheSamePictures) {
  // command -v fails when gimp-console is not on the path, and the test is then skipped rather
  // than failed.
  if (std::system("command -v gimp-console >/dev/null 2>&1") != 0) GTEST_SKIP() << "GIMP is not installed";
  const fs::path dir = fs::temp_directory_path() / ("quill_psp_gimp_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string script;
  const std::vector<PspCase> cases = Cases();
  for (const PspCase& c : cases) {
    // GIMP's reader knows formats 3 and 4 only as far as these files use them.
    if (c.picture.major > 4) continue;
    const std::vector<uint8_t> file = WritePsp(c.picture);
    const fs::path psp = dir / (c.name + ".psp");
    std::ofstream(psp, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    const std::string in = psp.string(), out = (dir / (c.name + ".png")).string();
    // One batch script loads, flattens and saves every case, so GIMP starts only once; the paths
    // go inside double quotes as they are.
    script +=
        "(let* ((img (car (file-psp-load RUN-NONINTERACTIVE \"" + in + "\" \"" + in +
        "\"))) (drw (car (gimp-image-flatten img)))) (file-png-save-defaults RUN-NONINTERACTIVE img drw \"" +
        out + "\" \"" + out + "\") (gimp-image-delete img))";
  }
  script += "(gimp-quit 0)";
  std::ofstream(dir / "convert.scm") << script;
  // The script is fed on standard input, and all output goes to gimp.log; a nonzero exit fails the
  // test, reporting the log's size.
  const std::string command = "cd '" + dir.string() + "' && gimp-console -i -d -f --batch-interpreter " +
                              "plug-in-script-fu-eval -b - < convert.scm > gimp.log 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << testing::ReadBytes(dir / "gimp.log").size();
  for (const PspCase& c : cases) {
    if (c.picture.major > 4) continue;
    Bitmap ours, gimps;
    // Both sides are decoded afresh and compared channel by channel, with the same tolerance as
    // against Expected.
    const std::vector<uint8_t> file = WritePsp(c.picture);
    ASSERT_TRUE(DecodeImageMemory(file, "psp", ours).ok) << c.name;
    const DecodeResult read = DecodeImageFile(dir / (c.name + ".png"), gimps);
    ASSERT_TRUE(read.ok) << c.name << ": GIMP wrote no picture (" << read.error << ")";
    ASSERT_EQ(gimps.Width(), ours.Width()) << c.name;
    ASSERT_EQ(gimps.Height(), ours.Height()) << c.name;
    int worst = 0;
    for (int32_t y = 0; y < ours.Height(); ++y) {
      for (int32_t x = 0; x < ours.Width(); ++x) {
        const int32_t a = ours.PixelColor(x, y), b = gimps.PixelColor(x, y);
        worst = std::max({worst, std::abs(RedOf(a) - RedOf(b)), std::abs(GreenOf(a) - GreenOf(b)),
                          std::abs(BlueOf(a) - BlueOf(b))});
      }
    }
    EXPECT_LE(worst, c.picture.layers.size() > 1 ? 1 : 0) << c.name;
  }
  // The directory is removed only when every case passes, because a failed ASSERT returns early.
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quill::raster
