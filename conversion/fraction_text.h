#pragma once

// The fractional text of a plain colour at the speed of the integer forms. For one range N the
// value v = N·C/16777215 of a colour C lies in a decade that the colour's bit length and one
// threshold tell; y = v · 10^(15 - E) (E the number of digits before the point, 10^14 <= y <
// 10^15) is C times the decade's scale N·10^(15 - E)/16777215, held in 64.64 fixed point. Its
// whole part and the top bit of its fraction give the 15 digits, rounded half up.
//
// Why the extended steps give the same digits: they reach them through an 18-digit intermediate
// that is off from 1000·y by one unit at most (two products rounded to 64 bits and the
// reciprocal's 2^-72, each a relative 2^-64 or less of a value below 2^61, then the rounding to
// an integer), and round it half up at its 16th digit; so they round y the same way unless y's
// fraction lies within 1/1000 of one half. The fixed-point scale is short of the exact one by
// less than 2^-64, so the product is short of y by less than 2^-40: values whose fraction lies
// within 1/256 of one half (about one in 128) take the extended steps instead. Private to the
// conversion library; bench/prove_fraction checks every colour of a table of ranges.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "extended_kernel.h"
#include "fifteen_digits.h"
#include "number_text.h"

namespace karvelin {

namespace fraction_detail {

inline void Store(char* at, std::uint64_t word) noexcept {
  std::memcpy(at, &word, sizeof word);
}

}  // namespace fraction_detail

class TFractionTexts {
 public:
  // Every range from 1 to 32767.
  explicit TFractionTexts(std::uint32_t range) noexcept;

  std::uint32_t Range() const noexcept { return range_; }

  // WriteGeneral's text of NormalizedValue(color, range) for a plain colour from 1 to 16777215,
  // in the room's first bytes (16 more are scratch); returns its end. Answers nullptr for the
  // values below 0.0001 and those whose fraction lies too close to one half; the caller then
  // takes the extended steps. Little-endian processors only: elsewhere it always answers
  // nullptr.
  [[gnu::always_inline]] char* Write(TTextRoom<kGeneralRoom> room, std::uint32_t color,
                                     char separator) const noexcept {
    return WriteOf(lengths_[static_cast<std::size_t>(std::bit_width(color))], room, color,
                   separator);
  }

  // The same for one colour alone, without the table: only what its bit length needs is
  // worked out.
  static char* WriteOnce(TTextRoom<kGeneralRoom> room, std::uint32_t range, std::uint32_t color,
                         char separator) noexcept;

 private:
  static constexpr std::uint64_t kTenTo14 = 100'000'000'000'000;
  static constexpr std::uint64_t kTenTo15 = 1'000'000'000'000'000;
  static constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
  static constexpr std::uint64_t kWindow = std::uint64_t{1} << 56;  // 1/256 of the unit

  // N·10^(15 - E)/16777215 in 64.64 fixed point, the fraction rounded down.
  struct TScale {
    std::uint64_t Whole = 0;
    std::uint64_t Fraction = 0;
  };
  // The colours of one bit length, 2^(L-1) to 2^L - 1: a factor of two, so that at most one
  // power of ten lies among their values.
  struct TLength {
    std::uint32_t Threshold = 0;  // the first colour of the next decade; beyond the length if none
    std::int32_t Exponent = 0;    // E of the colours below the threshold
    std::array<TScale, 2> Scales; // of E and of E + 1
  };

  static TLength LengthOf(std::uint32_t range, int bits) noexcept;

  [[gnu::always_inline]] static char* WriteOf(const TLength& length, TTextRoom<kGeneralRoom> room,
                                              std::uint32_t color, char separator) noexcept {
    using fraction_detail::Store;
    if constexpr (std::endian::native != std::endian::little) return nullptr;
    const bool next = color >= length.Threshold;
    const TScale& scale = length.Scales[next ? 1 : 0];
    const std::int64_t exponent = length.Exponent + static_cast<std::int64_t>(next);
    // y = color · scale: the product with the fraction's 64 bits carries into the whole part.
    const kernel::TWide fraction = kernel::MultiplyWide(color, scale.Fraction);
    const std::uint64_t whole = color * scale.Whole + fraction.High;
    const std::uint64_t leading = whole + (fraction.Low >> 63);
    // The fraction within 1/256 of one half, below 0.0001 and (never met) 15 digits out of
    // range: one rare branch for all three.
    const bool nearHalf = fraction.Low - (kHalf - kWindow) < 2 * kWindow;
    const bool outside = leading - kTenTo14 >= kTenTo15 - kTenTo14;
    if (nearHalf | outside | (exponent < -3)) return nullptr;

    const digits::TFifteenDigits digits(leading);
    const std::int64_t count = digits.Significant();
    char* at = room.data();
    if (exponent > 0) {
      // 1 to 5 digits before the point: all digits one byte on, then the first eight again
      // with the point in its place.
      digits.Store(at + 1);
      const std::uint64_t low = digits.First8();
      const int shift = 8 * static_cast<int>(exponent);
      const std::uint64_t below = (std::uint64_t{1} << shift) - 1;
      Store(at, (low & below) |
                    (std::uint64_t{static_cast<unsigned char>(separator)} << shift) |
                    ((low & ~below) << 8));
      return at + (count > exponent ? count + 1 : exponent);
    }
    // "0", the point, as many zeros as the exponent is below 1, then the digits.
    Store(at, (std::uint64_t{0x303030} << 16) |
                  (std::uint64_t{static_cast<unsigned char>(separator)} << 8) | '0');
    at += 2 - exponent;
    digits.Store(at);
    return at + count;
  }

  std::array<TLength, 25> lengths_{};
  std::uint32_t range_;
};

// The texts of one range, kept for the thread that writes them: built anew when the range
// changes.
const TFractionTexts& FractionTextsOf(std::uint32_t range) noexcept;

}  // namespace karvelin
