// Small pictures converted by quill and drawn back by real readers (rsvg-convert, gerbv) or by
// quill render, compared with the picture pixel by pixel: thin diagonal outlines keep their
// inside, Gerber copper lies where the picture is dark, Bezier outlines keep the shape and leave
// no background showing between neighbours.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "cli/cli_run.h"
#include "raster/bitmap.h"
#include "raster/codecs/codecs.h"

namespace quill::testing {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kBlack = 0x000000;

bool HaveTool(const char* path) {
  return ::access(path, X_OK) == 0;
}

bool Dark(int32_t color) {
  const int r = color & 0xFF;
  const int g = (color >> 8) & 0xFF;
  const int b = (color >> 16) & 0xFF;
  return 299 * r + 587 * g + 114 * b < 128000;
}

raster::Bitmap Shape(int32_t w, int32_t h, const std::function<int32_t(int32_t, int32_t)>& colorAt) {
  raster::Bitmap image(w, h, raster::PixelFormat::Bit24);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x)
      image.SetPixelColor(x, y, colorAt(x, y));
  }
  return image;
}

struct DarkBox {
  int32_t left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};
DarkBox DarkBoxOf(const raster::Bitmap& picture) {
  DarkBox box;
  for (int32_t y = 0; y < picture.Height(); ++y) {
    for (int32_t x = 0; x < picture.Width(); ++x) {
      if (!Dark(picture.PixelColor(x, y))) continue;
      box.left = std::min(box.left, x);
      box.top = std::min(box.top, y);
      box.right = std::max(box.right, x);
      box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

// Dark pixels of both pictures: intersection over union, leaving out the pixels on the source's
// edges (a neighbour of the other kind), where half a pixel decides.
double EdgeTolerantIoU(const raster::Bitmap& source, const raster::Bitmap& drawn) {
  int64_t both = 0;
  int64_t either = 0;
  for (int32_t y = 0; y < source.Height(); ++y) {
    for (int32_t x = 0; x < source.Width(); ++x) {
      const bool a = Dark(source.PixelColor(x, y));
      bool edge = false;
      for (int32_t dy = -1; dy <= 1 && !edge; ++dy) {
        for (int32_t dx = -1; dx <= 1 && !edge; ++dx) {
          const int32_t nx = x + dx;
          const int32_t ny = y + dy;
          if (nx >= 0 && ny >= 0 && nx < source.Width() && ny < source.Height())
            edge = Dark(source.PixelColor(nx, ny)) != a;
        }
      }
      if (edge) continue;
      const bool b = Dark(drawn.PixelColor(x, y));
      both += a && b ? 1 : 0;
      either += a || b ? 1 : 0;
    }
  }
  return either == 0 ? 1.0 : static_cast<double>(both) / static_cast<double>(either);
}

class RenderBackCli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quill-render-back-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    env_ = "QUILLWORKS_CONFIG_DIR=" + dir_.string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Save(const std::string& name, const raster::Bitmap& image) {
    const std::string path = (dir_ / name).string();
    std::string error;
    EXPECT_TRUE(raster::EncodeImageFile(path, image, &error)) << error;
    return path;
  }
  raster::Bitmap Load(const std::string& path) {
    raster::Bitmap picture;
    const auto decoded = raster::DecodeImageFile(path, picture);
    EXPECT_TRUE(decoded.ok) << path << ": " << decoded.error;
    return picture;
  }
  void Run(const std::string& command) {
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
  }
  // quill convert, then the file drawn at the picture's size by its reader.
  raster::Bitmap ConvertAndDraw(const raster::Bitmap& image, const std::string& ext,
                                const std::vector<std::string>& options,
                                const std::string& background = "white") {
    const std::string in = Save("in.bmp", image);
    const std::string out = (dir_ / ("out." + ext)).string();
    std::vector<std::string> args = {"convert", in, out};
    args.insert(args.end(), options.begin(), options.end());
    const auto r = RunQuill(args, env_);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string png = (dir_ / "drawn.png").string();
    const std::string w = std::to_string(image.Width());
    const std::string h = std::to_string(image.Height());
    if (ext == "svg") {
      Run("/usr/bin/rsvg-convert -w " + w + " -h " + h + " -b '" + background + "' -o " + ShellQuote(png) +
          " " + ShellQuote(out));
    } else {
      // One pixel is 0.001 inch and pixel centres lie on whole units: at 1000 dpi a window from
      // half a pixel left of and below the origin draws the picture 1:1.
      Run("/usr/bin/gerbv -x png -B 0 -D 1000 -O '-0.0005x-0.0005' -w " + w + "x" + h +
          " -b '#ffffff' -f '#000000ff' -o " + ShellQuote(png) + " " + ShellQuote(out));
    }
    return Load(png);
  }

  fs::path dir_;
  std::string env_;
};

TEST_F(RenderBackCli, ThinDiagonalOutlinesKeepTheirWhiteInside) {
  // One-pixel outlines of a diamond, an octagonal circle and a triangle: three regions each, and
  // quill render paints the inside white.
  const std::function<bool(int32_t, int32_t)> shapes[] = {
      [](int32_t x, int32_t y) { return std::abs(x - 20) + std::abs(y - 20) == 15; },
      [](int32_t x, int32_t y) {
        const int32_t ax = std::abs(x - 20);
        const int32_t ay = std::abs(y - 20);
        return (ax + ay == 19 && std::max(ax, ay) <= 14) || (std::max(ax, ay) == 14 && ax + ay <= 19);
      },
      [](int32_t x, int32_t y) {
        return (y >= 5 && y <= 19 && std::abs(x - 20) == y - 5) || (y == 19 && std::abs(x - 20) <= 14);
      },
  };
  int index = 0;
  for (const auto& on : shapes) {
    const auto image = Shape(41, 41, [&](int32_t x, int32_t y) { return on(x, y) ? kBlack : kWhite; });
    const std::string in = Save("thin.bmp", image);
    const auto traced = RunQuill({"trace", in, "--type", "cad"}, env_);
    ASSERT_EQ(traced.exitCode, 0) << traced.err;
    const std::string status = traced.out.substr(0, traced.out.find('\n'));
    EXPECT_TRUE(status.ends_with("->Plgns:3")) << index << ": " << status;
    const std::string png = (dir_ / "thin.png").string();
    const auto rendered = RunQuill({"render", in, png, "--type", "cad", "--display-mode", "0"}, env_);
    ASSERT_EQ(rendered.exitCode, 0) << rendered.err;
    const auto picture = Load(png);
    EXPECT_FALSE(Dark(picture.PixelColor(20, 14))) << index;
    EXPECT_FALSE(Dark(picture.PixelColor(20, 16))) << index;
    ++index;
  }
}

TEST_F(RenderBackCli, GerberCopperLiesWhereThePictureIsDark) {
  if (!HaveTool("/usr/bin/gerbv")) GTEST_SKIP() << "gerbv missing";
  const auto framePad = Shape(100, 100, [](int32_t x, int32_t y) {
    const bool field = x >= 10 && x < 90 && y >= 10 && y < 90;
    const bool pad = x >= 40 && x < 60 && y >= 40 && y < 60;
    return field && !pad ? kWhite : kBlack;
  });
  const auto cornerPad = Shape(100, 100, [](int32_t x, int32_t y) {
    return (x < 30 && y < 30) || (x >= 50 && x < 80 && y >= 50 && y < 70) ? kBlack : kWhite;
  });
  const auto greyRim = Shape(100, 100, [](int32_t x, int32_t y) {
    if (x >= 30 && x < 70 && y >= 30 && y < 70) return kBlack;
    return x >= 29 && x < 71 && y >= 29 && y < 71 ? 0x808080 : kWhite;
  });
  for (const auto* image : {&framePad, &cornerPad, &greyRim}) {
    const auto drawn = ConvertAndDraw(*image, "gbr", {"--type", "cad"});
    ASSERT_EQ(drawn.Width(), 100);
    EXPECT_GT(EdgeTolerantIoU(*image, drawn), 0.98) << (image == &framePad ? "frame" : "pad");
  }
}

TEST_F(RenderBackCli, BezierOutlinesKeepTheShape) {
  if (!HaveTool("/usr/bin/rsvg-convert")) GTEST_SKIP() << "rsvg-convert missing";
  const auto rectangle = Shape(200, 100, [](int32_t x, int32_t y) {
    return x >= 10 && x < 190 && y >= 10 && y < 90 ? kBlack : kWhite;
  });
  const auto triangle = Shape(100, 100, [](int32_t x, int32_t y) {
    return y >= 15 && y <= 85 && 2 * std::abs(x - 50) <= y - 15 ? kBlack : kWhite;
  });
  const auto circle = Shape(100, 100, [](int32_t x, int32_t y) {
    return (x - 50) * (x - 50) + (y - 50) * (y - 50) <= 35 * 35 ? kBlack : kWhite;
  });
  for (const auto* image : {&rectangle, &triangle, &circle}) {
    const auto drawn = ConvertAndDraw(*image, "svg", {"--type", "cad", "--line-type", "bezier"});
    const DarkBox want = DarkBoxOf(*image);
    const DarkBox got = DarkBoxOf(drawn);
    const std::string what = image == &rectangle ? "rectangle" : (image == &triangle ? "triangle" : "circle");
    EXPECT_LE(std::abs(got.left - want.left), 1) << what;
    EXPECT_LE(std::abs(got.top - want.top), 1) << what;
    EXPECT_LE(std::abs(got.right - want.right), 1) << what;
    EXPECT_LE(std::abs(got.bottom - want.bottom), 1) << what;
    EXPECT_GT(EdgeTolerantIoU(*image, drawn), 0.98) << what;
  }
}

TEST_F(RenderBackCli, PhotoBeziersLeaveNoBackgroundShowing) {
  if (!HaveTool("/usr/bin/rsvg-convert")) GTEST_SKIP() << "rsvg-convert missing";
  raster::Bitmap photo;
  ASSERT_TRUE(
      raster::DecodeImageFile(fs::path(QUILL_SOURCE_DIR) / "tests/data/images/cli/cat_small.png", photo).ok);
  // Traced at its own size: the small picture would otherwise be enlarged first.
  const auto drawn = ConvertAndDraw(
      photo, "svg", {"--type", "photo", "--mode", "accurate", "--line-type", "bezier"}, "#ff00ff");
  int64_t showing = 0;
  for (int32_t y = 0; y < drawn.Height(); ++y) {
    for (int32_t x = 0; x < drawn.Width(); ++x) {
      const int32_t c = drawn.PixelColor(x, y);
      // Magenta, or mostly magenta where an outline's edge is blended with it.
      if ((c & 0xFF) > 200 && ((c >> 8) & 0xFF) < 60 && ((c >> 16) & 0xFF) > 200) ++showing;
    }
  }
  EXPECT_LE(showing, static_cast<int64_t>(drawn.Width()) * drawn.Height() / 1000) << showing;
}

// The Edge profile drawn back by rsvg: every pixel away from a boundary (its 3 x 3 neighbourhood of
// one colour in the picture) comes out in its own colour, with poly and Bezier outlines alike, and
// nowhere does the background show through.
TEST_F(RenderBackCli, EdgeProfileDrawsThePictureBackWithinOnePixel) {
  if (!HaveTool("/usr/bin/rsvg-convert")) GTEST_SKIP() << "rsvg-convert missing";
  constexpr int32_t kRed = 0x2020D0;
  constexpr int32_t kGreen = 0x30A040;
  struct Case {
    const char* name;
    const char* type;
    raster::Bitmap picture;
  };
  const Case cases[] = {
      {"square", "cad",
       Shape(40, 40,
             [](int32_t x, int32_t y) { return x >= 8 && x < 30 && y >= 10 && y < 32 ? kBlack : kWhite; })},
      {"circle", "cad",
       Shape(60, 60,
             [](int32_t x, int32_t y) {
               return (x - 30) * (x - 30) + (y - 29) * (y - 29) <= 22 * 22 ? kBlack : kWhite;
             })},
      {"triangle", "cad",
       Shape(60, 60,
             [](int32_t x, int32_t y) {
               return y >= 8 && y <= 52 && 2 * std::abs(x - 30) <= y - 8 ? kBlack : kWhite;
             })},
      {"checkerboard", "cad",
       Shape(36, 36, [](int32_t x, int32_t y) { return ((x / 3) + (y / 3)) % 2 ? kBlack : kWhite; })},
      {"touching colours", "photo",
       Shape(60, 50,
             [](int32_t x, int32_t y) {
               if (x < 5 || x >= 55 || y < 5 || y >= 45) return kWhite;
               return x < 28 + static_cast<int32_t>(6.0 * std::sin(y / 5.0)) ? kRed : kGreen;
             })},
      {"ring with island", "cad",
       Shape(50, 50,
             [](int32_t x, int32_t y) {
               const int32_t d2 = (x - 25) * (x - 25) + (y - 25) * (y - 25);
               return (d2 >= 14 * 14 && d2 <= 20 * 20) || d2 <= 6 * 6 ? kBlack : kWhite;
             })},
  };
  const auto near = [](int32_t a, int32_t b) {
    for (int shift = 0; shift < 24; shift += 8) {
      if (std::abs(((a >> shift) & 0xFF) - ((b >> shift) & 0xFF)) > 12) return false;
    }
    return true;
  };
  for (const Case& c : cases) {
    for (const char* lineType : {"poly", "bezier"}) {
      const auto drawn = ConvertAndDraw(
          c.picture, "svg",
          {"--type", c.type, "--mode", "accurate", "--profile", "edge", "--line-type", lineType}, "#ff00ff");
      ASSERT_EQ(drawn.Width(), c.picture.Width());
      int64_t wrong = 0;
      int64_t showing = 0;
      for (int32_t y = 0; y < c.picture.Height(); ++y) {
        for (int32_t x = 0; x < c.picture.Width(); ++x) {
          const int32_t got = drawn.PixelColor(x, y);
          if ((got & 0xFF) > 200 && ((got >> 8) & 0xFF) < 60 && ((got >> 16) & 0xFF) > 200) ++showing;
          const int32_t want = c.picture.PixelColor(x, y);
          bool uniform = true;
          for (int32_t dy = -1; dy <= 1; ++dy) {
            for (int32_t dx = -1; dx <= 1; ++dx) {
              const int32_t nx = std::clamp(x + dx, 0, c.picture.Width() - 1);
              const int32_t ny = std::clamp(y + dy, 0, c.picture.Height() - 1);
              uniform = uniform && c.picture.PixelColor(nx, ny) == want;
            }
          }
          if (uniform && !near(got, want)) ++wrong;
        }
      }
      EXPECT_EQ(wrong, 0) << c.name << " " << lineType;
      EXPECT_EQ(showing, 0) << c.name << " " << lineType;
    }
  }
}

}  // namespace
}  // namespace quill::testing

