/*
 * Turns the picture's graphic into a QImage and paints it. A raster is copied row by row into an
 * RGB32 image, and an icon is decoded from its PNG data or copied from its ARGB pixels. TImage
 * keeps the result in rendered_ and rebuilds it only while stale_ is set. PictureChanged drops the
 * old image and resizes the widget, PixelsChanged only marks the image stale, and paintEvent
 * builds it on demand through Rendered.
 */
#include "image.h"

#include <QPaintEvent>
#include <QPainter>

#include "bitmap.h"

namespace karvelin {

namespace {

QImage RasterImage(const TBitmap& bitmap) {
  QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
  if (image.isNull()) return image;  // too large to display; the raster itself is unaffected
  // Each row is read straight into the image's scan line, which holds Width 32-bit pixels in this
  // format.
  for (int y = 0; y < bitmap.Height(); ++y)
    bitmap.ReadRowArgb(y, std::span(reinterpret_cast<std::uint32_t*>(image.scanLine(y)),
                                    static_cast<std::size_t>(bitmap.Width())));
  return image;
}

QImage IconImage(const TIcon& icon) {
  if (!icon.ImagePng.empty())
    return QImage::fromData(icon.ImagePng.data(), static_cast<int>(icon.ImagePng.size()), "PNG");
  // Negative sizes count as zero. The product is taken in size_t, so a 50000 x 50000 icon does not
  // overflow int.
  const auto pixels = static_cast<std::size_t>(std::max(icon.ImageWidth, 0)) *
                      static_cast<std::size_t>(std::max(icon.ImageHeight, 0));
  // Having no pixels, or fewer stored pixels than width times height, yields a null image, which
  // paintEvent skips.
  if (pixels == 0 || icon.ImageArgb.size() < pixels) return {};
  QImage image(icon.ImageWidth, icon.ImageHeight, QImage::Format_ARGB32);
  if (image.isNull()) return image;
  // Source rows lie ImageWidth pixels apart in ImageArgb.
  for (int y = 0; y < icon.ImageHeight; ++y)
    std::copy_n(icon.ImageArgb.data() + static_cast<std::size_t>(y) * icon.ImageWidth,
                icon.ImageWidth, reinterpret_cast<std::uint32_t*>(image.scanLine(y)));
  return image;
}

}  // namespace

TImage::TImage(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TImage::PictureChanged() {
  stale_ = true;
  rendered_ = QImage();
  if (const TGraphic* graphic = picture_.Graphic();
      graphic && graphic->Width() >= 1 && graphic->Height() >= 1)
    resize(graphic->Width(), graphic->Height());
  update();
}

void TImage::PixelsChanged() {
  stale_ = true;
  update();
}

const QImage& TImage::Rendered() {
  // The flag is cleared before building, so a build that gives a null image is not retried at
  // every paint, only after the next change.
  if (stale_) {
    stale_ = false;
    rendered_ = QImage();
    if (const TBitmap* bitmap = picture_.Bitmap())
      rendered_ = RasterImage(*bitmap);
    else if (const auto* icon = dynamic_cast<const TIcon*>(picture_.Graphic()))
      rendered_ = IconImage(*icon);
    // A metafile's records are not drawn: the box's background shows, as for no graphic.
  }
  return rendered_;
}

void TImage::paintEvent(QPaintEvent* event) {
  const TGraphic* graphic = picture_.Graphic();
  if (!graphic) return;
  const QImage& image = Rendered();
  if (image.isNull()) return;
  QPainter painter(this);
  if (picture_.Bitmap()) {
    // The graphic is drawn unscaled at the origin, so only the exposed rectangle is copied, at the
    // same coordinates.
    painter.drawImage(event->rect(), image, event->rect());
  } else {
    // An icon is drawn at the standard icon size, whatever size its chosen image has.
    painter.drawImage(QRect(0, 0, graphic->Width(), graphic->Height()), image);
  }
}

}  // namespace karvelin
