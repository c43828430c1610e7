#include "placement.h"

#include <QEvent>
#include <QWidget>

namespace karvelin {

TPlaceByFrame::TPlaceByFrame(QWidget* window, TPosition position)
    : QObject(window), window_(window), position_(std::move(position)) {
  window->installEventFilter(this);
}

void TPlaceByFrame::Place() {
  placing_ = true;
  // For a window, move() sets the position of its frame.
  window_->move(position_(window_->frameGeometry().size()));
  placing_ = false;
}

bool TPlaceByFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_ || placing_) return false;
  switch (event->type()) {
    case QEvent::Show:
      // Before the window's own show handling, which would otherwise centre a dialog on its
      // parent.
      framePlaced_ = false;
      Place();
      break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Paint:
    case QEvent::WindowActivate:
      // The first of these that finds a frame: the window manager has framed the window, and
      // its outer size is now known (it tells no event of its own). Later moves are the user's.
      if (!framePlaced_ && window_->isVisible() &&
          window_->frameGeometry().size() != window_->size()) {
        framePlaced_ = true;
        Place();
      }
      break;
    default:
      break;
  }
  return false;
}

}  // namespace karvelin
