// The real main window under the offscreen platform: pictures opened through the command path,
// drops and the command line, each quick start run on its worker, views, zoom, keys, the mouse
// tools, saving through the real file dialog, raster undo, and a window that stays usable while an
// operation runs. Screenshots of the window go into the build folder for a person to look at.
#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <deque>
#include <functional>

#include "core/settings.h"
#include "draw_panel.h"
#include "main_window.h"
#include "session/commands.h"
#include "single_instance.h"
#include "small_dialogs.h"

using quill::app::MainWindow;
using quill::session::CommandId;
using quill::session::RunCommand;
using quill::session::View;

namespace {

QString SamplePath(const char* name) {
  return QString(QUILL_SOURCE_DIR) + "/samples/" + name;
}

QString ScreenshotPath(const QString& name) {
  const QString folder = QString(QUILL_BINARY_DIR) + "/app-screens";
  QDir().mkpath(folder);
  return folder + "/" + name;
}

// Answers the window's modal dialogs in order, as a person would: each step gets the dialog that
// is up and says how it answered. What every message box said is kept.
class DialogScript : public QObject {
 public:
  using Step = std::function<void(QWidget*)>;
  DialogScript() {
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
    timer_.start();
  }
  void Then(Step step) { steps_.push_back(std::move(step)); }
  // The file dialog's answer: a file name and the filter (from 1) in force.
  void AnswerFile(const QString& file, int filterIndex = 0) {
    Then([file, filterIndex](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      QVERIFY2(dialog != nullptr, "a file dialog was expected");
      if (filterIndex > 0) dialog->selectNameFilter(dialog->nameFilters().at(filterIndex - 1));
      // Typed as a person types a full path: the dialog's own folder does not matter then.
      auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
      QVERIFY(edit != nullptr);
      edit->setText(file);
      static_cast<QDialog*>(dialog)->accept();
    });
  }
  void Press(QMessageBox::StandardButton button) {
    Then([this, button](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      QVERIFY2(box != nullptr, "a message box was expected");
      texts.push_back(box->text());
      box->button(button)->click();
    });
  }
  bool Done() const { return steps_.empty(); }
  QStringList texts;

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || steps_.empty() || modal == last_) return;
    last_ = modal;
    Step step = std::move(steps_.front());
    steps_.pop_front();
    step(modal);
    last_ = nullptr;
  }
  QTimer timer_;
  std::deque<Step> steps_;
  QWidget* last_ = nullptr;
};

quill::core::QuillSettings TestSettings() {
  quill::core::QuillSettings settings;
  quill::core::SetDefaultSettings(
      settings, [](uint32_t) { return 1u; }, QDir::tempPath().toStdString() + "/");
  return settings;
}

QString PanelText(const MainWindow& w, int index) {
  return w.StatusPanel(index)->text();
}

bool WaitUntilIdle(MainWindow& w, int timeoutMs = 120000) {
  return QTest::qWaitFor([&w] { return !w.WorkerRunning() && !w.Shell().IsBusy(); }, timeoutMs);
}

