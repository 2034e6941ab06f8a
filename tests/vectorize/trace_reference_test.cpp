// The image tracer against a plain, step-by-step tracer written for clarity, not speed: a seed
// scan that moves one pixel at a time, a list of every seed group, bounds-checked pixel reads.
// Both must give the same groups with the same chains on any picture. Where two values cross at a
// 2 x 2 checkerboard only the darker pair connects (by the palette's luminance, then by value).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "vectorize/trace.h"

namespace quill::vectorize {
namespace {

using core::TRVPoint;
using core::TRVPointChain;

struct PlainGroup {
  int x = 0;
  int y = 0;
  int value = 0;
  TRVPointChain edge;
  TRVPointChain outer;
};

class PlainTracer {
 public:
  PlainTracer(std::vector<std::vector<int>> pixels, bool transparent, std::vector<int> luminance)
      : px_(std::move(pixels)),
        h_(static_cast<int>(px_.size())),
        w_(static_cast<int>(px_[0].size())),
        luminance_(std::move(luminance)) {
    if (transparent) {
      marker_ = px_[0][0];
    } else {
      marker_ = 1;
      for (auto& row : px_) {
        for (int& v : row) {
          if (v == 1) v = 2;
        }
      }
    }
    original_ = px_;
  }

  std::vector<PlainGroup> Run() {
    std::vector<PlainGroup> seeds;
    for (int y = 0; y < h_; ++y) {
      int x = 0;
      while (x < w_) {
        const int v = px_[y][x];
        const int left = x == 0 ? (v + 1) % 256 : px_[y][x - 1];
        bool created = false;
        if (left != v) {
          int nextX = 0;
          int nextY = y;
          bool isNew = false;
          if (x == w_ - 1) {
            isNew = true;
            nextX = 0;
            nextY = y + 1;
          } else {
            int e = x + 1;
            while (e < w_ - 1 && px_[y][e] == v)
              ++e;
            nextX = e;
            isNew = y == 0;
            if (!isNew) {
              isNew = true;
              for (int c = x; c <= e - 1; ++c) {
                if (px_[y - 1][c] == v) isNew = false;
              }
            }
          }
          if (isNew) {
            seeds.push_back({x, y, v, {}, {}});
            created = true;
            if (nextY != y) break;
            x = nextX;
          }
        }
        if (!created) ++x;
      }
    }
    std::vector<PlainGroup> kept;
    for (auto& g : seeds) {
      if (px_[g.y][g.x] == marker_) continue;
      t_ = px_[g.y][g.x];
      Follow(g);
      int top = g.y;
      for (const auto& p : g.edge) {
        px_[p.Y][p.X] = marker_;
        top = std::min(top, p.Y);
      }
      if (g.edge.empty() || top < g.y) continue;
      kept.push_back(g);
    }
    return kept;
  }

 private:
  static constexpr int kDx[9] = {0, 1, 1, 0, -1, -1, -1, 0, 1};
  static constexpr int kDy[9] = {0, 0, -1, -1, -1, 0, 1, 1, 1};

  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }
  int Read(int x, int y) const { return Inside(x, y) ? px_[y][x] : marker_; }

  static int Wrap(int i) { return i > 8 ? i - 8 : i; }

  bool Darker(int a, int b) const {
    return luminance_[a] < luminance_[b] || (luminance_[a] == luminance_[b] && a < b);
  }
  // A diagonal step from (x, y) to a pixel of the traced value is cut when the two pixels beside
  // it hold one other value, and that value is the darker one; all as the picture was before any
  // boundary was painted. The outer chain passes over such a pixel whatever it holds now.
  bool Cut(int x, int y, int k) const {
    if (kDx[k] == 0 || kDy[k] == 0) return false;
    const int a = original_[y][x + kDx[k]];
    const int b = original_[y + kDy[k]][x];
    return a == b && a != t_ && Darker(a, t_) && original_[y + kDy[k]][x + kDx[k]] == t_;
  }

  static int Direction(int x0, int y0, int x1, int y1) {
    const int sx = (x1 > x0) - (x1 < x0);
    const int sy = (y1 > y0) - (y1 < y0);
    for (int k = 1; k <= 8; ++k) {
      if (kDx[k] == sx && kDy[k] == sy) return k;
    }
    return 0;
  }

