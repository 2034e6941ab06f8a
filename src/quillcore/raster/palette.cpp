#include "raster/palette.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace quill::raster {
namespace {

Palette MakeMono() {
  return {{0, 0, 0, 0}, {255, 255, 255, 0}};
}

Palette MakeVga16() {
  // Listed as 0xRRGGBB for reading; stored blue, green, red.
  const std::array<int32_t, 16> rgb{0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                    0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                    0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  Palette p;
  for (int32_t c : rgb) {
    p.push_back({static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
                 static_cast<uint8_t>((c >> 16) & 0xFF), 0});
  }
  return p;
}

Palette MakeCube256() {
  Palette p;
  for (int r = 0; r < 6; ++r) {
    for (int g = 0; g < 6; ++g) {
      for (int b = 0; b < 6; ++b) {
        p.push_back(
            {static_cast<uint8_t>(b * 51), static_cast<uint8_t>(g * 51), static_cast<uint8_t>(r * 51), 0});
      }
    }
  }
  for (int k = 0; p.size() < 256; ++k) {
    const int v = 6 * k + 3;
    if (v % 51 == 0) continue;
    p.push_back({static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v), 0});
  }
  return p;
}

constexpr int kCellShift = 2;  // a cell spans 4 values per channel
constexpr int kCellsPerAxis = 256 >> kCellShift;
constexpr int kAxisBits = 8 - kCellShift;
constexpr int kCellSize = 1 << kCellShift;
constexpr uint32_t kCountShift = 24;
constexpr uint32_t kOffsetMask = (1u << kCountShift) - 1;

// Smallest and largest squared distance between one channel value and the integer range
// [lo, hi], per channel.
inline int MinAxis(int c, int lo, int hi) {
  const int d = c < lo ? lo - c : (c > hi ? c - hi : 0);
  return d * d;
}
inline int MaxAxis(int c, int lo, int hi) {
  const int d = std::max(c - lo > 0 ? c - lo : lo - c, c - hi > 0 ? c - hi : hi - c);
  return d * d;
}

}  // namespace

const Palette& MonoPalette() {
  static const Palette p = MakeMono();
  return p;
}
const Palette& Vga16Palette() {
  static const Palette p = MakeVga16();
  return p;
}
const Palette& Cube256Palette() {
  static const Palette p = MakeCube256();
  return p;
}
const Palette& FixedPalette(PixelFormat format) {
  static const Palette none;
  switch (format) {
    case PixelFormat::Bit1:
      return MonoPalette();
    case PixelFormat::Bit4:
      return Vga16Palette();
    case PixelFormat::Bit8:
      return Cube256Palette();
    default:
      return none;
  }
}

Palette GreyPalette(int entries) {
  Palette p;
  if (entries < 2) entries = 2;
  for (int i = 0; i < entries; ++i) {
    const auto v = static_cast<uint8_t>((i * 255) / (entries - 1));
    p.push_back({v, v, v, 0});
  }
  return p;
}

bool SameColors(const Palette& a, const Palette& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].Red != b[i].Red || a[i].Green != b[i].Green || a[i].Blue != b[i].Blue) return false;
  }
  return true;
}

