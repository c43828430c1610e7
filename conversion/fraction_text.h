#pragma once

// The fractional text of a plain colour at the speed of the integer forms. For one range N the
// value v = N·C/16777215 of a colour C lies in a decade that the colour's bit length and one
// threshold tell; y = v · 10^(15 - E) (E the number of digits before the point, 10^14 <= y <
// 10^15) is C times the decade's scale N·10^(15 - E)/16777215, held in 64.64 fixed point. Its
// whole part and the top bit of its fraction give the 15 digits, rounded half up.
//
// Why the extended steps give the same digits: they reach them through an 18-digit intermediate
// w that is off from 1000·y by less than three quarters of a unit. The value they scale is off
// from the exact one by a relative 2.1·2^-64 at most (two products rounded to 64 bits, and the
// reciprocal's 2^-72), the power of ten's product by 2^-64 more, so the scaled value, below
// 10^19, is off by less than 1.7 units of its last digit; rounded to an integer that is 0.67
// units for 18 digits, and for 19 digits, divided by ten and rounded again, 0.17 + 0.05 + 0.5 =
// 0.72. They round w half up at its 16th digit; so they round y the same way unless y's
// fraction lies within 0.00072 of one half. The fixed-point scale is short of the exact one by
// less than 2^-64, so the product is short of y by less than 2^-40: values whose fraction lies
// within 1/1024 (0.00098) of one half, about one in 512, take the extended steps instead.
//
// Why the 15 digits never leave their decade: the decade's first colour is the least whose exact
// value reaches 10^(E-1), and the product, short of it by less than 2^-40, still rounds to
// 10^14 or more; the exact value of the decade's last colour lies below 10^E by more than
// 10^(E-15) (the values are multiples of 1/16777215, none that close below a power of ten), so
// it rounds below 10^15. The product grows with the colour, so every colour between lies within
// too. Private to the conversion library; bench/prove_fraction checks every colour of a table of
// ranges and both ends of every decade of every range.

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

// The colour widened to 64 bits out of the compiler's sight: told that it is small and
// positive, GCC widens it with its sign and then multiplies the sign as well.
inline std::uint64_t Widened(std::uint32_t color) noexcept {
  std::uint64_t value = color;
#if defined(__GNUC__)
  __asm__("" : "+r"(value));
#endif
  return value;
}

}  // namespace fraction_detail

class TFractionTexts {
 public:
  // Every range from 1 to 32767, and the decimal separator of the texts.
  TFractionTexts(std::uint32_t range, char separator) noexcept;

  std::uint32_t Range() const noexcept { return range_; }
  char Separator() const noexcept { return separator_; }

  // WriteGeneral's text of NormalizedValue(color, range) for a plain colour from 1 to 16777215,
  // in the room's first bytes (16 more are scratch); returns its end. Answers nullptr for the
  // values below 0.0001 and those whose fraction lies too close to one half; the caller then
  // takes the extended steps. Little-endian processors only: elsewhere it always answers
  // nullptr.
  [[gnu::always_inline]] char* Write(TTextRoom<kGeneralRoom> room,
                                     std::uint32_t color) const noexcept {
    // The bit length less one, which the processor finds in one instruction.
    return WriteOf(lengths_[static_cast<std::size_t>(31 ^ std::countl_zero(color))], room, color);
  }

  // The same for one colour alone, without the table: only what its bit length needs is
  // worked out.
  static char* WriteOnce(TTextRoom<kGeneralRoom> room, std::uint32_t range, std::uint32_t color,
                         char separator) noexcept;

 private:
  static constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
  static constexpr std::uint64_t kWindow = std::uint64_t{1} << 54;  // 1/1024 of the unit

  // One decade of values, 10^(E-1) to 10^E: its scale N·10^(15 - E)/16777215 in 64.64 fixed
  // point (the fraction rounded down), and how its texts are laid out.
  struct TDecade {
    std::uint64_t Whole = 0;
    std::uint64_t Fraction = 0;
    // From 1 to 15 digits before the point: the bytes of the 16-byte text that stay where the
    // digits are, those that come from the digits one byte on, and the point in its place,
    // little-endian words; for E from -3 to 0: "0", the point and three zeros in Point[0].
    alignas(16) std::array<std::uint64_t, 2> Kept{};
    alignas(16) std::array<std::uint64_t, 2> Moved{};
    alignas(16) std::array<std::uint64_t, 2> Point{};
    std::int64_t Exponent = 0;  // E
  };
  // The colours of one bit length, 2^(L-1) to 2^L - 1: a factor of two, so that at most one
  // power of ten lies among their values.
  struct alignas(256) TLength {  // a power of two, so that finding a length takes one shift
    std::uint32_t Threshold = 0;  // the first colour of the next decade; beyond the length if none
    std::array<TDecade, 2> Decades;  // below the threshold, and from it on
  };

  static TLength LengthOf(std::uint32_t range, int bits, char separator) noexcept;

  [[gnu::always_inline]] static char* WriteOf(const TLength& length, TTextRoom<kGeneralRoom> room,
                                              std::uint32_t color) noexcept {
    using fraction_detail::Store;
    if constexpr (std::endian::native != std::endian::little) return nullptr;
    const TDecade& decade = length.Decades[color >= length.Threshold ? 1 : 0];
    // y = color · scale: the product with the fraction's 64 bits carries into the whole part.
    const std::uint64_t c = fraction_detail::Widened(color);
    const kernel::TWide fraction = kernel::MultiplyWide(c, decade.Fraction);
    const std::uint64_t leading = c * decade.Whole + fraction.High + (fraction.Low >> 63);
    // The fraction within 1/1024 of one half: the one rare branch. The 15 digits never leave
    // their decade (see above).
    if (fraction.Low - (kHalf - kWindow) < 2 * kWindow) return nullptr;

    const digits::TFifteenDigits digits(leading);
    const std::int64_t count = digits.Significant();
    const std::int64_t exponent = decade.Exponent;
    char* at = room.data();
    if (exponent > 0) [[likely]] {  // values from 1 on, the common case
      // The first E digits, the point, the rest: 16 bytes at most.
      digits.StorePointed(at, decade.Kept.data(), decade.Moved.data(), decade.Point.data());
      return at + (count > exponent ? count + 1 : exponent);
    }
    // Exponent notation below 0.0001.
    if (exponent < -3) return nullptr;
    // "0", the point, as many zeros as the exponent is below 1, then the digits.
    Store(at, decade.Point[0]);
    at += 2 - exponent;
    digits.Store(at);
    return at + count;
  }

  std::array<TLength, 24> lengths_{};
  std::uint32_t range_;
  char separator_;
};

// The texts of one range and separator, kept for the thread that writes them: built anew when
// either changes.
const TFractionTexts& FractionTextsOf(std::uint32_t range, char separator) noexcept;

}  // namespace karvelin
