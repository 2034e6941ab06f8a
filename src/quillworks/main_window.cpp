/*
 * Builds the main window around an AppShell and serves as the shell's desktop side: message boxes,
 * file and colour dialogs, clipboard, busy cursor, pointer moves and repaint requests. Menus come
 * from the command table and the tool bar band from the layout table, with a welcome page above
 * the tabs and draw panel in a splitter. UpdateChrome copies the shell's state into captions,
 * tabs, status panels and enabled flags, guarded by updatingChrome_ so its own changes are not
 * sent back. Long work runs on a worker thread whose progress ProgressRelay carries to this
 * thread, and an application-wide event filter routes keys and tooltip hints to the shell.
 */
#include "main_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryFile>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>

#include "draw_panel.h"
#include "qt_pictures.h"
#include "session/tool_bars.h"
#include "session/view_geometry.h"
#include "single_instance.h"
#include "small_dialogs.h"

namespace quill::app {
namespace {

using session::Command;
using session::CommandId;

// fromStdString reads the bytes as UTF-8.
QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// Message texts break lines with carriage returns; Qt's labels want line feeds.
QString MessageText(const std::string& text) {
  QString s = Q(text);
  // Pairs are replaced first, so a carriage return plus line feed becomes one line break, not two.
  s.replace("\r\n", "\n");
  s.replace('\r', '\n');
  return s;
}

// "description|pattern|description|pattern" -> Qt's name filters, one per pair.
QStringList NameFilters(const std::string& filter) {
  const QStringList parts = Q(filter).split('|');
  QStringList filters;
  // A trailing description without a pattern is dropped. Example: "Windows
  // Bitmap(*.bmp)|*.bmp|Gerber|*.gbr;*.ger" gives "Windows Bitmap(*.bmp)" and "Gerber (*.gbr
  // *.ger)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString description = parts[i];
    QString patterns = parts[i + 1];
    // Qt separates the patterns of one filter with spaces.
    patterns.replace(';', ' ');
    // Most descriptions name their pattern already, as in "Windows Bitmap(*.bmp)".
    if (description.endsWith("(" + parts[i + 1] + ")") || description.endsWith("(" + patterns + ")")) {
      filters << description;
    } else {
      filters << description + " (" + patterns + ")";
    }
  }
  return filters;
}

std::optional<session::FileDialogAnswer> RunFileDialog(QWidget* parent,
                                                       const session::FileDialogRequest& request, bool save) {
  QFileDialog dialog(parent, Q(request.Title));
  dialog.setObjectName(save ? "SaveDialog1" : "OpPicDlg1");
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Saving accepts any name, opening only an existing file.
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // The shell asks before it replaces a file.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  const QStringList filters = NameFilters(request.Filter);
  dialog.setNameFilters(filters);
  // FilterIndex counts from 1 both ways, so 2 selects filters[1]; an index out of range leaves
  // Qt's own choice.
  if (request.FilterIndex >= 1 && request.FilterIndex <= filters.size())
    dialog.selectNameFilter(filters[request.FilterIndex - 1]);
  if (!request.FileName.empty()) dialog.selectFile(Q(request.FileName));
  // Cancel, or an accept with no file, gives no answer.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  session::FileDialogAnswer answer;
  answer.FileName = QDir::toNativeSeparators(dialog.selectedFiles().first()).toStdString();
  const qsizetype index = filters.indexOf(dialog.selectedNameFilter());
  // A selected filter not found in the list keeps the requested index.
  answer.FilterIndex = index >= 0 ? static_cast<int>(index) + 1 : request.FilterIndex;
  return answer;
}

// A small icon for a button whose icon the desktop's theme lacks: the button's short name on a
// rounded face in the tool bar's colour.
QIcon FallbackIcon(const QString& glyph, const QColor& face) {
  QPixmap pixmap(24, 24);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(face.darker(150));
  p.setBrush(face);
  // The half-pixel offset puts the one-pixel outline on pixel centres under antialiasing.
  p.drawRoundedRect(QRectF(1.5, 1.5, 21, 21), 4, 4);
  QFont font = p.font();
  // Glyphs longer than two characters, such as "CAD", get the smaller size to fit the 24-pixel
  // face.
  font.setPixelSize(glyph.size() > 2 ? 8 : 11);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, 24, 24), Qt::AlignCenter, glyph);
  return QIcon(pixmap);
}

