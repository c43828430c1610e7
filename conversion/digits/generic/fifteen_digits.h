#pragma once

// The 15 digits of a fractional text, on 64-bit integers: each half of the number is split
// into its digits a lane at a time within one word. For processors without a vector unit of
// their own here; the x86-64 build has its own copy of this header.

#include <bit>
#include <cstdint>
#include <cstring>

namespace karvelin::digits {

// The digits of value < 10^8 as eight bytes, the first digit in the lowest byte. Each step splits
// every lane of the word in two at once: 4 + 4 digits, then 2 + 2 in each half, then 1 + 1
// (multiplying by 10486 / 2^20 and by 103 / 2^10 divides lanes below 10000 and 100 exactly by
// 100 and by 10).
constexpr std::uint64_t EightDigits(std::uint64_t value) noexcept {
  const std::uint64_t halves = (value / 10000) | ((value % 10000) << 32);
  const std::uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007F;
  const std::uint64_t quarters = hundreds | ((halves - hundreds * 100) << 16);
  const std::uint64_t tens = ((quarters * 103) >> 10) & 0x000F000F000F000F;
  return (tens | ((quarters - tens * 10) << 8)) + 0x3030303030303030;
}

static_assert(EightDigits(12345678) == 0x3837363534333231);
static_assert(EightDigits(9999999) == 0x3939393939393930);

// The 15 digits of 10^14 <= value < 10^15, the first in the lowest byte (little-endian order).
class TFifteenDigits {
 public:
  explicit TFifteenDigits(std::uint64_t value) noexcept {
    const std::uint64_t top = EightDigits(value / 100'000'000) >> 8;  // its leading "0" dropped
    const std::uint64_t rest = EightDigits(value % 100'000'000);
    low_ = top | (rest << 56);
    high_ = rest >> 8;  // digits 9 to 15 in bytes 0 to 6, byte 7 zero
  }

  // Digits 1 to 8.
  std::uint64_t First8() const noexcept { return low_; }

  // The digits up to the last one that is not zero; the first never is.
  int Significant() const noexcept {
    constexpr std::uint64_t kZeros = 0x3030303030303030;
    const int highBits = 64 - std::countl_zero(high_ ^ (kZeros >> 8));
    const int lowBits = 64 - std::countl_zero(low_ ^ kZeros);
    return highBits != 0 ? 8 + (highBits + 7) / 8 : (lowBits + 7) / 8;
  }

  // The 15 digits and a byte of scratch.
  void Store(char* at) const noexcept {
    std::memcpy(at, &low_, sizeof low_);
    std::memcpy(at + 8, &high_, sizeof high_);
  }

  // The 15 digits with a point among them, in 16 bytes: the bytes of `kept` from the digits,
  // those of `moved` from the digits one byte on, and `point` or'd in (two words each).
  void StorePointed(char* at, const std::uint64_t* kept, const std::uint64_t* moved,
                    const std::uint64_t* point) const noexcept {
    const std::uint64_t low = (low_ & kept[0]) | ((low_ << 8) & moved[0]) | point[0];
    const std::uint64_t high =
        (high_ & kept[1]) | (((high_ << 8) | (low_ >> 56)) & moved[1]) | point[1];
    std::memcpy(at, &low, sizeof low);
    std::memcpy(at + 8, &high, sizeof high);
  }

 private:
  std::uint64_t low_;
  std::uint64_t high_;
};

}  // namespace karvelin::digits
