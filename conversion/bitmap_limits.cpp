#include "bitmap_limits.h"

#include <algorithm>
#include <string>

#include "bitmap.h"
#include "errors.h"
#include "raster.h"

namespace karvelin {
namespace {

std::uint64_t pixelLimit = kMaxBitmapPixels;

[[noreturn]] void ThrowTooLarge(std::uint64_t width, std::uint64_t height) {
  std::string size = std::to_string(width);
  size += " \u00D7 ";
  size += std::to_string(height);
  throw EOutOfMemory(kMsgBitmapTooLarge, size);
}

}  // namespace

std::uint64_t BitmapPixelLimit() noexcept {
  return pixelLimit;
}

void SetBitmapPixelLimit(std::uint64_t pixels) noexcept {
  pixelLimit = pixels == 0 ? kMaxBitmapPixels : std::min(pixels, kMaxBitmapPixels);
}

void CheckRasterSize(std::uint64_t width, std::uint64_t height, std::uint64_t stride) {
  // width and height are at most 2^31, so their product fits in 64 bits. An empty side counts
  // as 1: a raster 10^9 pixels wide and 0 high holds nothing, but whoever shows it or walks its
  // rows would still pay for its other side.
  if (std::max<std::uint64_t>(width, 1) * std::max<std::uint64_t>(height, 1) > pixelLimit)
    ThrowTooLarge(width, height);
  if (stride > kMaxBitmapBytes || stride * height > kMaxBitmapBytes) ThrowTooLarge(width, height);
}

}  // namespace karvelin
