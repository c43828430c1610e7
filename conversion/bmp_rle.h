#pragma once

// The run-length codes of RLE8 and RLE4 BMP files, walked one code at a time: the one decoder of
// the whole-file read and of the stream that reads a file's rows by positioned reads. Rows count
// from the bottom, as the codes store them; runs and deltas that leave the picture are clipped;
// the end of the data, or of the picture, ends the walk, and what it left out shows entry 0.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "bmp_reader.h"
#include "conversion_run.h"
#include "positioned_file.h"

namespace karvelin {

// Where a walk stands between two codes. Row and X are 64-bit: deltas and runs only add up.
struct TRleState {
  std::uint64_t Offset = 0;  // of the next code, in the pixel data
  std::int64_t X = 0;
  std::int64_t Row = 0;  // from the bottom
  bool Ended = false;    // the end of the picture's code, or data too short for a code
};

// What a walk stores: the picture's size, its colours as 4 bytes of blue, green, red, 0, and
// the columns [Lo, Hi) of the rows that `RowAt` gives (nullptr: a row not stored).
struct TRleTarget {
  // Width, height and colours from the file's headers, the columns all of them.
  static TRleTarget Of(const TBmpRows& rows);

  bool FourBit = false;
  std::int64_t Width = 0;
  std::int64_t Height = 0;
  std::int64_t Lo = 0;
  std::int64_t Hi = 0;
  std::array<std::array<std::uint8_t, 4>, 256> Bgrx{};
};

// The pixel data held in memory, as the whole-file read has it; the stream's source reads the
// file instead (the same three calls).
class TRleBytes {
 public:
  explicit TRleBytes(std::span<const std::uint8_t> data) noexcept : data_(data) {}
  // At least `n` bytes at Data() unless the data ends first: then the bytes left.
  std::size_t Ensure(std::size_t n) const noexcept { return std::min(n, data_.size() - pos_); }
  const std::uint8_t* Data() const noexcept { return data_.data() + pos_; }
  void Skip(std::size_t n) noexcept { pos_ += n; }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

// One code. Returns false, and marks the state Ended, when there is none: the end of the
// picture's code, or of the data. A walk past the top row returns false too, not Ended.
template <class Source, class RowAt>
bool RleStep(Source& source, TRleState& s, const TRleTarget& t, RowAt&& rowAt) {
  if (s.Ended || s.Row >= t.Height) return false;
  if (source.Ensure(2) < 2) {
    s.Ended = true;
    return false;
  }
  const unsigned count = source.Data()[0], value = source.Data()[1];
  source.Skip(2);
  s.Offset += 2;
  // Pixels s.X + k, k from `first` to `last`, their indices from `index(k)`.
  const auto store = [&](std::int64_t pixels, auto&& index) {
    std::uint8_t* row = rowAt(s.Row);
    if (row == nullptr) return;
    const std::int64_t from = std::max(s.X, t.Lo) - s.X;
    const std::int64_t to = std::min({s.X + pixels, t.Width, t.Hi}) - s.X;
    for (std::int64_t k = from; k < to; ++k) {
      std::memcpy(row + 4 * (s.X + k - t.Lo), t.Bgrx[index(static_cast<unsigned>(k))].data(), 4);
    }
  };
  if (count > 0) {
    store(count,
          [&](unsigned k) { return t.FourBit ? (k & 1 ? value & 0x0F : value >> 4) : value; });
    s.X += count;
    return true;
  }
  if (value == 0) {  // end of line
    s.X = 0;
    ++s.Row;
  } else if (value == 1) {  // end of picture
    s.Ended = true;
    return false;
  } else if (value == 2) {  // delta
    if (source.Ensure(2) < 2) {
      s.Ended = true;
      return false;
    }
    s.X += source.Data()[0];
    s.Row += source.Data()[1];
    source.Skip(2);
    s.Offset += 2;
  } else {  // absolute run of `value` pixels, padded to a 16-bit boundary
    const std::size_t bytes = t.FourBit ? (value + 1) / 2 : value;
    const std::size_t padded = bytes + (bytes & 1);
    const std::size_t there = source.Ensure(padded);
    const std::size_t available = std::min(bytes, there);
    // The data may end inside the run: only the pixels it holds.
    const std::int64_t pixels =
        t.FourBit ? std::min<std::int64_t>(value, 2 * static_cast<std::int64_t>(available))
                  : static_cast<std::int64_t>(available);
    const std::uint8_t* data = source.Data();
    store(pixels, [&](unsigned k) {
      return t.FourBit ? (k & 1 ? data[k / 2] & 0x0F : data[k / 2] >> 4) : data[k];
    });
    s.X += pixels;
    source.Skip(there);
    s.Offset += there;
  }
  return true;
}

// A run-length coded BMP file's rows read as the conversion needs them, never as a whole
// raster: one pass over the codes at the start notes where the walk stands every few KiB, and
// each reader walks its rows from the nearest note before them. The pixels are the whole
// read's; no raster limit applies; a file that shrinks while it is read fails at the first row
// of the band it lost.
std::unique_ptr<TPictureRaster> OpenRleStream(std::unique_ptr<TPositionedFile> file, TBmpRows rows);

}  // namespace karvelin
