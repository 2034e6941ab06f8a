// Fit, zoom, pan, scroll and wheel on sizes and positions only.
#include "session/view_geometry.h"

#include <gtest/gtest.h>

namespace quill::session {
namespace {

constexpr PanelSize kPanel{900, 600};

// A 400 x 300 image in a 900 x 600 panel, through fit, one step in and one step out.
TEST(ViewGeometryTest, FitZoomInAndOutOfALandscapeImage) {
  const Placement loaded{0, 0, 400, 300};
  const Placement fit = Home(kPanel, loaded, 400, 300);
  EXPECT_EQ(fit, (Placement{50, 0, 800, 600}));
  const ScrollBars fitBars = UpdateScrollBars(kPanel, fit);
  EXPECT_FALSE(fitBars.Horizontal.Visible);
  EXPECT_FALSE(fitBars.Vertical.Visible);

  const Placement in = ZoomIn(kPanel, fit);
  EXPECT_EQ(in, (Placement{-350, -300, 1600, 1200}));
  const ScrollBars bars = UpdateScrollBars(kPanel, in);
  EXPECT_EQ(bars.Horizontal, (ScrollBarState{true, 0, 710, 145, 350}));
  EXPECT_EQ(bars.Vertical, (ScrollBarState{true, 0, 610, 125, 300}));

  EXPECT_EQ(ZoomOut(kPanel, in, 400, 300), fit);
  EXPECT_DOUBLE_EQ(ZoomFactor(in, 400), 4.0);
}

// Home compares the panel's proportions with the picture's: a tall image is limited by height,
// a very wide one by width.
TEST(ViewGeometryTest, FitChoosesTheLimitingSide) {
  EXPECT_EQ(Home(kPanel, {0, 0, 300, 400}, 300, 400), (Placement{225, 0, 450, 600}));
  EXPECT_EQ(Home(kPanel, {0, 0, 1000, 200}, 1000, 200), (Placement{0, 210, 900, 180}));
  // A minimised window or nothing loaded leaves the picture where it is.
  const Placement p{7, 8, 9, 10};
  EXPECT_EQ(Home({0, 600}, p, 400, 300), p);
  EXPECT_EQ(Home(kPanel, p, 0, 0), p);
}

// Landscape pictures zoom by width, portrait and square ones by height; each within its cap.
TEST(ViewGeometryTest, ZoomStepsAndCaps) {
  struct Case {
    Placement from;
    int32_t width, height;
  } const cases[] = {
      {{0, 0, 300, 400}, 600, 800},      // portrait: height doubles
      {{0, 0, 500, 500}, 1000, 1000},    // square counts as portrait
      {{0, 0, 5000, 2000}, 6144, 2458},  // width capped, height follows (2457.6)
      {{0, 0, 8000, 3000}, 6144, 2304},  // already wider than the cap: reduced to it
      {{0, 0, 3000, 4000}, 3456, 4608},  // height capped
      {{0, 0, 6144, 2304}, 6144, 2304},  // at the cap nothing grows
  };
  for (const Case& c : cases) {
    const Placement p = ZoomIn(kPanel, c.from);
    EXPECT_EQ(p.Width, c.width) << c.from.Width << "x" << c.from.Height;
    EXPECT_EQ(p.Height, c.height) << c.from.Width << "x" << c.from.Height;
  }
  // The centre stays: 8000 -> 6144 moves the left edge right by half the shrinkage.
  EXPECT_EQ(ZoomIn(kPanel, {-100, -50, 8000, 3000}).Left, -100 + 928);
}

// Zooming out below the minimum falls back to a whole fraction of the loaded size.
TEST(ViewGeometryTest, ZoomOutFallsBackToAFractionOfTheLoadedSize) {
  // 100 / 2 = 50 < 64: 1000 / (1000 / 64 + 1) = 62 wide, 62 / 1.25 = 49.6 -> 50 high.
  const Placement wide = ZoomOut(kPanel, {0, 0, 100, 80}, 1000, 800);
  EXPECT_EQ(wide.Width, 62);
  EXPECT_EQ(wide.Height, 50);
  EXPECT_EQ(wide.Left, (900 - 62) / 2);
  EXPECT_EQ(wide.Top, (600 - 50) / 2);
  // Portrait: 50 / 2 = 25 < 32: 800 / (800 / 32 + 1) = 30 high, 0.8 * 30 = 24 wide.
  const Placement tall = ZoomOut(kPanel, {0, 0, 40, 50}, 640, 800);
  EXPECT_EQ(tall.Height, 30);
  EXPECT_EQ(tall.Width, 24);
  // An image smaller than the minimum keeps its loaded size on that side.
  EXPECT_EQ(ZoomOut(kPanel, {0, 0, 50, 40}, 50, 40).Width, 50);
}

// A hair-thin image never zooms to a picture without height, so later steps stay finite.
TEST(ViewGeometryTest, APictureKeepsAtLeastOnePixelPerSide) {
  Placement p = Home(kPanel, {0, 0, 1000, 1}, 1000, 1);
  EXPECT_EQ(p.Width, 900);
  EXPECT_EQ(p.Height, 1);
  for (int i = 0; i < 6; ++i) {
    p = ZoomOut(kPanel, p, 1000, 1);
    EXPECT_GE(p.Height, 1);
    EXPECT_GE(p.Width, 1);
  }
  p = ZoomIn(kPanel, p);
  EXPECT_GE(p.Height, 1);
}

// Actual size centres on the panel even when the picture is larger; a picture lying more than
// its own size away from the corner is brought back to 0 on that axis.
TEST(ViewGeometryTest, ActualSizeCentresAndStaysWithinReach) {
  EXPECT_EQ(ActualSize(kPanel, {}, 2000, 1000), (Placement{-550, -200, 2000, 1000}));
  // 100 x 100 would sit at (400, 250), more than its size away: both offsets become 0.
  EXPECT_EQ(ActualSize(kPanel, {}, 100, 100), (Placement{0, 0, 100, 100}));
  // 400 x 300 at (250, 150) is within its size on both axes and stays centred.
  EXPECT_EQ(ActualSize(kPanel, {}, 400, 300), (Placement{250, 150, 400, 300}));
  EXPECT_EQ(EnsureImageVisible({-201, 30, 200, 100}), (Placement{0, 30, 200, 100}));
}

// Pan moves by a third of the panel, without limits; the scroll bars and a drag move the offset.
TEST(ViewGeometryTest, PanScrollAndDrag) {
  const Placement p{-350, -300, 1600, 1200};
  EXPECT_EQ(Pan(kPanel, p, PanDirection::Left), (Placement{-50, -300, 1600, 1200}));
  EXPECT_EQ(Pan(kPanel, p, PanDirection::Up), (Placement{-350, -100, 1600, 1200}));
  EXPECT_EQ(Pan(kPanel, p, PanDirection::Right), (Placement{-650, -300, 1600, 1200}));
  EXPECT_EQ(Pan(kPanel, p, PanDirection::Down), (Placement{-350, -500, 1600, 1200}));
  EXPECT_EQ(HorizontalScrolled(p, 120).Left, -120);
  EXPECT_EQ(VerticalScrolled(p, 40).Top, -40);
  EXPECT_EQ(Dragged(p, 25, -5), (Placement{-325, -305, 1600, 1200}));
  // A picture panned right of the panel's left edge shows its bar at position 0.
  EXPECT_EQ(UpdateScrollBars(kPanel, Pan(kPanel, Pan(kPanel, p, PanDirection::Left), PanDirection::Left))
                .Horizontal.Position,
            0);
}

// The wheel brings the point under the pointer to the panel's centre, sends the pointer there
// and zooms about the picture's centre.
TEST(ViewGeometryTest, WheelZoomsAboutThePointer) {
  const Placement fit{50, 0, 800, 600};
  const WheelResult up = WheelZoom(kPanel, fit, 700, 400, true, 400, 300);
  EXPECT_EQ(up.PointerX, 450);
  EXPECT_EQ(up.PointerY, 300);
  // Moved to (-200, -100), then grown by 800 x 600 about its centre.
  EXPECT_EQ(up.Picture, (Placement{-600, -400, 1600, 1200}));
  // Down from there: shrunk about the centre, then centred because it fits.
  const WheelResult down = WheelZoom(kPanel, up.Picture, 450, 300, false, 400, 300);
  EXPECT_EQ(down.Picture, (Placement{50, 0, 800, 600}));
}

// Tool bars fill rows left to right; hidden ones take no room; a bar wider than the band starts
// its row instead of leaving an empty one above it.
TEST(ViewGeometryTest, ToolBarsWrapIntoRows) {
  const ToolBarBox bars[] = {{300, 30}, {200, 30}, {100, 30, false}, {250, 40}, {900, 30}, {50, 30}};
  const std::vector<ToolBarPosition> p = ArrangeToolBars(600, bars);
  ASSERT_EQ(p.size(), 6u);
  EXPECT_EQ(p[0], (ToolBarPosition{true, 0, 0}));
  EXPECT_EQ(p[1], (ToolBarPosition{true, 300, 0}));
  EXPECT_FALSE(p[2].Placed);
  EXPECT_EQ(p[3], (ToolBarPosition{true, 0, 40}));   // 500 + 250 > 600: lowered by its own height
  EXPECT_EQ(p[4], (ToolBarPosition{true, 0, 70}));   // 250 + 900 > 600
  EXPECT_EQ(p[5], (ToolBarPosition{true, 0, 100}));  // 900 > 600 already
  const ToolBarBox wide[] = {{900, 30}};
  EXPECT_EQ(ArrangeToolBars(600, wide)[0], (ToolBarPosition{true, 0, 0}));
}

}  // namespace
}  // namespace quill::session
