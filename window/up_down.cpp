/*
 * Steps a position within min..max by one, through two stacked arrow buttons or the Up and Down
 * keys. Each step that stays in range notifies a reader of the new value and emits Click with the
 * button it stands for. SetPosition and SetRange only clamp and notify, without a Click. The
 * arrows take no focus, so the widget holds the focus itself and shows a focus frame only while it
 * has it.
 */
#include "up_down.h"

#include <QFocusFrame>
#include <QKeyEvent>
#include <QToolButton>
#include <algorithm>

#include "accessibility.h"

namespace karvelin {

namespace {

QToolButton* MakeArrow(QWidget* parent, Qt::ArrowType arrow, const char* name) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setArrowType(arrow);
  // Fixed-rate repeat while held: QAbstractButton's auto-repeat does not accelerate.
  button->setAutoRepeat(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  return button;
}

}  // namespace

TUpDown::TUpDown(QWidget* parent)
    : QWidget(parent),
      up_(MakeArrow(this, Qt::UpArrow, "up")),
      down_(MakeArrow(this, Qt::DownArrow, "down")) {
  // The arrows take no focus, so the focus lands on the pair as one control, and its keyPressEvent
  // handles the arrow keys.
  setFocusPolicy(Qt::StrongFocus);
  // Follows the arrows only while they have the focus (it shows itself with what it follows).
  focusFrame_ = new QFocusFrame(this);
  focusFrame_->hide();
  InstallAccessibility();
  connect(up_, &QToolButton::clicked, this, [this] { Step(+1, btNext); });
  connect(down_, &QToolButton::clicked, this, [this] { Step(-1, btPrev); });
}

void TUpDown::SetPosition(int position) {
  const int clamped = std::clamp(position, min_, max_);
  // An unchanged position tells no reader.
  if (clamped == position_) return;
  position_ = clamped;
  NotifyValueChanged(*this, position_);
}

// SetRange(5, 2), for example, makes the range 5..5 and pulls the position to 5.
void TUpDown::SetRange(int minimum, int maximum) {
  min_ = minimum;
  max_ = std::max(minimum, maximum);
  SetPosition(position_);
}

void TUpDown::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  focusFrame_->setWidget(this);
  focusFrame_->show();
}

void TUpDown::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  focusFrame_->setWidget(nullptr);
  focusFrame_->hide();
}

void TUpDown::keyPressEvent(QKeyEvent* event) {
  // Only bare Up and Down step. Other keys, modified arrows among them, get the widget's default
  // handling.
  if (event->key() == Qt::Key_Up && event->modifiers() == Qt::NoModifier) {
    Step(+1, btNext);
  } else if (event->key() == Qt::Key_Down && event->modifiers() == Qt::NoModifier) {
    Step(-1, btPrev);
  } else {
    QWidget::keyPressEvent(event);
  }
}

void TUpDown::Step(int delta, TUDBtnType button) {
  const int next = position_ + delta;
  // No wrap-around: at an end the click is swallowed and nobody hears of it.
  if (next < min_ || next > max_) return;
  position_ = next;
  NotifyValueChanged(*this, position_);
  emit Click(button);
}

void TUpDown::resizeEvent(QResizeEvent*) {
  // A height of 21, for example, gives the up arrow rows 0..9 and the down arrow the other 11
  // rows.
  const int upper = height() / 2;
  up_->setGeometry(0, 0, width(), upper);
  down_->setGeometry(0, upper, width(), height() - upper);
}

}  // namespace karvelin
