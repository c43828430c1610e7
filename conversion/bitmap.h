#pragma once

// A raster picture in the pixel format of the file it came from, and the BMP reader.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "picture.h"
#include "pixel_form.h"

namespace karvelin {

// Limits checked against a file's declared size before anything is allocated.
inline constexpr std::uint64_t kMaxBitmapPixels = std::uint64_t{1} << 28;
inline constexpr std::uint64_t kMaxBitmapBytes = std::uint64_t{1} << 30;

class TRaster;

class TBitmap : public TGraphic {
 public:
  TBitmap();  // an empty raster of 0 x 0
  // Takes over the rows the core's readers made.
  explicit TBitmap(std::unique_ptr<TRaster> raster) noexcept;
  ~TBitmap() override;
  TBitmap(const TBitmap&);
  TBitmap& operator=(const TBitmap&);
  TBitmap(TBitmap&&) noexcept;
  TBitmap& operator=(TBitmap&&) noexcept;

  // A raster of one byte per channel (24 bits), every pixel black. For tests and tools.
  static TBitmap Create24(int width, int height);

  const char* ClassName() const noexcept override { return "TBitmap"; }
  int Width() const noexcept override;
  int Height() const noexcept override;

  int BitsPerPixel() const noexcept;
  // The colour table of an indexed raster (0x00BBGGRR each); empty otherwise.
  const std::vector<TColor>& ColorTable() const noexcept;

  // 0 <= x < Width(), 0 <= y < Height(); y = 0 is the top row whatever the file's row order.
  TColor GetPixel(int x, int y) const noexcept;
  // Stores the nearest colour the raster's format holds (nearest table entry when indexed).
  void SetPixel(int x, int y, TColor color) noexcept;

  // Pixels x, x + 1, ... of row y, as many as `out` holds; the same values as GetPixel.
  void ReadRow(int x, int y, std::span<TColor> out) const noexcept;

  // Row y as 0xFFRRGGBB values, for display; `out` holds at least Width() values.
  void ReadRowArgb(int y, std::span<std::uint32_t> out) const noexcept;

 private:
  std::unique_ptr<TRaster> raster_;  // null only once moved from
};

// Reads a BMP file held in memory. Throws EInvalidGraphic, EReadError, EOutOfMemory.
TBitmap ReadBmp(std::span<const std::uint8_t> data);

}  // namespace karvelin
