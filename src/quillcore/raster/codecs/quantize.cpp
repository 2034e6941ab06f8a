/*
 * Reduces a bitmap to at most 256 palette entries and one index byte per pixel. A first pass
 * collects the distinct colours in a 2^24-bit set and also builds a 32-level-per-channel histogram
 * of pixel counts and channel sums. If no more than 256 colours turn up, the sorted colours are
 * the palette and indices come from binary search. Otherwise median cut runs on the histogram: Fit
 * shrinks a Box to its occupied cells, Split halves it at the median pixel, each box's mean colour
 * becomes an entry, and PaletteMapper assigns pixels.
 */
#include "raster/codecs/quantize.h"

#include <algorithm>
#include <array>

#include "raster/codecs/codec_util.h"
#include "raster/palette.h"

namespace quill::raster::codecs {
namespace {

constexpr int kLevels = 32;  // histogram cells per channel (5 bits)

struct Cell {
  uint64_t count = 0;
  uint64_t red = 0, green = 0, blue = 0;
};

struct Box {
  int lo[3] = {0, 0, 0};
  int hi[3] = {kLevels - 1, kLevels - 1, kLevels - 1};  // inclusive
  uint64_t count = 0;
};

// Flattens with red as the slowest axis, e.g. (1, 2, 3) gives (1*32 + 2)*32 + 3 = 1091.
inline size_t CellIndex(int r, int g, int b) {
  return (static_cast<size_t>(r) * kLevels + g) * kLevels + b;
}

// Shrinks the box to the cells that hold pixels and counts them.
void Fit(Box& box, const std::vector<Cell>& cells) {
  // The bounds start outside 0..31 so the first occupied cell sets both ends; if no cell is
  // occupied the early return leaves the box's old bounds untouched.
  int lo[3] = {kLevels, kLevels, kLevels}, hi[3] = {-1, -1, -1};
  uint64_t count = 0;
  for (int r = box.lo[0]; r <= box.hi[0]; ++r) {
    for (int g = box.lo[1]; g <= box.hi[1]; ++g) {
      for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
        const Cell& c = cells[CellIndex(r, g, b)];
        if (c.count == 0) continue;
        count += c.count;
        const int v[3] = {r, g, b};
        for (int i = 0; i < 3; ++i)
          lo[i] = std::min(lo[i], v[i]), hi[i] = std::max(hi[i], v[i]);
      }
    }
  }
  box.count = count;
  if (count == 0) return;
  for (int i = 0; i < 3; ++i)
    box.lo[i] = lo[i], box.hi[i] = hi[i];
}

bool Splittable(const Box& b) {
  return b.hi[0] > b.lo[0] || b.hi[1] > b.lo[1] || b.hi[2] > b.lo[2];
}

// Splits along the longest side at the median pixel.
std::pair<Box, Box> Split(const Box& box, const std::vector<Cell>& cells) {
  int axis = 0;
  for (int i = 1; i < 3; ++i) {
    if (box.hi[i] - box.lo[i] > box.hi[axis] - box.lo[axis]) axis = i;
  }
  // Per-level pixel totals along the chosen axis, summed over the box's other two axes.
  std::array<uint64_t, kLevels> slab{};
  for (int r = box.lo[0]; r <= box.hi[0]; ++r) {
    for (int g = box.lo[1]; g <= box.hi[1]; ++g) {
      for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
        const int v[3] = {r, g, b};
        slab[static_cast<size_t>(v[axis])] += cells[CellIndex(r, g, b)].count;
      }
    }
  }
  uint64_t seen = 0;
  int cut = box.lo[axis];
  // Stopping before hi keeps cut at most hi - 1, so the second half is never empty of levels. For
  // example, levels 4..7 with counts 1, 1, 5, 1 (total 8) reach 7 at level 6, so 4..6 and 7..7
  // result.
  for (int v = box.lo[axis]; v < box.hi[axis]; ++v) {
    seen += slab[static_cast<size_t>(v)];
    cut = v;
    if (2 * seen >= box.count) break;
  }
  Box first = box, second = box;
  first.hi[axis] = cut;
  second.lo[axis] = cut + 1;
  Fit(first, cells);
  Fit(second, cells);
  return {first, second};
}

}  // namespace

