#pragma once
// The small windows of the app: the zoom window, the key hints, the about box, the
// raster-to-vector file dialog, and the colour button and numeric edit field they use. Their
// rules live in session/small_dialogs.h; these classes only show them.
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "raster/bitmap.h"
#include "session/platform_ops.h"
#include "session/small_dialogs.h"

class QButtonGroup;
class QLabel;
class QSlider;

namespace quill::app {

// A push button with a coloured face; the caption is the face inverted (AutoFontColor) or the
// font colour, inset and aligned as set.
class ColorButton : public QPushButton {
  Q_OBJECT
 public:
  enum class Align { Top, Middle, Bottom };
  explicit ColorButton(const QString& caption, QWidget* parent = nullptr);
  void SetFaceColor(int32_t color);
  void SetFontColor(int32_t color);
  void SetAutoFontColor(bool on);
  void SetCaptionAlign(Align align);
  int32_t CaptionColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  int32_t face_ = session::kColorButtonDefaultFace;
  int32_t font_ = session::kColorButtonDefaultFont;
  bool autoFont_ = false;
  Align align_ = Align::Middle;
  int sideSpaceV_ = 5;
  int sideSpaceH_ = 3;
};

// A line edit that keeps only Backspace, '-', '.' and digits of what is typed.
class EzEdit : public QLineEdit {
  Q_OBJECT
 public:
  using QLineEdit::QLineEdit;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// The magnifier: stays on top, shows the piece of the picture around the pointer at its factor.
class ZoomDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ZoomDialog(QWidget* parent = nullptr);
  int Factor() const { return factor_; }
  // Draws the lens around picture point (x, y) of picture, with the position text in the middle.
  void ShowAround(const QImage& picture, int x, int y, const QString& positionText);
  const QPixmap& Lens() const { return lens_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  int factor_ = session::kDefaultZoomWindowFactor;
  QButtonGroup* factors_ = nullptr;
  QLabel* box_ = nullptr;
  QPixmap lens_;
};

// The fifteen key hints.
class HintDialog : public QDialog {
  Q_OBJECT
 public:
  explicit HintDialog(QWidget* parent = nullptr);
};

// The about box with its slide show of the four image types' demo pictures.
class AboutDialog : public QDialog {
  Q_OBJECT
 public:
  // resourceFolder holds the demo pictures; versionText goes into the top band.
  AboutDialog(const std::string& resourceFolder, const std::string& versionText, int demoIndex,
              QWidget* parent = nullptr);
  const session::AboutSlideShow& Show() const { return show_; }
  // The picture on view (a demo picture or the built-in one) and the demo index it belongs to.
  const QImage& Picture() const { return picture_; }
  int PictureIndex() const { return pictureIndex_; }
  bool ShowsFallback() const { return fallback_; }
  QTimer& Timer() { return timer_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowDemoPicture(int index);
  void UpdatePauseButton();

  std::string resourceFolder_;
  std::string versionText_;
  session::AboutSlideShow show_;
  QTimer timer_;
  QLabel* image_ = nullptr;
  QPushButton* pause_ = nullptr;
  QImage picture_;
  int pictureIndex_ = -1;
  bool fallback_ = false;
};

// The raster-to-vector file dialog on the caller's fields.
class RasterToVectorDialog : public QDialog {
  Q_OBJECT
 public:
  RasterToVectorDialog(session::RasterToVectorFields& fields, session::PlatformOps& platform,
                       QWidget* parent = nullptr);
  void accept() override;

 private:
  session::RasterToVectorFields& fields_;
  session::PlatformOps& platform_;
  QButtonGroup* types_ = nullptr;
  QSlider* quality_ = nullptr;
  QLineEdit* raster_ = nullptr;
  QLineEdit* vector_ = nullptr;
};

}  // namespace quill::app
