/*
 * Builds the small Qt widgets and dialogs around session helpers. ColorButton paints its own face
 * and caption, and EzEdit filters typed characters. ZoomDialog draws a magnified lens, HintDialog
 * lists key hints, and AboutDialog runs a timed slide show of demo pictures. RasterToVectorDialog
 * edits conversion fields. The numeric choices come from session functions, and these widgets only
 * draw them: zoom factors, caption colour, lens geometry and which demo picture comes next.
 * RasterToVectorDialog writes the caller's fields back only when OK is pressed.
 */
#include "small_dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/mail.h"
#include "qt_pictures.h"
#include "raster/codecs/codecs.h"
#include "session/app_shell.h"

namespace quill::app {
namespace {

// fromStdString reads the bytes as UTF-8.
QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// The four image types' marks, drawn on the demo pictures.
void DrawTypeMark(QImage& picture, int index) {
  static const char* kMarks[] = {"CAD", "Pen", "Wtr", "Pho"};
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  // The 30×30 badge is centred horizontally and sits 5 pixels below the vertical centre; on a
  // 200×100 picture its top-left corner is (85, 40).
  const QRect r((picture.width() - 30) / 2, (picture.height() - 30) / 2 + 5, 30, 30);
  p.setPen(QColor(0x1b, 0x5e, 0x20));
  p.setBrush(QColor(0x2e, 0x7d, 0x32));
  p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 5, 5);
  QFont font = p.font();
  font.setPixelSize(10);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  // The index is folded into 0..3 even when negative: for -1, (-1 % 4) is -1, plus 4 gives 3, so
  // "Pho" is drawn.
  p.drawText(r, Qt::AlignCenter, kMarks[((index % 4) + 4) % 4]);
}

// The picture shown when a demo picture is missing.
QImage BuiltInPicture(QSize size) {
  // The gradient fill below covers every pixel, so the image's uninitialised contents never show.
  QImage picture(size, QImage::Format_RGB32);
  QPainter p(&picture);
  QLinearGradient ramp(0, 0, size.width(), size.height());
  ramp.setColorAt(0, QColor(0x0d, 0x47, 0xa1));
  ramp.setColorAt(1, QColor(0x00, 0x96, 0x88));
  p.fillRect(picture.rect(), ramp);
  // The white pen has alpha 160 so the rings blend into the gradient.
  p.setPen(QPen(QColor(255, 255, 255, 160), 3));
  for (int i = 0; i < 6; ++i)
    p.drawEllipse(QPoint(size.width() / 2, size.height() / 2), 40 + 30 * i, 25 + 20 * i);
  QFont font = p.font();
  font.setPixelSize(36);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(picture.rect(), Qt::AlignCenter, "Quillworks");
  return picture;
}

}  // namespace

// ----- ColorButton -----

ColorButton::ColorButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {}

void ColorButton::SetFaceColor(int32_t color) {
  // Each setter stores its value and calls update(), so the change appears on the next paint event
  // rather than immediately.
  face_ = color;
  update();
}
void ColorButton::SetFontColor(int32_t color) {
  font_ = color;
  update();
}
void ColorButton::SetAutoFontColor(bool on) {
  autoFont_ = on;
  update();
}
void ColorButton::SetCaptionAlign(Align align) {
  align_ = align;
  update();
}

// The session helper picks the caption colour from the face colour, the auto flag and the explicit
// font colour.
int32_t ColorButton::CaptionColor() const {
  return session::ColorButtonCaptionColor(face_, autoFont_, font_);
}

void ColorButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QRect r = rect();
  const bool pressed = isDown();
  // A default or focused button gets a one-pixel outline, and every later layer is drawn one pixel
  // inside it.
  if (isDefault() || hasFocus()) {
    p.setPen(palette().color(QPalette::WindowText));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    r.adjust(1, 1, -1, -1);
  }
  // A pressed button gets a flat sunken frame, and its inner area shifts one pixel down and right,
  // so the face and caption seem to move with the press.
  if (pressed) {
    p.setPen(palette().color(QPalette::Dark));
    p.setBrush(palette().color(QPalette::Button));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    r.adjust(1, 1, -1, -1);
    r.translate(1, 1);
  } else {
    // An unpressed button gets the style's normal button panel, and a 2-pixel margin is kept
    // around the colour face.
    QStyleOptionButton frame;
    frame.initFrom(this);
    frame.rect = r;
    style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &frame, &p, this);
    r.adjust(2, 2, -2, -2);
  }
  // The face colour fills all of the remaining area, covering the inside of the style's panel.
  p.fillRect(r, ToQColor(face_));
  // A disabled button ignores the alignment and caption colour and draws its text centred in the
  // palette's disabled text colour.
  if (!isEnabled()) {
    p.setPen(palette().color(QPalette::Disabled, QPalette::ButtonText));
    p.drawText(r, Qt::AlignCenter, text());
  } else {
    p.setPen(ToQColor(CaptionColor()));
    // sideSpaceH_ and sideSpaceV_ inset the caption from the face edges before the vertical
    // alignment is applied.
    const QRect caption = r.adjusted(sideSpaceH_, sideSpaceV_, -sideSpaceH_, -sideSpaceV_);
    const Qt::Alignment vertical =
        align_ == Align::Top ? Qt::AlignTop : (align_ == Align::Bottom ? Qt::AlignBottom : Qt::AlignVCenter);
    p.drawText(caption, Qt::AlignHCenter | vertical | Qt::TextSingleLine, text());
  }
  // The focus rectangle appears only when the button is both default and focused, 4 pixels inside
  // the full widget rectangle.
  if (isDefault() && hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = rect().adjusted(4, 4, -4, -4);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
  }
}

void ColorButton::mouseDoubleClickEvent(QMouseEvent* event) {
  // Two quick clicks are two clicks.
  mousePressEvent(event);
}

// ----- EzEdit -----

void EzEdit::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  // Backspace and keys without text, such as arrows, Home or shortcuts, go straight to QLineEdit,
  // so editing and navigation keep working.
  if (event->key() == Qt::Key_Backspace || text.isEmpty()) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  // If the session rejects any character of the key's text, the whole key is swallowed and nothing
  // from it is inserted.
  for (const QChar c : text) {
    if (!session::EzEditAccepts(c.unicode())) return;
  }
  QLineEdit::keyPressEvent(event);
}

// ----- ZoomDialog -----

ZoomDialog::ZoomDialog(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint) {
  setObjectName("ZoomDlg");
  setWindowTitle("Zoom Window");
  resize(275, 290);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* top = new QWidget;
  auto* row = new QHBoxLayout(top);
  // Each radio button's id is its tag 0..3, which the session maps to a zoom factor; the button
  // captions show those factors.
  factors_ = new QButtonGroup(this);
  static const char* kNames[] = {"rdbtnZ2", "rdbtnZ4", "rdbtnZ8", "rdbtnZ16"};
  for (int tag = 0; tag < 4; ++tag) {
    auto* button = new QRadioButton(QString("X%1").arg(session::ZoomWindowFactorForTag(tag)));
    button->setObjectName(kNames[tag]);
    factors_->addButton(button, tag);
    row->addWidget(button);
  }
  // A click only changes factor_; the lens is redrawn on the next ShowAround call.
  connect(factors_, &QButtonGroup::idClicked, this,
          [this](int tag) { factor_ = session::ZoomWindowFactorForTag(tag); });
  column->addWidget(top);
  box_ = new QLabel;
  box_->setObjectName("PaintBox1");
  box_->setMinimumSize(1, 1);
  // The Ignored size policy lets the layout size the label freely, so a large pixmap cannot make
  // the dialog grow.
  box_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  column->addWidget(box_, 1);
}

void ZoomDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Each time the dialog appears, the button for factor_ is checked. This relies on
  // ZoomWindowTagFor returning one of the ids 0..3 added in the constructor.
  factors_->button(session::ZoomWindowTagFor(factor_))->setChecked(true);
}

