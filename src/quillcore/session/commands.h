#pragma once
// Every menu item, tool button, speed button and key of the main window as data: which command
// it is, its caption, shortcut and tool-tip, where it sits, when it is enabled and what it runs on
// the shell. The desktop app builds its menus, tool bars and key handling from this table, so the
// enabled states live in one place and the tests check them without a window.
#include <cstdint>
#include <span>
#include <string>

#include "session/app_shell.h"

namespace quill::session {

// One entry per handler; commands that share a handler tell their cases apart by Tag.
enum class CommandId : uint8_t {
  // File
  Open,
  SaveRasterFile,
  SavePolyGroup,
  SavePolygon,
  RasterToVectorFile,
  VectorBatchConversion,
  RasterBatchConversion,
  ShowDemo,
  Settings,
  CloseFile,
  ReleaseAll,
  Exit,
  // Raster
  RestoreSourceImage,
  ApplyChangeToSourceImage,
  ApplyChangeToPolygroup,
  Undo,
  Redo,
  Copy,
  Paste,
  OpenImageEditor,
  ChangeColorBit,     // Tag: 0 1-bit, 1 4-bit, 2 8-bit, 3 16-bit, 4 24-bit, 5 32-bit
  RasterProcess,      // Tag: the raster action; Redo does not repeat it
  Filter,             // Tag: the filter number
  RasterSpeedButton,  // Tag: the raster action; Redo repeats it
  ImageEffect,        // the Image Effect button: water-painting, repeated by Redo
  // Vector and Edit
  Free,
  ApplyPolygonImage,
  ChangePolygonColor,
  RasterToPolygon,
  RefitPolygon,
  RasterToPolyGroups,
  RefitAllPolyGroups,
  ReLayerAll,
  UnLayerAll,
  FlattenAll,
  DelSmallPolygons,
  QueryPolygon,
  EditAction,  // Tag: the edit action (3..18)
  PolyDisplaySwitch,
  QuickStart,       // Tag: the image type
  PenDrawingStyle,  // Tag: the pen-drawing style, then the Pen Drawing quick start
  QualityStep,      // Tag 0 finer, 1 rougher
  BufferStep,       // Tag 0 more, 1 less
  // Display and help
  ZoomWindow,
  Home,
  ActualSize,
  ZoomIn,
  ZoomOut,
  Pan,  // Tag: 0 left, 1 top, 2 right, 3 down
  Refresh,
  About,
  Hint,
  BugReport,
  TellMe,
  // Debug
  LoadGif89a,
  MakeThumbnail,
  GroupAndAssimulateColor,
  OrientCCW,
  OrientCW,
  BooleanAction,  // Tag: the edit action (22..25)
  PaintBoolean,   // Tag: the paint mode (0..5)
  WaterPaintingTwice,
  // Keys without a menu item
  ToggleLineSegment,
  SelectView,  // Tag: the view
  ToggleDebugMenu,
  NextDisplayMode,
  Escape,
};

struct Command {
  CommandId Id;
  int Tag = 0;
  std::string Name;      // the control's name ("Open1", "sbFine", ...)
  std::string Caption;   // the menu or button text
  std::string Shortcut;  // as shown beside the menu item ("Ctrl+Z"); empty for none
  std::string ToolTip;   // the button's hint; empty for none
  std::string Menu;      // the menu path ("File/Save"); empty for a button or key only
  std::string ToolBar;   // the tool bar holding its button; empty for none
  // Whether the command reads or changes the picture, the vectors or the settings; such a
  // command is disabled while an operation runs.
  bool TouchesData = true;
  // When the item is shown (null: always).
  bool (*Visible)(const AppShell&) = nullptr;
  // When the item may be used, apart from the busy rule (null: always).
  bool (*Enabled)(const AppShell&) = nullptr;
  // What it runs; null for an item that runs no command (it exists, disabled).
  void (*Handler)(AppShell&, int tag) = nullptr;
};

// The whole table, in menu order.
std::span<const Command> CommandTable();
// The entry of a command and tag; null when there is none.
const Command* FindCommand(CommandId id, int tag = 0);

bool IsVisible(const Command& command, const AppShell& shell);
// Has a handler, its rule allows it, and it is not blocked by a running operation.
bool IsEnabled(const Command& command, const AppShell& shell);
// Runs the command when it is enabled; false when it did not run.
bool RunCommand(const Command& command, AppShell& shell);
bool RunCommand(CommandId id, AppShell& shell, int tag = 0);

// The keys the window handles before anything else.
enum class Key : uint8_t {
  Space,
  Home,
  Left,
  Up,
  Right,
  Down,
  Digit1,
  Digit2,
  Digit3,
  C,
  V,
  D,
  Y,
  Z,
  F2,
  F5,
  Plus,  // the equals/plus key of the main keyboard
  Minus,
  Escape,
};

// The command a key runs, with or without Ctrl; null for a key the window leaves alone.
const Command* CommandForKey(Key key, bool ctrl);
// Runs the key's command. A key runs its handler even when the menu item would be disabled by
// its own rule (Ctrl+Z says "Can't be Undo more"), but never while an operation runs unless the
// command leaves the data alone. True when the key was handled.
bool HandleKey(AppShell& shell, Key key, bool ctrl);

}  // namespace quill::session
