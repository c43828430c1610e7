#pragma once

// A picture whose rows a decoder gives one after the other, top row first (PNG without
// interlacing, JPEG of one scan): the matrix pass's workers take them in the order of their
// bands, one worker decoding at a time, and format them side by side.

#include <cstdint>
#include <memory>
#include <span>

#include "conversion_run.h"

namespace karvelin {

class TRowDecoder {
 public:
  virtual ~TRowDecoder() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // The next rows as 24-bit blue, green, red, `stride` bytes apart, as many as `out` holds.
  // Throws at the row that cannot be decoded, after the rows before it were stored; `done`
  // then says how many.
  virtual void NextRows(std::span<std::uint8_t> out, std::size_t stride, int& done) = 0;
};

// The decoder's rows as a picture that the matrix pass reads as a stream.
std::unique_ptr<TPictureRaster> OrderedStream(std::unique_ptr<TRowDecoder> decoder);

}  // namespace karvelin
