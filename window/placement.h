#pragma once

// Places a top-level window by its outer size, frame included, as the home platform's formulas
// have it. The window manager's frame is known only once the window is on the screen, so the
// window is placed when it is shown (by its bare size, which is the outer size where there is no
// frame) and placed once more when the frame turns up.

#include <QObject>
#include <QPoint>
#include <QSize>
#include <functional>

class QWidget;

namespace karvelin {

class TPlaceByFrame : public QObject {
 public:
  // `position` gives the outer top-left corner for an outer size. Owned by `window`.
  using TPosition = std::function<QPoint(const QSize& outer)>;
  TPlaceByFrame(QWidget* window, TPosition position);

  // Moves the window to where `position` puts its outer size as it is known now.
  void Place();

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window_;
  TPosition position_;
  bool framePlaced_ = false;  // placed by a frame that the window manager drew
  bool placing_ = false;
};

}  // namespace karvelin
