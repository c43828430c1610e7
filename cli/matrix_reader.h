#pragma once

// The way back from a text matrix to pixels: the values of the Win RGB and hexadecimal forms and
// of the normalized grey matrix, read row by row from a descriptor into 24-bit rows, or 16-bit
// grey samples into rows of two bytes a pixel. Memory: the read buffer, one row, and the rows
// read so far.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "matrix_format.h"
#include "pixel_form.h"
#include "progress.h"

namespace karvelin {

// Memory from malloc, released with free: a block that realloc can grow in place.
struct TFreeBytes {
  void operator()(std::uint8_t* bytes) const noexcept { std::free(bytes); }
};
using TMallocBytes = std::unique_ptr<std::uint8_t[], TFreeBytes>;

// The rows of a picture, top row first, each padded to a multiple of four bytes: in the layout of
// a 24-bit BMP row (blue, green, red) or, at two bytes a pixel, of a 16-bit grey PNG row (each
// sample big-endian). Kept in blocks so that no growth copies them. The first row, whose width
// is known only at its end, grows by realloc (which moves no pages of a large block on Linux)
// and then becomes the first block itself: a picture of one long row costs that row once.
class TPixelRows {
 public:
  // 3 or 2.
  explicit TPixelRows(int bytesPerPixel = 3) noexcept
      : pixelBytes_(static_cast<std::size_t>(bytesPerPixel)) {}

  int Width() const noexcept { return width_; }
  int Height() const noexcept { return height_; }
  int BytesPerPixel() const noexcept { return static_cast<int>(pixelBytes_); }
  std::size_t Stride() const noexcept { return stride_; }
  std::span<const std::uint8_t> Row(int y) const noexcept;

  // Adds the BytesPerPixel() bytes of the first row's next pixel; checks the loader's limits.
  void AddFirstRowPixel(const std::uint8_t* pixel);
  // Ends the first row: fixes the width (its pixel count), checking the loader's limits.
  void EndFirstRow();
  // Room for the next row after the first: Stride() bytes, whose padding is zero. Checks the
  // loader's limits first.
  std::uint8_t* AddRow();

 private:
  int width_ = 0;
  int height_ = 0;
  std::size_t stride_ = 0;
  std::size_t rowsPerBlock_ = 1;
  std::size_t firstUsed_ = 0;  // bytes of the first row so far
  std::size_t firstRoom_ = 0;  // its block's size
  std::vector<TMallocBytes> blocks_;
  std::size_t pixelBytes_;
};

// The result of reading one value.
enum class TValueStatus : std::uint8_t { Ok, Unknown, OutOfRange, Negative, Fraction };

// Reads one value in the form (not Auto): the colour 0x00BBGGRR. For NormalizedGray the value v
// (digits, optionally `decimal` and digits, optionally "E", "-" and digits; `decimal` as it
// stands in the file) becomes the grey g·65793 whose level g has the exact value range·g/255
// nearest to v, the even level on a tie; digits beyond the 19th significant one count exactly
// as far as they decide a tie. A number with a "-" in front is Negative, one beyond the form's
// top OutOfRange; anything else that is not a number of the form is Unknown.
TValueStatus ParseMatrixValue(std::string_view text, TMatrixForm form, std::int16_t range,
                              std::string_view decimal, TColor& color) noexcept;

// Reads one 16-bit sample: decimal digits, 0 to 65535, leading zeros allowed. Digits with a
// "-" in front are Negative, a larger number OutOfRange, digits, "." or `decimal` and digits a
// Fraction (whatever its digits); anything else is Unknown.
TValueStatus ParseSample16(std::string_view text, std::string_view decimal,
                           std::uint16_t& sample) noexcept;

// Reads the whole matrix from `fd`: at layout.Depth 8 into 24-bit rows, at 16 into rows of 16-bit
// samples. Throws EMatrixError for a faulty matrix, ESystemError for a
// failed read, EOutOfMemory beyond the limits; their messages leave naming the matrix to the
// line they stand in.
TPixelRows ReadMatrix(int fd, const TMatrixReading& layout, TProgressDisplay& progress,
                      std::uint64_t expectedSize);

}  // namespace karvelin
