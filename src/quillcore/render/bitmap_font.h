#pragma once
// The small built-in font of the software canvas: one 5 x 7 glyph for every printable ASCII
// character (32 to 126), drawn in a 6 x 8 cell so that neighbouring glyphs and lines keep one
// pixel apart. Labels on pictures are short (numbers, coordinates), so a fixed-size bitmap font
// keeps the output identical everywhere without a font library.
#include <array>
#include <cstdint>

namespace quill::render {

inline constexpr int32_t kGlyphWidth = 5;
inline constexpr int32_t kGlyphHeight = 7;
inline constexpr int32_t kCellWidth = 6;
inline constexpr int32_t kCellHeight = 8;

// Rows top to bottom; bit 4 of a row is its leftmost pixel. Characters outside 32..126 show the
// glyph of '?'.
using GlyphRows = std::array<uint8_t, kGlyphHeight>;
const GlyphRows& Glyph(char c);

}  // namespace quill::render