QString GlyphOf(const std::string& button) {
  static const std::map<std::string, const char*> glyphs = {
      {"btnOpenFile", "Op"},       {"btnSaveFile", "Sv"},    {"btnExit", "Cl"},
      {"btnSetting", "Set"},       {"btnCadGerber", "CAD"},  {"btnPenDrawing", "Pen"},
      {"btnVecWaterPaint", "Wtr"}, {"btnPhoto", "Pho"},      {"btnRestore", "Src"},
      {"btnApply", "Apl"},         {"btnRast", "Bit"},       {"btnImageEffect", "Fx"},
      {"btnPolyDisp", "Dsp"},      {"btnFree", "Fr"},        {"btnChangeColor", "Clr"},
      {"btnPolygon", "Pg"},        {"btnPolygroup", "PG"},   {"btnRefresh", "Rf"},
      {"btnHome", "Hm"},           {"btnActualSize", "1:1"}, {"btnZoomIn", "+"},
      {"btnZoomOut", "-"},         {"btnZoomDlg", "Zw"}};
  const auto it = glyphs.find(button);
  // Names missing from the table show "?".
  return it != glyphs.end() ? QString(it->second) : QString("?");
}

QColor FaceOf(const std::string& toolBar) {
  if (toolBar == "tlbarQuickStart") return QColor(0x2e, 0x7d, 0x32);
  if (toolBar == "tlbarRast") return QColor(0x6a, 0x1b, 0x9a);
  if (toolBar == "tlbarVector") return QColor(0xc6, 0x28, 0x28);
  if (toolBar == "tlbarDisplay") return QColor(0x37, 0x47, 0x4f);
  // Any other bar is blue.
  return QColor(0x15, 0x65, 0xc0);
}

std::optional<session::Key> KeyOf(const QKeyEvent& event) {
  // The keypad's digits, plus and minus give no key, so the shell leaves them to the focused
  // widget.
  const bool keypad = event.modifiers().testFlag(Qt::KeypadModifier);
  switch (event.key()) {
    case Qt::Key_Space:
      return session::Key::Space;
    case Qt::Key_Home:
      return session::Key::Home;
    case Qt::Key_Left:
      return session::Key::Left;
    case Qt::Key_Up:
      return session::Key::Up;
    case Qt::Key_Right:
      return session::Key::Right;
    case Qt::Key_Down:
      return session::Key::Down;
    case Qt::Key_1:
      return keypad ? std::nullopt : std::optional(session::Key::Digit1);
    case Qt::Key_2:
      return keypad ? std::nullopt : std::optional(session::Key::Digit2);
    case Qt::Key_3:
      return keypad ? std::nullopt : std::optional(session::Key::Digit3);
    case Qt::Key_C:
      return session::Key::C;
    case Qt::Key_V:
      return session::Key::V;
    case Qt::Key_D:
      return session::Key::D;
    case Qt::Key_Y:
      return session::Key::Y;
    case Qt::Key_Z:
      return session::Key::Z;
    case Qt::Key_F2:
      return session::Key::F2;
    case Qt::Key_F5:
      return session::Key::F5;
    case Qt::Key_Equal:
    // Equal maps to Plus as well, so the unshifted key also counts.
    case Qt::Key_Plus:
      return keypad ? std::nullopt : std::optional(session::Key::Plus);
    case Qt::Key_Minus:
      return keypad ? std::nullopt : std::optional(session::Key::Minus);
    case Qt::Key_Escape:
      return session::Key::Escape;
    default:
      return std::nullopt;
  }
}

