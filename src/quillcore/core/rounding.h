#pragma once
// Rounding helpers. Wherever a value is rounded, halves go to the even neighbour; integer
// division truncates toward zero (plain C++ '/') and mod keeps the sign of the dividend ('%').
#include <cmath>
#include <cstdint>
#include <limits>

namespace quill::core {

// Nearest integer, halves to the even neighbour. Values outside the int32 range saturate
// (NaN gives 0) so that no caller can hit undefined behaviour on a wild input.
inline int32_t RoundHalfEven(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::nearbyint(v);  // the default floating-point mode rounds halves to even
  if (r >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

// The same for 64-bit results.
inline int64_t RoundHalfEven64(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::nearbyint(v);
  if (r >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
  if (r <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

}  // namespace quill::core
