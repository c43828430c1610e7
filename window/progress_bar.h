#pragma once

// A progress bar that keeps whatever range it is given and clamps positions into it. QProgressBar
// drops out-of-range values and turns into an animated busy indicator when its range is 0..0,
// which a one-row picture produces.
//
// A run sets the position for every pixel and handles no input meanwhile, so the bar repaints
// itself at once whenever its drawn part grows or shrinks by a pixel, but never more often than
// keeps its painting under one hundredth of the time between two repaints.

#include <QElapsedTimer>
#include <QWidget>

namespace karvelin {

class TProgressBar : public QWidget {
  Q_OBJECT

 public:
  explicit TProgressBar(QWidget* parent = nullptr);

  int Min() const noexcept { return min_; }
  int Max() const noexcept { return max_; }
  int Position() const noexcept { return position_; }
  // A maximum below the minimum is taken as the minimum.
  void SetMax(int maximum);
  void SetPosition(int position);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The width in pixels of the filled part at `position`.
  int FilledWidth(int position) const noexcept;
  void RepaintThrottled();
  // Tells a reader of the position.
  void Tell();

  // A reader hears of the bar in tenths and at its ends. A run sends its steps while it handles
  // no events, so each step told would reach a reader at once when the run ends: a flood in which
  // Orca drops what else the run's end says, its announcement among it.
  static constexpr qint64 kToldSteps = 10;

  int min_ = 0;
  int max_ = 100;
  int position_ = 0;
  int painted_ = 0;  // the filled width last painted
  int told_ = 0;     // the position a reader was last told of
  QElapsedTimer clock_;
  qint64 nextRepaint_ = 0;  // clock_ time before which a repaint would cost too much
};

}  // namespace karvelin