// %1 receives the HTML-escaped samples folder; the quill:quickstart/N links are handled in
// BuildWelcomePane, N being the quick start's tag.
const char* kWelcomePage = R"(<html><body style="font-family: sans-serif">
<h3>Quillworks: raster pictures into vectors</h3>
<p>Quillworks turns scans, drawings, board artwork and photos into nested coloured polygons and writes
Adobe Illustrator, AutoCAD DXF, Gerber RS-274X and SVG files.</p>
<ol>
<li><b>Open a picture</b>: File &gt; Open, drop a file on the window, or start <tt>quillworks FILE</tt>.</li>
<li><b>Prepare it</b> if it needs it: the Raster menu and the R G B k D g c d, L C S buttons (Ctrl+Z undoes one step).</li>
<li><b>Vectorize it</b> with a quick start:
 <a href="quill:quickstart/0">Cad/Gerber</a> &middot; <a href="quill:quickstart/1">Pen Drawing</a> &middot;
 <a href="quill:quickstart/2">Water Painting</a> &middot; <a href="quill:quickstart/3">Photo</a>.
 Qlty+/Qlty- and Buf+/Buf- refine the result.</li>
<li><b>Look and edit</b>: the tabs (keys 1, 2, 3) show the picture, the polygroups and one polygon; F2 steps the
 display mode; the wheel and Ctrl+plus/minus zoom, the arrow keys and the right mouse button pan; the Edit menu picks,
 moves, deletes, recolours and re-layers polygons with the mouse.</li>
<li><b>Save</b>: File &gt; Save &gt; PolyGroup writes .ai, .dxf or .gbr; File &gt; Save &gt; Raster File the picture.</li>
</ol>
<p>Sample pictures: %1 (File &gt; Show Demo opens the pen drawing).</p>
</body></html>)";

}  // namespace

// ----- progress -----

void ProgressRelay::Report(const core::ProgressReport& report) {
  // Report may run on the worker thread; the mutex guards pending_, which Deliver empties on the
  // receiver's thread.
  std::lock_guard lock(mutex_);
  const bool wasEmpty = pending_.empty();
  // Reports of one stage in a row collapse into the latest: three Tracing reports before delivery
  // leave one entry, while Tracing followed by another stage leaves two, delivered in order.
  if (!pending_.empty() && pending_.back().stage == report.stage) {
    pending_.back() = report;
  } else {
    pending_.push_back(report);
  }
  // One queued Deliver is posted per batch, when the queue turns non-empty; reports arriving after
  // Deliver has swapped the queue out post a new one.
  if (wasEmpty)
    QMetaObject::invokeMethod(
        receiver_, [this] { Deliver(); }, Qt::QueuedConnection);
}

void ProgressRelay::Deliver() {
  std::deque<core::ProgressReport> reports;
  {
    std::lock_guard lock(mutex_);
    // The queue is swapped out under the lock and show_ runs outside it, so a slow display never
    // holds up the worker's Report.
    reports.swap(pending_);
  }
  for (const core::ProgressReport& report : reports)
    show_(report);
}

// ----- the window -----

