#pragma once

// The 15 digits of a fractional text in one SSE2 register (every x86-64 processor has SSE2):
// the number's four groups of four digits split into pairs and the pairs into digits, all
// lanes at once, so that 16 digits take some twenty instructions instead of fifty on 64-bit
// integers.

#include <emmintrin.h>

#include <bit>
#include <cstdint>

namespace karvelin::digits {

class TFifteenDigits {
 public:
  explicit TFifteenDigits(std::uint64_t value) noexcept {
    const auto top = static_cast<std::uint32_t>(value / 100'000'000);  // 7 digits
    const auto rest = static_cast<std::uint32_t>(value % 100'000'000);  // 8 digits
    // 32-bit lanes: top, 0, rest, 0. Each / 10000 by 0xD1B71759 / 2^45, exact below 2^32.
    const __m128i halves = _mm_set_epi32(0, static_cast<int>(rest), 0, static_cast<int>(top));
    const __m128i quotients =
        _mm_srli_epi64(_mm_mul_epu32(halves, _mm_set1_epi32(static_cast<int>(0xD1B71759u))), 45);
    const __m128i remainders =
        _mm_sub_epi32(halves, _mm_mul_epu32(quotients, _mm_set1_epi32(10000)));
    // The four groups of four digits in 32-bit lanes, then their pairs of digits in 16-bit
    // lanes (g / 100 is g·5243 / 2^19 below 43699), then the digits in bytes (p / 10 is
    // p·103 / 2^10 below 1000), the first of each pair in the lower byte.
    const __m128i groups = _mm_or_si128(quotients, _mm_slli_epi64(remainders, 32));
    const __m128i hundreds = _mm_srli_epi16(_mm_mulhi_epu16(groups, _mm_set1_epi16(5243)), 3);
    const __m128i pairs = _mm_or_si128(
        hundreds,
        _mm_slli_epi32(_mm_sub_epi16(groups, _mm_mullo_epi16(hundreds, Factor(100))), 16));
    const __m128i tens = _mm_srli_epi16(_mm_mullo_epi16(pairs, _mm_set1_epi16(103)), 10);
    const __m128i units = _mm_sub_epi16(pairs, _mm_mullo_epi16(tens, Factor(10)));
    const __m128i all = _mm_or_si128(tens, _mm_slli_epi16(units, 8));
    // 16 digits, the first a "0" of the 7-digit half: shifted out.
    digits_ = _mm_srli_si128(_mm_add_epi8(all, _mm_set1_epi8('0')), 1);
  }

  // Digits 1 to 8, the first in the lowest byte.
  std::uint64_t First8() const noexcept {
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(digits_));
  }

  // The digits up to the last one that is not zero; the first never is.
  int Significant() const noexcept {
    const auto zeros =
        static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(digits_, _mm_set1_epi8('0'))));
    return 32 - std::countl_zero(~zeros & 0x7FFFu);
  }

  // The 15 digits and a byte of scratch.
  void Store(char* at) const noexcept {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), digits_);
  }

  // The 15 digits with a point among them, in 16 bytes: the bytes of `kept` from the digits,
  // those of `moved` from the digits one byte on, and `point` or'd in (two words each).
  void StorePointed(char* at, const std::uint64_t* kept, const std::uint64_t* moved,
                    const std::uint64_t* point) const noexcept {
    const __m128i stay = _mm_and_si128(digits_, Load(kept));
    const __m128i move = _mm_and_si128(_mm_slli_si128(digits_, 1), Load(moved));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at),
                     _mm_or_si128(_mm_or_si128(stay, move), Load(point)));
  }

 private:
  // A factor in every 16-bit lane, opaque to the compiler: it would multiply by shifts and
  // additions instead, five instructions where one does.
  static __m128i Factor(short factor) noexcept {
    __m128i lanes = _mm_set1_epi16(factor);
    __asm__("" : "+x"(lanes));
    return lanes;
  }

  static __m128i Load(const std::uint64_t* words) noexcept {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(words));
  }

  __m128i digits_;
};

}  // namespace karvelin::digits