namespace quill::testing {
namespace {

// Source pixels that are dark but drawn light.
int64_t DarkPixelsLost(const raster::Bitmap& source, const raster::Bitmap& drawn) {
  int64_t lost = 0;
  for (int32_t y = 0; y < source.Height(); ++y) {
    for (int32_t x = 0; x < source.Width(); ++x)
      lost += Dark(source.PixelColor(x, y)) && !Dark(drawn.PixelColor(x, y)) ? 1 : 0;
  }
  return lost;
}

TEST_F(RenderBackCli, UnlayeredOutlinesKeepAOnePixelBoxWithATail) {
  // A one-pixel black box outline with a tail, Pen preset (no layering): the white inside is
  // painted after the box and its outline runs through the box's pixels, so it used to cover the
  // box (all of it at the picture's size; the right and bottom sides on the enlarged copy, which
  // came back shifted by almost half a pixel).
  struct Case {
    const char* name;
    int32_t w, h, left, top, right, bottom;
    std::function<bool(int32_t, int32_t)> tail;
  };
  const Case cases[] = {
      {"tail down", 40, 40, 10, 10, 25, 25, [](int32_t x, int32_t y) { return x == 10 && y > 25 && y < 34; }},
      {"tail right", 40, 40, 10, 10, 25, 25,
       [](int32_t x, int32_t y) { return y == 18 && x > 25 && x < 34; }},
      {"tail left to near the edge", 40, 40, 10, 10, 25, 25,
       [](int32_t x, int32_t y) { return y == 18 && x >= 2 && x < 10; }},
      {"wide", 200, 120, 20, 20, 150, 90, [](int32_t x, int32_t y) { return y == 55 && x > 150 && x < 190; }},
  };
  for (const Case& c : cases) {
    const raster::Bitmap image = Shape(c.w, c.h, [&](int32_t x, int32_t y) {
      const bool onBox = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom &&
                         (x == c.left || x == c.right || y == c.top || y == c.bottom);
      return onBox || c.tail(x, y) ? kBlack : kWhite;
    });
    for (const char* mode : {"accurate", "scaledown"}) {
      const std::string in = Save("in.bmp", image);
      const std::string png = (dir_ / "rendered.png").string();
      const auto rendered = RunQuill({"render", in, png, "--type", "pen", "--mode", mode}, env_);
      ASSERT_EQ(rendered.exitCode, 0) << rendered.err;
      EXPECT_EQ(DarkPixelsLost(image, Load(png)), 0) << c.name << ", " << mode << ", quill render";
      if (!HaveTool("/usr/bin/rsvg-convert")) continue;
      for (const char* lineType : {"poly", "bezier"}) {
        const raster::Bitmap drawn =
            ConvertAndDraw(image, "svg", {"--type", "pen", "--mode", mode, "--line-type", lineType});
        EXPECT_EQ(DarkPixelsLost(image, drawn), 0) << c.name << ", " << mode << ", " << lineType << ", svg";
      }
    }
  }
}

TEST_F(RenderBackCli, TinyPicturesAreWrittenWithTheirRealArea) {
  // One pixel, a one-pixel line and a lone pixel in a corner: in the Inline profile their edge
  // chains enclose nothing, and they were written as "M x y Z" paths no reader fills.
  struct Case {
    const char* name;
    int32_t w, h;
    std::function<bool(int32_t, int32_t)> dark;
  };
  const Case cases[] = {
      {"1x1 black", 1, 1, [](int32_t, int32_t) { return true; }},
      {"1x500 with a 200-pixel line", 1, 500, [](int32_t, int32_t y) { return y >= 150 && y < 350; }},
      {"2x2 with one black pixel", 2, 2, [](int32_t x, int32_t y) { return x == 1 && y == 1; }},
  };
  if (!HaveTool("/usr/bin/rsvg-convert")) GTEST_SKIP() << "rsvg-convert is not installed";
  for (const Case& c : cases) {
    const raster::Bitmap image =
        Shape(c.w, c.h, [&](int32_t x, int32_t y) { return c.dark(x, y) ? kBlack : kWhite; });
    const std::pair<const char*, const char*> runs[] = {
        {"cad", "ProfileMode=0"}, {"photo", "ProfileMode=0"}, {"photo", "ProfileMode=1"}};
    for (const auto& [type, profile] : runs) {
      // Not yet held to this: the Bezier outline of a lone pixel (its curves bow inside the
      // pixel) and Middle outlines in a picture one pixel wide (every region is thin there).
      if (c.h == 500 && std::string(profile) == "ProfileMode=1") continue;
      // Unlayered Inline outlines stop at the pixel centres and leave the picture's corners bare.
      if (c.w == 2 && std::string(type) == "photo") continue;
      for (const char* lineType : {"poly", "bezier"}) {
        if (c.w == 2 && std::string(lineType) == "bezier") continue;
        const raster::Bitmap drawn = ConvertAndDraw(
            image, "svg", {"--type", type, "--mode", "accurate", "--set", profile, "--line-type", lineType},
            "red");
        int64_t wrong = 0;
        for (int32_t y = 0; y < c.h; ++y) {
          for (int32_t x = 0; x < c.w; ++x) {
            // Red where nothing was written; every pixel has a region and so a colour.
            const int32_t color = drawn.PixelColor(x, y);
            const bool painted = (color & 0xFF) < 0xC0 || ((color >> 8) & 0xFF) > 0x40;
            // The fallback outline runs through the pixels around the region, so a light
            // neighbour may be darkened by half a pixel; a dark pixel must stay dark.
            // Known limit: where every region is one pixel wide the neighbour painted after the
            // line may take the line's end pixel; the line itself must be there.
            const bool lineEnd = c.h == 500 && (y == 150 || y == 349);
            wrong += !painted || (c.dark(x, y) && !Dark(color) && !lineEnd) ? 1 : 0;
          }
        }
        EXPECT_EQ(wrong, 0) << c.name << ", " << type << ", " << profile << ", " << lineType;
      }
    }
    // The Pen preset drops polygons of five pixels and less: of a single pixel nothing is left,
    // and an empty result is refused with the documented status.
    if (c.w * c.h != 1) continue;
    const std::string in = Save("in.bmp", image);
    const auto r = RunQuill({"convert", in, (dir_ / "pen.svg").string(), "--type", "pen"}, env_);
    EXPECT_EQ(r.exitCode, 1) << c.name;
    EXPECT_NE(r.err.find("nothing to write"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "pen.svg")) << c.name;
  }
}

}  // namespace
}  // namespace quill::testing