MainWindow::MainWindow(core::QuillSettings& settings, const std::string& versionText,
                       const std::string& programFolder, QWidget* parent)
    : QMainWindow(parent),
      settings_(settings),
      shell_(settings, *this, versionText),
      progress_(this, [this](const core::ProgressReport& report) { shell_.ShowProgress(report); }) {
  setObjectName("MainForm");
  programFolder_ = programFolder;
  shell_.SetProgramFolder(programFolder);
  // The session's progress reports go through the relay to ShowProgress on this thread.
  shell_.GetSession().SetProgress(&progress_);
  // The shell hands each long operation and its completion step to RunWorker.
  shell_.SetWorkRunner([this](std::function<void()> work, std::function<void()> done) {
    RunWorker(std::move(work), std::move(done));
  });
  resize(session::kInitialWindowWidth, session::kInitialWindowHeight);
  setAcceptDrops(true);

  BuildMenus();
  auto* area = new QWidget;
  auto* column = new QVBoxLayout(area);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  BuildBand();
  column->addWidget(band_);
  tabs_ = new QTabBar;
  tabs_->setObjectName("TabControl1");
  for (const char* caption : session::kTabCaptions)
    tabs_->addTab(caption);
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    // The tab index is the View value; the guard drops the currentChanged that UpdateChrome's own
    // setCurrentIndex raises.
    if (!updatingChrome_ && index >= 0) shell_.SelectView(static_cast<session::View>(index));
  });
  column->addWidget(tabs_);
  panel_ = new DrawPanel(shell_);
  // Stretch 1 gives the draw panel all height left after the band and tabs.
  column->addWidget(panel_, 1);

  splitter_ = new QSplitter(Qt::Vertical);
  splitter_->setObjectName("spltH2");
  splitter_->setHandleWidth(6);
  welcome_ = BuildWelcomePane();
  splitter_->addWidget(welcome_);
  splitter_->addWidget(area);
  // The welcome page on top may collapse to nothing; the working area may not, takes the extra
  // height and starts below a 167-pixel welcome pane.
  splitter_->setCollapsible(0, true);
  splitter_->setCollapsible(1, false);
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({167, session::kInitialWindowHeight - 167});
  setCentralWidget(splitter_);
  BuildStatusBar();

  zoom_ = new ZoomDialog(this);
  session::AppShell::WindowDialogs dialogs;
  dialogs.About = [this] { ShowAbout(); };
  dialogs.Hint = [this] {
    HintDialog hint(this);
    hint.exec();
  };
  dialogs.ToggleZoomWindow = [this] { zoom_->setVisible(!zoom_->isVisible()); };
  dialogs.HideZoomWindow = [this] { zoom_->hide(); };
  dialogs.RasterToVectorFile = [this](session::RasterToVectorFields& fields) {
    RasterToVectorDialog dialog(fields, *this, this);
    return dialog.exec() == QDialog::Accepted;
  };
  shell_.SetWindowDialogs(std::move(dialogs));
  // The magnifier follows the pointer over the picture.
  connect(panel_, &DrawPanel::PointerMoved, this, [this](int x, int y) {
    // Nothing is done while the magnifier is hidden; otherwise a pending render runs first so the
    // magnifier shows the current picture, with status panel 0's text.
    if (!zoom_->isVisible()) return;
    panel_->RenderIfNeeded();
    zoom_->ShowAround(WrapBitmap32(panel_->RenderedPicture()), x, y, Q(shell_.Panel(0)));
  });

  // An application-wide filter sees events of every widget, which key routing and status bar hints
  // in eventFilter rely on; the destructor removes it.
  qApp->installEventFilter(this);
  // Runs last, once the tabs, status panels, actions, buttons and band it updates exist.
  UpdateChrome();
}

void MainWindow::ShowAbout() {
  const std::string resources = (std::filesystem::path(programFolder_) / "Resource").string();
  // bounded(4) gives one of 0 to 3.
  AboutDialog about(resources, shell_.VersionText(), static_cast<int>(QRandomGenerator::global()->bounded(4)),
                    this);
  about.exec();
}

MainWindow::~MainWindow() {
  qApp->removeEventFilter(this);
  if (worker_ != nullptr) {
    // The engines belong to the worker: stop it and wait before they go.
    shell_.GetSession().Stop().RaiseStop();
    // Blocks until the work returns; how soon depends on the work polling the stop token.
    worker_->wait();
  }
}

void MainWindow::SetInstanceFolder(const QString& folder) {
  instanceFolder_ = folder;
}

QAction* MainWindow::ActionFor(CommandId id, int tag) const {
  // A command with no menu item, or one FindCommand does not find, gives null, since actions_ is
  // keyed by the table entry's address.
  const Command* command = session::FindCommand(id, tag);
  const auto it = actions_.find(command);
  return it != actions_.end() ? it->second : nullptr;
}

QToolButton* MainWindow::Button(const QString& name) const {
  const auto it = buttons_.find(name);
  return it != buttons_.end() ? it->second : nullptr;
}