void ZoomDialog::ShowAround(const QImage& picture, int x, int y, const QString& positionText) {
  // Sizes are clamped to at least 1, so a label that has not been laid out still gives a valid
  // pixmap.
  const int w = std::max(1, box_->width());
  const int h = std::max(1, box_->height());
  // The session works out which source rectangle to magnify and where the cross-hair falls, from
  // the box size, the factor and the point (x, y).
  const session::ZoomLens lens = session::ZoomLensFor(w, h, factor_, x, y);
  QPixmap pixmap(w, h);
  pixmap.fill(Qt::black);
  QPainter p(&pixmap);
  // The source rectangle is stretched over the whole box, and its size is clamped to 1 so
  // drawImage never gets an empty source. Parts outside the picture stay black from the fill.
  p.drawImage(
      QRect(0, 0, w, h), picture,
      QRect(lens.SourceLeft, lens.SourceTop, std::max(1, lens.SourceWidth), std::max(1, lens.SourceHeight)));
  // A yellow border frames the box, and two 10-pixel lines through (CrossX, CrossY) mark the
  // point.
  p.setPen(Qt::yellow);
  p.drawRect(0, 0, w - 1, h - 1);
  p.drawLine(lens.CrossX - 5, lens.CrossY, lens.CrossX + 5, lens.CrossY);
  p.drawLine(lens.CrossX, lens.CrossY - 5, lens.CrossX, lens.CrossY + 5);
  QFont font = p.font();
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(255, 0, 255));
  // The text's baseline sits one ascent below the cross centre, so the top of the text is level
  // with the cross.
  p.drawText(QPoint(lens.CrossX, lens.CrossY + p.fontMetrics().ascent()), positionText);
  // The painter is ended before the pixmap is stored and handed to the label.
  p.end();
  lens_ = pixmap;
  box_->setPixmap(lens_);
}

// ----- HintDialog -----

HintDialog::HintDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("HintDlg");
  setWindowTitle("Hint");
  setFixedSize(366, 301);
  // 200/255 gives about 78% opacity.
  setWindowOpacity(200.0 / 255.0);
  auto* column = new QVBoxLayout(this);
  auto* list = new QListWidget;
  list->setObjectName("ListBox1");
  list->setStyleSheet("QListWidget { background: black; color: aqua; }");
  for (const char* line : session::kKeyHintLines)
    list->addItem(line);
  column->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("OKBtn");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("CancelBtn");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  column->addWidget(buttons);
}

// ----- AboutDialog -----

