/*
 * Tone and color point operations on 32-bit pixels stored as blue, green, red, with the fourth
 * byte left alone. Most operations build 256-entry tables with MakeLut and apply them per channel
 * through ApplyLuts; the rest compute each pixel in a lambda. Both kinds run through
 * ForEachPixelByRow, which checks for a stop before each row. ApplyToneAction picks the operation
 * for an action number and reads the shared settings; the two-level image can write Threshold
 * back.
 */
#include "raster/tone.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/rounding.h"

namespace quill::raster {
namespace {

using Lut = std::array<uint8_t, 256>;

// Saturates instead of wrapping, so a table entry computed as 270 stores 255 and one computed as
// -16 stores 0.
uint8_t Clamp(int v) {
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

bool Is32BitImage(const Bitmap& image) {
  return !image.Empty() && image.Format() == PixelFormat::Bit32;
}

// The row loop all point operations share: the stop check before each row, then the pixels
// left to right. fn(uint8_t* pixel) changes bytes 0..2.
template <typename Fn>
OpResult ForEachPixelByRow(Bitmap& image, const core::RunControl& run, Fn fn) {
  const int32_t width = image.Width();
  const int32_t height = image.Height();
  for (int32_t y = 0; y < height; ++y) {
    // Checked before a row starts and never within one, so a stop leaves every row either fully
    // changed or untouched.
    if (run.StopRequested()) return OpResult::Stopped();
    uint8_t* p = image.ScanLine(y);
    // The step of 4 skips the reserved byte; fn receives the pixel's start and sees bytes 0..2 as
    // blue, green, red.
    for (int32_t x = 0; x < width; ++x, p += 4)
      fn(p);
  }
  return OpResult::Done();
}

// Per-channel tables, one each for blue, green and red: the operation is a table lookup per
// byte, built once per call.
OpResult ApplyLuts(Bitmap& image, const Lut& blue, const Lut& green, const Lut& red,
                   const core::RunControl& run) {
  return ForEachPixelByRow(image, run, [&](uint8_t* p) {
    p[0] = blue[p[0]];
    p[1] = green[p[1]];
    p[2] = red[p[2]];
  });
}

template <typename F>
Lut MakeLut(F f) {
  Lut lut{};
  for (int c = 0; c < 256; ++c)
    lut[c] = Clamp(f(c));
  return lut;
}

Lut Shift(int delta) {
  // Example: Shift(20) maps 10 to 30 and 240 to 255 after clamping; Shift(-20) maps 10 to 0.
  return MakeLut([delta](int c) { return c + delta; });
}

// The channel images: the intensity goes into the chosen channels, 0 into the others.
OpResult ChannelImage(Bitmap& image, bool toBlue, bool toGreen, bool toRed, const core::RunControl& run) {
  return ForEachPixelByRow(image, run, [=](uint8_t* p) {
    // Red is byte 2 and blue byte 0, hence the reversed order. The intensity is at most 255, so
    // the cast keeps it.
    const auto i = static_cast<uint8_t>(Intensity(p[2], p[1], p[0]));
    p[0] = toBlue ? i : 0;
    p[1] = toGreen ? i : 0;
    p[2] = toRed ? i : 0;
  });
}

OpResult Saturation(Bitmap& image, bool up, const core::RunControl& run) {
  return ForEachPixelByRow(image, run, [up](uint8_t* p) {
    const int b = p[0], g = p[1], r = p[2];
    const int mid = (std::max({b, g, r}) + std::min({b, g, r})) / 2;
    // The distance from mid divided by 8, truncated toward zero.
    const auto step = [&](int c) {
      // Example: blue 200, green 100 and red 50 give mid 125. Blue moves by 9, green by -3 and red
      // by -9, so up yields 209, 97, 41.
      const int d = (c - mid) * 16 / 128;
      return Clamp(up ? c + d : c - d);
    };
    p[0] = step(b);
    p[1] = step(g);
    p[2] = step(r);
  });
}

}  // namespace

double MeanIntensity(const Bitmap& image) {
  if (image.Empty()) return 0.0;
  std::array<int64_t, 256> count{};
  const int32_t width = image.Width();
  // 32-bit rows are read directly; other formats go through PixelColor one pixel at a time.
  const bool is32 = image.Format() == PixelFormat::Bit32;
  for (int32_t y = 0; y < image.Height(); ++y) {
    if (is32) {
      const uint8_t* p = image.ScanLine(y);
      for (int32_t x = 0; x < width; ++x, p += 4)
        ++count[Intensity(p[2], p[1], p[0])];
    } else {
      for (int32_t x = 0; x < width; ++x) {
        const int32_t c = image.PixelColor(x, y);
        ++count[Intensity(RedOf(c), GreenOf(c), BlueOf(c))];
      }
    }
  }
  // N is not zero here because empty images returned above. Each bucket is divided by N before it
  // is weighted by its intensity.
  const double n = static_cast<double>(width) * static_cast<double>(image.Height());
  double mean = 0.0;
  for (int i = 0; i < 256; ++i)
    mean += (static_cast<double>(count[i]) / n) * i;
  return mean;
}

OpResult DichotomizeImage(Bitmap& image, core::QuillSettings& settings, const core::RunControl& run) {
  if (!Is32BitImage(image)) return OpResult::Done();
  if (settings.blAutoThreshHold) {
    if (run.StopRequested()) return OpResult::Stopped();
    // A mean of 127.5 becomes 128 and 126.5 becomes 126. The value written back stays in the
    // settings for later calls.
    settings.Threshold = static_cast<uint8_t>(std::clamp(core::RoundHalfEven(MeanIntensity(image)), 0, 255));
  }
  const int threshold = settings.Threshold;
  const int32_t width = image.Width();
  // This pass has no stop checks.
  for (int32_t y = 0; y < image.Height(); ++y) {
    uint8_t* p = image.ScanLine(y);
    for (int32_t x = 0; x < width; ++x, p += 4) {
      // Strictly greater: with Threshold 128, a pixel of intensity 128 turns black and one of 129
      // turns white.
      const uint8_t v = Intensity(p[2], p[1], p[0]) > threshold ? 255 : 0;
      p[0] = v;
      p[1] = v;
      p[2] = v;
    }
  }
  return OpResult::Done();
}

OpResult GrayLevelizeImage(Bitmap& image, uint8_t level, const core::RunControl& run) {
  if (!Is32BitImage(image) || level == 0) return OpResult::Done();
  // Level 0 is turned away above, before this division. Example: level 4 gives s = 63, so
  // intensity 200 becomes 189 and 255 becomes 252.
  const int s = 255 / level;
  return ForEachPixelByRow(image, run, [s](uint8_t* p) {
    const auto v = static_cast<uint8_t>(Intensity(p[2], p[1], p[0]) / s * s);
    p[0] = v;
    p[1] = v;
    p[2] = v;
  });
}

OpResult ColorLevelizeImage(Bitmap& image, uint8_t level, const core::RunControl& run) {
  if (!Is32BitImage(image) || level == 0) return OpResult::Done();
  const int s = 255 / level;
  // The same steps per channel: level 3 gives s = 85, so c = 100 becomes 85 and c = 255 stays 255.
  const Lut lut = MakeLut([s](int c) { return s * (c / s); });
  return ApplyLuts(image, lut, lut, lut, run);
}

OpResult ApplyToneAction(Bitmap& image, int action, core::QuillSettings& settings,
                         const core::RunControl& run) {
  if (!Is32BitImage(image)) return OpResult::Done();
  using core::TRasterAction;
  constexpr int kStep = 20;       // the named channel, brighten and darken
  constexpr int kOtherStep = 10;  // the two other channels of the per-channel steps
  const auto contrast = [](bool up) {
    return MakeLut([up](int c) {
      // About one eighth of the distance from 128. For c = 200, d = 9, giving 209 up and 191 down.
      // For c = 0, d = -16, giving 0 up after clamping and 16 down.
      const int d = (c - 128) * 32 / 256;
      return up ? c + d : c - d;
    });
  };
  switch (static_cast<TRasterAction>(action)) {
    case TRasterAction::RedImage:
      return ChannelImage(image, false, false, true, run);
    case TRasterAction::GreenImage:
      return ChannelImage(image, false, true, false, run);
    case TRasterAction::BlueImage:
      return ChannelImage(image, true, false, false, run);
    case TRasterAction::GrayImage:
      return ChannelImage(image, true, true, true, run);
    case TRasterAction::DichotomizeImage:
      return DichotomizeImage(image, settings, run);
    case TRasterAction::GrayLevelizeImage:
      return GrayLevelizeImage(image, settings.Level, run);
    case TRasterAction::ColorLevelizeImage:
      return ColorLevelizeImage(image, settings.Level, run);
    case TRasterAction::BrightenImage: {
      const Lut up = Shift(kStep);
      return ApplyLuts(image, up, up, up, run);
    }
    case TRasterAction::DarkenImage: {
      const Lut down = Shift(-kStep);
      return ApplyLuts(image, down, down, down, run);
    }
    case TRasterAction::ContrastUp: {
      const Lut lut = contrast(true);
      return ApplyLuts(image, lut, lut, lut, run);
    }
    case TRasterAction::ContrastDown: {
      const Lut lut = contrast(false);
      return ApplyLuts(image, lut, lut, lut, run);
    }
    case TRasterAction::SaturationUp:
      return Saturation(image, true, run);
    case TRasterAction::SaturationDown:
      return Saturation(image, false, run);
    case TRasterAction::RedUp:
      // The named channel moves by 20 and the other two by 10 the opposite way; the table
      // arguments are blue, green, red.
      return ApplyLuts(image, Shift(-kOtherStep), Shift(-kOtherStep), Shift(kStep), run);
    case TRasterAction::RedDown:
      return ApplyLuts(image, Shift(kOtherStep), Shift(kOtherStep), Shift(-kStep), run);
    case TRasterAction::GreenUp:
      return ApplyLuts(image, Shift(-kOtherStep), Shift(kStep), Shift(-kOtherStep), run);
    case TRasterAction::GreenDown:
      return ApplyLuts(image, Shift(kOtherStep), Shift(-kStep), Shift(kOtherStep), run);
    case TRasterAction::BlueUp:
      return ApplyLuts(image, Shift(kStep), Shift(-kOtherStep), Shift(-kOtherStep), run);
    case TRasterAction::BlueDown:
      return ApplyLuts(image, Shift(-kStep), Shift(kOtherStep), Shift(kOtherStep), run);
    default:
      return OpResult::Done();
  }
}

}  // namespace quill::raster