void MainWindow::BuildMenus() {
  // The menus in the window's order; the table lists their items.
  static constexpr const char* kMenus[] = {"File", "Raster", "Vector", "Edit", "Display", "Help", "Debug"};
  std::map<std::string, QMenu*> menus;
  // Made up front so these keep this order whatever order the table lists commands in; any other
  // first part makes a new top-level menu after them.
  for (const char* name : kMenus) {
    QMenu* menu = menuBar()->addMenu(name);
    menus[name] = menu;
  }
  debugMenu_ = menus["Debug"];
  for (const Command& command : session::CommandTable()) {
    if (command.Menu.empty()) continue;
    // "File/Save" is the submenu "Save" of "File", made where its first item stands.
    QMenu* menu = nullptr;
    std::string path;
    size_t start = 0;
    // Each part extends path: for "File/Save", "File" is found, then "File/Save" is made as a
    // submenu of File the first time, and the loop ends on the last part, the menu that receives
    // the item.
    while (start <= command.Menu.size()) {
      const size_t slash = command.Menu.find('/', start);
      const std::string part =
          command.Menu.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      path = path.empty() ? part : path + "/" + part;
      auto it = menus.find(path);
      if (it == menus.end()) {
        QMenu* sub = menu != nullptr ? menu->addMenu(Q(part)) : menuBar()->addMenu(Q(part));
        it = menus.emplace(path, sub).first;
      }
      menu = it->second;
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    QString text = Q(command.Caption);
    // The shortcut is only shown: the window's key handler runs the keys itself.
    if (!command.Shortcut.empty()) text += "\t" + Q(command.Shortcut);
    QAction* action = menu->addAction(text);
    action->setObjectName(Q(command.Name));
    // The lambda and actions_ hold the address of the entry in CommandTable(), so FindCommand's
    // results match actions_ by pointer.
    connect(action, &QAction::triggered, this, [this, &command] { session::RunCommand(command, shell_); });
    actions_[&command] = action;
  }
}

void MainWindow::BuildBand() {
  band_ = new QWidget;
  band_->setObjectName("ControlBar1");
  // The band's resize events reach eventFilter, which places the tool bars again; the bars sit in
  // no layout and ArrangeBand sets their geometry.
  band_->installEventFilter(this);
  for (const session::ToolBarLayout& layout : session::ToolBarLayouts()) {
    auto* bar = new QToolBar(Q(layout.Name), band_);
    bar->setObjectName(Q(layout.Name));
    bar->setIconSize(QSize(24, 24));
    bar->setMovable(false);
    bar->setFloatable(false);
    std::map<std::string, QGridLayout*> panels;
    for (const session::ToolButton& spec : layout.Buttons) {
      auto* button = new QToolButton;
      button->setObjectName(Q(spec.Name));
      button->setToolTip(Q(spec.ToolTip));
      buttons_[Q(spec.Name)] = button;
      if (spec.Main) {
        const session::CommandRef main = *spec.Main;
        connect(button, &QToolButton::clicked, this,
                [this, main] { session::RunCommand(main.Id, shell_, main.Tag); });
      }
      if (!spec.DropDown.empty()) {
        auto* menu = new QMenu(button);
        menu->setObjectName(Q(spec.MenuName));
        for (const session::CommandRef& ref : spec.DropDown) {
          QAction* item = menu->addAction(Q(session::CaptionOf(ref)));
          connect(item, &QAction::triggered, this,
                  [this, ref] { session::RunCommand(ref.Id, shell_, ref.Tag); });
          // Drop-down items are not in actions_, so UpdateChrome skips them; each item's enabled
          // state is asked of the shell as its menu opens.
          connect(menu, &QMenu::aboutToShow, item, [this, item, ref] {
            const Command* c = session::FindCommand(ref.Id, ref.Tag);
            item->setEnabled(c != nullptr && session::IsEnabled(*c, shell_));
          });
        }
        button->setMenu(menu);
        // With a main command the button splits into a click and an arrow; without one, any click
        // opens the menu.
        button->setPopupMode(spec.Main ? QToolButton::MenuButtonPopup : QToolButton::InstantPopup);
      }
      switch (spec.Style) {
        case session::ButtonStyle::Icon:
          // The theme's icon when the desktop has one, otherwise a drawn face in the bar's colour.
          button->setIcon(
              QIcon::fromTheme(Q(spec.IconName), FallbackIcon(GlyphOf(spec.Name), FaceOf(layout.Name))));
          bar->addWidget(button);
          break;
        case session::ButtonStyle::ColourFace: {
          button->setText(Q(spec.Caption));
          // ColorButton2 shows yellow on red, every other colour-face button blue on lime.
          const bool bug = spec.Name == "ColorButton2";
          button->setStyleSheet(
              bug ? "QToolButton { background: red; color: yellow; font-weight: bold; padding: 3px; }"
                  : "QToolButton { background: lime; color: blue; font-weight: bold; padding: 3px; }");
          bar->addWidget(button);
          break;
        }
        case session::ButtonStyle::Text: {
          button->setText(Q(spec.Caption));
          button->setAutoRaise(true);
          // Text buttons go into small grids, one per Panel value, made when its first button
          // arrives and filled at each button's Row and Column; Panel1 buttons are 34 pixels wide,
          // the rest 20.
          button->setFixedSize(spec.Panel == "Panel1" ? QSize(34, 15) : QSize(20, 15));
          QFont font = button->font();
          font.setPixelSize(10);
          button->setFont(font);
          auto it = panels.find(spec.Panel);
          if (it == panels.end()) {
            auto* panel = new QWidget;
            panel->setObjectName(Q(spec.Panel));
            if (spec.Panel == "Panel2") {
              panel->setAutoFillBackground(true);
              panel->setStyleSheet("QWidget#Panel2 { background: black; } QToolButton { color: lime; }");
            }
            auto* grid = new QGridLayout(panel);
            grid->setContentsMargins(1, 1, 1, 1);
            grid->setSpacing(0);
            bar->addWidget(panel);
            it = panels.emplace(spec.Panel, grid).first;
          }
          it->second->addWidget(button, spec.Row, spec.Column);
          break;
        }
      }
    }
    toolBars_.push_back(bar);
  }
}

QTextBrowser* MainWindow::BuildWelcomePane() {
  auto* page = new QTextBrowser;
  page->setObjectName("AdWebBrowser1");
  // Links are not followed, so a click only raises anchorClicked and the page stays.
  page->setOpenLinks(false);
  page->setMinimumHeight(0);
  const QString folder = QDir::toNativeSeparators(QDir(Q(programFolder_)).filePath("Samples"));
  page->setHtml(QString(kWelcomePage).arg(folder.toHtmlEscaped()));
  connect(page, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    const QString path = url.toString();
    const QString prefix = "quill:quickstart/";
    // The text after the prefix is the quick start tag; toInt gives 0 for text that is not a
    // number.
    if (path.startsWith(prefix))
      session::RunCommand(CommandId::QuickStart, shell_, path.mid(prefix.size()).toInt());
  });
  return page;
}

