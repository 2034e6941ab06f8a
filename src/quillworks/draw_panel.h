#pragma once
// The drawing panel: the picture at the place and size the shell computes, its two scroll bars,
// and the mouse and wheel forwarded to the shell in picture or panel coordinates. The picture is
// rendered by the shell and kept until the shell asks for a repaint; while an operation owns the
// engines the last picture is shown at the new size, so zoom and pan keep working.
#include <QScrollBar>
#include <QWidget>

#include "raster/bitmap.h"
#include "session/app_shell.h"

namespace quill::app {

class DrawPanel : public QWidget {
  Q_OBJECT
 public:
  DrawPanel(session::AppShell& shell, QWidget* parent = nullptr);

  // The shell's picture changed: render it again before it is next shown.
  void PictureChanged();
  // The picture moved or its scroll bars changed.
  void PlacementChanged();
  // Renders now when a repaint is pending (the mouse tools draw their highlight on the result).
  void RenderIfNeeded();
  // The picture as last rendered (empty before the first).
  const raster::Bitmap& RenderedPicture() const { return picture_; }
  QScrollBar* HorizontalBar() const { return hBar_; }
  QScrollBar* VerticalBar() const { return vBar_; }

 signals:
  // The pointer moved over the picture, at picture point (x, y).
  void PointerMoved(int x, int y);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  bool OnPicture(QPoint panelPoint) const;
  QPoint ToPicture(QPoint panelPoint) const;
  void ShowFeedback(const session::MouseFeedback& feedback);
  void SyncScrollBars();

  session::AppShell& shell_;
  QScrollBar* hBar_;
  QScrollBar* vBar_;
  raster::Bitmap picture_;
  bool dirty_ = true;
  bool syncing_ = false;
  Qt::MouseButtons held_;
};

}  // namespace quill::app
