// Times the desktop window on the offscreen platform: from "open" to the picture shown for a large
// picture, a repaint of the polygroup view at fit size after a vectorization, and the longest time
// the window's event loop does not run while a vectorization works on its worker.
//
//   QT_QPA_PLATFORM=offscreen app_timing OPEN_PICTURE VECTORIZE_PICTURE [IMAGE_TYPE]
//
// IMAGE_TYPE is 0 Cad/Gerber .. 3 Photo (default 3). Prints one line per figure.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/settings.h"
#include "draw_panel.h"
#include "main_window.h"
#include "session/commands.h"

namespace {

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // Questions (the memory question of a large picture) are answered Yes and shown.
  QTimer answer;
  answer.setInterval(20);
  QObject::connect(&answer, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      std::printf("question: %s\n", box->text().toStdString().c_str());
      QAbstractButton* yes = box->button(QMessageBox::Yes);
      (yes != nullptr ? yes : box->button(QMessageBox::Ok))->click();
    }
  });
  answer.start();
  if (argc < 3) {
    std::fprintf(stderr, "usage: app_timing OPEN_PICTURE VECTORIZE_PICTURE [IMAGE_TYPE]\n");
    return 2;
  }
  const int type = argc > 3 ? std::atoi(argv[3]) : 3;
  quill::core::QuillSettings settings;
  quill::core::SetDefaultSettings(
      settings, [](uint32_t) { return 1u; }, "/tmp/");
  quill::app::MainWindow window(settings, "bench", QCoreApplication::applicationDirPath().toStdString());
  window.resize(1280, 900);
  window.show();
  QApplication::processEvents();
  auto& shell = window.Shell();

  // Open to shown: decode, the fit, and the first paint of the panel.
  QElapsedTimer clock;
  clock.start();
  if (!shell.LoadImageFile(argv[1])) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  window.Panel()->repaint();
  const double openMs = clock.nsecsElapsed() / 1e6;
  std::printf("open to shown: %.1f ms (%s, %s)\n", openMs, argv[1], shell.Panel(4).c_str());

  // The longest pause of the event loop while the vectorization runs.
  if (!shell.LoadImageFile(argv[2])) {
    std::fprintf(stderr, "cannot open %s\n", argv[2]);
    return 1;
  }
  window.Panel()->repaint();
  QElapsedTimer tick;
  double longestGap = 0;
  QTimer heartbeat;
  heartbeat.setInterval(5);
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    longestGap = std::max(longestGap, tick.nsecsElapsed() / 1e6);
    tick.restart();
  });
  clock.restart();
  tick.start();
  heartbeat.start();
  quill::session::RunCommand(quill::session::CommandId::QuickStart, shell, type);
  while (window.WorkerRunning() || shell.IsBusy())
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  heartbeat.stop();
  std::printf("vectorize: %.0f ms, %s; longest event-loop pause %.1f ms (the 5 ms heartbeat included)\n",
              clock.nsecsElapsed() / 1e6, shell.Panel(2).c_str(), longestGap);

  // Repaints of the polygroup view at fit size.
  shell.Home();
  std::vector<double> repaints;
  for (int i = 0; i < 15; ++i) {
    clock.restart();
    window.Panel()->PictureChanged();
    window.Panel()->repaint();
    repaints.push_back(clock.nsecsElapsed() / 1e6);
  }
  std::printf("repaint of the polygroup view at %s: median %.1f ms, worst %.1f ms\n", shell.Panel(3).c_str(),
              Median(repaints), *std::max_element(repaints.begin(), repaints.end()));
  return 0;
}