void MainWindow::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName("StatusBar1");
  bar->setSizeGripEnabled(true);
  // One sunken label per panels_ entry, its width taken from kStatusPanelWidths at the same index.
  for (size_t i = 0; i < panels_.size(); ++i) {
    auto* label = new QLabel;
    label->setObjectName(QString("StatusPanel%1").arg(i));
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setFixedWidth(session::kStatusPanelWidths[i]);
    bar->addWidget(label);
    panels_[i] = label;
  }
}

void MainWindow::ArrangeBand() {
  if (band_ == nullptr) return;
  std::vector<session::ToolBarBox> boxes;
  for (QToolBar* bar : toolBars_) {
    // Each bar's size hint and shown state go to ArrangeToolBars, whose result lines up with
    // toolBars_ by index.
    const QSize size = bar->sizeHint();
    bool visible = true;
    if (bar->objectName() == "tlbarRast") visible = shell_.RasterToolBarVisible();
    if (bar->objectName() == "tlbarVector") visible = shell_.VectorToolBarVisible();
    boxes.push_back({size.width(), size.height(), visible});
  }
  const auto places = session::ArrangeToolBars(band_->width(), boxes);
  int bottom = 0;
  for (size_t i = 0; i < toolBars_.size(); ++i) {
    QToolBar* bar = toolBars_[i];
    // A bar the arrangement leaves out is hidden.
    if (!places[i].Placed) {
      bar->hide();
      continue;
    }
    bar->setGeometry(places[i].X, places[i].Y, boxes[i].Width, boxes[i].Height);
    bar->show();
    bottom = std::max(bottom, places[i].Y + boxes[i].Height);
  }
  // The band's height becomes the lowest bar bottom: bars at Y 0 and Y 30, both 30 high, give 60.
  // Setting it only on a change matters, since the Resize it raises calls ArrangeBand again, which
  // then finds the height right and stops.
  if (band_->height() != bottom) band_->setFixedHeight(bottom);
}

