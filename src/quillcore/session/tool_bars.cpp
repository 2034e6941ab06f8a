/*
 * Builds, once, the fixed list of tool bars and their buttons, and answers two questions about a
 * button: whether it can be used and what caption a drop-down item shows. Buttons hold only
 * CommandRefs (id and tag), so every lookup goes through FindCommand and every enabled state
 * through IsEnabled with the shell. The order in which Build pushes bars and buttons is the order
 * ToolBarLayouts returns them.
 */
#include "session/tool_bars.h"

namespace quill::session {
namespace {

// An empty caption makes CaptionOf fall back to the command's own caption; tag 0 is the default
// for commands that need no tag.
CommandRef Ref(CommandId id, int tag = 0, std::string caption = {}) {
  return CommandRef{id, tag, std::move(caption)};
}

// Style stays Icon and the text-button fields stay empty; main may be std::nullopt for a button
// whose click only drops its menu down.
ToolButton IconButton(std::string name, std::string hint, std::string icon, std::optional<CommandRef> main,
                      std::string menu = {}, std::vector<CommandRef> dropDown = {}) {
  ToolButton b;
  b.Name = std::move(name);
  b.ToolTip = std::move(hint);
  b.IconName = std::move(icon);
  b.Main = std::move(main);
  b.MenuName = std::move(menu);
  b.DropDown = std::move(dropDown);
  return b;
}

// A text button always runs a command and has no icon or menu; row and column give its cell in the
// named panel.
ToolButton TextButton(std::string name, std::string caption, std::string hint, CommandRef main,
                      std::string panel, int row, int column) {
  ToolButton b;
  b.Name = std::move(name);
  b.Caption = std::move(caption);
  b.ToolTip = std::move(hint);
  b.Style = ButtonStyle::Text;
  b.Main = std::move(main);
  b.Panel = std::move(panel);
  b.Row = row;
  b.Column = column;
  return b;
}

std::vector<ToolBarLayout> Build() {
  std::vector<ToolBarLayout> bars;

  // The save button runs SavePolyGroup on a click, and its menu repeats that command under the
  // caption "Vector File" beside SaveRasterFile.
  bars.push_back(
      {"tlbarFile",
       {IconButton("btnOpenFile", "Open File", "document-open", Ref(CommandId::Open)),
        IconButton("btnSaveFile", "Save File", "document-save", Ref(CommandId::SavePolyGroup), "pmSave",
                   {Ref(CommandId::SaveRasterFile), Ref(CommandId::SavePolyGroup, 0, "Vector File")}),
        IconButton("btnExit", "Close File", "document-close", Ref(CommandId::CloseFile)),
        IconButton("btnSetting", "Preference Settings", "preferences-system", Ref(CommandId::Settings))}});

  {
    ToolBarLayout quick{"tlbarQuickStart", {}};
    // The four quick-start buttons share one command; tags 0 to 3 tell them apart in the command
    // table.
    quick.Buttons.push_back(
        IconButton("btnCadGerber", " Vectorize to Cad/Gerber", "quill-cad", Ref(CommandId::QuickStart, 0)));
    quick.Buttons.push_back(IconButton(
        "btnPenDrawing", " Vectorize to Pen Drawing", "quill-pen", Ref(CommandId::QuickStart, 1),
        "pmPenDrawStyle", {Ref(CommandId::PenDrawingStyle, 0), Ref(CommandId::PenDrawingStyle, 1)}));
    quick.Buttons.push_back(IconButton("btnVecWaterPaint", "Vectorize to WaterPainting", "quill-water",
                                       Ref(CommandId::QuickStart, 2)));
    quick.Buttons.push_back(
        IconButton("btnPhoto", "Vectorize to Photo", "quill-photo", Ref(CommandId::QuickStart, 3)));
    // Panel1 is two by two: column 0 holds the quality pair, column 1 the buffer pair, the
    // increase in row 0 and the decrease in row 1, each pair told apart by tags 0 and 1.
    quick.Buttons.push_back(
        TextButton("sbFine", "Qlty+", "Fine Quality", Ref(CommandId::QualityStep, 0), "Panel1", 0, 0));
    quick.Buttons.push_back(
        TextButton("sbRough", "Qlty-", "Rough Quality", Ref(CommandId::QualityStep, 1), "Panel1", 1, 0));
    quick.Buttons.push_back(TextButton("sbBufInc", "Buf+", "Increase Polygon Buffer",
                                       Ref(CommandId::BufferStep, 0), "Panel1", 0, 1));
    quick.Buttons.push_back(TextButton("sbBufDec", "Buf-", "Decrease Polygon Buffer",
                                       Ref(CommandId::BufferStep, 1), "Panel1", 1, 1));
    bars.push_back(std::move(quick));
  }

  {
    ToolBarLayout rast{"tlbarRast", {}};
    rast.Buttons.push_back(IconButton("btnRestore", "Restore Source Image", "document-revert",
                                      Ref(CommandId::RestoreSourceImage)));
    rast.Buttons.push_back(IconButton(
        "btnApply", "Apply Raster Change", "dialog-ok-apply", Ref(CommandId::ApplyChangeToPolygroup),
        "pmApplyChange", {Ref(CommandId::ApplyChangeToSourceImage), Ref(CommandId::ApplyChangeToPolygroup)}));
    // Six ChangeColorBit items, tags 0 to 5, form the colour-bit menu.
    std::vector<CommandRef> bits;
    for (int tag = 0; tag < 6; ++tag)
      bits.push_back(Ref(CommandId::ChangeColorBit, tag));
    // With no main command, this button is enabled only through its six menu items.
    rast.Buttons.push_back(
        IconButton("btnRast", "Color Bit Conversion", "color-management", std::nullopt, "pmColorBit", bits));
    // The effect menu: the three painting effects, then every filter.
    std::vector<CommandRef> effects = {Ref(CommandId::RasterProcess, 20), Ref(CommandId::RasterProcess, 21),
                                       Ref(CommandId::RasterProcess, 23)};
    // Nine Filter items, tags 0 to 8, follow the three RasterProcess items, twelve entries in all;
    // the button's own click runs ImageEffect tag 20.
    for (int filter = 0; filter < 9; ++filter)
      effects.push_back(Ref(CommandId::Filter, filter));
    rast.Buttons.push_back(IconButton("btnImageEffect", "Image Effect", "applications-graphics",
                                      Ref(CommandId::ImageEffect, 20), "pmImgEffect", effects));
    // The channel and level buttons, two rows of four, and the twelve steps, up over down.
    struct Speed {
      const char* name;
      const char* caption;
      const char* hint;
      int action;
      const char* panel;
      int row;
      int column;
    };
    // Each entry's action is the RasterSpeedButton tag it runs. Panel2 gets eight buttons in two
    // rows of four, Panel3 twelve in two rows of six with the increase on row 0 above its
    // decrease. Buttons are added in array order, whatever their names.
    static constexpr Speed kSpeed[] = {
        {"SpeedButton1", "R", "Red", 1, "Panel2", 0, 0},
        {"SpeedButton2", "G", "Green", 2, "Panel2", 0, 1},
        {"SpeedButton3", "B", "Blue", 3, "Panel2", 0, 2},
        {"SpeedButton4", "k", "Gray", 4, "Panel2", 0, 3},
        {"SpeedButton5", "D", "Dischotomy", 5, "Panel2", 1, 0},
        {"SpeedButton6", "g", "Gray Levelize", 6, "Panel2", 1, 1},
        {"SpeedButton7", "c", "Color Levelize", 7, "Panel2", 1, 2},
        {"SpeedButton8", "d", "DeNoise", 22, "Panel2", 1, 3},
        {"SpeedButton9", "L+", "Light Up", 8, "Panel3", 0, 0},
        {"SpeedButton10", "L-", "LIght Down", 9, "Panel3", 1, 0},
        {"SpeedButton11", "C+", "Contrast Up", 10, "Panel3", 0, 1},
        {"SpeedButton12", "C-", "Contrast Down", 11, "Panel3", 1, 1},
        {"SpeedButton13", "S+", "Saturation Up", 12, "Panel3", 0, 2},
        {"SpeedButton14", "S-", "Saturation Down", 13, "Panel3", 1, 2},
        {"SpeedButton16", "R+", "More Red", 14, "Panel3", 0, 3},
        {"SpeedButton15", "R-", "Less Red", 15, "Panel3", 1, 3},
        {"SpeedButton18", "G+", "More Green", 16, "Panel3", 0, 4},
        {"SpeedButton17", "G-", "Less Green", 17, "Panel3", 1, 4},
        {"SpeedButton20", "B+", "More Blue", 18, "Panel3", 0, 5},
        {"SpeedButton19", "B-", "Less Blue", 19, "Panel3", 1, 5},
    };
    for (const Speed& s : kSpeed) {
      rast.Buttons.push_back(TextButton(
          s.name, s.caption, s.hint, Ref(CommandId::RasterSpeedButton, s.action), s.panel, s.row, s.column));
    }
    bars.push_back(std::move(rast));
  }

  // Each of the last three buttons here runs the first item of its own menu on a click.
  bars.push_back(
      {"tlbarVector",
       {IconButton("btnPolyDisp", "PolyGroup Display Mode Switch", "view-list-details",
                   Ref(CommandId::PolyDisplaySwitch)),
        IconButton("btnFree", "Free Mode", "edit-select", Ref(CommandId::Free)),
        IconButton("btnChangeColor", "Apply Polygroup Image", "color-fill", Ref(CommandId::ApplyPolygonImage),
                   "pmVecToRas", {Ref(CommandId::ApplyPolygonImage), Ref(CommandId::ChangePolygonColor)}),
        IconButton("btnPolygon", "Polygon Edit", "draw-polygon", Ref(CommandId::RasterToPolygon),
                   "pmRas2Polygon", {Ref(CommandId::RasterToPolygon), Ref(CommandId::RefitPolygon)}),
        IconButton("btnPolygroup", "PolyGroup Edit", "object-group", Ref(CommandId::RasterToPolyGroups),
                   "pmRas2Polygrp",
                   {Ref(CommandId::RasterToPolyGroups), Ref(CommandId::RefitAllPolyGroups),
                    Ref(CommandId::ReLayerAll), Ref(CommandId::UnLayerAll)})}});

  bars.push_back({"tlbarDisplay",
                  {IconButton("btnRefresh", "Refresh", "view-refresh", Ref(CommandId::Refresh)),
                   IconButton("btnHome", "Home", "zoom-fit-best", Ref(CommandId::Home)),
                   IconButton("btnActualSize", "Actual Size", "zoom-original", Ref(CommandId::ActualSize)),
                   IconButton("btnZoomIn", "Zoom In", "zoom-in", Ref(CommandId::ZoomIn)),
                   IconButton("btnZoomOut", "Zoom Out", "zoom-out", Ref(CommandId::ZoomOut)),
                   IconButton("btnZoomDlg", "Zoom Window", "zoom-select", Ref(CommandId::ZoomWindow))}});

  {
    ToolBarLayout mail{"tlbarBugReport", {}};
    // IconButton has no style or caption parameters, so the two mail buttons are built with an
    // empty icon name and then given the ColourFace style and a caption.
    ToolButton bug = IconButton("ColorButton2", "Please report bug.", "", Ref(CommandId::BugReport));
    bug.Style = ButtonStyle::ColourFace;
    bug.Caption = "Bug Report";
    ToolButton tell =
        IconButton("btnTell", "Send me an Email to encourge me. : )", "", Ref(CommandId::TellMe));
    tell.Style = ButtonStyle::ColourFace;
    tell.Caption = "Tell me your..";
    mail.Buttons.push_back(std::move(bug));
    mail.Buttons.push_back(std::move(tell));
    bars.push_back(std::move(mail));
  }
  return bars;
}

}  // namespace

// Build runs on the first call only: the function-local static is initialised once even with
// concurrent callers, and the span refers to that vector for the rest of the program.
std::span<const ToolBarLayout> ToolBarLayouts() {
  static const std::vector<ToolBarLayout> layouts = Build();
  return layouts;
}

bool IsButtonEnabled(const ToolButton& button, const AppShell& shell) {
  // The main command is tried first, then each drop-down item in order, and the first one found
  // and enabled answers true. A ref that FindCommand does not know is skipped rather than counted
  // as enabled, and a button with neither a main command nor items is never enabled. Example:
  // btnRast has no main, so it is enabled when any of its six ChangeColorBit items is.
  if (button.Main) {
    const Command* main = FindCommand(button.Main->Id, button.Main->Tag);
    if (main != nullptr && IsEnabled(*main, shell)) return true;
  }
  for (const CommandRef& ref : button.DropDown) {
    const Command* item = FindCommand(ref.Id, ref.Tag);
    if (item != nullptr && IsEnabled(*item, shell)) return true;
  }
  return false;
}

std::string CaptionOf(const CommandRef& ref) {
  // The per-item caption wins, as with the save menu's "Vector File"; otherwise the table's
  // caption, and an empty string for a command the table lacks.
  if (!ref.Caption.empty()) return ref.Caption;
  const Command* command = FindCommand(ref.Id, ref.Tag);
  return command != nullptr ? command->Caption : std::string();
}

}  // namespace quill::session