Palette QuantizeTo256(const Bitmap& image, std::vector<uint8_t>& indices) {
  const auto width = static_cast<size_t>(image.Width());
  const auto height = static_cast<size_t>(image.Height());
  indices.assign(width * height, 0);
  std::vector<uint8_t> row(width * 3);

  // First pass: the exact colours, as long as there are no more than 256 of them.
  std::vector<uint64_t> seenBits((size_t{1} << 24) / 64, 0);
  std::vector<uint32_t> exact;
  std::vector<Cell> cells(static_cast<size_t>(kLevels) * kLevels * kLevels);
  for (size_t y = 0; y < height; ++y) {
    RowToBgr(image, static_cast<int32_t>(y), row.data());
    for (size_t x = 0; x < width; ++x) {
      const uint8_t b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
      const uint32_t key = (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | b;
      uint64_t& word = seenBits[key >> 6];
      const uint64_t bit = uint64_t{1} << (key & 63);
      if (!(word & bit)) {
        word |= bit;
        // The list is allowed to reach 257 entries, which is enough to make the test below fail,
        // and stops growing after that.
        if (exact.size() <= 256) exact.push_back(key);
      }
      // The top 5 bits of each channel pick the cell, e.g. r = 200 falls in level 25.
      Cell& c = cells[CellIndex(r >> 3, g >> 3, b >> 3)];
      ++c.count;
      c.red += r, c.green += g, c.blue += b;
    }
  }

  Palette palette;
  if (exact.size() <= 256) {
    // Sorting makes each colour's position in `exact` equal its palette index, so lower_bound
    // below finds every pixel's exact entry.
    std::sort(exact.begin(), exact.end());
    for (uint32_t key : exact) {
      palette.push_back(
          {static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8), static_cast<uint8_t>(key >> 16), 0});
    }
    for (size_t y = 0; y < height; ++y) {
      RowToBgr(image, static_cast<int32_t>(y), row.data());
      for (size_t x = 0; x < width; ++x) {
        const uint32_t key = (static_cast<uint32_t>(row[3 * x + 2]) << 16) |
                             (static_cast<uint32_t>(row[3 * x + 1]) << 8) | row[3 * x];
        indices[y * width + x] =
            static_cast<uint8_t>(std::lower_bound(exact.begin(), exact.end(), key) - exact.begin());
      }
    }
    return palette;
  }

  std::vector<Box> boxes(1);
  Fit(boxes[0], cells);
  while (boxes.size() < 256) {
    // Split the most populous box that can still be split.
    int best = -1;
    for (size_t i = 0; i < boxes.size(); ++i) {
      if (Splittable(boxes[i]) && (best < 0 || boxes[i].count > boxes[static_cast<size_t>(best)].count)) {
        best = static_cast<int>(i);
      }
    }
    // No box can be split once every box covers a single cell.
    if (best < 0) break;
    auto [a, b] = Split(boxes[static_cast<size_t>(best)], cells);
    boxes[static_cast<size_t>(best)] = a;
    // Only a half that holds pixels becomes a box.
    if (b.count > 0) boxes.push_back(b);
  }
  for (const Box& box : boxes) {
    uint64_t n = 0, r = 0, g = 0, b = 0;
    for (int ri = box.lo[0]; ri <= box.hi[0]; ++ri) {
      for (int gi = box.lo[1]; gi <= box.hi[1]; ++gi) {
        for (int bi = box.lo[2]; bi <= box.hi[2]; ++bi) {
          const Cell& c = cells[CellIndex(ri, gi, bi)];
          n += c.count, r += c.red, g += c.green, b += c.blue;
        }
      }
    }
    if (n == 0) continue;
    // The mean is rounded to nearest: a sum of 10 over 4 pixels gives (10 + 2) / 4 = 3.
    palette.push_back({static_cast<uint8_t>((b + n / 2) / n), static_cast<uint8_t>((g + n / 2) / n),
                       static_cast<uint8_t>((r + n / 2) / n), 0});
  }
  const PaletteMapper mapper(palette);
  for (size_t y = 0; y < height; ++y) {
    RowToBgr(image, static_cast<int32_t>(y), row.data());
    for (size_t x = 0; x < width; ++x) {
      indices[y * width + x] = mapper.Nearest(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    }
  }
  return palette;
}

}  // namespace quill::raster::codecs
