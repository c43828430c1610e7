#pragma once

// The way back from a text matrix to pixels: the values of the Win RGB and hexadecimal forms and
// of the normalized grey matrix, read row by row from a descriptor into 24-bit rows. Memory: the
// read buffer, one row, and the rows read so far.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "matrix_format.h"
#include "pixel_form.h"
#include "progress.h"

namespace karvelin {

// The rows of a picture in the order and layout of a 24-bit BMP row (blue, green, red, padded to
// a multiple of four bytes), top row first, kept in blocks so that no growth copies them.
class TPixelRows {
 public:
  int Width() const noexcept { return width_; }
  int Height() const noexcept { return height_; }
  std::size_t Stride() const noexcept { return stride_; }
  std::span<const std::uint8_t> Row(int y) const noexcept;

  // Fixes the width; rows are added after it. Checks the loader's limits.
  void Start(std::uint64_t width);
  // Appends a row of Stride() bytes, checking the loader's limits first.
  void Append(std::span<const std::uint8_t> row);

 private:
  int width_ = 0;
  int height_ = 0;
  std::size_t stride_ = 0;
  std::size_t rowsPerBlock_ = 1;
  std::vector<std::vector<std::uint8_t>> blocks_;
};

// The result of reading one value.
enum class TValueStatus : std::uint8_t { Ok, Unknown, OutOfRange };

// Reads one value in the form (not Auto): the colour 0x00BBGGRR. For NormalizedGray the value v
// (digits, optionally `decimal` and digits, optionally "E", "-" and digits; `decimal` as it
// stands in the file) becomes the grey g·65793 whose level g has the exact value range·g/255
// nearest to v, the even level on a tie.
TValueStatus ParseMatrixValue(std::string_view text, TMatrixForm form, std::int16_t range,
                              std::string_view decimal, TColor& color) noexcept;

// Reads the whole matrix from `fd` (`what` names it in messages). Throws EMatrixError for a
// faulty matrix, ESystemError for a failed read, EOutOfMemory beyond the limits.
TPixelRows ReadMatrix(int fd, const std::string& what, const TMatrixLayout& layout,
                      TProgressDisplay& progress, std::uint64_t expectedSize);

}  // namespace karvelin
