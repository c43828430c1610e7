#pragma once

// A progress bar that keeps whatever range it is given and clamps positions into it. QProgressBar
// drops out-of-range values and turns into an animated busy indicator when its range is 0..0,
// which a one-row picture produces.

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
  int min_ = 0;
  int max_ = 100;
  int position_ = 0;
};

}  // namespace karvelin