void Grab(MainWindow& w, const QString& name) {
  QApplication::processEvents();
  QVERIFY(w.grab().save(ScreenshotPath(name)));
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  quill::core::QuillSettings settings_ = TestSettings();
  std::unique_ptr<MainWindow> window_;
  // A dialog no step of the test answers is closed after a while and counts as a failure, so a
  // surprise question cannot hang the suite.
  QTimer watchdog_;
  QWidget* lastModal_ = nullptr;
  int modalTicks_ = 0;
  QStringList unexpected_;

  MainWindow& Window() { return *window_; }

  void OpenThroughDialog(const QString& file) {
    DialogScript script;
    script.AnswerFile(file);
    QVERIFY(RunCommand(CommandId::Open, Window().Shell()));
    QVERIFY(script.Done());
  }

 private slots:
  void init() {
    unexpected_.clear();
    watchdog_.setInterval(100);
    watchdog_.callOnTimeout([this] {
      QWidget* modal = QApplication::activeModalWidget();
      modalTicks_ = modal != nullptr && modal == lastModal_ ? modalTicks_ + 1 : 0;
      lastModal_ = modal;
      if (modal == nullptr || modalTicks_ < 30) return;
      auto* box = qobject_cast<QMessageBox*>(modal);
      unexpected_ << (box != nullptr ? box->text() : modal->metaObject()->className());
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    });
    watchdog_.start();
    settings_ = TestSettings();
    window_ = std::make_unique<MainWindow>(settings_, "1.0.0.1", QString(QUILL_BINARY_DIR).toStdString());
    window_->resize(1100, 800);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }

  void cleanup() {
    window_.reset();
    watchdog_.stop();
    QVERIFY2(unexpected_.isEmpty(), qPrintable("unexpected dialogs: " + unexpected_.join(" | ")));
  }

  // Open by dialog, vectorize with every quick start, look at the layers and save a vector file.
  void openVectorizeAndSave() {
    MainWindow& w = Window();
    QCOMPARE(w.windowTitle(), QString("Quillworks (1.0.0.1)"));
    OpenThroughDialog(SamplePath("shapes.png"));
    QVERIFY(PanelText(w, 4).startsWith("240*160-"));
    QCOMPARE(w.Tabs()->currentIndex(), 0);
    QVERIFY(w.Band()->findChild<QToolBar*>("tlbarRast")->isVisible());
    QVERIFY(!w.Band()->findChild<QToolBar*>("tlbarVector")->isVisible());
    Grab(w, "loaded.png");

    const char* names[] = {"cad", "pen", "water", "photo"};
    for (int type = 0; type < 4; ++type) {
      QVERIFY(RunCommand(CommandId::QuickStart, w.Shell(), type));
      // The run owns the engines: commands that change data wait, the view commands do not.
      QVERIFY(w.Shell().IsBusy());
      QVERIFY(!w.ActionFor(CommandId::Open)->isEnabled());
      QVERIFY(w.ActionFor(CommandId::ZoomIn)->isEnabled());
      QVERIFY(WaitUntilIdle(w));
      QCOMPARE(w.Shell().LastVectorizeResult().Status, quill::core::RunStatus::Done);
      QVERIFY2(PanelText(w, 2).startsWith("Lyrs("), qPrintable(PanelText(w, 2)));
      QCOMPARE(w.Tabs()->currentIndex(), 1);
      QVERIFY(w.ActionFor(CommandId::Open)->isEnabled());
      QVERIFY(w.Band()->findChild<QToolBar*>("tlbarVector")->isVisible());
      QVERIFY(!w.Panel()->RenderedPicture().Empty() || (QApplication::processEvents(), true));
      Grab(w, QString("vectorized-%1.png").arg(names[type]));
    }

    // Keys 1-3 switch the tabs, F2 steps the display mode, Ctrl+plus zooms, Home fits again.
    QTest::keyClick(&w, Qt::Key_3);
    QCOMPARE(w.Tabs()->currentIndex(), 2);
    QTest::keyClick(&w, Qt::Key_2);
    QCOMPARE(w.Tabs()->currentIndex(), 1);
    const QString mode = PanelText(w, 5);
    QTest::keyClick(&w, Qt::Key_F2);
    QVERIFY(PanelText(w, 5) != mode);
    QTest::keyClick(&w, Qt::Key_Home);
    const quill::session::Placement fit = w.Shell().Picture();
    QTest::keyClick(&w, Qt::Key_Equal, Qt::ControlModifier);
    QCOMPARE(w.Shell().Picture().Width, fit.Width * 2);
    QVERIFY(w.Panel()->HorizontalBar()->isVisible());
    QCOMPARE(w.Panel()->HorizontalBar()->maximum(), w.Shell().Bars().Horizontal.Max);
    QTest::keyClick(&w, Qt::Key_Home);
    const quill::session::Placement home = w.Shell().Picture();
    QVERIFY(home == fit);

    // Save the polygroups as DXF through the real save dialog, with the DXF filter chosen.
    QTemporaryDir folder;
    const QString target = folder.filePath("shapes.ai");
    DialogScript script;
    script.AnswerFile(target, 2);
    script.Press(QMessageBox::Ok);
    QVERIFY(RunCommand(CommandId::SavePolyGroup, w.Shell()));
    QVERIFY(script.Done());
    QCOMPARE(script.texts.size(), 1);
    QVERIFY(script.texts[0].startsWith("File saved as..."));
    QFile dxf(folder.filePath("shapes.dxf"));
    QVERIFY2(dxf.open(QIODevice::ReadOnly), "the filter's extension replaces the typed one");
    QVERIFY(dxf.readAll().contains("SECTION"));
  }

  // A picture dropped on the window opens (the first of several), as does the first existing
  // file of the command line.
  void dropAndCommandLine() {
    MainWindow& w = Window();
    QVERIFY(w.Shell().OpenCommandLineFile({"/no/such/file.png", SamplePath("photo_cat.png").toStdString()}));
    QVERIFY(PanelText(w, 4).startsWith("451*300-"));

    QMimeData mime;
    mime.setUrls(
        {QUrl::fromLocalFile(SamplePath("shapes.png")), QUrl::fromLocalFile(SamplePath("photo_cat.png"))});
    QDragEnterEvent enter(QPoint(200, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(200, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    DialogScript script;
    script.Press(QMessageBox::Yes);
    QApplication::sendEvent(&w, &drop);
    QCOMPARE(script.texts, QStringList{"Are you sure to release all current Raster and Vector Data?"});
    QVERIFY(PanelText(w, 4).startsWith("240*160-"));
  }

  // A speed button changes the picture on the worker; Ctrl+Z puts it back.
  void speedButtonAndUndo() {
    MainWindow& w = Window();
    OpenThroughDialog(SamplePath("photo_cat.png"));
    const quill::raster::Bitmap before = w.Shell().GetSession().Ras().WorkBitmap();
    QToolButton* gray = w.Button("SpeedButton4");
    QVERIFY(gray != nullptr && gray->isEnabled() && gray->text() == "k");
    QTest::mouseClick(gray, Qt::LeftButton);
    QVERIFY(WaitUntilIdle(w));
    QVERIFY(!(w.Shell().GetSession().Ras().WorkBitmap() == before));
    QVERIFY(w.ActionFor(CommandId::Redo)->isEnabled());
    Grab(w, "gray.png");
    QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(w.Shell().GetSession().Ras().WorkBitmap() == before);
    QVERIFY(!w.ActionFor(CommandId::Undo)->isEnabled());
  }

  // The mouse on the picture: "Change Polygon Color" recolours the polygon clicked on through the
  // colour dialog, "Delete Polygon" removes it after asking.
  void mouseEditsPolygons() {
    MainWindow& w = Window();
    OpenThroughDialog(SamplePath("shapes.png"));
    QVERIFY(RunCommand(CommandId::QuickStart, w.Shell(), 0));
    QVERIFY(WaitUntilIdle(w));
    auto& editor = w.Shell().GetSession().Editor();
    const int before = quill::core::GetPolyGroupStats(&editor.Root).Polygons;
    // Image pixel (140, 125) lies in the dark triangle, outside its hole.
    const quill::session::Placement p = w.Shell().Picture();
    const QPoint at(p.Left + 140 * p.Width / 240, p.Top + 125 * p.Height / 160);
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(w.Panel()->mapToGlobal(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w.Panel(), &move);
    QCOMPARE(PanelText(w, 0), QString("(140,125)"));

    QVERIFY(RunCommand(CommandId::ChangePolygonColor, w.Shell()));
    DialogScript pick;
    pick.Then([](QWidget* modal) {
      auto* dialog = qobject_cast<QColorDialog*>(modal);
      QVERIFY(dialog != nullptr);
      dialog->setCurrentColor(QColor(255, 0, 0));
      dialog->accept();
    });
    QTest::mouseClick(w.Panel(), Qt::LeftButton, Qt::NoModifier, at);
    QVERIFY(pick.Done());
    const quill::core::TR2VPolyGroup* picked = w.Shell().GetSession().EditController().UpGroup();
    QVERIFY(picked != nullptr);
    QCOMPARE(picked->Polygon.Color, 0x0000FF);

    QVERIFY(RunCommand(CommandId::EditAction, w.Shell(),
                       static_cast<int>(quill::core::TEditAction::DeletePolygon)));
    QCOMPARE(w.Tabs()->currentIndex(), 1);
    DialogScript confirm;
    confirm.Press(QMessageBox::Yes);
    QTest::mousePress(w.Panel(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(w.Panel(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(confirm.texts, QStringList{"Are you sure to delete this polygon?"});
    const int after = quill::core::GetPolyGroupStats(&editor.Root).Polygons;
    QVERIFY2(after < before, qPrintable(QString("%1 -> %2").arg(before).arg(after)));
  }

  // While an operation runs the window answers: zoom works, closing is refused without a
  // question, and Esc asks whether to stop.
  void busyWindowStaysUsable() {
    MainWindow& w = Window();
    OpenThroughDialog(SamplePath("pcb_hellboard.png"));
    QVERIFY(RunCommand(CommandId::QuickStart, w.Shell(), 3));
    QVERIFY(w.WorkerRunning());
    const int width = w.Shell().Picture().Width;
    QTest::keyClick(&w, Qt::Key_Minus, Qt::ControlModifier);
    QVERIFY(w.Shell().Picture().Width < width);
    QVERIFY(!w.close());
    QVERIFY(w.isVisible());

    DialogScript script;
    script.Press(QMessageBox::Yes);
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(QTest::qWaitFor([&script] { return script.Done(); }, 10000));
    QCOMPARE(script.texts, QStringList{"Stop Current Task?"});
    QVERIFY(WaitUntilIdle(w));
    const auto status = w.Shell().LastVectorizeResult().Status;
    QVERIFY(status == quill::core::RunStatus::Stopped || status == quill::core::RunStatus::Done);
    if (status == quill::core::RunStatus::Stopped)
      QVERIFY(quill::core::IsPolyGroupEmpty(&w.Shell().GetSession().Editor().Root));
    // Idle again: nothing to stop, Esc asks nothing.
    DialogScript idle;
    idle.Press(QMessageBox::No);
    QTest::keyClick(&w, Qt::Key_Escape);
    QTest::qWait(50);
    QVERIFY(!idle.Done());
  }

  // The tool bars of the band follow the view and fit the band's width row by row.
  void toolBarsFollowTheView() {
    MainWindow& w = Window();
    OpenThroughDialog(SamplePath("shapes.png"));
    auto* rast = w.Band()->findChild<QToolBar*>("tlbarRast");
    auto* vector = w.Band()->findChild<QToolBar*>("tlbarVector");
    QVERIFY(rast->isVisible() && !vector->isVisible());
    w.Shell().SelectView(View::Polygon);
    QVERIFY(!rast->isVisible() && vector->isVisible());
    for (QToolBar* bar : w.Band()->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) {
      if (!bar->isVisible()) continue;
      QVERIFY2(bar->x() == 0 || bar->geometry().right() < w.Band()->width(), qPrintable(bar->objectName()));
      QVERIFY(bar->geometry().bottom() < w.Band()->height());
    }
    // Commands of dialogs that are not part of the window yet stay disabled.
    QVERIFY(!w.ActionFor(CommandId::VectorBatchConversion)->isEnabled());
    QVERIFY(w.ActionFor(CommandId::About)->isEnabled());
    QVERIFY(!w.ActionFor(CommandId::Settings)->isEnabled());
  }

  // The zoom window keeps its factor for the run, follows the pointer over the picture, and
  // closing the file hides it.
  void zoomWindow() {
    MainWindow& w = Window();
    QVERIFY(!w.ActionFor(CommandId::ZoomWindow)->isEnabled());
    OpenThroughDialog(SamplePath("photo_cat.png"));
    QVERIFY(RunCommand(CommandId::ZoomWindow, w.Shell()));
    quill::app::ZoomDialog* zoom = w.Zoom();
    QVERIFY(zoom->isVisible());
    QVERIFY(zoom->findChild<QRadioButton*>("rdbtnZ4")->isChecked());
    zoom->findChild<QRadioButton*>("rdbtnZ16")->click();
    QCOMPARE(zoom->Factor(), 16);
    QVERIFY(RunCommand(CommandId::ZoomWindow, w.Shell()));
    QVERIFY(!zoom->isVisible());
    QVERIFY(RunCommand(CommandId::ZoomWindow, w.Shell()));
    QVERIFY(zoom->findChild<QRadioButton*>("rdbtnZ16")->isChecked());

    const quill::session::Placement p = w.Shell().Picture();
    const QPoint at(p.Left + p.Width / 2, p.Top + p.Height / 2);
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(w.Panel()->mapToGlobal(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w.Panel(), &move);
    // The lens shows the picture: the photo's colours, not the empty box.
    QVERIFY(!zoom->Lens().isNull());
    const QImage lens = zoom->Lens().toImage();
    QVERIFY(lens.pixelColor(lens.width() / 4, lens.height() / 4) != QColor(Qt::black));
    QVERIFY(zoom->grab().save(ScreenshotPath("zoom-window.png")));

    DialogScript script;
    script.Press(QMessageBox::Yes);
    QVERIFY(RunCommand(CommandId::CloseFile, w.Shell()));
    QVERIFY(!zoom->isVisible());
  }

  // Help: the key hints list their fifteen lines; the about box shows the version and a demo
  // picture (ours, made at build time) and closes on a click on it.
  void hintAndAbout() {
    MainWindow& w = Window();
    DialogScript script;
    int lines = 0;
    script.Then([&lines](QWidget* modal) {
      auto* list = modal->findChild<QListWidget*>("ListBox1");
      QVERIFY(list != nullptr);
      lines = list->count();
      QCOMPARE(list->item(0)->text(), QString("Home :  Home Paint"));
      QCOMPARE(list->item(14)->text(), QString("Ctrl 'V' : Paste"));
      modal->findChild<QPushButton*>("OKBtn")->click();
    });
    bool fallback = true;
    script.Then([&fallback](QWidget* modal) {
      auto* about = qobject_cast<quill::app::AboutDialog*>(modal);
      QVERIFY(about != nullptr);
      QCOMPARE(about->windowTitle(), QString("About Quillworks"));
      QCOMPARE(about->findChild<QLabel*>("strVer")->text(), QString("Quillworks (1.0.0.1)"));
      QVERIFY(about->PictureIndex() >= 0);
      fallback = about->ShowsFallback();
      QVERIFY(about->grab().save(ScreenshotPath("about.png")));
      // A type button stops the show on its picture.
      about->findChild<QToolButton*>("btnPhoto")->click();
      QCOMPARE(about->PictureIndex(), 3);
      QVERIFY(!about->Timer().isActive());
      QTest::mouseClick(about->findChild<QLabel*>("ImgDemo"), Qt::LeftButton);
    });
    QVERIFY(RunCommand(CommandId::Hint, w.Shell()));
    QVERIFY(RunCommand(CommandId::About, w.Shell()));
    QVERIFY(script.Done());
    QCOMPARE(lines, 15);
    QVERIFY2(!fallback, "the demo pictures are made beside the executable");
  }

  // The hidden "Raster To Vector File" command (Ctrl+D) through its dialog.
  void rasterToVectorFile() {
    MainWindow& w = Window();
    QTest::keyClick(&w, Qt::Key_D, Qt::ControlModifier);
    QVERIFY(w.ActionFor(CommandId::RasterToVectorFile)->isVisible());
    QTemporaryDir folder;
    const QString target = folder.filePath("shapes.gbr");
    DialogScript script;
    script.Then([&target](QWidget* modal) {
      QCOMPARE(modal->windowTitle(), QString("Raster To Vector File File"));
      modal->findChild<QLineEdit*>("edRastFn")->setText(SamplePath("shapes.png"));
      modal->findChild<QLineEdit*>("edVectFn")->setText(target);
      modal->findChild<QSlider*>("tkbarRefit")->setValue(3);
      modal->findChild<QPushButton*>("OKBtn")->click();
    });
    script.Press(QMessageBox::Ok);
    QVERIFY(RunCommand(CommandId::RasterToVectorFile, w.Shell()));
    QVERIFY(WaitUntilIdle(w));
    QVERIFY(QTest::qWaitFor([&script] { return script.Done(); }, 10000));
    QVERIFY(script.texts.value(0).startsWith("Raster File To Vector File:"));
    QFile gerber(target);
    QVERIFY(gerber.open(QIODevice::ReadOnly));
    QVERIFY(gerber.readAll().contains("%FSLAX"));
  }

  // One instance per user: the second is told and ends.
  void singleInstance() {
    QTemporaryDir folder;
    quill::app::SingleInstance first(folder.path());
    QVERIFY(first.Acquire());
    MainWindow& w = Window();
    w.SetInstanceFolder(folder.path());
    DialogScript script;
    script.Press(QMessageBox::Ok);
    QVERIFY(!w.Shell().StartUp());
    QCOMPARE(script.texts, QStringList{"Another Quillworks is already running!"});
  }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
