#pragma once
// The logic of the small windows, without a toolkit: the zoom window's factor and lens, the key
// hints, the about box's slide show, the raster-to-vector file dialog's fields, the numeric edit
// field's key filter and the colour button's caption colour. The desktop app shows them; the
// tests check them here.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/enums.h"
#include "core/settings.h"

namespace quill::session {

// --- the zoom window ---
inline constexpr std::array<int, 4> kZoomWindowFactors = {2, 4, 8, 16};
inline constexpr int kDefaultZoomWindowFactor = 4;
// The factor of radio button Tag 0..3 ("X2" .. "X16"); the default for any other tag.
int ZoomWindowFactorForTag(int tag);
// The radio button (Tag) showing a factor; the default's when the factor is none of them.
int ZoomWindowTagFor(int factor);

// What the zoom window shows around the pointer at picture point (x, y): the source rectangle
// of the picture stretched over the whole box, and the centre of the yellow cross.
struct ZoomLens {
  int32_t SourceLeft = 0;
  int32_t SourceTop = 0;
  int32_t SourceWidth = 0;
  int32_t SourceHeight = 0;
  int32_t CrossX = 0;
  int32_t CrossY = 0;
};
ZoomLens ZoomLensFor(int32_t boxWidth, int32_t boxHeight, int factor, int32_t x, int32_t y);

// --- the key-hint dialog: its fifteen lines as shown ---
inline constexpr std::array<const char*, 15> kKeyHintLines = {
    "Home :  Home Paint",   "Left :     Pan Left",
    "Up:        Pan Up",    "Right :   Pan Right",
    "Down:    Pan Down",    "F2:        Display Mode Switch",
    "F5:        Refresh",   "Ctrl '+':  Zoom In",
    "Ctrl '-':   Zoom Out", "SpaceBar:  Outline Segment",
    "1,2,3:  Display Mode", "Ctrl 'Z' : Undo",
    "Ctrl 'Y' : Redo",      "Ctrl 'C' : Copy",
    "Ctrl 'V' : Paste"};

// --- the about box ---
inline constexpr const char* kAboutCaption = "About Quillworks";
inline constexpr const char* kAboutSlogan = "The Most Easy, Fast and Powerful Raster To Vector Tool.";
inline constexpr int kSlideIntervalMs = 3000;
// The demo pictures in the resource folder, one per image type.
inline constexpr std::array<const char*, 4> kDemoPictures = {"effCadGerber.jpg", "effPenDrawing.jpg",
                                                             "effWaterPainting.jpg", "effPhoto.jpg"};

// The slide show: which picture comes next and whether the timer runs.
class AboutSlideShow {
 public:
  explicit AboutSlideShow(int demoIndex) : demoIndex_(((demoIndex % 4) + 4) % 4) {}
  int DemoIndex() const { return demoIndex_; }
  bool Running() const { return running_; }
  // The timer's tick (and the first picture when the box is shown): the picture to show now;
  // the next tick shows the following one.
  int Tick();
  // A type button: shows that type's picture and stops the show.
  int TypeClicked(int tag);
  // The pause button: starts the timer when stopped, stops it when running; true when it runs.
  bool TogglePause();

 private:
  int demoIndex_;
  bool running_ = true;
};

// The file of demo picture index in the resource folder; nothing when it does not exist (the
// built-in picture stands in).
std::optional<std::string> DemoPictureFile(const std::string& resourceFolder, int index);

// --- the raster-to-vector file dialog ---
inline constexpr const char* kRasterToVectorCaption = "Raster To Vector File File";
inline constexpr const char* kRasterToVectorSaveFilter =
    "Adobe Illustrator (*.ai)|*.ai|AutoCad DXF(*.dxf)|*.dxf|Gerber 274X(*.gbr)|*.gbr";

// The dialog's fields, filled by the caller before it is shown and read after OK.
struct RasterToVectorFields {
  std::string RasterFile;
  std::string VectorFile;
  int Quality = 0;  // the slider, 0..10
  core::TImageType Type = core::TImageType::CadGerber;
};

// "Raster File To Vector File:..." after a successful conversion.
std::string RasterToVectorDoneText(const std::string& rasterFile, const std::string& vectorFile);

// --- the numeric edit field ---
// Whether a typed character stays: Backspace, '-', '.' and the digits.
bool EzEditAccepts(char32_t key);

// --- the colour button ---
// The caption's colour: the face colour with all 24 bits inverted when AutoFontColor, else the
// font colour. Colours are 0x00BBGGRR.
int32_t ColorButtonCaptionColor(int32_t face, bool autoFontColor, int32_t fontColor);
inline constexpr int32_t kColorButtonDefaultFace = 0xFFFF00;  // aqua
inline constexpr int32_t kColorButtonDefaultFont = 0xFF0000;  // blue

}  // namespace quill::session
