#pragma once

// The 15 digits of a fractional text in one SSE2 register (every x86-64 processor has SSE2):
// the number's four groups of four digits are each spread over four 16-bit lanes and divided
// by 1000, 100, 10 and 1 at once, so that 16 digits take some twenty instructions instead of
// fifty on 64-bit integers.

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
    // 16-bit lanes 0 to 3: the groups in order, each times 4 for the divisions below.
    const __m128i pairs = _mm_or_si128(quotients, _mm_slli_epi64(remainders, 16));
    const __m128i groups = _mm_slli_epi16(_mm_shuffle_epi32(pairs, _MM_SHUFFLE(3, 1, 2, 0)), 2);
    const __m128i doubled = _mm_unpacklo_epi16(groups, groups);
    const __m128i first = Split(_mm_unpacklo_epi32(doubled, doubled));
    const __m128i second = Split(_mm_unpackhi_epi32(doubled, doubled));
    // 16 digits, the first a "0" of the 7-digit half: shifted out.
    digits_ = _mm_srli_si128(_mm_add_epi8(_mm_packus_epi16(first, second), _mm_set1_epi8('0')), 1);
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

 private:
  // Four 16-bit lanes of 4·g (g below 10000) to the four digits of g: 4·g·8389 / 2^25 is
  // g / 1000, 4·g·5243 / 2^21 is g / 100, 4·g·13108 / 2^18 is g / 10 and 4·g·32768 / 2^17 is g
  // (the high halves of two products, Muła's sequence); each lane then loses ten times the
  // lane before it.
  static __m128i Split(__m128i lanes) noexcept {
    const __m128i divided =
        _mm_mulhi_epu16(lanes, _mm_set_epi16(static_cast<short>(32768), 13108, 5243, 8389,
                                             static_cast<short>(32768), 13108, 5243, 8389));
    const __m128i leading = _mm_mulhi_epu16(
        divided, _mm_set_epi16(static_cast<short>(32768), 8192, 2048, 128,
                               static_cast<short>(32768), 8192, 2048, 128));
    return _mm_sub_epi16(leading, _mm_slli_epi64(_mm_mullo_epi16(leading, _mm_set1_epi16(10)), 16));
  }

  __m128i digits_;
};

}  // namespace karvelin::digits
