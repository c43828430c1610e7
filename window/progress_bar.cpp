#include "progress_bar.h"

#include <QStyleOptionProgressBar>
#include <QStylePainter>
#include <algorithm>

#include "accessibility.h"

namespace karvelin {

TProgressBar::TProgressBar(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  InstallAccessibility();
}

void TProgressBar::SetMax(int maximum) {
  max_ = std::max(maximum, min_);
  SetPosition(position_);
  Tell();
  update();
}

void TProgressBar::SetPosition(int position) {
  const int clamped = std::clamp(position, min_, max_);
  // The run sets the position before every pixel; only a change can be seen.
  if (clamped == position_) return;
  // A bar that goes back starts over (the next pass of a run): its first step shows at once.
  const bool back = clamped < position_;
  if (back) nextRepaint_ = 0;
  position_ = clamped;
  if (back || position_ == min_ || position_ == max_ ||
      (qint64{position_} - told_) * kToldSteps >= qint64{max_} - min_)
    Tell();
  if (FilledWidth(position_) == painted_) return;
  RepaintThrottled();
}

void TProgressBar::Tell() {
  told_ = position_;
  NotifyValueChanged(*this, position_);
}

int TProgressBar::FilledWidth(int position) const noexcept {
  const qint64 span = qint64{max_} - min_;
  if (span <= 0) return 0;
  const qint64 inner = std::max(0, width() - 2);  // inside the frame
  return static_cast<int>((qint64{position} - min_) * inner / span);
}

void TProgressBar::RepaintThrottled() {
  // Painting a hundred times less often than it takes keeps a run's extra cost under 1 %.
  constexpr qint64 kCostFactor = 100;
  if (!isVisible()) return;
  if (!clock_.isValid()) clock_.start();
  const qint64 start = clock_.nsecsElapsed();
  if (start < nextRepaint_) {
    update();  // at the latest when the run ends
    return;
  }
  repaint();
  const qint64 end = clock_.nsecsElapsed();
  nextRepaint_ = end + kCostFactor * (end - start);
}

void TProgressBar::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionProgressBar option;
  option.initFrom(this);
  option.minimum = 0;
  // An empty range is drawn as an empty bar, never as the style's busy animation.
  option.maximum = std::max(max_ - min_, 1);
  option.progress = max_ > min_ ? position_ - min_ : 0;
  painted_ = FilledWidth(position_);
  option.textVisible = false;
  option.state |= QStyle::State_Horizontal;
  painter.drawControl(QStyle::CE_ProgressBar, option);
}

}  // namespace karvelin
