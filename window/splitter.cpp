/*
 * Resizes the sibling on the splitter's left by dragging. A left press picks that sibling, notes
 * the press's screen x and the sibling's width, and fixes the limits for the whole drag. Each move
 * clamps a proposed width and shows a line at that spot. Release sets the width and emits Moved,
 * while Escape anywhere ends the drag without resizing. A non-null control_ marks a drag under
 * way, and EndDrag clears it, hides the line and removes the application-wide filter.
 */
#include "splitter.h"

#include <qdrawutil.h>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QStyleOptionFrame>
#include <algorithm>

namespace karvelin {

TSplitter::TSplitter(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::SplitHCursor);
  setFocusPolicy(Qt::NoFocus);
}

void TSplitter::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().button());
  qDrawShadePanel(&painter, rect(), palette(), false, 1);
}

QWidget* TSplitter::FindControl() const {
  QWidget* parent = parentWidget();
  if (!parent) return nullptr;
  // Of several siblings under this point, the first among the parent's children wins.
  const QPoint probe(x() - 1, y());
  for (QObject* child : parent->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (widget && widget != this && !widget->isWindow() && widget->isVisibleTo(parent) &&
        widget->geometry().contains(probe))
      return widget;
  }
  return nullptr;
}

void TSplitter::mousePressEvent(QMouseEvent* event) {
  // A second press during a drag is ignored, so the start width and limits of the first press stay
  // fixed.
  if (event->button() != Qt::LeftButton || Dragging()) return;
  QWidget* control = FindControl();
  if (!control) return;
  control_ = control;
  pressX_ = qRound(event->globalPosition().x());
  startWidth_ = control->width();
  // Fixed for the whole drag: the bar itself and the minimum of the area on its right stay
  // visible.
  limits_ = SplitterLimits(parentWidget()->width(), control->width() + width(), control->width(),
                           kFormDpi);
  proposed_ = limits_.Clamp(startWidth_);
  if (!bar_) bar_ = new QRubberBand(QRubberBand::Line, parentWidget());
  ShowBar();
  // Escape reaches whichever control has the focus; listen for it application-wide.
  qApp->installEventFilter(this);
}

void TSplitter::mouseMoveEvent(QMouseEvent* event) {
  if (!Dragging()) return;
  // For example, a press at screen x 300 on a control 200 wide, then a move to x 340, proposes
  // Clamp(240).
  const int moved = qRound(event->globalPosition().x()) - pressX_;
  proposed_ = limits_.Clamp(startWidth_ + moved);
  ShowBar();
}

void TSplitter::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !Dragging()) return;
  // Copied first, because EndDrag clears control_.
  QWidget* control = control_;
  const int width = proposed_;
  EndDrag();
  control->resize(width, control->height());
  emit Moved();
}

bool TSplitter::eventFilter(QObject* watched, QEvent* event) {
  if (Dragging() && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    EndDrag();
    // Returning true keeps Escape from the focused control as well as ending the drag.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TSplitter::ShowBar() {
  // The line goes where the splitter's left edge would be at the proposed width, with the
  // splitter's own top, width and height, in the parent's coordinates.
  bar_->setGeometry(control_->x() + proposed_, y(), width(), height());
  bar_->show();
  bar_->raise();
}

void TSplitter::EndDrag() {
  qApp->removeEventFilter(this);
  if (bar_) bar_->hide();
  control_ = nullptr;
}

}  // namespace karvelin
