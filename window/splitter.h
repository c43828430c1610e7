#pragma once

// A vertical bar that resizes the control on its left, with a live preview bar during the drag
// and the change applied on release. The window's own layout then moves the bar and the
// control on its right; the splitter only sets its left neighbour's width.

#include <QWidget>

#include "form_layout.h"

class QRubberBand;

namespace karvelin {

class TSplitter : public QWidget {
  Q_OBJECT

 public:
  explicit TSplitter(QWidget* parent = nullptr);

  bool Dragging() const noexcept { return control_ != nullptr; }

 signals:
  // The left neighbour has taken a new width.
  void Moved();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The sibling whose area holds the point one pixel left of the bar's top-left corner.
  QWidget* FindControl() const;
  void ShowBar();
  void EndDrag();

  QWidget* control_ = nullptr;  // set only while a drag is under way
  QRubberBand* bar_ = nullptr;
  int pressX_ = 0;
  int startWidth_ = 0;
  TSplitterLimits limits_;
  int proposed_ = 0;
};

}  // namespace karvelin