  void Collect(int x, int y, TRVPointChain& outer) const {
    const int s = outer.empty() ? 1 : Direction(x, y, outer.back().X, outer.back().Y);
    for (int i = s + 1; i <= s + 8; ++i) {
      const int k = Wrap(i);
      if (Inside(x + kDx[k], y + kDy[k]) && Cut(x, y, k)) continue;
      if (Read(x + kDx[k], y + kDy[k]) == t_) return;
      outer.push_back({x + kDx[k], y + kDy[k]});
    }
  }

  void Follow(PlainGroup& g) const {
    int d = 5;
    int x = g.x;
    int y = g.y;
    g.edge.push_back({x, y});
    Collect(x, y, g.outer);
    for (;;) {
      bool found = false;
      for (int i = d + 1; i <= d + 8; ++i) {
        const int k = Wrap(i);
        const int nx = x + kDx[k];
        const int ny = y + kDy[k];
        if (Inside(nx, ny) && px_[ny][nx] == t_ && !Cut(x, y, k)) {
          x = nx;
          y = ny;
          d = k - 4 < 1 ? k + 4 : k - 4;
          found = true;
          break;
        }
      }
      if (!found || (x == g.x && y == g.y)) return;
      g.edge.push_back({x, y});
      Collect(x, y, g.outer);
    }
  }

  std::vector<std::vector<int>> px_;
  std::vector<std::vector<int>> original_;
  int h_;
  int w_;
  std::vector<int> luminance_;
  int marker_ = 1;
  int t_ = 0;
};

TEST(TraceAllRegionsReference, SameGroupsAndChainsOnRandomPictures) {
  // Greys whose order is not the order of the values, with ties (0 and 5, 1 and 3), so that a
  // crossing is decided by luminance first and by value only on a tie.
  const int greys[6] = {200, 50, 120, 50, 10, 200};
  raster::Palette palette(256);
  std::vector<int> luminance(256, 255000);
  for (int v = 0; v < 6; ++v) {
    const auto g = static_cast<uint8_t>(greys[v]);
    palette[static_cast<size_t>(v)] = {g, g, g, 0};
    luminance[static_cast<size_t>(v)] = 1000 * greys[v];
  }
  std::mt19937 rng(20240611);
  int compared = 0;
  for (int round = 0; round < 600; ++round) {
    const int w = 1 + static_cast<int>(rng() % 14);
    const int h = 1 + static_cast<int>(rng() % 10);
    const int values = 2 + static_cast<int>(rng() % 4);  // small palettes make many regions, and 1s
    const bool transparent = rng() % 3 == 0;
    std::vector<std::vector<int>> pixels(static_cast<size_t>(h), std::vector<int>(static_cast<size_t>(w)));
    raster::Bitmap img(w, h, core::PixelFormat::Bit8);
    img.SetPalette(palette);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Blobs rather than pure noise: copy a neighbour most of the time.
        int v = static_cast<int>(rng() % static_cast<unsigned>(values));
        if (x > 0 && rng() % 3 != 0) v = pixels[y][x - 1];
        if (y > 0 && rng() % 4 == 0) v = pixels[y - 1][x];
        pixels[y][x] = v;
        img.ScanLine(y)[x] = static_cast<uint8_t>(v);
      }
    }
    const auto expected = PlainTracer(pixels, transparent, luminance).Run();
    core::TR2VPolyGroup root;
    const int32_t count = TraceAllRegions(img, root, transparent);
    ASSERT_EQ(count, static_cast<int32_t>(expected.size())) << "round " << round;
    for (size_t i = 0; i < expected.size(); ++i) {
      const auto& got = root.Children[i]->Polygon;
      ASSERT_EQ((TRVPoint{got.StartX, got.StartY}), (TRVPoint{expected[i].x, expected[i].y})) << round;
      ASSERT_EQ(got.Color, expected[i].value) << round;
      ASSERT_EQ(got.EdgeChain, expected[i].edge) << round;
      ASSERT_EQ(got.OuterChain, expected[i].outer) << round;
      ++compared;
    }
  }
  EXPECT_GT(compared, 1000);
}

}  // namespace
}  // namespace quill::vectorize