AboutDialog::AboutDialog(const std::string& resourceFolder, const std::string& versionText, int demoIndex,
                         QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint),
      resourceFolder_(resourceFolder),
      versionText_(versionText),
      show_(demoIndex) {
  setObjectName("AboutDlg");
  setWindowTitle(session::kAboutCaption);
  setFixedSize(656, 527);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The caption is built from the version text alone, with the second argument left empty.
  auto* version = new QLabel(Q(session::CaptionText(versionText_, std::nullopt)));
  version->setObjectName("strVer");
  version->setStyleSheet("QLabel { background: #ffffe0; padding: 6px; font-weight: bold; }");
  column->addWidget(version);
  auto* slogan = new QLabel(session::kAboutSlogan);
  slogan->setObjectName("StaticText1");
  slogan->setStyleSheet("QLabel { background: black; color: white; padding: 4px; }");
  column->addWidget(slogan);
  image_ = new QLabel;
  image_->setObjectName("ImgDemo");
  image_->setScaledContents(true);
  image_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  // The filter lets a click on the picture close the dialog; see eventFilter.
  image_->installEventFilter(this);
  column->addWidget(image_, 1);

  auto* bar = new QWidget;
  auto* row = new QHBoxLayout(bar);
  static const char* kButtons[] = {"btnCadGerber", "btnPenDrawing", "btnVecWaterPaint", "btnPhoto"};
  static const char* kHints[] = {" Vectorize to Cad/Gerber", " Vectorize to Pen Drawing",
                                 "Vectorize to WaterPainting", "Vectorize to Photo"};
  static const char* kCaptions[] = {"CAD", "Pen", "Water", "Photo"};
  for (int tag = 0; tag < 4; ++tag) {
    auto* button = new QToolButton;
    button->setObjectName(kButtons[tag]);
    button->setText(kCaptions[tag]);
    button->setToolTip(kHints[tag]);
    // A type button stops the timer, shows the picture the slide show picks for that type, then
    // refreshes the play/pause icon to match the show's state.
    connect(button, &QToolButton::clicked, this, [this, tag] {
      timer_.stop();
      ShowDemoPicture(show_.TypeClicked(tag));
      UpdatePauseButton();
    });
    row->addWidget(button);
  }
  pause_ = new QPushButton;
  pause_->setObjectName("btnPause");
  pause_->setToolTip("Play / Pause Demo Display");
  connect(pause_, &QPushButton::clicked, this, [this] {
    // TogglePause reports whether the show runs afterwards, and the timer is started or stopped to
    // match.
    if (show_.TogglePause()) {
      timer_.start();
    } else {
      timer_.stop();
    }
    UpdatePauseButton();
  });
  row->addWidget(pause_);
  row->addStretch(1);
  auto* write = new ColorButton("Write to me");
  write->setObjectName("ColorButton1");
  write->SetFaceColor(0x80FFFF);  // light yellow
  // The mail goes through the platform helper directly, not through the shell's PlatformOps.
  connect(write, &QPushButton::clicked, this,
          [this] { platform::SendMail(platform::WriteToMeMail(versionText_)); });
  row->addWidget(write);
  auto* web = new QLabel(QString("<a href=\"%1\">%1</a>").arg(QUILL_MAKER_URL));
  web->setObjectName("lblWeb");
  web->setCursor(Qt::PointingHandCursor);
  // The web link opens in the system browser. The mail link instead builds a mail from the version
  // text and ignores its own href.
  connect(web, &QLabel::linkActivated, this,
          [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); });
  row->addWidget(web);
  auto* mail = new QLabel(QString("<a href=\"mail\">%1</a>").arg(QUILL_MAKER_MAIL));
  mail->setObjectName("lblEmail");
  mail->setCursor(Qt::PointingHandCursor);
  connect(mail, &QLabel::linkActivated, this,
          [this] { platform::SendMail(platform::AboutLabelMail(versionText_)); });
  row->addWidget(mail);
  column->addWidget(bar);

  // The timer starts in the constructor, so the show can advance before the dialog is shown; each
  // timeout shows whatever picture Tick returns.
  timer_.setInterval(session::kSlideIntervalMs);
  connect(&timer_, &QTimer::timeout, this, [this] { ShowDemoPicture(show_.Tick()); });
  timer_.start();
  UpdatePauseButton();
}

void AboutDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only non-spontaneous show events advance the show at once, and only while it runs; a show
  // event sent by the window system does not.
  if (!event->spontaneous() && show_.Running()) ShowDemoPicture(show_.Tick());
}

bool AboutDialog::eventFilter(QObject* watched, QEvent* event) {
  // A mouse release over the picture closes the dialog, and the event is still passed on.
  if (watched == image_ && event->type() == QEvent::MouseButtonRelease) close();
  return QDialog::eventFilter(watched, event);
}

void AboutDialog::ShowDemoPicture(int index) {
  // The picture is made at the label's current size, at least 1×1; setScaledContents stretches it
  // if the label is resized later.
  const QSize size(std::max(1, image_->width()), std::max(1, image_->height()));
  const std::optional<std::string> file = session::DemoPictureFile(resourceFolder_, index);
  // When there is no file for this index, the drawn built-in picture is shown without a type mark.
  if (!file) {
    picture_ = BuiltInPicture(size);
    fallback_ = true;
  } else {
    raster::Bitmap decoded;
    // A picture that cannot be decoded leaves the one on view.
    if (!raster::DecodeImageFile(*file, decoded).ok) return;
    // scaled(size) ignores the aspect ratio and stretches the demo picture to fit the label.
    picture_ = ToQImage(decoded).scaled(size);
    DrawTypeMark(picture_, index);
    fallback_ = false;
  }
  // pictureIndex_ and fallback_ record what is on view; a failed decode returns early and leaves
  // both unchanged.
  pictureIndex_ = index;
  image_->setPixmap(QPixmap::fromImage(picture_));
}

