#pragma once

// The one way the picture readers take bytes out of a file held in memory. Every read is checked
// against the end of the data; a read that would pass it throws EReadError, as a short read of
// the file itself would.

#include <cstddef>
#include <cstdint>
#include <span>

#include "errors.h"

namespace karvelin {

class TByteReader {
 public:
  explicit TByteReader(std::span<const std::uint8_t> data) noexcept : data_(data) {}

  std::size_t Position() const noexcept { return pos_; }
  std::size_t Size() const noexcept { return data_.size(); }
  std::size_t Remaining() const noexcept { return data_.size() - pos_; }

  // Moves to `position`, which may be the end of the data but not past it.
  void Seek(std::uint64_t position) {
    if (position > data_.size()) Fail();
    pos_ = static_cast<std::size_t>(position);
  }
  // Passes over `count` bytes; 64 bits so that a count taken from a header cannot wrap.
  void Skip(std::uint64_t count) {
    if (count > Remaining()) Fail();
    pos_ += static_cast<std::size_t>(count);
  }
  // The next `count` bytes, which stay owned by the data.
  std::span<const std::uint8_t> Bytes(std::uint64_t count) {
    if (count > Remaining()) Fail();
    const auto bytes = data_.subspan(pos_, static_cast<std::size_t>(count));
    pos_ += bytes.size();
    return bytes;
  }

  std::uint8_t U8() { return Bytes(1)[0]; }
  std::uint16_t U16() {
    const auto b = Bytes(2);
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
  }
  std::uint32_t U32() {
    const auto b = Bytes(4);
    return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
           std::uint32_t{b[3]} << 24;
  }
  std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }

 private:
  [[noreturn]] static void Fail() { throw EReadError(kMsgStreamRead); }

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

}  // namespace karvelin
