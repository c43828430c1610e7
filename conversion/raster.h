#pragma once

// The storage behind TBitmap: rows in one of the formats a BMP file stores, the colour table
// with its nearest-colour cache, and the size limits checked before anything is allocated.
// Internal to the core: the front ends see only TBitmap.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "byte_buffer.h"
#include "pixel_form.h"

namespace karvelin {

enum class TPixelLayout : std::uint8_t {
  Index1,
  Index4,
  Index8,
  Masked16,
  Bgr24,
  Bgrx32,
  Masked32
};

// One channel of a bit-field pixel. `Max` is the mask shifted down, so a value v widens to
// v × 255 / Max, rounded: the largest value becomes 255 whatever the channel's width.
struct TChannel {
  std::uint32_t Mask = 0;
  std::uint32_t Shift = 0;
  std::uint32_t Max = 0;
  // ceil(2^40 / Max) for channels of at most 16 bits, whose widening then needs no division;
  // 0 for wider channels (and for an empty mask), which divide.
  std::uint64_t Reciprocal = 0;

  static TChannel FromMask(std::uint32_t mask) noexcept;
  std::uint32_t Widen(std::uint32_t pixel) const noexcept;
  std::uint32_t Narrow(std::uint32_t level) const noexcept;
};

// Refuses a raster beyond the pixel limit (BitmapPixelLimit) or the byte limit before anything
// is allocated: throws EOutOfMemory naming the size.
void CheckRasterSize(std::uint64_t width, std::uint64_t height, std::uint64_t stride);

class TRaster {
 public:
  int Width() const noexcept { return width_; }
  int Height() const noexcept { return height_; }
  int BitsPerPixel() const noexcept { return bitsPerPixel_; }
  std::size_t Stride() const noexcept { return stride_; }
  const std::vector<TColor>& ColorTable() const noexcept { return table_; }

  // Checks the size, then allocates the rows zeroed, top row first.
  void Allocate(std::uint64_t width, std::uint64_t height, std::uint64_t stride);
  // Checks the size, then takes `file` over as the rows: they start at `pixelStart`, bottom row
  // first unless `topDown`. Of the rows' bytes, the first `supplied` are the file's; the rest,
  // and whatever the file is too short for, become 0.
  void Adopt(TByteBuffer&& file, std::size_t pixelStart, std::size_t supplied, std::uint64_t width,
             std::uint64_t height, std::uint64_t stride, bool topDown);

  // Makes the raster `rows` rows of `width` pixels and `stride` bytes, keeping its layout, table
  // and masks and reusing its bytes, and returns the rows' bytes in the order a file stores them
  // (bottom row first unless `topDown`), for the caller to fill. For a reader that holds a few
  // rows of a picture at a time; no size limit applies.
  std::span<std::uint8_t> Window(std::uint64_t width, std::uint64_t rows, std::uint64_t stride,
                                 bool topDown);

  void SetLayout(TPixelLayout layout, int bitsPerPixel) noexcept;
  // The table padded to 256 entries with entry 0 backs the indexed reads.
  void SetTable(std::vector<TColor> entries);
  void ClearTable() noexcept { table_.clear(); }
  void SetMasks(std::uint32_t red, std::uint32_t green, std::uint32_t blue) noexcept;
  // Table entry `index`, or entry 0 (black without a table) past the table's end.
  TColor Entry(unsigned index) const noexcept { return lookup_[index & 0xFF]; }

  // Row y, 0 at the top, Stride() bytes.
  std::span<const std::uint8_t> Row(int y) const noexcept;
  std::span<std::uint8_t> Row(int y) noexcept;

  TColor GetPixel(int x, int y) const noexcept;
  // Stores the nearest colour the layout holds.
  void SetPixel(int x, int y, TColor color) noexcept;
  // Pixels x, x + 1, ... of row y, as many as `out` holds (x + out.size() <= Width()).
  void ReadRow(int x, int y, std::span<TColor> out) const noexcept;
  // Row y as 0xFFRRGGBB values, one per column.
  void ReadRowArgb(int y, std::span<std::uint32_t> out) const noexcept;

 private:
  std::size_t RowOffset(int y) const noexcept;
  TColor Masked(std::uint32_t value) const noexcept;
  int NearestIndex(TColor color) noexcept;

  int width_ = 0;
  int height_ = 0;
  int bitsPerPixel_ = 24;
  TPixelLayout layout_ = TPixelLayout::Bgr24;
  std::size_t stride_ = 0;
  // Row y (0 at the top) starts at origin_ + y × step_: a raster read from a file keeps the
  // file's bytes, headers included, and its row order.
  TByteBuffer bytes_;
  std::size_t origin_ = 0;
  std::ptrdiff_t step_ = 0;
  std::vector<TColor> table_;
  // The table padded to 256 entries with entry 0, so an index past the table reads as entry 0
  // without a test.
  std::array<TColor, 256> lookup_{};
  std::array<TChannel, 3> channels_{};  // red, green, blue, for the masked layouts

  // Nearest-entry answers of recent writes into an indexed raster; a grey pass writes the same
  // few colours over and over.
  static constexpr std::size_t kCacheSize = 4096;
  std::array<TColor, kCacheSize> cacheColor_{};
  std::array<std::int16_t, kCacheSize> cacheIndex_{};
};

}  // namespace karvelin