void MainWindow::UpdateChrome() {
  // panel_ is null until the constructor has built the widgets; the flag stops a nested call
  // raised by a change made here.
  if (panel_ == nullptr || updatingChrome_) return;
  updatingChrome_ = true;
  setWindowTitle(Q(shell_.Caption()));
  tabs_->setCurrentIndex(static_cast<int>(shell_.CurrentView()));
  for (size_t i = 0; i < panels_.size(); ++i)
    panels_[i]->setText(Q(shell_.Panel(static_cast<int>(i))));
  for (const auto& [command, action] : actions_) {
    // Every menu action's visibility and enabled state is asked of the shell on each call.
    action->setVisible(session::IsVisible(*command, shell_));
    action->setEnabled(session::IsEnabled(*command, shell_));
  }
  debugMenu_->menuAction()->setVisible(shell_.DebugMenuVisible());
  for (const session::ToolBarLayout& layout : session::ToolBarLayouts()) {
    for (const session::ToolButton& spec : layout.Buttons) {
      if (QToolButton* button = Button(Q(spec.Name)))
        button->setEnabled(session::IsButtonEnabled(spec, shell_));
    }
  }
  ArrangeBand();
  updatingChrome_ = false;
}

void MainWindow::RunWorker(std::function<void()> work, std::function<void()> done) {
  // The message of a std::exception thrown by the work is kept here, shared by the thread and the
  // finished handler.
  auto failure = std::make_shared<std::string>();
  QThread* thread = QThread::create([work = std::move(work), failure] {
    try {
      work();
    } catch (const std::exception& e) {
      *failure = e.what();
    }
  });
  thread->setObjectName("QuillworksWorker");
  // worker_ tracks the latest thread only; the destructor stops and waits for it.
  worker_ = thread;
  // finished is handled on this window's thread after the work has ended: worker_ is cleared
  // first, then done runs, then any failure is shown and OperationFinished emitted.
  connect(thread, &QThread::finished, this, [this, thread, done = std::move(done), failure] {
    worker_ = nullptr;
    thread->deleteLater();
    done();
    if (!failure->empty()) Inform("The operation failed: " + *failure);
    emit OperationFinished();
  });
  thread->start();
}

// ----- desktop operations -----

