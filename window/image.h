#pragma once

// The picture display: owns the picture, draws its graphic unscaled at its top-left corner and
// takes the picture's size whenever the picture changes (a picture smaller than 1 x 1 leaves
// the size alone).

#include <QImage>
#include <QWidget>

#include "picture.h"

namespace karvelin {

class TImage : public QWidget {
  Q_OBJECT

 public:
  explicit TImage(QWidget* parent = nullptr);

  TPicture& Picture() noexcept { return picture_; }
  const TPicture& Picture() const noexcept { return picture_; }

  // To be called after the picture's graphic has been replaced or emptied.
  void PictureChanged();
  // To be called after the raster's pixels have been written; they show at the next repaint.
  void PixelsChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The displayed form of the graphic, built on demand from the raster or icon.
  const QImage& Rendered();

  TPicture picture_;
  QImage rendered_;
  bool stale_ = true;
};

}  // namespace karvelin
