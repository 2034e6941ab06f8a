#pragma once
// Where the picture lies in the drawing panel and how big it is: fit, actual size, zoom steps,
// panning, the scroll bars and the wheel, as plain functions on sizes and positions. The window
// shows the picture at Placement's offset and size (a resized child control or a canvas with an
// offset and a scale alike); everything it needs to know comes out of these functions, so the
// window, the command-line tool and the tests compute the same numbers.
//
// Units: panel pixels. Left and Top are the picture's top-left corner relative to the panel's;
// negative values mean the picture sticks out to the left or top. Integer divisions truncate
// toward zero; rounding goes to the nearest integer with halves to even.
#include <cstdint>
#include <span>
#include <vector>

namespace quill::session {

// One zoom step multiplies or divides the picture's size by this.
inline constexpr int32_t ZoomStep = 2;
// Zooming in never makes the picture wider (landscape) or higher (portrait) than these.
inline constexpr int32_t MaxImageWidth = 6144;
inline constexpr int32_t MaxImageHeight = 4608;
// Zooming out below these falls back to a whole fraction of the loaded size.
inline constexpr int32_t MinImageWidth = 64;
inline constexpr int32_t MinImageHeight = 32;

// The drawing panel's size (the scroll bars lie inside it).
struct PanelSize {
  int32_t Width = 0;
  int32_t Height = 0;
  friend bool operator==(const PanelSize&, const PanelSize&) = default;
};

// The picture's place and size inside the panel.
struct Placement {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  friend bool operator==(const Placement&, const Placement&) = default;
};

struct ScrollBarState {
  bool Visible = false;
  int32_t Min = 0;
  int32_t Max = 0;
  int32_t LargeChange = 20;
  int32_t Position = 0;
  friend bool operator==(const ScrollBarState&, const ScrollBarState&) = default;
};

struct ScrollBars {
  ScrollBarState Horizontal;
  ScrollBarState Vertical;
};

// The arrow keys and the Left/Top/Right/Down menu items.
enum class PanDirection : uint8_t { Left = 0, Up = 1, Right = 2, Down = 3 };

// Fits a picture of the loaded image's proportions into the panel, centred. The side that
// limits decides, compared against the picture's current proportions. A panel or a loaded size
// without area (a minimised window, no image) leaves the placement as it is.
Placement Home(PanelSize panel, const Placement& current, int32_t loadWidth, int32_t loadHeight);

// The picture at the loaded size, centred on the panel's centre even when larger than the panel,
// then kept within reach (EnsureImageVisible). A loaded size without area leaves it as it is.
Placement ActualSize(PanelSize panel, const Placement& current, int32_t loadWidth, int32_t loadHeight);

// Puts an offset back to 0 when the picture lies more than its own size away from the panel's
// corner on that axis, so it can always be found again.
Placement EnsureImageVisible(const Placement& current);

// One zoom step in about the picture's centre. A landscape picture (wider than high) doubles its
// width up to MaxImageWidth and follows with its height; a portrait or square one doubles its
// height up to MaxImageHeight. An axis on which the picture fits into the panel is centred.
Placement ZoomIn(PanelSize panel, const Placement& current);

// One zoom step out about the picture's centre; below MinImageWidth (landscape) or
// MinImageHeight (portrait, square) the limiting side becomes the loaded size divided by one more
// than the number of whole minimum sizes it holds. Centred as ZoomIn.
Placement ZoomOut(PanelSize panel, const Placement& current, int32_t loadWidth, int32_t loadHeight);

// Moves the picture by a third of the panel: Left shows more of the picture's left side (the
// picture moves right), Up more of its top. No limits.
Placement Pan(PanelSize panel, const Placement& current, PanDirection direction);

// Scroll bars for the picture: an axis on which the picture is larger than the panel by D shows
// its bar with range 0..D+10, large change D/5+5 and the position the picture's offset puts
// there; otherwise the bar is hidden.
ScrollBars UpdateScrollBars(PanelSize panel, const Placement& current);

// A scroll bar moved to position: the picture's offset on that axis follows.
Placement HorizontalScrolled(const Placement& current, int32_t position);
Placement VerticalScrolled(const Placement& current, int32_t position);

// Dragging the picture by (dx, dy) panel pixels.
Placement Dragged(const Placement& current, int32_t dx, int32_t dy);

// The wheel at (pointerX, pointerY) in panel coordinates: the point under the pointer is moved
// to the panel's centre, the pointer is to be moved there too (pointerTo), then one zoom step in
// (up) or out.
struct WheelResult {
  Placement Picture;
  int32_t PointerX = 0;  // where the pointer goes, panel coordinates
  int32_t PointerY = 0;
};
WheelResult WheelZoom(PanelSize panel, const Placement& current, int32_t pointerX, int32_t pointerY, bool up,
                      int32_t loadWidth, int32_t loadHeight);

// A tool bar in the band above the tabs, in the band's order.
struct ToolBarBox {
  int32_t Width = 0;
  int32_t Height = 0;
  bool Visible = true;
};
struct ToolBarPosition {
  bool Placed = false;  // hidden bars are not placed
  int32_t X = 0;
  int32_t Y = 0;
  friend bool operator==(const ToolBarPosition&, const ToolBarPosition&) = default;
};
// Places the visible bars left to right; a bar that would stick out past the band's width starts
// a new row, lowered by that bar's height. A bar at the start of a row stays on it even when it
// is wider than the band, so no row is left empty.
std::vector<ToolBarPosition> ArrangeToolBars(int32_t bandWidth, std::span<const ToolBarBox> bars);

// The picture's zoom as the status bar shows it: picture width per working-image pixel.
double ZoomFactor(const Placement& picture, int32_t imageWidth);

}  // namespace quill::session
