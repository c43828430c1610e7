#pragma once

// The raster every reader of this library fills: 24 bits per pixel, blue, green, red, rows
// padded to 4 bytes, exactly what a 24-bit BMP file gives.

#include <cstdint>
#include <memory>

#include "bmp_headers.h"
#include "raster.h"

namespace karvelin {

// Checks the size against the raster limits, then allocates the rows, black.
inline std::unique_ptr<TRaster> MakeRgbRaster(std::uint64_t width, std::uint64_t height) {
  auto raster = std::make_unique<TRaster>();
  raster->Allocate(width, height, DibRowBytes(width, 24));
  return raster;
}

}  // namespace karvelin
