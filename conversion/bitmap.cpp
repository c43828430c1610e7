/*
 * TBitmap owns a TRaster through a unique_ptr. Copies duplicate the raster, while moves hand it
 * over and leave the source with none. Size, depth and palette queries answer for an empty bitmap;
 * pixel access does not.
 */
#include "bitmap.h"

#include <cassert>

#include "bmp_headers.h"
#include "errors.h"
#include "raster.h"

namespace karvelin {

TBitmap::TBitmap() : raster_(std::make_unique<TRaster>()) {}
TBitmap::TBitmap(std::unique_ptr<TRaster> raster) noexcept : raster_(std::move(raster)) {
  assert(raster_);
}
TBitmap::~TBitmap() = default;
// Copying a moved-from bitmap still gives the copy a fresh, empty raster.
TBitmap::TBitmap(const TBitmap& other)
    : raster_(other.raster_ ? std::make_unique<TRaster>(*other.raster_)
                            : std::make_unique<TRaster>()) {}
TBitmap& TBitmap::operator=(const TBitmap& other) {
  // The copy is built first and then moved in, so a copy that throws leaves *this unchanged.
  if (this != &other) *this = TBitmap(other);
  return *this;
}
// A moved-from bitmap holds no raster and reads as 0 x 0.
TBitmap::TBitmap(TBitmap&&) noexcept = default;
TBitmap& TBitmap::operator=(TBitmap&&) noexcept = default;

TBitmap TBitmap::Create24(int width, int height) {
  // Negative sizes are refused before widening to 64 bits for the row size.
  if (width < 0 || height < 0) throw EInvalidGraphic(kMsgBitmapInvalid);
  auto raster = std::make_unique<TRaster>();
  const auto w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);
  raster->Allocate(w, h, DibRowBytes(w, 24));
  return TBitmap(std::move(raster));
}

int TBitmap::Width() const noexcept {
  return raster_ ? raster_->Width() : 0;
}
int TBitmap::Height() const noexcept {
  return raster_ ? raster_->Height() : 0;
}
int TBitmap::BitsPerPixel() const noexcept {
  // An empty bitmap reports 24 bits, the depth that Create24 makes.
  return raster_ ? raster_->BitsPerPixel() : 24;
}
const std::vector<TColor>& TBitmap::ColorTable() const noexcept {
  static const std::vector<TColor> kNone;
  return raster_ ? raster_->ColorTable() : kNone;
}

// Pixel access dereferences raster_ without a check, so it requires a bitmap that still holds a
// raster.
TColor TBitmap::GetPixel(int x, int y) const noexcept {
  return raster_->GetPixel(x, y);
}
void TBitmap::SetPixel(int x, int y, TColor color) noexcept {
  raster_->SetPixel(x, y, color);
}
void TBitmap::ReadRow(int x, int y, std::span<TColor> out) const noexcept {
  raster_->ReadRow(x, y, out);
}
void TBitmap::ReadRowArgb(int y, std::span<std::uint32_t> out) const noexcept {
  raster_->ReadRowArgb(y, out);
}

}  // namespace karvelin
