#pragma once
// Small hand-built trees and the helpers the writer tests share.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/model.h"
#include "output/vector_output.h"

namespace quill::output::testing {

namespace fs = std::filesystem;

inline core::TRVPointArray Pts(std::initializer_list<core::TRVPoint> points) {
  return points;
}

// A polygon with polyline points (vector units), colour and pixel box.
inline core::TR2VPolygonRec Poly(core::TRVPointArray points, int32_t color, core::TRect box,
                                 core::TRVPointArray bezier = {}) {
  core::TR2VPolygonRec p;
  p.Color = color;
  p.PolyPts = std::move(points);
  p.BezierPts = std::move(bezier);
  p.PxlLeft = box.Left;
  p.PxlTop = box.Top;
  p.PxlRight = box.Right;
  p.PxlBottom = box.Bottom;
  return p;
}

inline core::TR2VPolyGroup& AddChild(core::TR2VPolyGroup& parent, int32_t layer,
                                     core::TR2VPolygonRec polygon) {
  auto child = std::make_unique<core::TR2VPolyGroup>();
  child->Layer = layer;
  child->Polygon = std::move(polygon);
  parent.Children.push_back(std::move(child));
  return *parent.Children.back();
}

// A closed Bezier outline through the corners of an axis-parallel box, the controls on the
// edges at one and two thirds (so it draws the box itself).
inline core::TRVPointArray BezierBox(int32_t l, int32_t t, int32_t r, int32_t b) {
  core::TRVPointArray pts;
  const core::TRVPoint corners[] = {{l, t}, {r, t}, {r, b}, {l, b}};
  pts.push_back(corners[0]);
  for (int i = 0; i < 4; ++i) {
    const auto a = corners[i];
    const auto z = corners[(i + 1) % 4];
    pts.push_back({a.X + (z.X - a.X) / 3, a.Y + (z.Y - a.Y) / 3});
    pts.push_back({a.X + 2 * (z.X - a.X) / 3, a.Y + 2 * (z.Y - a.Y) / 3});
    pts.push_back(z);
  }
  return pts;
}

// The picture of a 100 x 50 image at 10 vector units per pixel:
//   root (layer 0, white border outline)
//     A  layer 1, red box 10..40 x 5..45 with Bezier outline
//       B  layer 2, blue box 20..30 x 15..25 (a hole drawn over A)
//     C  layer 1, no points of its own
//       D  layer 2, green triangle
//     E  layer 1, black box 60..90 x 5..20
inline core::TR2VPolyGroup SampleTree() {
  core::TR2VPolyGroup root;
  root.Layer = 0;
  root.Polygon = Poly(Pts({{0, 0}, {990, 0}, {990, 490}, {0, 490}}), 0xFFFFFF, {0, 0, 99, 49},
                      BezierBox(0, 0, 990, 490));
  auto& a = AddChild(root, 1,
                     Poly(Pts({{100, 50}, {400, 50}, {400, 450}, {100, 450}}), 0x0000FF, {10, 5, 40, 45},
                          BezierBox(100, 50, 400, 450)));
  AddChild(a, 2,
           Poly(Pts({{200, 150}, {300, 150}, {300, 250}, {200, 250}}), 0xFF0000, {20, 15, 30, 25},
                BezierBox(200, 150, 300, 250)));
  auto& c = AddChild(root, 1, Poly({}, 0x808080, {0, 0, 0, 0}));
  AddChild(c, 2, Poly(Pts({{500, 300}, {550, 400}, {450, 400}}), 0x00FF00, {45, 30, 55, 40}));
  AddChild(root, 1,
           Poly(Pts({{600, 50}, {900, 50}, {900, 200}, {600, 200}}), 0x000000, {60, 5, 90, 20},
                BezierBox(600, 50, 900, 200)));
  return root;
}

// A stand-alone triangle in pixels 10..30 x 5..25 of some picture.
inline core::TR2VPolygonRec SampleTriangle() {
  return Poly(Pts({{100, 50}, {300, 250}, {100, 250}}), 0x204080, {10, 5, 30, 25},
              Pts({{100, 50}, {200, 150}, {300, 200}, {300, 250}, {200, 250}, {100, 250}, {100, 50}}));
}

// Pinned header values, so files can be compared byte for byte.
inline WriteContext TestContext(int32_t lineType = 0, int32_t res = 10,
                                core::Interaction* interaction = nullptr) {
  WriteContext c;
  c.VectorResolution = res;
  c.LineType = lineType;
  c.header = {"quill", "2026-01-02 03:04:05", "Test System 1.0 Desktop 5.4.3 x86_64 (Build #7)"};
  c.interaction = interaction;
  return c;
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// A fresh folder per test, removed afterwards.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    dir_ = fs::temp_directory_path() / ("quill-output-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // Every entry of the folder, to see that nothing was left behind.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
      names.push_back(e.path().filename().string());
    return names;
  }
  fs::path dir_;
};

}  // namespace quill::output::testing
