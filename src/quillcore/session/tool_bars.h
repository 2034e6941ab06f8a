#pragma once
// What the tool bars of the main window hold, in their order: icon buttons (some with a menu that
// drops down beside them) and the small panels of text buttons in two rows. Each button names the
// commands of the command table it runs, so enabled states and handlers stay in one place.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "session/commands.h"

namespace quill::session {

// A command of the table (by id and tag), with the caption it shows in a drop-down menu when that
// differs from its menu caption.
struct CommandRef {
  CommandId Id;
  int Tag = 0;
  std::string Caption;  // empty: the command's own caption
};

// How a button looks.
enum class ButtonStyle : uint8_t {
  Icon,        // an icon with the tool-tip as its hint
  Text,        // a small flat text button of a panel
  ColourFace,  // a coloured face with bold letters (the mail buttons)
};

struct ToolButton {
  std::string Name;     // the control's name ("btnSaveFile")
  std::string ToolTip;  // the hint
  ButtonStyle Style = ButtonStyle::Icon;
  // What a click runs; none for a button that only drops its menu down.
  std::optional<CommandRef> Main;
  std::string MenuName;              // the drop-down menu's name ("pmSave"); empty for none
  std::vector<CommandRef> DropDown;  // its items in order
  // For a text button: its caption, the panel it sits in and its place there.
  std::string Caption;
  std::string Panel;
  int Row = 0;
  int Column = 0;
  // The freedesktop icon name of an icon button.
  std::string IconName;
};

struct ToolBarLayout {
  std::string Name;  // "tlbarFile", ... in the band's order
  std::vector<ToolButton> Buttons;
};

// Every tool bar of the band in the order ArrangeToolBars places them (kToolBars).
std::span<const ToolBarLayout> ToolBarLayouts();

// Whether the button can be used: its main command is enabled or, for a button with a menu, one
// of the menu's commands is.
bool IsButtonEnabled(const ToolButton& button, const AppShell& shell);
// The caption a drop-down item shows.
std::string CaptionOf(const CommandRef& ref);

}  // namespace quill::session
