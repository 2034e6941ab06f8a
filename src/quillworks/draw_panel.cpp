/*
 * Shows the shell's rendered picture on a dark panel with two scroll bars and passes pointer input
 * back to the shell. PictureChanged and size changes set dirty_. The next paint or mouse feedback
 * then renders at the placement size unless the shell is busy, so meanwhile the old picture_ is
 * drawn stretched. syncing_ keeps positions set from the shell from echoing back as scrolls, and
 * held_ keeps a drag begun on the picture reaching the shell after the pointer leaves it.
 */
#include "draw_panel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "qt_pictures.h"
#include "render/bitmap_canvas.h"

namespace quill::app {
namespace {

// Both bars take this thickness along the bottom and right edges, each stopping short of the
// other, so the bottom-right corner stays empty.
constexpr int kScrollBarThickness = 16;

// Other buttons give no value, and their presses and releases are dropped.
std::optional<vectorize::MouseButton> ButtonOf(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return vectorize::MouseButton::Left;
    case Qt::RightButton:
      return vectorize::MouseButton::Right;
    case Qt::MiddleButton:
      return vectorize::MouseButton::Middle;
    default:
      return std::nullopt;
  }
}

}  // namespace

DrawPanel::DrawPanel(session::AppShell& shell, QWidget* parent)
    : QWidget(parent),
      shell_(shell),
      hBar_(new QScrollBar(Qt::Horizontal, this)),
      vBar_(new QScrollBar(Qt::Vertical, this)) {
  setObjectName("pnlDraw");
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, p.color(QPalette::Dark));
  setPalette(p);
  // Move events then arrive with no button held, which MouseMove forwarding and PointerMoved need.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  hBar_->setObjectName("HScrollBar");
  vBar_->setObjectName("VScrollBar");
  hBar_->hide();
  vBar_->hide();
  // setValue in SyncScrollBars emits valueChanged too; syncing_ keeps that shell-chosen position
  // from being sent back as a scroll.
  connect(hBar_, &QScrollBar::valueChanged, this, [this](int value) {
    if (!syncing_) shell_.HorizontalScroll(value);
  });
  connect(vBar_, &QScrollBar::valueChanged, this, [this](int value) {
    if (!syncing_) shell_.VerticalScroll(value);
  });
}

void DrawPanel::PictureChanged() {
  dirty_ = true;
  update();
}

void DrawPanel::PlacementChanged() {
  const session::Placement& place = shell_.Picture();
  // Only a new size needs a render; a new Left or Top is read by paintEvent on every paint.
  if (place.Width != picture_.Width() || place.Height != picture_.Height()) dirty_ = true;
  SyncScrollBars();
  update();
}

void DrawPanel::RenderIfNeeded() {
  // While busy, dirty_ stays set, so the first paint after the engines are free renders.
  if (!dirty_ || shell_.IsBusy()) return;
  dirty_ = false;
  if (!shell_.PictureVisible() || !shell_.HasImage()) {
    picture_.Clear();
    return;
  }
  picture_ = shell_.RenderPicture(shell_.Picture().Width, shell_.Picture().Height);
}

void DrawPanel::SyncScrollBars() {
  syncing_ = true;
  const session::ScrollBars& bars = shell_.Bars();
  auto apply = [](QScrollBar* bar, const session::ScrollBarState& state) {
    bar->setVisible(state.Visible);
    bar->setRange(state.Min, state.Max);
    bar->setPageStep(state.LargeChange);
    // The range is set first so the new position is not clamped to the old range.
    bar->setValue(state.Position);
  };
  apply(hBar_, bars.Horizontal);
  apply(vBar_, bars.Vertical);
  syncing_ = false;
}

void DrawPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!shell_.PictureVisible()) return;
  RenderIfNeeded();
  const QImage image = WrapBitmap32(picture_);
  if (image.isNull()) return;
  const session::Placement& place = shell_.Picture();
  const QRect target(place.Left, place.Top, place.Width, place.Height);
  // Example: a 400 x 300 render with the placement grown to 800 x 600 while busy is stretched into
  // the target rectangle.
  if (image.width() == place.Width && image.height() == place.Height) {
    painter.drawImage(target.topLeft(), image);
  } else {
    // The engines are busy: the last picture stands in at the new size.
    painter.drawImage(target, image);
  }
}

void DrawPanel::resizeEvent(QResizeEvent*) {
  hBar_->setGeometry(0, height() - kScrollBarThickness, width() - kScrollBarThickness, kScrollBarThickness);
  vBar_->setGeometry(width() - kScrollBarThickness, 0, kScrollBarThickness, height() - kScrollBarThickness);
  shell_.SetDrawPanelSize({width(), height()});
}

bool DrawPanel::OnPicture(QPoint p) const {
  // Half-open bounds: with Left 10 and Width 100, x from 10 to 109 is on the picture.
  const session::Placement& place = shell_.Picture();
  return shell_.PictureVisible() && p.x() >= place.Left && p.y() >= place.Top &&
         p.x() < place.Left + place.Width && p.y() < place.Top + place.Height;
}

QPoint DrawPanel::ToPicture(QPoint p) const {
  return {p.x() - shell_.Picture().Left, p.y() - shell_.Picture().Top};
}

void DrawPanel::ShowFeedback(const session::MouseFeedback& feedback) {
  if (!feedback.Highlight) return;
  // Rendering first keeps a pending render from painting over the highlight, which is drawn into
  // picture_ itself and lasts until the next render.
  RenderIfNeeded();
  if (picture_.Empty()) return;
  render::BitmapCanvas canvas(picture_);
  shell_.DrawHighlight(canvas, *feedback.Highlight);
  update();
}

void DrawPanel::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  const auto button = ButtonOf(event->button());
  if (!button || !OnPicture(p)) return;
  // Only presses the shell received are recorded, so their moves off the picture and their release
  // are still forwarded.
  held_ |= event->button();
  const QPoint at = ToPicture(p);
  ShowFeedback(shell_.MouseDown(*button, event->modifiers().testFlag(Qt::ControlModifier), at.x(), at.y()));
}

void DrawPanel::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  // Like a picture control, the picture hears the pointer over it, and while a button it took is held.
  if (!OnPicture(p) && held_ == Qt::NoButton) return;
  const QPoint at = ToPicture(p);
  shell_.MouseMove(event->buttons().testFlag(Qt::RightButton), at.x(), at.y());
  if (OnPicture(p)) emit PointerMoved(at.x(), at.y());
}

void DrawPanel::mouseReleaseEvent(QMouseEvent* event) {
  const auto button = ButtonOf(event->button());
  // A release whose press was not taken, such as one begun off the picture, is ignored.
  if (!button || !held_.testFlag(event->button())) return;
  held_ &= ~Qt::MouseButtons(event->button());
  const QPoint at = ToPicture(event->position().toPoint());
  ShowFeedback(shell_.MouseUp(*button, at.x(), at.y()));
}

void DrawPanel::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  // Horizontal-only wheel motion has a zero y delta and is left unaccepted; the shell gets panel
  // coordinates, not picture ones.
  if (delta == 0) return;
  const QPoint p = event->position().toPoint();
  shell_.Wheel(p.x(), p.y(), delta > 0);
  event->accept();
}

}  // namespace quill::app
