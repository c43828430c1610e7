#include "fraction_text.h"

#include <algorithm>

namespace karvelin {
namespace {

constexpr std::uint64_t kWhite = 0xFFFFFF;
constexpr int kLowestDecade = -8;  // every value is at least 1/16777215 > 10^-8
constexpr int kHighestDecade = 5;  // and at most 32767 < 10^5

constexpr std::uint64_t TenTo(int k) noexcept {
  std::uint64_t power = 1;
  for (int i = 0; i < k; ++i) power *= 10;
  return power;
}

// The least product range·C whose value range·C/16777215 is at least 10^k: 10^k·16777215, or,
// for k below 0, ceil(16777215 / 10^-k), since range·C·10^-k >= 16777215 holds for the integer
// range·C exactly from there on.
constexpr std::array<std::uint64_t, kHighestDecade - kLowestDecade + 1> kDecadeStarts = [] {
  std::array<std::uint64_t, kHighestDecade - kLowestDecade + 1> starts{};
  for (int k = kLowestDecade; k <= kHighestDecade; ++k) {
    starts[static_cast<std::size_t>(k - kLowestDecade)] =
        k >= 0 ? TenTo(k) * kWhite : (kWhite + TenTo(-k) - 1) / TenTo(-k);
  }
  return starts;
}();

constexpr std::uint64_t DecadeStart(int k) noexcept {
  return kDecadeStarts[static_cast<std::size_t>(k - kLowestDecade)];
}

// floor(10^s / 16777215) and 10^s mod 16777215 for s from 0 to 23.
struct TTenOverWhite {
  std::uint64_t Quotient;
  std::uint64_t Remainder;
};
constexpr std::array<TTenOverWhite, 24> kTensOverWhite = [] {
  std::array<TTenOverWhite, 24> table{};
  table[0] = {0, 1};
  for (std::size_t s = 1; s < table.size(); ++s) {
    const std::uint64_t ten = 10 * table[s - 1].Remainder;
    table[s] = {10 * table[s - 1].Quotient + ten / kWhite, ten % kWhite};
  }
  return table;
}();

}  // namespace

TFractionTexts::TLength TFractionTexts::LengthOf(std::uint32_t range, int bits,
                                                 char separator) noexcept {
  const std::uint64_t n = range;
  const std::uint64_t point = static_cast<unsigned char>(separator);
  // range·10^s/16777215 for s = 15 - E, from 10^s = q·16777215 + r. Only the decades that
  // colours of this length reach are made: their products stay below 10^15.
  const auto decadeOf = [n, point](int exponent) {
    const TTenOverWhite& ten = kTensOverWhite[static_cast<std::size_t>(15 - exponent)];
    const std::uint64_t spread = n * ten.Remainder;  // below 2^39
    const std::uint64_t rest = spread % kWhite;
    // rest · 2^64 / 16777215 in two steps of 32 bits.
    const std::uint64_t first = (rest << 32) / kWhite;
    const std::uint64_t second = (((rest << 32) % kWhite) << 32) / kWhite;
    TDecade decade;
    decade.Whole = n * ten.Quotient + spread / kWhite;
    decade.Fraction = (first << 32) | second;
    decade.Exponent = exponent;
    if (exponent > 0) {  // at most 5
      // Bytes 0 to E - 1 kept, byte E the point, bytes E + 1 to 15 moved, as 16 one-byte
      // lanes in two little-endian words.
      for (int byte = 0; byte < 16; ++byte) {
        const std::size_t word = static_cast<std::size_t>(byte / 8);
        const int shift = 8 * (byte % 8);
        if (byte < exponent) {
          decade.Kept[word] |= std::uint64_t{0xFF} << shift;
        } else if (byte == exponent) {
          decade.Point[word] |= point << shift;
        } else {
          decade.Moved[word] |= std::uint64_t{0xFF} << shift;
        }
      }
    } else {
      decade.Point[0] = (std::uint64_t{0x303030} << 16) | (point << 8) | '0';
    }
    return decade;
  };
  const std::uint64_t lowest = std::uint64_t{1} << (bits - 1);
  const std::uint64_t end = std::min(lowest << 1, kWhite + 1);  // one past the length
  // E of the lowest colour: 10^(E - 1) <= its value < 10^E.
  int k = kLowestDecade;
  while (k < kHighestDecade && n * lowest >= DecadeStart(k + 1)) ++k;
  const int exponent = k + 1;
  TLength length;
  length.Decades[0] = decadeOf(exponent);
  length.Decades[1] = length.Decades[0];
  length.Threshold = 0xFFFFFFFFu;
  if (exponent <= kHighestDecade) {
    const std::uint64_t threshold = (DecadeStart(exponent) + n - 1) / n;
    if (threshold < end) {
      length.Threshold = static_cast<std::uint32_t>(threshold);
      length.Decades[1] = decadeOf(exponent + 1);
    }
  }
  return length;
}

TFractionTexts::TFractionTexts(std::uint32_t range, char separator) noexcept
    : range_(range), separator_(separator) {
  for (int bits = 1; bits <= 24; ++bits) {
    lengths_[static_cast<std::size_t>(bits - 1)] = LengthOf(range, bits, separator);
  }
}

char* TFractionTexts::WriteOnce(TTextRoom<kGeneralRoom> room, std::uint32_t range,
                                std::uint32_t color, char separator) noexcept {
  return WriteOf(LengthOf(range, std::bit_width(color), separator), room, color);
}

const TFractionTexts& FractionTextsOf(std::uint32_t range, char separator) noexcept {
  thread_local TFractionTexts texts(255, '.');
  if (texts.Range() != range || texts.Separator() != separator) {
    texts = TFractionTexts(range, separator);
  }
  return texts;
}

}  // namespace karvelin
