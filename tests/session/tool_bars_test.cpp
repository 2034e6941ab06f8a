// The tool bars' contents: every button runs commands that exist, every tool-bar command of the
// table has its button on the bar the table names, and the text panels have no two buttons on
// one spot.
#include "session/tool_bars.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

namespace quill::session {
namespace {

TEST(ToolBarsTest, ButtonsRunExistingCommandsOnTheirBars) {
  std::set<std::string> names;
  std::map<std::string, std::set<std::pair<CommandId, int>>> onBar;
  std::set<std::tuple<std::string, int, int>> spots;
  ASSERT_EQ(ToolBarLayouts().size(), kToolBars.size());
  for (size_t i = 0; i < kToolBars.size(); ++i) {
    const ToolBarLayout& bar = ToolBarLayouts()[i];
    EXPECT_EQ(bar.Name, kToolBars[i]);
    for (const ToolButton& b : bar.Buttons) {
      EXPECT_TRUE(names.insert(b.Name).second) << b.Name;
      EXPECT_TRUE(b.Main || !b.DropDown.empty()) << b.Name << " runs nothing";
      EXPECT_EQ(b.DropDown.empty(), b.MenuName.empty()) << b.Name;
      if (b.Main) {
        ASSERT_NE(FindCommand(b.Main->Id, b.Main->Tag), nullptr) << b.Name;
        onBar[bar.Name].insert({b.Main->Id, b.Main->Tag});
      }
      for (const CommandRef& ref : b.DropDown) {
        ASSERT_NE(FindCommand(ref.Id, ref.Tag), nullptr) << b.Name;
        EXPECT_FALSE(CaptionOf(ref).empty()) << b.Name;
      }
      if (b.Style == ButtonStyle::Text) {
        EXPECT_FALSE(b.Panel.empty()) << b.Name;
        EXPECT_TRUE(spots.insert({b.Panel, b.Row, b.Column}).second) << b.Name;
      }
    }
  }
  for (const Command& c : CommandTable()) {
    if (c.ToolBar.empty()) continue;
    EXPECT_TRUE(onBar[c.ToolBar].contains({c.Id, c.Tag})) << c.Name << " has no button on " << c.ToolBar;
  }
  // A drop-down item may show its own caption.
  const ToolButton& save = ToolBarLayouts()[0].Buttons[1];
  EXPECT_EQ(save.Name, "btnSaveFile");
  EXPECT_EQ(CaptionOf(save.DropDown[0]), "Raster File");
  EXPECT_EQ(CaptionOf(save.DropDown[1]), "Vector File");
}

}  // namespace
}  // namespace quill::session