bool MainWindow::Confirm(const std::string& text) {
  QMessageBox box(QMessageBox::Question, session::kProgramTitle, MessageText(text),
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setObjectName("ConfirmBox");
  // Only Yes gives true; No or closing the box gives false.
  return box.exec() == QMessageBox::Yes;
}

void MainWindow::Inform(const std::string& text) {
  QMessageBox box(QMessageBox::Information, session::kProgramTitle, MessageText(text), QMessageBox::Ok, this);
  box.setObjectName("InformBox");
  box.exec();
}

void MainWindow::BeginBusy() {
  // Override cursors stack, so each BeginBusy needs one EndBusy.
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

void MainWindow::EndBusy() {
  QApplication::restoreOverrideCursor();
}

std::optional<int32_t> MainWindow::PickColor(int32_t current) {
  QColorDialog dialog(ToQColor(current), this);
  dialog.setObjectName("MainColorDlg");
  // Cancel gives no colour.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return FromQColor(dialog.selectedColor());
}

std::optional<session::FileDialogAnswer> MainWindow::OpenPictureDialog(
    const session::FileDialogRequest& request) {
  return RunFileDialog(this, request, false);
}

std::optional<session::FileDialogAnswer> MainWindow::SaveDialog(const session::FileDialogRequest& request) {
  return RunFileDialog(this, request, true);
}

bool MainWindow::ClipboardHasBitmap() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data != nullptr && data->hasImage();
}

raster::Bitmap MainWindow::ClipboardBitmap() {
  return FromQImage(QGuiApplication::clipboard()->image());
}

void MainWindow::SetClipboardBitmap(const raster::Bitmap& picture) {
  QGuiApplication::clipboard()->setImage(ToQImage(picture));
}

bool MainWindow::OpenInImageEditor(const raster::Bitmap& picture) {
  // QUILLWORKS_IMAGE_EDITOR names the editor to start; otherwise the desktop's default program
  // for PNG pictures opens it.
  const QString editor = qEnvironmentVariable("QUILLWORKS_IMAGE_EDITOR");
  // With no picture the named editor starts with no file; with none named, nothing starts and the
  // result is false.
  if (picture.Empty()) return !editor.isEmpty() && QProcess::startDetached(editor, {});
  QTemporaryFile file(QDir::tempPath() + "/quillworks-XXXXXX.png");
  // The file must outlive this object because the editor opens it later; it stays in the temporary
  // folder.
  file.setAutoRemove(false);
  if (!file.open() || !ToQImage(picture).save(&file, "PNG")) return false;
  const QString path = file.fileName();
  // Closed before the path is handed on, so the saved bytes are written out.
  file.close();
  if (!editor.isEmpty()) return QProcess::startDetached(editor, {path});
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

int MainWindow::SendMail(const platform::MailRequest& mail) {
  return platform::SendMail(mail);
}

bool MainWindow::AcquireSingleInstance() {
  // Uses the folder set by SetInstanceFolder; the SingleInstance object lives in instance_ as long
  // as the window.
  instance_ = std::make_unique<SingleInstance>(instanceFolder_);
  return instance_->Acquire();
}

void MainWindow::MovePointer(session::PointerOrigin origin, int32_t x, int32_t y) {
  // Platforms that do not let programs move the pointer (Wayland, offscreen) ignore this.
  if (origin == session::PointerOrigin::Screen) {
    QCursor::setPos(x, y);
  } else if (panel_ != nullptr) {
    QCursor::setPos(panel_->mapToGlobal(QPoint(x, y)));
  }
}

void MainWindow::RequestRepaint() {
  if (panel_ != nullptr) panel_->PictureChanged();
}

void MainWindow::PlacementChanged() {
  if (panel_ != nullptr) panel_->PlacementChanged();
}

void MainWindow::ChromeChanged() {
  UpdateChrome();
}

void MainWindow::RequestClose() {
  close();
}

// ----- events -----

void MainWindow::closeEvent(QCloseEvent* event) {
  // The window closes only when the shell agrees.
  if (shell_.CloseQuery()) {
    event->accept();
  } else {
    event->ignore();
  }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Any drag carrying URLs is accepted here; dropEvent keeps local files only.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  std::vector<std::string> files;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
  }
  // A drop of only remote URLs is not accepted and the shell hears nothing.
  if (files.empty()) return;
  event->acceptProposedAction();
  shell_.DropFiles(files);
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Spontaneous show events come from the window system, such as restoring from minimized; only
  // shows the program makes reach the shell and place the band at the shown width.
  if (!event->spontaneous()) {
    shell_.Shown();
    ArrangeBand();
  }
}

bool MainWindow::HandleKeyPress(QKeyEvent* event) {
  const std::optional<session::Key> key = KeyOf(*event);
  if (!key) return false;
  // True when the shell used the key, which consumes the event.
  return session::HandleKey(shell_, *key, event->modifiers().testFlag(Qt::ControlModifier));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress: {
      // The window sees every key first, as long as no dialog of its own is up.
      auto* widget = qobject_cast<QWidget*>(watched);
      // Keys for widgets of this window go to the shell unless a modal dialog or a popup such as
      // an open menu is active; a key the shell does not use carries on to the widget.
      if (widget != nullptr && widget->window() == this && QApplication::activeModalWidget() == nullptr &&
          QApplication::activePopupWidget() == nullptr)
        return HandleKeyPress(static_cast<QKeyEvent*>(event));
      break;
    }
    case QEvent::Enter:
    case QEvent::Leave: {
      // The hint of the control under the pointer goes to the status bar.
      auto* widget = qobject_cast<QWidget*>(watched);
      // Entering a widget with a tooltip shows it as the status bar hint; leaving clears the hint.
      if (widget != nullptr && widget->window() == this && !widget->toolTip().isEmpty())
        shell_.ShowHint(event->type() == QEvent::Enter ? widget->toolTip().toStdString() : std::string());
      break;
    }
    case QEvent::Resize:
      // The band's width changed, so the tool bars are placed again.
      if (watched == band_) ArrangeBand();
      break;
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace quill::app
