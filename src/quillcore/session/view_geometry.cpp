/*
 * Computes the picture's place in the drawing panel with pure functions from one Placement to the
 * next; nothing is stored between calls. Home and ActualSize start from the loaded image's size,
 * the zoom steps keep the picture's centre and then centre any axis that fits, and WheelZoom is a
 * drag followed by one zoom step. UpdateScrollBars derives bar ranges from a Placement, and the
 * Scrolled functions turn a bar position back into an offset.
 */
#include "session/view_geometry.h"

#include <algorithm>

#include "core/rounding.h"

namespace quill::session {
namespace {

// A picture is never less than one pixel on a side: a very wide or very high image zoomed out
// far enough would otherwise round to no height at all, and every later step would divide by it.
int32_t AtLeastOne(int32_t v) {
  return std::max<int32_t>(1, v);
}

// An axis on which the picture fits into the panel is centred on it.
Placement CentreWhereItFits(PanelSize panel, Placement p) {
  // Integer halves: a picture 400 wide in a panel 801 wide gets Left 200. An axis on which the
  // picture is larger keeps the offset the caller computed.
  if (panel.Width >= p.Width) p.Left = (panel.Width - p.Width) / 2;
  if (panel.Height >= p.Height) p.Top = (panel.Height - p.Height) / 2;
  return p;
}

// The picture's current proportions; a picture without area counts as the loaded image's.
double Aspect(const Placement& p) {
  return static_cast<double>(AtLeastOne(p.Width)) / AtLeastOne(p.Height);
}

}  // namespace

Placement Home(PanelSize panel, const Placement& current, int32_t loadWidth, int32_t loadHeight) {
  // A minimised panel or no loaded image returns current untouched, which also keeps the divisions
  // below away from zero.
  if (panel.Width < 1 || panel.Height < 1 || loadWidth < 1 || loadHeight < 1) return current;
  const double pw = panel.Width;
  const double ph = panel.Height;
  // The current proportions only choose the limiting side; the new size always takes the loaded
  // image's proportions. Example: panel 800 x 600 (1.33) against a current 1000 x 500 (2.0) picks
  // the width, so a 1000 x 500 load gives 800 x 400 at Left 0, Top 100.
  const double currentAspect = current.Width >= 1 && current.Height >= 1
                                   ? Aspect(current)
                                   : static_cast<double>(loadWidth) / loadHeight;
  Placement p;
  if (pw / ph >= currentAspect) {
    p.Height = panel.Height;
    p.Width = AtLeastOne(core::RoundHalfEven(static_cast<double>(loadWidth) / loadHeight * ph));
  } else {
    p.Width = panel.Width;
    p.Height = AtLeastOne(core::RoundHalfEven(static_cast<double>(loadHeight) / loadWidth * pw));
  }
  p.Left = panel.Width / 2 - p.Width / 2;
  p.Top = panel.Height / 2 - p.Height / 2;
  return p;
}

Placement EnsureImageVisible(const Placement& current) {
  Placement p = current;
  // Example: with Height 100, Top -150 resets to 0, while Top 100 or -100 stays.
  if (p.Top < -p.Height || p.Top > p.Height) p.Top = 0;
  if (p.Left < -p.Width || p.Left > p.Width) p.Left = 0;
  return p;
}

Placement ActualSize(PanelSize panel, const Placement& current, int32_t loadWidth, int32_t loadHeight) {
  if (loadWidth < 1 || loadHeight < 1) return current;
  Placement p;
  p.Width = loadWidth;
  p.Height = loadHeight;
  // Left goes negative when the image is wider than the panel: panel 800 and load 2000 give -600,
  // which EnsureImageVisible keeps because it lies within 2000.
  p.Left = panel.Width / 2 - p.Width / 2;
  p.Top = panel.Height / 2 - p.Height / 2;
  return EnsureImageVisible(p);
}

Placement ZoomIn(PanelSize panel, const Placement& current) {
  const int32_t w = AtLeastOne(current.Width);
  const int32_t h = AtLeastOne(current.Height);
  const double aspect = static_cast<double>(w) / h;
  Placement p = current;
  // A square picture takes the height branch. Example: 300 x 200 becomes 600 x 400; a capped 4000
  // x 100 becomes 6144 wide and round(153.6) = 154 high.
  if (w > h) {
    p.Width = std::min(w * ZoomStep, MaxImageWidth);
    p.Height = AtLeastOne(core::RoundHalfEven(p.Width / aspect));
  } else {
    p.Height = std::min(h * ZoomStep, MaxImageHeight);
    p.Width = AtLeastOne(core::RoundHalfEven(aspect * p.Height));
  }
  // The picture's centre stays where it was (a capped step may even shrink it).
  p.Left = current.Left - (p.Width - w) / 2;
  p.Top = current.Top - (p.Height - h) / 2;
  return CentreWhereItFits(panel, p);
}

Placement ZoomOut(PanelSize panel, const Placement& current, int32_t loadWidth, int32_t loadHeight) {
  const int32_t w = AtLeastOne(current.Width);
  const int32_t h = AtLeastOne(current.Height);
  const double aspect = static_cast<double>(w) / h;
  Placement p = current;
  if (w > h) {
    // Example: width 100 halves to 50, below MinImageWidth, so a loaded width of 1000 gives 1000 /
    // (15 + 1) = 62.
    int32_t newW = w / ZoomStep;
    if (newW < MinImageWidth) newW = AtLeastOne(loadWidth) / (AtLeastOne(loadWidth) / MinImageWidth + 1);
    p.Width = AtLeastOne(newW);
    p.Height = AtLeastOne(core::RoundHalfEven(p.Width / aspect));
  } else {
    int32_t newH = h / ZoomStep;
    if (newH < MinImageHeight) newH = AtLeastOne(loadHeight) / (AtLeastOne(loadHeight) / MinImageHeight + 1);
    p.Height = AtLeastOne(newH);
    p.Width = AtLeastOne(core::RoundHalfEven(aspect * p.Height));
  }
  p.Left = current.Left + (w - p.Width) / 2;
  p.Top = current.Top + (h - p.Height) / 2;
  return CentreWhereItFits(panel, p);
}

Placement Pan(PanelSize panel, const Placement& current, PanDirection direction) {
  // Steps truncate: an 800-wide panel pans by 266 pixels, and a panel under 3 pixels wide does not
  // move the picture sideways.
  const int32_t stepX = panel.Width / 3;
  const int32_t stepY = panel.Height / 3;
  Placement p = current;
  switch (direction) {
    case PanDirection::Left:
      p.Left += stepX;
      break;
    case PanDirection::Up:
      p.Top += stepY;
      break;
    case PanDirection::Right:
      p.Left -= stepX;
      break;
    case PanDirection::Down:
      p.Top -= stepY;
      break;
  }
  return p;
}

namespace {

ScrollBarState BarFor(int32_t pictureSize, int32_t panelSize, int32_t offset) {
  ScrollBarState bar;
  // Example: picture 1000 wide in an 800 panel gives d = 200, Max 210, LargeChange 45, and Left
  // -50 puts Position at 50; a positive offset gives Position 0. When d <= 0 the default bar comes
  // back hidden.
  const int32_t d = pictureSize - panelSize;
  if (d <= 0) return bar;
  bar.Visible = true;
  bar.Min = 0;
  bar.Max = d + 10;
  bar.LargeChange = d / 5 + 5;
  bar.Position = std::max(0, -offset);
  return bar;
}

}  // namespace

ScrollBars UpdateScrollBars(PanelSize panel, const Placement& current) {
  return {BarFor(current.Width, panel.Width, current.Left),
          BarFor(current.Height, panel.Height, current.Top)};
}

Placement HorizontalScrolled(const Placement& current, int32_t position) {
  Placement p = current;
  p.Left = -position;
  return p;
}

Placement VerticalScrolled(const Placement& current, int32_t position) {
  Placement p = current;
  p.Top = -position;
  return p;
}

Placement Dragged(const Placement& current, int32_t dx, int32_t dy) {
  Placement p = current;
  p.Left += dx;
  p.Top += dy;
  return p;
}

WheelResult WheelZoom(PanelSize panel, const Placement& current, int32_t pointerX, int32_t pointerY, bool up,
                      int32_t loadWidth, int32_t loadHeight) {
  WheelResult r;
  r.PointerX = panel.Width / 2;
  r.PointerY = panel.Height / 2;
  // The picture moves by the pointer's distance from the panel centre: with an 800 x 600 panel and
  // the pointer at (600, 300), Left drops by 200 and Top stays, before the zoom step.
  const Placement moved = Dragged(current, -(pointerX - r.PointerX), -(pointerY - r.PointerY));
  r.Picture = up ? ZoomIn(panel, moved) : ZoomOut(panel, moved, loadWidth, loadHeight);
  return r;
}

std::vector<ToolBarPosition> ArrangeToolBars(int32_t bandWidth, std::span<const ToolBarBox> bars) {
  // One entry per input bar, so positions[i] belongs to bars[i]; hidden bars keep the default,
  // unplaced entry and take no room.
  std::vector<ToolBarPosition> positions(bars.size());
  int32_t x = 0;
  int32_t y = 0;
  for (size_t i = 0; i < bars.size(); ++i) {
    const ToolBarBox& bar = bars[i];
    if (!bar.Visible) continue;
    // The x > 0 test keeps a bar wider than the band on an empty row. The row drops by the
    // wrapping bar's own height: band 500 with three 200 x 30 bars gives (0, 0), (200, 0), (0,
    // 30).
    if (x > 0 && x + bar.Width > bandWidth) {
      y += bar.Height;
      x = 0;
    }
    positions[i] = {true, x, y};
    x += bar.Width;
  }
  return positions;
}

double ZoomFactor(const Placement& picture, int32_t imageWidth) {
  return imageWidth < 1 ? 0.0 : static_cast<double>(picture.Width) / imageWidth;
}

}  // namespace quill::session