uint8_t NearestIndex(const Palette& palette, uint8_t r, uint8_t g, uint8_t b) {
  int best = 0;
  int bestDistance = std::numeric_limits<int>::max();
  const size_t n = std::min<size_t>(palette.size(), 256);
  for (size_t i = 0; i < n; ++i) {
    const auto& e = palette[i];
    const int dr = e.Red - r, dg = e.Green - g, db = e.Blue - b;
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return static_cast<uint8_t>(best);
}

struct PaletteMapper::Impl {
  int count = 0;
  std::array<int32_t, 256> red{};
  std::array<int32_t, 256> green{};
  std::array<int32_t, 256> blue{};
  // Per cell: ((number of candidates - 1) << 24) | payload, where the payload is the index itself for
  // a single candidate and otherwise the offset of the candidate list in `lists`.
  std::vector<uint32_t> cells;
  std::vector<uint8_t> lists;
  // Set when the candidate lists would outgrow the 24-bit offsets (only contrived palettes get
  // near that); lookups then scan the palette.
  bool scan = false;

  uint8_t Scan(int r, int g, int b) const {
    int best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
      const int dr = red[i] - r, dg = green[i] - g, db = blue[i] - b;
      const int d = dr * dr + dg * dg + db * db;
      if (d < bestDistance) {
        bestDistance = d;
        best = static_cast<int>(i);
      }
    }
    return static_cast<uint8_t>(best);
  }

  uint8_t Lookup(int r, int g, int b) const {
    if (scan) return Scan(r, g, b);
    const uint32_t cell =
        cells[(static_cast<uint32_t>(r >> kCellShift) << (2 * kAxisBits)) |
              (static_cast<uint32_t>(g >> kCellShift) << kAxisBits) | static_cast<uint32_t>(b >> kCellShift)];
    const uint32_t n = (cell >> kCountShift) + 1;
    const uint32_t payload = cell & kOffsetMask;
    if (n == 1) return static_cast<uint8_t>(payload);
    const uint8_t* list = lists.data() + payload;
    int best = list[0];
    int dr = red[best] - r, dg = green[best] - g, db = blue[best] - b;
    int bestDistance = dr * dr + dg * dg + db * db;
    for (uint32_t k = 1; k < n; ++k) {
      const int i = list[k];
      dr = red[i] - r;
      dg = green[i] - g;
      db = blue[i] - b;
      const int d = dr * dr + dg * dg + db * db;
      // Lists are in index order, so a strict comparison keeps the lowest index on ties.
      if (d < bestDistance) {
        bestDistance = d;
        best = i;
      }
    }
    return static_cast<uint8_t>(best);
  }

  // Entries of `from` (in index order) that may be nearest somewhere in the box
  // [lo, lo + size - 1] per channel.
  void Candidates(const std::vector<uint8_t>& from, int r0, int g0, int b0, int size,
                  std::vector<uint8_t>& out) const {
    const int r1 = r0 + size - 1, g1 = g0 + size - 1, b1 = b0 + size - 1;
    int bound = std::numeric_limits<int>::max();
    std::array<int, 256> lower{};
    for (size_t k = 0; k < from.size(); ++k) {
      const int i = from[k];
      lower[k] = MinAxis(red[i], r0, r1) + MinAxis(green[i], g0, g1) + MinAxis(blue[i], b0, b1);
      bound = std::min(bound, MaxAxis(red[i], r0, r1) + MaxAxis(green[i], g0, g1) + MaxAxis(blue[i], b0, b1));
    }
    out.clear();
    for (size_t k = 0; k < from.size(); ++k) {
      if (lower[k] <= bound) out.push_back(from[k]);
    }
  }

  // True when entry f is at least as near as entry e at every colour of the box, and strictly
  // nearer wherever e has the lower index, so that e never wins there. The difference of the
  // squared distances, d(p, e) - d(p, f) = |e|^2 - |f|^2 - 2 p.(e - f), is linear in p, so its
  // smallest value over the box lies at a corner and is found per channel.
  bool Dominates(int f, int e, int r0, int g0, int b0, int size) const {
    const auto smallest = [size](int lo, int coefficient) {
      // Smallest value of -2 * p * coefficient for p in [lo, lo + size - 1].
      const int hi = lo + size - 1;
      return coefficient > 0 ? -2 * hi * coefficient : -2 * lo * coefficient;
    };
    const int constant = red[e] * red[e] + green[e] * green[e] + blue[e] * blue[e] - red[f] * red[f] -
                         green[f] * green[f] - blue[f] * blue[f];
    const int minimum = constant + smallest(r0, red[e] - red[f]) + smallest(g0, green[e] - green[f]) +
                        smallest(b0, blue[e] - blue[f]);
    return minimum > 0 || (minimum == 0 && f < e);
  }

  // Drops from `list` every entry that another entry of the list dominates on the box. An
  // entry dominated by a dropped one is also dominated by whatever dropped that one, so
  // testing against the current list is enough.
  void Prune(std::vector<uint8_t>& list, int r0, int g0, int b0, int size) const {
    for (size_t k = 0; k < list.size();) {
      bool dominated = false;
      for (size_t j = 0; j < list.size() && !dominated; ++j) {
        dominated = j != k && Dominates(list[j], list[k], r0, g0, b0, size);
      }
      if (dominated) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(k));
      } else {
        ++k;
      }
    }
  }

  // Fills the cells of the box of `size` values per channel at (r0, g0, b0) from the entries of
  // `parent` that can win there. Boxes are halved per channel until one entry is left or the
  // box is one cell, so regions far from any border are settled high up in a few steps; a
  // child's candidates are a subset of its parent's. `scratch` holds one list per depth.
  // Returns false when the lists outgrow their offsets.
  bool Fill(const std::vector<uint8_t>& parent, int r0, int g0, int b0, int size, size_t depth,
            std::vector<std::vector<uint8_t>>& scratch) {
    std::vector<uint8_t>& list = scratch[depth];
    Candidates(parent, r0, g0, b0, size, list);
    if (list.size() > 1) Prune(list, r0, g0, b0, size);
    if (list.size() == 1 || size == kCellSize) {
      uint32_t value = list[0];
      if (list.size() > 1) {
        if (lists.size() + list.size() > kOffsetMask) return false;
        value = (static_cast<uint32_t>(list.size() - 1) << kCountShift) | static_cast<uint32_t>(lists.size());
        lists.insert(lists.end(), list.begin(), list.end());
      }
      const int first = r0 >> kCellShift, n = size >> kCellShift;
      for (int r = 0; r < n; ++r) {
        for (int g = 0; g < n; ++g) {
          uint32_t* row = &cells[(static_cast<uint32_t>(first + r) << (2 * kAxisBits)) |
                                 (static_cast<uint32_t>((g0 >> kCellShift) + g) << kAxisBits) |
                                 static_cast<uint32_t>(b0 >> kCellShift)];
          std::fill(row, row + n, value);
        }
      }
      return true;
    }
    const int half = size / 2;
    for (int k = 0; k < 8; ++k) {
      if (!Fill(list, r0 + ((k >> 2) & 1) * half, g0 + ((k >> 1) & 1) * half, b0 + (k & 1) * half, half,
                depth + 1, scratch)) {
        return false;
      }
    }
    return true;
  }

  void Build() {
    cells.assign(static_cast<size_t>(kCellsPerAxis) * kCellsPerAxis * kCellsPerAxis, 0u);
    if (count <= 1) return;  // every cell answers index 0
    std::vector<uint8_t> all(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
      all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    std::vector<std::vector<uint8_t>> scratch(8);
    for (auto& list : scratch)
      list.reserve(256);
    if (!Fill(all, 0, 0, 0, 256, 0, scratch)) {
      scan = true;
      cells.clear();
      lists.clear();
    }
  }
};

