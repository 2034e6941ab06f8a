// Enhanced metafiles made of drawing records are played onto a picture of their frame: Inkscape's
// EMF exports of small drawings show what Inkscape itself renders, the world transform and the
// mapping modes place shapes where the system would, and whatever cannot be shown is refused
// with the record named.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "raster/codecs/codecs.h"
#include "raster/codecs_test_util.h"

namespace quill::raster {
namespace {

using testing::FixtureDir;
using testing::ReadBytes;

// Inkscape's EMF export against Inkscape's own rendering of the same drawing (tests/data/
// make_emf_drawings.sh). Inkscape smooths edges and we do not, so edge pixels differ; everything
// else must match.
TEST(EmfDrawing, InkscapeExportsShowWhatInkscapeRenders) {
  for (const char* name : {"shapes", "strokes", "fills"}) {
    const auto dir = FixtureDir() / "emf_drawings";
    Bitmap ours, inkscape;
    const DecodeResult played = DecodeImageFile(dir / (std::string(name) + ".emf"), ours);
    ASSERT_TRUE(played.ok) << name << ": " << played.error;
    EXPECT_EQ(played.decoder, "EMF");
    ASSERT_TRUE(DecodeImageFile(dir / (std::string(name) + ".png"), inkscape).ok) << name;
    // The frame is the drawing's size rounded up to whole millimetres.
    EXPECT_GE(ours.Width(), inkscape.Width()) << name;
    EXPECT_GE(ours.Height(), inkscape.Height()) << name;
    EXPECT_LE(ours.Width(), inkscape.Width() + 4) << name;
    EXPECT_LE(ours.Height(), inkscape.Height() + 4) << name;
    int64_t differing = 0, painted = 0;
    for (int32_t y = 0; y < inkscape.Height(); ++y) {
      for (int32_t x = 0; x < inkscape.Width(); ++x) {
        const int32_t a = ours.PixelColor(x, y), b = inkscape.PixelColor(x, y);
        const int worst = std::max({std::abs(RedOf(a) - RedOf(b)), std::abs(GreenOf(a) - GreenOf(b)),
                                    std::abs(BlueOf(a) - BlueOf(b))});
        if (worst > 100) ++differing;
        if (a != 0xFFFFFF) ++painted;
      }
    }
    const int64_t all = static_cast<int64_t>(inkscape.Width()) * inkscape.Height();
    EXPECT_LT(differing * 100, all * 2) << name << ": " << differing << " of " << all << " pixels differ";
    EXPECT_GT(painted * 100, all * 10) << name << " is nearly blank";
  }
}

// A small metafile writer: the header of a 100 x 100 pixel frame on a 96-dpi reference device,
// then the records.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutFloat(std::vector<uint8_t>& out, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  Put32(out, bits);
}

struct Rec {
  uint32_t type;
  std::vector<uint8_t> body;  // after type and size
};
Rec R(uint32_t type, std::initializer_list<int32_t> values) {
  Rec r{type, {}};
  for (int32_t v : values)
    Put32(r.body, static_cast<uint32_t>(v));
  return r;
}
Rec Xf(uint32_t type, std::initializer_list<float> m, int32_t mode = -1) {
  Rec r{type, {}};
  for (float f : m)
    PutFloat(r.body, f);
  if (mode >= 0) Put32(r.body, static_cast<uint32_t>(mode));
  return r;
}
// POLYPOLYGON16: bounds, the counts, then 16-bit points.
Rec PolyPolygon16(const std::vector<std::vector<int16_t>>& polys) {
  Rec r{91, {}};
  for (int i = 0; i < 4; ++i)
    Put32(r.body, 0);
  uint32_t total = 0;
  for (const auto& p : polys)
    total += static_cast<uint32_t>(p.size() / 2);
  Put32(r.body, static_cast<uint32_t>(polys.size()));
  Put32(r.body, total);
  for (const auto& p : polys)
    Put32(r.body, static_cast<uint32_t>(p.size() / 2));
  for (const auto& p : polys) {
    for (int16_t v : p) {
      r.body.push_back(static_cast<uint8_t>(v));
      r.body.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    }
  }
  return r;
}
// POLYBEZIERTO16: bounds, count, points.
Rec BezierTo16(const std::vector<int16_t>& points) {
  Rec r{88, {}};
  for (int i = 0; i < 4; ++i)
    Put32(r.body, 0);
  Put32(r.body, static_cast<uint32_t>(points.size() / 2));
  for (int16_t v : points) {
    r.body.push_back(static_cast<uint8_t>(v));
    r.body.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
  }
  return r;
}
// STRETCHDIBITS of a 2 x 2 picture (red, green / blue, white from the top) onto x, y, w, h.
Rec StretchDib(int32_t x, int32_t y, int32_t w, int32_t h) {
  Rec r{81, {}};
  for (int32_t v : {0, 0, 0, 0, x, y, 0, 0, 2, 2, 80, 40, 120, 16, 0, 0x00CC0020, w, h})
    Put32(r.body, static_cast<uint32_t>(v));
  for (int32_t v : {40, 2, 2})
    Put32(r.body, static_cast<uint32_t>(v));
  r.body.push_back(1), r.body.push_back(0), r.body.push_back(24), r.body.push_back(0);
  for (int i = 0; i < 6; ++i)
    Put32(r.body, 0);
  // Bottom-up rows of blue, green, red bytes, padded to four bytes.
  for (uint8_t b : {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0})
    r.body.push_back(b);
  return r;
}

std::vector<uint8_t> Metafile(const std::vector<Rec>& records) {
  std::vector<uint8_t> out;
  Put32(out, 1);
  Put32(out, 88);
  for (int32_t v : {0, 0, 99, 99, 0, 0, 2645, 2645})
    Put32(out, static_cast<uint32_t>(v));  // bounds, frame (0.01 mm)
  Put32(out, 0x464D4520);
  Put32(out, 0x10000);
  Put32(out, 0);  // size, filled in below
  Put32(out, static_cast<uint32_t>(records.size() + 2));
  Put32(out, 16);  // handles
  Put32(out, 0), Put32(out, 0), Put32(out, 0);
  Put32(out, 960), Put32(out, 960), Put32(out, 254), Put32(out, 254);  // 96 pixels per inch
  for (const Rec& r : records) {
    Put32(out, r.type);
    Put32(out, static_cast<uint32_t>(r.body.size() + 8));
    out.insert(out.end(), r.body.begin(), r.body.end());
  }
  for (int32_t v : {14, 20, 0, 16, 20})
    Put32(out, static_cast<uint32_t>(v));
  const auto size = static_cast<uint32_t>(out.size());
  std::memcpy(out.data() + 48, &size, 4);
  return out;
}

constexpr int32_t kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00, kWhite = 0xFFFFFF;
// The records every case starts with: no outline, a red brush (handle 1) and a blue pen 6 wide
// (handle 2).
std::vector<Rec> CommonRecords() {
  return {R(39, {1, 0, kRed, 0}), R(37, {1}), R(95, {2, 0, 0, 0, 0, 0x10000, 6, 0, kBlue, 0, 0}),
          R(37, {static_cast<int32_t>(0x80000008u)})};
}

struct Probe {
  int32_t x, y, color;
};

TEST(EmfDrawing, TransformsMappingModesAndRecordsPlaceShapes) {
  struct Case {
    std::string name;
    std::vector<Rec> records;
    std::vector<Probe> probes;
  };
  const std::vector<Case> cases{
      {"rectangle", {R(43, {10, 10, 50, 40})}, {{30, 25, kRed}, {5, 5, kWhite}, {55, 45, kWhite}}},
      {"anisotropic window",
       {R(17, {8}), R(9, {1000, 1000}), R(11, {100, 100}), R(10, {500, 0}), R(43, {500, 0, 1000, 500})},
       {{25, 25, kRed}, {75, 25, kWhite}, {25, 75, kWhite}}},
      {"metric mode turns y upwards",  // MM_LOMETRIC: 0.1 mm units, y up
       {R(17, {2}), R(12, {0, 100}), R(43, {0, 0, 132, 132})},
       {{2, 97, kRed}, {2, 40, kWhite}}},
      {"world transform turns a quarter",
       {Xf(35, {0, 1, -1, 0, 100, 0}), R(43, {10, 10, 60, 30})},
       {{80, 50, kRed}, {30, 20, kWhite}}},
      {"modify world transform multiplies on the left",
       {Xf(35, {2, 0, 0, 2, 0, 0}), Xf(36, {1, 0, 0, 1, 10, 0}, 2), R(43, {0, 0, 10, 10})},
       {{30, 10, kRed}, {15, 5, kWhite}}},
      {"alternate fill leaves the hole",
       {R(19, {1}), PolyPolygon16({{10, 10, 90, 10, 90, 90, 10, 90}, {30, 30, 70, 30, 70, 70, 30, 70}})},
       {{20, 20, kRed}, {50, 50, kWhite}}},
      {"winding fill closes the hole",
       {R(19, {2}), PolyPolygon16({{10, 10, 90, 10, 90, 90, 10, 90}, {30, 30, 70, 30, 70, 70, 30, 70}})},
       {{20, 20, kRed}, {50, 50, kRed}}},
      {"stroked Bezier path",
       {R(37, {2}), R(59, {}), R(27, {10, 50}), BezierTo16({30, 50, 70, 50, 90, 50}), R(60, {}),
        R(64, {0, 0, 0, 0})},
       {{50, 50, kBlue}, {50, 52, kBlue}, {50, 40, kWhite}, {95, 50, kWhite}}},
      {"filled and stroked path",
       {R(37, {2}), R(59, {}), R(27, {20, 20}), R(54, {80, 20}), R(54, {80, 80}), R(54, {20, 80}), R(61, {}),
        R(60, {}), R(63, {0, 0, 0, 0})},
       {{50, 50, kRed}, {20, 50, kBlue}, {80, 21, kBlue}, {10, 10, kWhite}}},
      {"saved state comes back",
       {R(33, {}), Xf(35, {1, 0, 0, 1, 50, 0}), R(34, {-1}), R(43, {10, 10, 20, 20})},
       {{15, 15, kRed}, {65, 15, kWhite}}},
      {"ellipse", {R(42, {20, 20, 80, 60})}, {{50, 40, kRed}, {22, 40, kRed}, {22, 22, kWhite}}},
      {"bitmap among the shapes",
       {R(43, {0, 0, 40, 40}), StretchDib(50, 50, 40, 40)},
       {{20, 20, kRed}, {55, 55, kRed}, {85, 55, kGreen}, {55, 85, kBlue}, {85, 85, kWhite}}},
  };
  for (const Case& c : cases) {
    std::vector<Rec> records = CommonRecords();
    records.insert(records.end(), c.records.begin(), c.records.end());
    Bitmap image;
    const DecodeResult result = DecodeImageMemory(Metafile(records), "emf", image);
    ASSERT_TRUE(result.ok) << c.name << ": " << result.error;
    ASSERT_EQ(image.Width(), 100) << c.name;
    ASSERT_EQ(image.Height(), 100) << c.name;
    for (const Probe& p : c.probes)
      EXPECT_EQ(image.PixelColor(p.x, p.y), p.color) << c.name << " at " << p.x << ", " << p.y;
  }
}

TEST(EmfDrawing, WhatCannotBeShownIsRefusedWithTheRecordNamed) {
  const Rec square = R(43, {10, 10, 50, 50});
  struct Case {
    std::vector<Rec> records;
    std::string reason;
  };
  std::vector<uint8_t> text(64, 0);
  const std::vector<Case> cases{
      {{Rec{84, text}}, "metafile record EXTTEXTOUTW is not supported"},
      {{square, Rec{84, text}}, "metafile record EXTTEXTOUTW is not supported"},
      {{R(39, {3, 2, kRed, 1}), square}, "metafile hatched or pattern brush is not supported"},
      {{R(38, {4, 1, 3, 0, 0}), square}, "metafile dashed or dotted pen is not supported"},
      {{R(30, {0, 0, 10, 10}), square}, "metafile record INTERSECTCLIPRECT is not supported"},
      {{R(20, {6}), square}, "metafile raster operation (SETROP2) other than copying is not supported"},
      {{R(200, {1}), square}, "metafile record type 200 is not supported"},
      {{R(45, {0, 0, 10, 10, 0, 0, 10, 10})}, "metafile record ARC is not supported"},
  };
  for (const Case& c : cases) {
    std::vector<Rec> records = CommonRecords();
    records.insert(records.end(), c.records.begin(), c.records.end());
    Bitmap image;
    const DecodeResult result = DecodeImageMemory(Metafile(records), "emf", image);
    EXPECT_FALSE(result.ok) << c.reason;
    EXPECT_EQ(result.error, c.reason);
  }
  // A metafile that draws nothing at all still says so.
  Bitmap image;
  EXPECT_EQ(DecodeImageMemory(Metafile({R(18, {1})}), "emf", image).error, "metafile holds no bitmap");
}

TEST(EmfDrawing, DamagedDrawingsFailCleanly) {
  std::vector<Rec> records = CommonRecords();
  records.push_back(R(19, {2}));
  records.push_back(PolyPolygon16({{10, 10, 90, 10, 90, 90, 10, 90}, {30, 30, 70, 30, 70, 70, 30, 70}}));
  records.push_back(R(42, {20, 20, 80, 60}));
  const std::vector<uint8_t> good = Metafile(records);
  Bitmap image;
  ASSERT_TRUE(DecodeImageMemory(good, "emf", image).ok);
  for (size_t at = 88; at < good.size(); ++at) {
    for (uint8_t flip : {0x01, 0x80, 0xFF}) {
      std::vector<uint8_t> damaged = good;
      damaged[at] ^= flip;
      (void)DecodeImageMemory(damaged, "emf", image);
    }
  }
  // Huge coordinates and sizes are handled without drawing for ever.
  std::vector<Rec> huge = CommonRecords();
  huge.push_back(R(43, {-2000000000, -2000000000, 2000000000, 2000000000}));
  huge.push_back(Xf(35, {1e30f, 0, 0, 1e30f, 0, 0}));
  huge.push_back(R(42, {0, 0, 100, 100}));
  (void)DecodeImageMemory(Metafile(huge), "emf", image);
}

}  // namespace
}  // namespace quill::raster
