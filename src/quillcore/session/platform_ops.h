#pragma once
// Everything the application shell asks of the desktop, in one interface: questions and
// messages (the Interaction it extends), the open and save dialogs, the colour dialog, the
// clipboard, the single-instance lock, the image editor and mail hand-offs, the pointer and the
// requests to repaint or move the picture. The desktop app implements it on its toolkit; tests
// script it. Every call comes on the shell's thread (the GUI thread).
#include <cstdint>
#include <optional>
#include <string>

#include "core/interaction.h"
#include "platform/mail.h"
#include "raster/bitmap.h"
#include "vectorize/edit_controller.h"

namespace quill::session {

// What an open or save dialog starts with. Filter is the list of "description|pattern" pairs
// separated by "|"; FilterIndex counts its pairs from 1.
struct FileDialogRequest {
  std::string Title;
  std::string Filter;
  int FilterIndex = 1;
  std::string FileName;
};

// What the user chose: the file name and the index (from 1) of the filter in force.
struct FileDialogAnswer {
  std::string FileName;
  int FilterIndex = 1;
};

// Where a pointer position is measured from.
enum class PointerOrigin : uint8_t {
  Screen,     // the screen's top-left corner
  DrawPanel,  // the drawing panel's top-left corner
};

class PlatformOps : public core::Interaction, public vectorize::ColorPicker {
 public:
  // The open-picture dialog; nothing when cancelled.
  virtual std::optional<FileDialogAnswer> OpenPictureDialog(const FileDialogRequest& request) = 0;
  // The save dialog; nothing when cancelled.
  virtual std::optional<FileDialogAnswer> SaveDialog(const FileDialogRequest& request) = 0;

  // The clipboard. ClipboardBitmap is empty when the clipboard holds no picture.
  virtual bool ClipboardHasBitmap() = 0;
  virtual raster::Bitmap ClipboardBitmap() = 0;
  virtual void SetClipboardBitmap(const raster::Bitmap& picture) = 0;

  // Hands a picture to the desktop's image editor (an empty picture starts the editor alone);
  // false when none could be started.
  virtual bool OpenInImageEditor(const raster::Bitmap& picture) = 0;
  // Hands a prepared mail to the user's mail program; the mail program's result, 0 for success.
  virtual int SendMail(const platform::MailRequest& mail) = 0;

  // Takes the per-user lock that lets one instance run; false when another instance holds it.
  virtual bool AcquireSingleInstance() = 0;

  // Moves the mouse pointer; a platform that may not move it does nothing.
  virtual void MovePointer(PointerOrigin origin, int32_t x, int32_t y) = 0;

  // The picture's content changed and must be drawn again.
  virtual void RequestRepaint() = 0;
  // The picture moved or changed its size, or the scroll bars changed; its content did not.
  virtual void PlacementChanged() = 0;
  // The caption, the status panels, the visible tool bars or the enabled commands changed.
  virtual void ChromeChanged() = 0;
  // The window is asked to close (it then asks the shell's close query).
  virtual void RequestClose() = 0;
};

}  // namespace quill::session
