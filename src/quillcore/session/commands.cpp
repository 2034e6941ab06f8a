/*
 * Builds one fixed table of every menu item, tool button and key command, then answers questions
 * about it and runs its entries against an AppShell. Build fills the table once, in menu order;
 * CommandTable keeps it for the life of the program, so the pointers that FindCommand returns
 * never go stale. Each entry pairs an optional Visible rule and Enabled rule with a handler.
 * IsEnabled combines those with the busy rule: data-touching commands are blocked while an
 * operation runs. RunCommand runs a command only when IsEnabled allows it. HandleKey maps a key to
 * a command and applies only the handler and busy checks, skipping the Enabled rule.
 */
#include "session/commands.h"

#include <vector>

#include "core/enums.h"

namespace quill::session {
namespace {

using core::TEditAction;

// Enabled rules.
bool HasImage(const AppShell& s) {
  // The Enabled rules that follow all take a read-only shell and return a bool, so they fit the
  // plain function-pointer fields of Command without needing captures.
  return s.HasImage();
}
bool HasRoot(const AppShell& s) {
  return s.HasPolyGroups();
}
bool HasPolygon(const AppShell& s) {
  return s.HasPolygon();
}
bool HasSource(const AppShell& s) {
  // Looks at the session raster's source bitmap rather than the current image, so Restore can be
  // enabled only when there is an original to go back to.
  return !s.GetSession().Ras().SourceBitmap().Empty();
}
bool CanUndo(const AppShell& s) {
  return s.CanUndo();
}
bool CanRedo(const AppShell& s) {
  // Unlike CanUndo, Redo also requires an image to be loaded.
  return s.HasImage() && s.CanRedo();
}
bool HasSettingsDialog(const AppShell& s) {
  return s.HasSettingsDialog();
}
bool SettingsDialogAndImage(const AppShell& s) {
  return s.HasSettingsDialog() && s.HasImage();
}
bool SettingsDialogAndRoot(const AppShell& s) {
  return s.HasSettingsDialog() && s.HasPolyGroups();
}
bool SettingsDialogAndPolygon(const AppShell& s) {
  return s.HasSettingsDialog() && s.HasPolygon();
}
bool HasZoomWindow(const AppShell& s) {
  // Requires both an image and a zoom-window hook whose bool conversion is true.
  return s.HasImage() && static_cast<bool>(s.Dialogs().ToggleZoomWindow);
}
// About, Hint and RasterToVectorFile depend only on whether their dialog hook is set. Their
// handlers call the hook directly, so this rule is what keeps RunCommand from calling an empty
// hook.
bool HasAbout(const AppShell& s) {
  return static_cast<bool>(s.Dialogs().About);
}
bool HasHint(const AppShell& s) {
  return static_cast<bool>(s.Dialogs().Hint);
}
bool HasRasterToVectorDialog(const AppShell& s) {
  return static_cast<bool>(s.Dialogs().RasterToVectorFile);
}
bool PictureShown(const AppShell& s) {
  return s.PictureVisible();
}
bool Busy(const AppShell& s) {
  return s.IsBusy();
}
// Visibility rules.
bool DebugShown(const AppShell& s) {
  // The only Visible rule. It is used both for the whole Debug menu and for Raster To Vector File.
  return s.DebugMenuVisible();
}

// Turns a tag back into an edit action with no range check. It is correct only for tags made by
// static_cast<int> of a TEditAction, as the EditAction and BooleanAction entries do.
TEditAction ActionOf(int tag) {
  return static_cast<TEditAction>(tag);
}

// The order of the add calls is the table order that CommandTable reports as menu order. Where two
// entries share an Id, FindCommand tells them apart only by their Tag.
std::vector<Command> Build() {
  std::vector<Command> t;
  auto add = [&t](Command c) -> Command& {
    t.push_back(std::move(c));
    return t.back();
  };
  // These two names are the TouchesData value. kViewOnly entries stay runnable while the shell is
  // busy; kData entries are blocked.
  constexpr bool kData = true;
  constexpr bool kViewOnly = false;

  // File menu and the file tool bar.
  add({CommandId::Open, 0, "Open1", "Open", "", "Open File", "File", "tlbarFile", kData, nullptr, nullptr,
       [](AppShell& s, int) { s.Open(); }});
  // Saving a raster needs an image. Open, just above, has no rule and runs whenever the shell is
  // idle.
  add({CommandId::SaveRasterFile, 0, "RasterFile1", "Raster File", "", "", "File/Save", "", kData, nullptr,
       HasImage, [](AppShell& s, int) { s.SaveRasterFile(); }});
  // Both save items call SaveVectorFile: false saves the polygon groups and needs groups to exist,
  // while the single-polygon item below passes true and needs a polygon.
  add({CommandId::SavePolyGroup, 0, "PolyGroup1", "PolyGroup", "", "Save File", "File/Save", "tlbarFile",
       kData, nullptr, HasRoot, [](AppShell& s, int) { s.SaveVectorFile(false); }});
  add({CommandId::SavePolygon, 0, "SavePolygon", "One Polygon", "", "", "File/Save", "", kData, nullptr,
       HasPolygon, [](AppShell& s, int) { s.SaveVectorFile(true); }});
  // Shown only with the debug menu, and enabled only when the raster-to-vector dialog hook is set.
  add({CommandId::RasterToVectorFile, 0, "RasterToVectorFile1", "Raster To Vector File", "", "", "File", "",
       kData, DebugShown, HasRasterToVectorDialog, [](AppShell& s, int) { s.RasterToVectorFile(); }});
  // The batch dialogs are not part of the window yet: their items exist and stay disabled.
  add({CommandId::VectorBatchConversion, 0, "BatchConversion1", "Vector Batch Conversion", "", "", "File", "",
       kData, nullptr, nullptr, nullptr});
  // A null handler makes Runnable false, so this item is always disabled and RunCommand on it
  // returns false.
  add({CommandId::RasterBatchConversion, 0, "RasterBatchConversion1", "Raster Batch Conversion", "", "",
       "File", "", kData, nullptr, nullptr, nullptr});
  // Show Demo has no Enabled rule, so only the busy rule can disable it.
  add({CommandId::ShowDemo, 0, "ShowDemo1", "Show Demo", "", "", "File", "", kData, nullptr, nullptr,
       [](AppShell& s, int) { s.ShowDemo(); }});
  // Preference Settings needs the settings dialog to exist. The Refit and Raster To PolygonGroups
  // items below check for it as well.
  add({CommandId::Settings, 0, "Settings1", "Preference Settings", "", "Preference Settings", "File",
       "tlbarFile", kData, nullptr, HasSettingsDialog, [](AppShell& s, int) { s.Settings(); }});
  // Close File and Release All have no Enabled rule, so only the busy rule can disable them.
  add({CommandId::CloseFile, 0, "CloseFile1", "Close File", "", "Close File", "File", "tlbarFile", kData,
       nullptr, nullptr, [](AppShell& s, int) { s.CloseFile(); }});
  add({CommandId::ReleaseAll, 0, "ReleasePolygonandPolygonGroups1", "Release Polygon and Polygon Groups", "",
       "", "File", "", kData, nullptr, nullptr, [](AppShell& s, int) { s.ReleaseAll(); }});
  // Exit is view-only, so the close request can go out while an operation is running.
  add({CommandId::Exit, 0, "Exit1", "Exit", "", "", "File", "", kViewOnly, nullptr, nullptr,
       [](AppShell& s, int) { s.Platform().RequestClose(); }});

  // Raster menu and the raster tool bar.
  add({CommandId::RestoreSourceImage, 0, "RestoreSourceImage1", "Restore Source Image", "",
       "Restore Source Image", "Raster", "tlbarRast", kData, nullptr, HasSource,
       [](AppShell& s, int) { s.RestoreSourceImage(); }});
  // Enabled whenever an image is loaded, not only after a change has been made.
  add({CommandId::ApplyChangeToSourceImage, 0, "ApplyChangeToSourceImage1", "Apply Change To Source Image",
       "", "", "Raster", "", kData, nullptr, HasImage,
       [](AppShell& s, int) { s.ApplyChangeToSourceImage(); }});
  add({CommandId::ApplyChangeToPolygroup, 0, "ApplyChangeToPolygroup1", "Apply Change To Polygroup", "",
       "Apply Raster Change", "Raster", "tlbarRast", kData, nullptr, HasImage,
       [](AppShell& s, int) { s.ApplyChangeToPolygroup(); }});
  // The Shortcut string is only display text. The real key binding lives in CommandForKey, where Z
  // needs Ctrl.
  add({CommandId::Undo, 0, "Undo1", "Undo (Ctrl + Z)", "Ctrl+Z", "", "Raster", "", kData, nullptr, CanUndo,
       [](AppShell& s, int) { s.Undo(); }});
  add({CommandId::Redo, 0, "Redo1", "Redo (Ctrl + Y)", "Ctrl+Y", "", "Raster", "", kData, nullptr, CanRedo,
       [](AppShell& s, int) { s.Redo(); }});
  add({CommandId::Copy, 0, "CopyCtrlC1", "Copy (Ctrl + C)", "Ctrl+C", "", "Raster", "", kData, nullptr,
       HasImage, [](AppShell& s, int) { s.Copy(); }});
  // Paste has no Enabled rule, so it works with no image loaded. Its C/V keys in CommandForKey do
  // not check Ctrl.
  add({CommandId::Paste, 0, "PasteCtrlV1", "Paste (Ctrl + V)", "Ctrl+V", "", "Raster", "", kData, nullptr,
       nullptr, [](AppShell& s, int) { s.Paste(); }});
  add({CommandId::OpenImageEditor, 0, "OpenMSPainter1", "Open MS Painter", "", "", "Raster", "", kData,
       nullptr, nullptr, [](AppShell& s, int) { s.OpenImageEditor(); }});
  {
    // Both six-entry arrays are indexed by the tag, so the loop bound of 6 must match their
    // length. For example, tag 2 gives "ChangeTo8bitImage1" with caption "8bit (256 Colors)", and
    // ChangeColorBit(2) runs.
    static constexpr const char* kBits[] = {
        "1bit (2 Colors)", "4bit (16 Colors)", "8bit (256 Colors)", "16bit (65535 Colors)", "24bit", "32bit"};
    static constexpr const char* kNames[] = {"o1bitImage1",         "ChangeTo4bitImage1",
                                             "ChangeTo8bitImage1",  "N16bit65535Color1",
                                             "ChangeTo24bitImage1", "ChangeTo32bitImage1"};
    for (int tag = 0; tag < 6; ++tag) {
      // The tool bar's "Color Bit Conversion" button only drops these down.
      add({CommandId::ChangeColorBit, tag, kNames[tag], kBits[tag], "", "", "Raster/Change Color Bit", "",
           kData, nullptr, HasImage, [](AppShell& s, int tag) { s.ChangeColorBit(tag); }});
    }
  }
  {
    static constexpr const char* kNames[] = {
        "Red1",           "Green1",         "Blue1",         "Gray2",         "dichotomy1",
        "Levelize1",      "ColorLevelize1", "Brighten1",     "Darken1",       "ContrastUp1",
        "ContrastDown1",  "SaturateUp1",    "SaturateDown1", "RedIncrease1",  "RedDecrease1",
        "GreenIncrease1", "GreenDecrease1", "BlueIncrease1", "BlueDecrease1", "ColorBlocking1",
        "hinLinize1",     "DeNoise1",       "Equalize1"};
    // Raster actions run from 1 to 23, while kNames starts at 0, hence the action - 1. For
    // example, action 22 picks kNames[21] "DeNoise1". The caption comes from core::Name, not from
    // kNames. The false passed to RasterChange is what separates these menu items from the speed
    // buttons.
    for (int action = 1; action <= 23; ++action) {
      add({CommandId::RasterProcess, action, kNames[action - 1],
           std::string(core::Name(static_cast<core::TRasterAction>(action))), "", "", "Raster/Raster Process",
           "", kData, nullptr, HasImage, [](AppShell& s, int tag) { s.RasterChange(tag, false); }});
    }
  }
  {
    static constexpr const char* kFilters[] = {"LapPlace", "Hipass",       "Find Edges",
                                               "Sharp",    "Edge Enhance", "Color Emboss",
                                               "Soften",   "Blur",         "Soften Less"};
    static constexpr const char* kNames[] = {"LapPlace1", "Hipass1",      "FindEdges1",
                                             "Sharp1",    "EdgeEnhance1", "ColorEmboss1",
                                             "Softern1",  "Blur1",        "SoftenLess1"};
    // The filter number 0..8 is both the array index and the tag handed to Filter. For example, 7
    // is "Blur1".
    for (int filter = 0; filter < 9; ++filter) {
      add({CommandId::Filter, filter, kNames[filter], kFilters[filter], "", "", "Raster/Filter", "", kData,
           nullptr, HasImage, [](AppShell& s, int tag) { s.Filter(tag); }});
    }
  }
  {
    // The speed buttons in their panel order: the eight channel and level buttons, then the
    // twelve up and down steps.
    struct Speed {
      // The raster action, used as the entry's tag and later handed to RasterChange.
      int action;
      // The control name; the panel has no "SpeedButton" name shared by two entries.
      const char* name;
      const char* caption;
      const char* hint;
    };
    // Listed in panel order, not action order: DeNoise (22) sits eighth, and each pair of R, G and
    // B buttons has its names swapped relative to its actions. The actions are all distinct, so
    // FindCommand(RasterSpeedButton, 22) finds exactly the "d" button.
    static constexpr Speed kSpeed[] = {
        {1, "SpeedButton1", "R", "Red"},
        {2, "SpeedButton2", "G", "Green"},
        {3, "SpeedButton3", "B", "Blue"},
        {4, "SpeedButton4", "k", "Gray"},
        {5, "SpeedButton5", "D", "Dischotomy"},
        {6, "SpeedButton6", "g", "Gray Levelize"},
        {7, "SpeedButton7", "c", "Color Levelize"},
        {22, "SpeedButton8", "d", "DeNoise"},
        {8, "SpeedButton9", "L+", "Light Up"},
        {9, "SpeedButton10", "L-", "LIght Down"},
        {10, "SpeedButton11", "C+", "Contrast Up"},
        {11, "SpeedButton12", "C-", "Contrast Down"},
        {12, "SpeedButton13", "S+", "Saturation Up"},
        {13, "SpeedButton14", "S-", "Saturation Down"},
        {14, "SpeedButton16", "R+", "More Red"},
        {15, "SpeedButton15", "R-", "Less Red"},
        {16, "SpeedButton18", "G+", "More Green"},
        {17, "SpeedButton17", "G-", "Less Green"},
        {18, "SpeedButton20", "B+", "More Blue"},
        {19, "SpeedButton19", "B-", "Less Blue"},
    };
    for (const Speed& b : kSpeed) {
      // An empty Menu makes these tool-bar buttons only. Passing true to RasterChange separates
      // them from the Raster Process menu items.
      add({CommandId::RasterSpeedButton, b.action, b.name, b.caption, "", b.hint, "", "tlbarRast", kData,
           nullptr, HasImage, [](AppShell& s, int tag) { s.RasterChange(tag, true); }});
    }
  }
  // The tag is fixed at 20, so a lookup must use FindCommand(CommandId::ImageEffect, 20). The
  // default tag 0 finds nothing. The handler takes the same RasterChange(tag, true) path as the
  // speed buttons.
  add({CommandId::ImageEffect, 20, "btnImageEffect", "Image Effect", "", "Image Effect", "", "tlbarRast",
       kData, nullptr, HasImage, [](AppShell& s, int tag) { s.RasterChange(tag, true); }});

  // Vector and Edit menus and the vector tool bar.
  add({CommandId::Free, 0, "Free1", "Free", "", "Free Mode", "Edit", "tlbarVector", kData, nullptr, nullptr,
       [](AppShell& s, int) { s.SelectEditAction(TEditAction::Free); }});
  // Needs only an image, not existing polygon groups.
  add({CommandId::ApplyPolygonImage, 0, "ApplyPolygonImage1", "Apply Polygroup Image", "",
       "Apply Polygroup Image", "Vector", "tlbarVector", kData, nullptr, HasImage,
       [](AppShell& s, int) { s.ApplyPolygonImage(); }});
  // This and the next item only hand an edit action to SelectEditAction. The work is left to
  // whatever that action does next.
  add({CommandId::ChangePolygonColor, 0, "ChangePolygonColor1", "Change Polygon Color", "", "", "Vector", "",
       kData, nullptr, HasRoot,
       [](AppShell& s, int) { s.SelectEditAction(TEditAction::ChangePolygonColor); }});
  add({CommandId::RasterToPolygon, 0, "FindOneShap1", "Raster to Polygon", "", "Polygon Edit", "Vector",
       "tlbarVector", kData, nullptr, HasImage,
       [](AppShell& s, int) { s.SelectEditAction(TEditAction::RasterToPolygon); }});
  // Needs both the settings dialog and a polygon. Raster To PolygonGroups and Refit All below pair
  // the dialog with an image or with groups instead.
  add({CommandId::RefitPolygon, 0, "SimplifyVectors1", "Refit Polygon", "", "", "Vector", "", kData, nullptr,
       SettingsDialogAndPolygon, [](AppShell& s, int) { s.RefitPolygon(); }});
  add({CommandId::RasterToPolyGroups, 0, "FindAllPolygons1", "Raster To PolygonGroups", "", "PolyGroup Edit",
       "Vector", "tlbarVector", kData, nullptr, SettingsDialogAndImage,
       [](AppShell& s, int) { s.RasterToPolyGroups(); }});
  add({CommandId::RefitAllPolyGroups, 0, "RefitPolygonVecs1", "Refit All PolygonGroups", "", "", "Vector", "",
       kData, nullptr, SettingsDialogAndRoot, [](AppShell& s, int) { s.RefitAllPolyGroups(); }});
  // ReLayer and UnLayer need polygon groups. Flatten and Del Small below have no rule and leave
  // that check to their handlers.
  add({CommandId::ReLayerAll, 0, "ReLayerAllPolygons1", "ReLayer All Polygons", "", "", "Vector", "", kData,
       nullptr, HasRoot, [](AppShell& s, int) { s.ReLayerAll(); }});
  add({CommandId::UnLayerAll, 0, "FlatLayerAllPolygos1", "UnLayer All Polygons", "", "", "Vector", "", kData,
       nullptr, HasRoot, [](AppShell& s, int) { s.UnLayerAll(); }});
  // These two say "No PolyGroup Data." themselves when there is nothing to work on.
  add({CommandId::FlattenAll, 0, "FlaternAllPolygons1", "Flatern All Polygons", "", "", "Vector", "", kData,
       nullptr, nullptr, [](AppShell& s, int) { s.FlattenAll(); }});
  // No Enabled rule, so the menu item stays enabled even with no groups.
  add({CommandId::DelSmallPolygons, 0, "DelSmallPolygons1", "Del Small Polygons", "", "", "Vector", "", kData,
       nullptr, nullptr, [](AppShell& s, int) { s.DeleteSmallPolygons(); }});
  // Query is an edit action like those in the table below, but it has its own CommandId and so its
  // own lookup.
  add({CommandId::QueryPolygon, 0, "Polygon1", "Polygon", "", "", "Edit/Query", "", kData, nullptr, HasRoot,
       [](AppShell& s, int) { s.SelectEditAction(TEditAction::QueryPolygon); }});
  {
    // The Menu field groups items by verb ("Edit/Move"), and Caption names the object, so several
    // entries share the caption "Polygon".
    struct Edit {
      TEditAction action;
      const char* name;
      const char* menu;
      const char* caption;
    };
    // Each tag is static_cast<int>(action) and comes back through ActionOf, so adding a row needs
    // nothing else. The Name strings are kept exactly as the controls are named.
    static constexpr Edit kEdits[] = {
        {TEditAction::AddPolygon, "AddPolygon1", "Edit/Add", "Polygon"},
        {TEditAction::AddPolyGroup, "AddPolyGroup1", "Edit/Add", "PolyGroup"},
        {TEditAction::DeletePolygon, "DeletPolygon1", "Edit/Delete", "Polygon"},
        {TEditAction::DeletePolyGroup, "DeletePolygroup1", "Edit/Delete", "PolyGroup"},
        {TEditAction::MovePolygon, "MovePolygon1", "Edit/Move", "Polygon"},
        {TEditAction::MovePolyGroup, "MovePolygrp1", "Edit/Move", "PolyGroup"},
        {TEditAction::RotatePolygon, "RotatePolygon1", "Edit/Rotate", "Polygon"},
        {TEditAction::RotatePolyGroup, "RotatePolyGroup1", "Edit/Rotate", "PolyGroup"},
        {TEditAction::MirrorXPolygon, "MirrorXPolygon1", "Edit/Mirror", "MirrorX Polygon"},
        {TEditAction::MirrorXPolyGroup, "MirrorYPolyGroup1", "Edit/Mirror", "MirrorX PolyGroup"},
        {TEditAction::MirrorYPolygon, "MirrorYPolygon1", "Edit/Mirror", "MirrorY Polygon"},
        {TEditAction::MirrorYPolyGroup, "MirrorYPolyGroup2", "Edit/Mirror", "MirrorY PolyGroup"},
        {TEditAction::ScalePolygon, "ScalePolygon1", "Edit/Scale", "Polygon"},
        {TEditAction::ScalePolyGroup, "ScalePolygroup1", "Edit/Scale", "PolyGroup"},
        {TEditAction::LayerPolygon, "Polygon2", "Edit/Layer", "Polygon"},
        {TEditAction::LayerPolyGroup, "PolyGroup2", "Edit/Layer", "PolyGroup"},
    };
    // Every edit action here needs polygon groups, including the Add items.
    for (const Edit& e : kEdits) {
      add({CommandId::EditAction, static_cast<int>(e.action), e.name, e.caption, "", "", e.menu, "", kData,
           nullptr, HasRoot, [](AppShell& s, int tag) { s.SelectEditAction(ActionOf(tag)); }});
    }
  }
  // Switches to the polygon-group view before stepping the display mode, so the step always
  // happens in that view. F2 (NextDisplayMode) steps whichever view is current.
  add({CommandId::PolyDisplaySwitch, 0, "btnPolyDisp", "PolyGroup Display Mode Switch", "",
       "PolyGroup Display Mode Switch", "", "tlbarVector", kData, nullptr, HasRoot, [](AppShell& s, int) {
         s.SelectView(View::PolyGroups);
         s.DisplayModeStep();
       }});
  {
    struct Quick {
      core::TImageType type;
      const char* name;
      const char* hint;
    };
    // The hints are stored as the buttons show them, leading spaces included.
    static constexpr Quick kQuick[] = {
        {core::TImageType::CadGerber, "btnCadGerber", " Vectorize to Cad/Gerber"},
        {core::TImageType::PenDrawing, "btnPenDrawing", " Vectorize to Pen Drawing"},
        {core::TImageType::WaterPainting, "btnVecWaterPaint", "Vectorize to WaterPainting"},
        {core::TImageType::Photo, "btnPhoto", "Vectorize to Photo"},
    };
    for (const Quick& q : kQuick) {
      // The tag is the image type as an int, and the handler casts it back. The caption comes from
      // core::Name of that type.
      add({CommandId::QuickStart, static_cast<int>(q.type), q.name, std::string(core::Name(q.type)), "",
           q.hint, "", "tlbarQuickStart", kData, nullptr, HasImage,
           [](AppShell& s, int tag) { s.QuickStart(static_cast<core::TImageType>(tag)); }});
    }
  }
  // Tags 0 and 1 are cast to TPenDrawingStyle, so they must match that enum's values.
  add({CommandId::PenDrawingStyle, 0, "Simple1", "Simple", "", "", "", "", kData, nullptr, HasImage,
       [](AppShell& s, int tag) { s.QuickStartPenDrawing(static_cast<core::TPenDrawingStyle>(tag)); }});
  add({CommandId::PenDrawingStyle, 1, "Complex1", "Complex", "", "", "", "", kData, nullptr, HasImage,
       [](AppShell& s, int tag) { s.QuickStartPenDrawing(static_cast<core::TPenDrawingStyle>(tag)); }});
  // The handlers ignore the tag and hard-code the direction. The tags 0/1 exist only so
  // FindCommand can tell the pair apart. The same holds for BufferStep below.
  add({CommandId::QualityStep, 0, "sbFine", "Qlty+", "", "Fine Quality", "", "tlbarQuickStart", kData,
       nullptr, HasRoot, [](AppShell& s, int) { s.QualityStep(true); }});
  add({CommandId::QualityStep, 1, "sbRough", "Qlty-", "", "Rough Quality", "", "tlbarQuickStart", kData,
       nullptr, HasRoot, [](AppShell& s, int) { s.QualityStep(false); }});
  add({CommandId::BufferStep, 0, "sbBufInc", "Buf+", "", "Increase Polygon Buffer", "", "tlbarQuickStart",
       kData, nullptr, HasRoot, [](AppShell& s, int) { s.BufferStep(true); }});
  add({CommandId::BufferStep, 1, "sbBufDec", "Buf-", "", "Decrease Polygon Buffer", "", "tlbarQuickStart",
       kData, nullptr, HasRoot, [](AppShell& s, int) { s.BufferStep(false); }});

  // Display menu, display tool bar and help. Zoom, fit and pan only move the picture, so they
  // work while an operation runs.
  add({CommandId::ZoomWindow, 0, "Zoom1", "Zoom", "", "Zoom Window", "Display", "tlbarDisplay", kViewOnly,
       nullptr, HasZoomWindow, [](AppShell& s, int) { s.ZoomWindow(); }});
  // The Home key is bound in CommandForKey without regard to Ctrl.
  add({CommandId::Home, 0, "Home1", "Home", "Home", "Home", "Display", "tlbarDisplay", kViewOnly, nullptr,
       HasImage, [](AppShell& s, int) { s.Home(); }});
  add({CommandId::ActualSize, 0, "ActualSize", "Actual Size", "", "Actual Size", "Display", "tlbarDisplay",
       kViewOnly, nullptr, HasImage, [](AppShell& s, int) { s.ActualSize(); }});
  // "Ctrl++" and "Ctrl+-" match the Plus and Minus cases of CommandForKey, which need Ctrl.
  add({CommandId::ZoomIn, 0, "ZoomIn1", "Zoom In", "Ctrl++", "Zoom In", "Display", "tlbarDisplay", kViewOnly,
       nullptr, HasImage, [](AppShell& s, int) { s.ZoomIn(); }});
  add({CommandId::ZoomOut, 0, "ZoomOut1", "Zoom Out", "Ctrl+-", "Zoom Out", "Display", "tlbarDisplay",
       kViewOnly, nullptr, HasImage, [](AppShell& s, int) { s.ZoomOut(); }});
  {
    // The direction 0..3 indexes all three arrays and becomes a PanDirection. For example, dir 1
    // is the "op1" item, caption "Top", Up key. CommandForKey uses the same tags.
    static constexpr const char* kNames[] = {"Left1", "op1", "Right1", "Down1"};
    static constexpr const char* kCaptions[] = {"Left", "Top", "Right", "Down"};
    static constexpr const char* kKeys[] = {"Left", "Up", "Right", "Down"};
    for (int dir = 0; dir < 4; ++dir) {
      // Enabled by PictureShown rather than HasImage, so panning depends on the picture being
      // visible.
      add({CommandId::Pan, dir, kNames[dir], kCaptions[dir], kKeys[dir], "", "Display", "", kViewOnly,
           nullptr, PictureShown, [](AppShell& s, int tag) { s.Pan(static_cast<PanDirection>(tag)); }});
    }
  }
  // F5 reaches this entry through CommandForKey regardless of Ctrl.
  add({CommandId::Refresh, 0, "ReFresh1", "ReFresh", "F5", "Refresh", "Display", "tlbarDisplay", kViewOnly,
       nullptr, HasImage, [](AppShell& s, int) { s.RefreshView(); }});
  add({CommandId::About, 0, "About1", "About", "", "", "Help", "", kViewOnly, nullptr, HasAbout,
       [](AppShell& s, int) { s.Dialogs().About(); }});
  add({CommandId::Hint, 0, "Hint1", "Hint", "", "", "Help", "", kViewOnly, nullptr, HasHint,
       [](AppShell& s, int) { s.Dialogs().Hint(); }});
  // Bug report and Tell me are view-only with no rule, so they are always enabled.
  add({CommandId::BugReport, 0, "ColorButton2", "Bug Report", "", "Please report bug.", "", "tlbarBugReport",
       kViewOnly, nullptr, nullptr, [](AppShell& s, int) { s.SendBugReport(); }});
  add({CommandId::TellMe, 0, "btnTell", "Tell me your..", "", "Send me an Email to encourge me. : )", "",
       "tlbarBugReport", kViewOnly, nullptr, nullptr, [](AppShell& s, int) { s.SendTellMe(); }});

  // The debug menu (hidden until Ctrl+D).
  add({CommandId::LoadGif89a, 0, "LoadGif89a1", "Load Gif89a", "", "", "Debug", "", kData, DebugShown,
       nullptr, nullptr});
  // Like Load Gif89a, this has no handler: shown with the debug menu but always disabled.
  add({CommandId::MakeThumbnail, 0, "MakeThumbnail1", "Make Thumbnail (My code)", "", "", "Debug", "", kData,
       DebugShown, nullptr, nullptr});
  add({CommandId::GroupAndAssimulateColor, 0, "GroupandAssimulateColor1", "Group and Assimulate Color", "",
       "", "Debug", "", kData, DebugShown, HasImage, [](AppShell& s, int) { s.GroupAndAssimulateColor(); }});
  // Orienting needs polygon groups and, like the other edit actions, only selects the action.
  add({CommandId::OrientCCW, 0, "CCWPolygon1", "CCW Polygon", "", "", "Debug", "", kData, DebugShown, HasRoot,
       [](AppShell& s, int) { s.SelectEditAction(TEditAction::OrientPolygonCCW); }});
  add({CommandId::OrientCW, 0, "CWPolygon1", "CW Polygon", "", "", "Debug", "", kData, DebugShown, HasRoot,
       [](AppShell& s, int) { s.SelectEditAction(TEditAction::OrientPolygonCW); }});
  {
    // The tag is AndPolygon + i, which relies on the And, Or, Not and Xor edit actions having
    // consecutive values in that order. The header gives them as 22..25.
    static constexpr const char* kNames[] = {"PolygonAAndB1", "PolygonAOrB1", "PoygonANotB1",
                                             "PolygonAXorB1"};
    static constexpr const char* kCaptions[] = {"Polygon A And B", "Polygon A Or B", "Polygon A Not B",
                                                "Polygon A Xor B"};
    for (int i = 0; i < 4; ++i) {
      add({CommandId::BooleanAction, static_cast<int>(TEditAction::AndPolygon) + i, kNames[i], kCaptions[i],
           "", "", "Debug", "", kData, DebugShown, HasRoot,
           [](AppShell& s, int tag) { s.SelectEditAction(ActionOf(tag)); }});
    }
  }
  {
    // The mode 0..5 indexes both arrays and is cast to BoolPaintMode. For example, 3 is "B not A".
    static constexpr const char* kNames[] = {"AandB1", "AorB1", "AnotB1", "BnotA1", "AxorB1", "N2Polygons1"};
    static constexpr const char* kCaptions[] = {"A and B", "A or B",  "A not B",
                                                "B not A", "A xor B", "Polygons"};
    for (int mode = 0; mode < 6; ++mode) {
      add({CommandId::PaintBoolean, mode, kNames[mode], kCaptions[mode], "", "",
           "Debug/Paint Boolean Polygrp", "", kData, DebugShown, nullptr,
           [](AppShell& s, int tag) { s.SetPaintMode(static_cast<vectorize::BoolPaintMode>(tag)); }});
    }
  }
  // Shown only with the debug menu, and enabled whenever the shell is idle.
  add({CommandId::WaterPaintingTwice, 0, "WaterPainting1", "WaterPainting", "", "", "Debug/TRasEditor", "",
       kData, DebugShown, nullptr, [](AppShell& s, int) { s.WaterPaintingTwice(); }});

  // Keys without a menu item. Switching views only changes what the window shows, so it works
  // while an operation runs, as the progress reports switch views too.
  add({CommandId::ToggleLineSegment, 0, "", "Line Segments", "Space", "", "", "", kData, nullptr, nullptr,
       [](AppShell& s, int) { s.ToggleLineSegment(); }});
  // Views are tagged 0..2 but captioned and keyed from 1. For example, tag 0 is "View 1" on key
  // "1", matching Digit1 in CommandForKey.
  for (int view = 0; view < 3; ++view) {
    add({CommandId::SelectView, view, "", "View " + std::to_string(view + 1), std::to_string(view + 1), "",
         "", "", kViewOnly, nullptr, nullptr,
         [](AppShell& s, int tag) { s.SelectView(static_cast<View>(tag)); }});
  }
  // View-only, so the debug menu can be toggled during an operation.
  add({CommandId::ToggleDebugMenu, 0, "", "Debug Menu", "Ctrl+D", "", "", "", kViewOnly, nullptr, nullptr,
       [](AppShell& s, int) { s.ToggleDebugMenu(); }});
  // Unlike the view switches, stepping the display mode is kData and is blocked while busy.
  add({CommandId::NextDisplayMode, 0, "", "Next Display Mode", "F2", "", "", "", kData, nullptr, nullptr,
       [](AppShell& s, int) { s.DisplayModeStep(); }});
  // View-only, so Esc gets past the busy rule. Its Enabled rule is Busy, which makes the item
  // enabled only during an operation, though HandleKey does not check that rule.
  add({CommandId::Escape, 0, "", "Stop", "Esc", "", "", "", kViewOnly, nullptr, Busy,
       [](AppShell& s, int) { s.Escape(); }});
  return t;
}

}  // namespace

// A function-local static, so Build runs once on the first call, with initialisation that is
// thread-safe in C++11 and later. The span views storage that lives until exit.
std::span<const Command> CommandTable() {
  static const std::vector<Command> table = Build();
  return table;
}

// A linear scan that returns the first entry matching both the id and the tag. A command whose
// only tags are non-zero, such as ImageEffect (20), is not found with the default tag 0.
const Command* FindCommand(CommandId id, int tag) {
  for (const Command& c : CommandTable()) {
    if (c.Id == id && c.Tag == tag) return &c;
  }
  return nullptr;
}

// A null Visible rule means always shown.
bool IsVisible(const Command& command, const AppShell& shell) {
  return command.Visible == nullptr || command.Visible(shell);
}

namespace {

// The rules that hold even for keys. For example, while busy, Exit (view-only) passes but Open
// (kData) does not, and a null handler never passes.
bool Runnable(const Command& command, const AppShell& shell) {
  return command.Handler != nullptr && !(command.TouchesData && shell.IsBusy());
}

}  // namespace

// Runnable comes first, so a null handler is reported disabled without calling the Enabled rule.
bool IsEnabled(const Command& command, const AppShell& shell) {
  return Runnable(command, shell) && (command.Enabled == nullptr || command.Enabled(shell));
}

bool RunCommand(const Command& command, AppShell& shell) {
  if (!IsEnabled(command, shell)) return false;
  // The entry's own tag is passed, which is how one shared lambda knows which case it is running.
  command.Handler(shell, command.Tag);
  return true;
}

bool RunCommand(CommandId id, AppShell& shell, int tag) {
  const Command* command = FindCommand(id, tag);
  // Short-circuits, so an unknown id/tag pair returns false without running anything.
  return command != nullptr && RunCommand(*command, shell);
}

// Ctrl matters only for D, Y, Z, Plus and Minus. Without it they return null. Every other key maps
// the same with or without Ctrl, so Ctrl+Left still pans and a plain C copies.
const Command* CommandForKey(Key key, bool ctrl) {
  switch (key) {
    case Key::Space:
      return FindCommand(CommandId::ToggleLineSegment);
    case Key::Home:
      return FindCommand(CommandId::Home);
    case Key::Left:
      return FindCommand(CommandId::Pan, 0);
    case Key::Up:
      return FindCommand(CommandId::Pan, 1);
    case Key::Right:
      return FindCommand(CommandId::Pan, 2);
    case Key::Down:
      return FindCommand(CommandId::Pan, 3);
    case Key::Digit1:
      return FindCommand(CommandId::SelectView, 0);
    case Key::Digit2:
      return FindCommand(CommandId::SelectView, 1);
    case Key::Digit3:
      return FindCommand(CommandId::SelectView, 2);
    case Key::C:
      return FindCommand(CommandId::Copy);
    case Key::V:
      return FindCommand(CommandId::Paste);
    case Key::D:
      return ctrl ? FindCommand(CommandId::ToggleDebugMenu) : nullptr;
    case Key::Y:
      return ctrl ? FindCommand(CommandId::Redo) : nullptr;
    case Key::Z:
      return ctrl ? FindCommand(CommandId::Undo) : nullptr;
    case Key::F2:
      return FindCommand(CommandId::NextDisplayMode);
    case Key::F5:
      return FindCommand(CommandId::Refresh);
    case Key::Plus:
      return ctrl ? FindCommand(CommandId::ZoomIn) : nullptr;
    case Key::Minus:
      return ctrl ? FindCommand(CommandId::ZoomOut) : nullptr;
    case Key::Escape:
      return FindCommand(CommandId::Escape);
  }
  // Reached only by a Key value outside the listed cases.
  return nullptr;
}

bool HandleKey(AppShell& shell, Key key, bool ctrl) {
  const Command* command = CommandForKey(key, ctrl);
  // Checks Runnable but not the Enabled rule, so a key can reach a handler whose menu item is
  // grayed out. It still cannot start a kData command while busy.
  if (command == nullptr || !Runnable(*command, shell)) return false;
  // The handlers carry their own guards, so a key may run one whose menu item is disabled.
  command->Handler(shell, command->Tag);
  // True means the key was consumed, even if the handler then decided to do nothing.
  return true;
}

}  // namespace quill::session