PaletteMapper::PaletteMapper(const Palette& palette) : impl_(std::make_unique<Impl>()) {
  impl_->count = static_cast<int>(std::min<size_t>(palette.size(), 256));
  for (int i = 0; i < impl_->count; ++i) {
    const auto& e = palette[static_cast<size_t>(i)];
    impl_->red[static_cast<size_t>(i)] = e.Red;
    impl_->green[static_cast<size_t>(i)] = e.Green;
    impl_->blue[static_cast<size_t>(i)] = e.Blue;
  }
  impl_->Build();
}
PaletteMapper::~PaletteMapper() = default;
PaletteMapper::PaletteMapper(PaletteMapper&&) noexcept = default;
PaletteMapper& PaletteMapper::operator=(PaletteMapper&&) noexcept = default;

uint8_t PaletteMapper::Nearest(uint8_t r, uint8_t g, uint8_t b) const {
  return impl_->Lookup(r, g, b);
}

void PaletteMapper::MapPixels(const uint8_t* pixels, int bytesPerPixel, uint8_t* indices,
                              size_t count) const {
  const Impl& m = *impl_;
  const size_t step = bytesPerPixel == 3 ? 3 : 4;
  // Neighbouring pixels of real pictures often share a colour; remembering the last answer
  // skips the lookup for runs.
  uint32_t lastKey = 0xFFFFFFFFu;
  uint8_t lastIndex = 0;
  for (size_t i = 0; i < count; ++i, pixels += step) {
    const uint32_t key =
        pixels[0] | (static_cast<uint32_t>(pixels[1]) << 8) | (static_cast<uint32_t>(pixels[2]) << 16);
    if (key != lastKey) {
      lastKey = key;
      lastIndex = m.Lookup(pixels[2], pixels[1], pixels[0]);
    }
    indices[i] = lastIndex;
  }
}

const PaletteMapper* PaletteMapper::ForFixed(PixelFormat format) {
  switch (format) {
    case PixelFormat::Bit1: {
      static const PaletteMapper mono(MonoPalette());
      return &mono;
    }
    case PixelFormat::Bit4: {
      static const PaletteMapper vga(Vga16Palette());
      return &vga;
    }
    case PixelFormat::Bit8: {
      static const PaletteMapper cube(Cube256Palette());
      return &cube;
    }
    default:
      return nullptr;
  }
}

}  // namespace quill::raster
