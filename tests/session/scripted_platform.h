/*
 * Stands in for the desktop in tests. Answer queues, filled before a call, decide what Confirm,
 * PickColor and the two file dialogs return. The public vectors and counters collect what the code
 * under test asked for, and a plain Bitmap field serves as the shared clipboard. Each answering
 * call takes at most one entry from its queue through Pop.
 */
#pragma once
// The desktop as a script: answers to questions and dialogs come from queues in order (an
// exhausted queue answers No or Cancel), and every request is recorded for the test to check.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "session/platform_ops.h"

namespace quill::session {

class ScriptedPlatform : public PlatformOps {
 public:
  std::deque<bool> confirmAnswers;
  std::deque<std::optional<FileDialogAnswer>> openAnswers;
  std::deque<std::optional<FileDialogAnswer>> saveAnswers;
  std::deque<std::optional<int32_t>> colorAnswers;
  raster::Bitmap clipboard;
  // AcquireSingleInstance returns this value as it stands, so setting it to false makes the
  // acquire fail.
  bool singleInstanceFree = true;

  std::vector<std::string> questions;
  std::vector<std::string> messages;
  std::vector<FileDialogRequest> openRequests;
  std::vector<FileDialogRequest> saveRequests;
  std::vector<raster::Bitmap> editorPictures;
  std::vector<platform::MailRequest> mails;
  struct PointerMove {
    PointerOrigin origin;
    int32_t x, y;
  };
  std::vector<PointerMove> pointerMoves;
  int repaints = 0;
  int placements = 0;
  int closeRequests = 0;

  bool Confirm(const std::string& text) override {
    questions.push_back(text);
    return Pop(confirmAnswers).value_or(false);
  }
  void Inform(const std::string& text) override { messages.push_back(text); }
  // The start colour is ignored. An empty queue and a queued nullopt both give nullopt, because
  // value_or collapses the two optional layers.
  std::optional<int32_t> PickColor(int32_t) override { return Pop(colorAnswers).value_or(std::nullopt); }
  std::optional<FileDialogAnswer> OpenPictureDialog(const FileDialogRequest& request) override {
    openRequests.push_back(request);
    return Pop(openAnswers).value_or(std::nullopt);
  }
  std::optional<FileDialogAnswer> SaveDialog(const FileDialogRequest& request) override {
    saveRequests.push_back(request);
    return Pop(saveAnswers).value_or(std::nullopt);
  }
  // An empty bitmap counts as no clipboard picture, so storing an empty one leaves this false.
  bool ClipboardHasBitmap() override { return !clipboard.Empty(); }
  raster::Bitmap ClipboardBitmap() override { return clipboard; }
  void SetClipboardBitmap(const raster::Bitmap& picture) override { clipboard = picture; }
  bool OpenInImageEditor(const raster::Bitmap& picture) override {
    editorPictures.push_back(picture);
    return true;
  }
  // Every mail reports 0, whatever it holds.
  int SendMail(const platform::MailRequest& mail) override {
    mails.push_back(mail);
    return 0;
  }
  bool AcquireSingleInstance() override { return singleInstanceFree; }
  void MovePointer(PointerOrigin origin, int32_t x, int32_t y) override {
    pointerMoves.push_back({origin, x, y});
  }
  void RequestRepaint() override { ++repaints; }
  void PlacementChanged() override { ++placements; }
  void ChromeChanged() override {}
  void RequestClose() override { ++closeRequests; }

 private:
  // Returns nullopt for an empty queue, so callers can tell exhaustion apart from a queued answer.
  // Otherwise it moves the front element out before popping it.
  template <typename T>
  static std::optional<T> Pop(std::deque<T>& queue) {
    if (queue.empty()) return std::nullopt;
    T v = std::move(queue.front());
    queue.pop_front();
    return v;
  }
};

}  // namespace quill::session
