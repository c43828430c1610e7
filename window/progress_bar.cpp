#include "progress_bar.h"

#include <QStyleOptionProgressBar>
#include <QStylePainter>
#include <algorithm>

namespace karvelin {

TProgressBar::TProgressBar(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
}

void TProgressBar::SetMax(int maximum) {
  max_ = std::max(maximum, min_);
  SetPosition(position_);
  update();
}

void TProgressBar::SetPosition(int position) {
  const int clamped = std::clamp(position, min_, max_);
  // The run sets the position before every pixel; only a change is worth a repaint request.
  if (clamped == position_) return;
  position_ = clamped;
  update();
}

void TProgressBar::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionProgressBar option;
  option.initFrom(this);
  option.minimum = 0;
  // An empty range is drawn as an empty bar, never as the style's busy animation.
  option.maximum = std::max(max_ - min_, 1);
  option.progress = max_ > min_ ? position_ - min_ : 0;
  option.textVisible = false;
  option.state |= QStyle::State_Horizontal;
  painter.drawControl(QStyle::CE_ProgressBar, option);
}

}  // namespace karvelin