void AboutDialog::UpdatePauseButton() {
  pause_->setIcon(style()->standardIcon(show_.Running() ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
}

// ----- RasterToVectorDialog -----

RasterToVectorDialog::RasterToVectorDialog(session::RasterToVectorFields& fields,
                                           session::PlatformOps& platform, QWidget* parent)
    : QDialog(parent), fields_(fields), platform_(platform) {
  setObjectName("RastToVectFileDlg");
  setWindowTitle(session::kRasterToVectorCaption);
  resize(313, 307);
  auto* column = new QVBoxLayout(this);

  auto* typeBox = new QGroupBox("Vector Conversion Type");
  typeBox->setObjectName("rdgpVecType");
  auto* grid = new QGridLayout(typeBox);
  types_ = new QButtonGroup(this);
  static const char* kTypes[] = {"CAD/Gerber", "Pen Drawing", "WaterPainting", "Photo"};
  for (int i = 0; i < 4; ++i) {
    auto* button = new QRadioButton(kTypes[i]);
    types_->addButton(button, i);
    grid->addWidget(button, i / 2, i % 2);
  }
  // The stored type is taken modulo 4 to choose the radio button to check.
  types_->button(static_cast<int>(fields_.Type) % 4)->setChecked(true);
  column->addWidget(typeBox);

  auto* qualityRow = new QHBoxLayout;
  qualityRow->addWidget(new QLabel("Quality"));
  qualityRow->addWidget(new QLabel("Fine"));
  quality_ = new QSlider(Qt::Horizontal);
  quality_->setObjectName("tkbarRefit");
  // The range runs 0..10 between the Fine and Rough labels, and the field's value is set as is.
  quality_->setRange(0, 10);
  quality_->setValue(fields_.Quality);
  qualityRow->addWidget(quality_, 1);
  qualityRow->addWidget(new QLabel("Rough"));
  column->addLayout(qualityRow);

  // Adds a caption, a line edit holding the given text and a ".." browse button, and returns the
  // edit and the button so they can be wired up.
  auto fileRow = [&](const char* caption, const char* editName, const char* buttonName,
                     const std::string& text) {
    column->addWidget(new QLabel(caption));
    auto* row = new QHBoxLayout;
    auto* edit = new QLineEdit(Q(text));
    edit->setObjectName(editName);
    auto* browse = new QToolButton;
    browse->setObjectName(buttonName);
    browse->setText("..");
    row->addWidget(edit, 1);
    row->addWidget(browse);
    column->addLayout(row);
    return std::pair{edit, browse};
  };
  auto [raster, loadRaster] = fileRow("Raster File", "edRastFn", "sbLoadRastFn", fields_.RasterFile);
  auto [vector, loadVector] = fileRow("Vector File", "edVectFn", "sbLoadVectFn", fields_.VectorFile);
  raster_ = raster;
  vector_ = vector;
  connect(loadRaster, &QToolButton::clicked, this, [this] {
    session::FileDialogRequest request;
    request.Title = "Open";
    request.Filter = session::OpenPictureFilter();
    request.FileName = raster_->text().toStdString();
    // The edit changes only when the dialog is answered; cancelling leaves the typed path.
    if (const auto answer = platform_.OpenPictureDialog(request)) raster_->setText(Q(answer->FileName));
  });
  // Picking a vector file asks for a save name. The answer, with the chosen filter index, goes
  // through WithFilterExtension before it replaces the edit text.
  connect(loadVector, &QToolButton::clicked, this, [this] {
    session::FileDialogRequest request;
    request.Title = session::kVectorSaveTitle;
    request.Filter = session::kRasterToVectorSaveFilter;
    request.FileName = vector_->text().toStdString();
    // No overwrite question here: the conversion replaces the file.
    if (const auto answer = platform_.SaveDialog(request))
      vector_->setText(
          Q(session::WithFilterExtension(answer->FileName, request.Filter, answer->FilterIndex)));
  });

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("OKBtn");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("CancelBtn");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  column->addWidget(buttons);
}

// The fields are written only here, so Cancel leaves the caller's fields unchanged.
void RasterToVectorDialog::accept() {
  // checkedId() is -1 when no button is checked, and the max turns that into type 0.
  fields_.Type = static_cast<core::TImageType>(std::max(0, types_->checkedId()));
  fields_.Quality = quality_->value();
  fields_.RasterFile = raster_->text().toStdString();
  fields_.VectorFile = vector_->text().toStdString();
  QDialog::accept();
}

}  // namespace quill::app
