#pragma once
// The main window: implements the desktop operations the shell asks for, builds its menus and tool
// bars from the command table, forwards keys, mouse and drops to the shell, and runs the shell's
// long operations on a worker thread so the window keeps answering. No engine logic lives here.
#include <QMainWindow>
#include <QPointer>
#include <QThread>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/run_control.h"
#include "core/settings.h"
#include "session/app_shell.h"
#include "session/commands.h"

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QTabBar;
class QTextBrowser;
class QToolBar;
class QToolButton;

namespace quill::app {

class DrawPanel;
class SingleInstance;
class ZoomDialog;

// Progress reports arrive on the worker; they are queued and shown on the GUI thread. A run of
// reports of the same stage keeps only the newest, so a fast loop cannot flood the window.
class ProgressRelay : public core::ProgressSink {
 public:
  explicit ProgressRelay(QObject* receiver, std::function<void(const core::ProgressReport&)> show)
      : receiver_(receiver), show_(std::move(show)) {}
  void Report(const core::ProgressReport& report) override;

 private:
  void Deliver();
  QObject* receiver_;
  std::function<void(const core::ProgressReport&)> show_;
  std::mutex mutex_;
  std::deque<core::ProgressReport> pending_;
};

class MainWindow : public QMainWindow, public session::PlatformOps {
  Q_OBJECT
 public:
  // settings must outlive the window. programFolder is where the demo picture is looked for.
  MainWindow(core::QuillSettings& settings, const std::string& versionText, const std::string& programFolder,
             QWidget* parent = nullptr);
  ~MainWindow() override;

  session::AppShell& Shell() { return shell_; }
  DrawPanel* Panel() const { return panel_; }
  QTabBar* Tabs() const { return tabs_; }
  QLabel* StatusPanel(int index) const { return panels_.at(static_cast<size_t>(index)); }
  // The menu item of a command (null for commands without one).
  QAction* ActionFor(session::CommandId id, int tag = 0) const;
  QToolButton* Button(const QString& name) const;
  QWidget* Band() const { return band_; }
  ZoomDialog* Zoom() const { return zoom_; }
  // Shows the about box modally (also at start-up when no picture was named).
  void ShowAbout();
  // True while a worker thread runs an operation of the shell.
  bool WorkerRunning() const { return worker_ != nullptr; }
  // Where the single-instance lock lives (tests use their own folder); empty for the default.
  void SetInstanceFolder(const QString& folder);

  // --- the desktop operations of the shell ---
  bool Confirm(const std::string& text) override;
  void Inform(const std::string& text) override;
  void BeginBusy() override;
  void EndBusy() override;
  std::optional<int32_t> PickColor(int32_t current) override;
  std::optional<session::FileDialogAnswer> OpenPictureDialog(
      const session::FileDialogRequest& request) override;
  std::optional<session::FileDialogAnswer> SaveDialog(const session::FileDialogRequest& request) override;
  bool ClipboardHasBitmap() override;
  raster::Bitmap ClipboardBitmap() override;
  void SetClipboardBitmap(const raster::Bitmap& picture) override;
  bool OpenInImageEditor(const raster::Bitmap& picture) override;
  int SendMail(const platform::MailRequest& mail) override;
  bool AcquireSingleInstance() override;
  void MovePointer(session::PointerOrigin origin, int32_t x, int32_t y) override;
  void RequestRepaint() override;
  void PlacementChanged() override;
  void ChromeChanged() override;
  void RequestClose() override;

 signals:
  // A worker finished and the shell has taken its result.
  void OperationFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  void BuildBand();
  void BuildStatusBar();
  QTextBrowser* BuildWelcomePane();
  void ArrangeBand();
  void UpdateChrome();
  void RunWorker(std::function<void()> work, std::function<void()> done);
  bool HandleKeyPress(QKeyEvent* event);

  core::QuillSettings& settings_;
  session::AppShell shell_;
  ProgressRelay progress_;
  std::unique_ptr<SingleInstance> instance_;
  QString instanceFolder_;
  std::string programFolder_;
  QSplitter* splitter_ = nullptr;
  QTextBrowser* welcome_ = nullptr;
  QWidget* band_ = nullptr;
  std::vector<QToolBar*> toolBars_;
  QTabBar* tabs_ = nullptr;
  DrawPanel* panel_ = nullptr;
  std::array<QLabel*, 8> panels_{};
  QMenu* debugMenu_ = nullptr;
  ZoomDialog* zoom_ = nullptr;
  std::map<const session::Command*, QAction*> actions_;
  std::map<QString, QToolButton*> buttons_;
  QPointer<QThread> worker_;
  bool updatingChrome_ = false;
};

}  // namespace quill::app
