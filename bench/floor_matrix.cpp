// The floor: what writing the matrix of a 24-bit BMP costs with nothing but the arithmetic in
// the way. The file is mapped into memory, each form is one tight loop over the pixel rows, and
// the text goes out with write(2) from one buffer of a few hundred kilobytes, reused: a buffer
// for the whole matrix was measured slower here, by the page faults of its fresh memory (some
// 0.4 s for 40 MB on this machine's virtual memory). No raster, no progress, no checks beyond
// what this loop needs. Its output is byte for byte karvelin-matrix's with a tab as the
// separator, so the two can be timed side by side (bench/floor_compare).
//
//   karvelin-floor-matrix winrgb|fraction PICTURE.bmp [RANGE [DECIMAL_SEPARATOR]] > OUT
//
// Win RGB has its own digit loop (four-digit groups). The fraction is worked out here from
// integers alone, none of the tool's code: the colour's product with the scale, that with the
// range and that with the power of ten are exact 128-bit integer products, each rounded to a
// 64-bit significand, ties to even, as the extended steps round them; the 18-digit
// intermediate is rounded to 15 digits half up, and the text laid out as the general format
// does. So its text is the tool's by construction, and checked against it byte for byte
// (bench/floor_compare --check). Plain as it is, this loop is slower than the tool's path for
// the fraction, which works out per range what every colour of a bit length shares.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "karvelin-floor-matrix: %s\n", what);
  std::exit(1);
}

std::uint32_t Read32(const std::uint8_t* at) {
  return at[0] | (at[1] << 8) | (at[2] << 16) | (std::uint32_t{at[3]} << 24);
}

constexpr std::array<char, 4 * 10000> kGroups = [] {
  std::array<char, 4 * 10000> groups{};
  for (int v = 0; v < 10000; ++v) {
    groups[4 * v] = static_cast<char>('0' + v / 1000);
    groups[4 * v + 1] = static_cast<char>('0' + v / 100 % 10);
    groups[4 * v + 2] = static_cast<char>('0' + v / 10 % 10);
    groups[4 * v + 3] = static_cast<char>('0' + v % 10);
  }
  return groups;
}();

inline char* Lead(char* at, std::uint32_t v) {
  const std::uint32_t length = 1 + (v >= 10) + (v >= 100) + (v >= 1000);
  std::memcpy(at, kGroups.data() + 4 * v + 4 - length, 4);
  return at + length;
}

// A plain colour, at most 8 digits.
inline char* WinRgb(char* at, std::uint32_t v) {
  if (v < 10000) return Lead(at, v);
  at = Lead(at, v / 10000);
  std::memcpy(at, kGroups.data() + 4 * (v % 10000), 4);
  return at + 4;
}

// A value m · 2^e with m of 64 bits, its top bit set.
struct TFloat {
  std::uint64_t M;
  int E;
};

__extension__ typedef unsigned __int128 TU128;

// x · 2^e rounded to a 64-bit significand, ties to even; x > 0.
inline TFloat Round64(TU128 x, int e) {
  const std::uint64_t high = static_cast<std::uint64_t>(x >> 64);
  const int length =
      high != 0 ? 128 - __builtin_clzll(high) : 64 - __builtin_clzll(static_cast<std::uint64_t>(x));
  if (length <= 64) return {static_cast<std::uint64_t>(x) << (64 - length), e - (64 - length)};
  const int shift = length - 64;
  // Half a unit less one, and the lowest bit kept, carry into the kept bits just when they round
  // up (without a branch on the bits that are dropped, which differ from pixel to pixel).
  const TU128 kept = (x + ((TU128{1} << (shift - 1)) - 1) + ((x >> shift) & 1)) >> shift;
  const int carry = (kept >> 64) != 0;  // rounded up to 2^64
  return {static_cast<std::uint64_t>(kept >> carry), e + shift + carry};
}

// m / 2^shift rounded to an integer, ties to even; 0 < shift < 64.
inline std::uint64_t RoundOff(std::uint64_t m, int shift) {
  const std::uint64_t kept = m >> shift;
  const std::uint64_t rest = m & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  return kept + ((rest + (kept & 1) + half - 1) >> shift);
}

constexpr std::array<char, 200> kPairs = [] {
  std::array<char, 200> pairs{};
  for (int v = 0; v < 100; ++v) {
    pairs[2 * v] = static_cast<char>('0' + v / 10);
    pairs[2 * v + 1] = static_cast<char>('0' + v % 10);
  }
  return pairs;
}();

// The 15 digits of 10^14 <= v < 10^15.
inline void Digits15(char* at, std::uint64_t v) {
  std::uint64_t high = v / 100000000;  // 7 digits
  std::uint32_t low = static_cast<std::uint32_t>(v % 100000000);
  for (int i = 6; i >= 0; i -= 2) {
    const std::uint32_t pair = low % 100;
    low /= 100;
    std::memcpy(at + 7 + i, kPairs.data() + 2 * pair, 2);
  }
  at[6] = static_cast<char>('0' + high % 10);
  high /= 10;
  for (int i = 4; i >= 0; i -= 2) {
    std::memcpy(at + i, kPairs.data() + 2 * (high % 100), 2);
    high /= 100;
  }
}

constexpr std::uint64_t kFive[26] = {1,
                                     5,
                                     25,
                                     125,
                                     625,
                                     3125,
                                     15625,
                                     78125,
                                     390625,
                                     1953125,
                                     9765625,
                                     48828125,
                                     244140625,
                                     1220703125,
                                     6103515625,
                                     30517578125,
                                     152587890625,
                                     762939453125,
                                     3814697265625,
                                     19073486328125,
                                     95367431640625,
                                     476837158203125,
                                     2384185791015625,
                                     11920928955078125,
                                     59604644775390625,
                                     298023223876953125};

// The fraction's text of colour c (0 to 16777215) with the range.
inline char* Fraction(char* at, std::uint32_t c, std::uint32_t range, char separator) {
  if (c == 0 || range == 0) {
    *at = '0';
    return at + 1;
  }
  // The scale is (2^48 + 2^24 + 1) / 2^72.
  const TFloat t = Round64(TU128{c} * ((std::uint64_t{1} << 48) + (1u << 24) + 1), -72);
  const TFloat p = Round64(TU128{t.M} * range, t.E);
  const int b = p.E + 63;
  int exponent = ((b * 19728) >> 16) + 1;
  // w = p · 10^(18 - E): 10^k = 5^k · 2^k, the product below 2^123.
  const int k = 18 - exponent;
  if (k < 0 || k > 25) return nullptr;
  const TFloat scaled = Round64(TU128{p.M} * kFive[k], p.E + k);
  std::uint64_t w = scaled.E >= 0 ? scaled.M << scaled.E : RoundOff(scaled.M, -scaled.E);
  constexpr std::uint64_t kTenTo18 = 1'000'000'000'000'000'000;
  if (w >= kTenTo18) {
    // w / 10 rounded to 64 bits (the quotient has at most 60 bits before the point), then to an
    // integer.
    const std::uint64_t q = w / 10, r = w % 10;
    const int fraction = __builtin_clzll(q);
    const std::uint64_t part = r << fraction;
    std::uint64_t m = (q << fraction) + part / 10;
    const std::uint64_t rest = part % 10;
    if ((rest > 5 || (rest == 5 && (m & 1) != 0)) && ++m == 0) {
      w = std::uint64_t{1} << (64 - fraction);  // rounded up to 2^64
    } else {
      w = RoundOff(m, fraction);
    }
    ++exponent;
  }
  std::uint64_t first = w / 1000 + (w / 100 % 10 >= 5);
  if (first == 1'000'000'000'000'000) {
    first = 100'000'000'000'000;
    ++exponent;
  }
  char digits[16];
  Digits15(digits, first);
  int n = 15;
  while (digits[n - 1] == '0') --n;
  if (exponent > 15 || exponent < -3) {
    *at++ = digits[0];
    if (n > 1) {
      *at++ = separator;
      std::memcpy(at, digits + 1, static_cast<std::size_t>(n - 1));
      at += n - 1;
    }
    *at++ = 'E';
    int e = exponent - 1;
    if (e < 0) {
      *at++ = '-';
      e = -e;
    }
    if (e >= 10) *at++ = static_cast<char>('0' + e / 10);
    *at++ = static_cast<char>('0' + e % 10);
    return at;
  }
  if (exponent <= 0) {
    *at++ = '0';
    *at++ = separator;
    for (int z = 0; z < -exponent; ++z) *at++ = '0';
    std::memcpy(at, digits, static_cast<std::size_t>(n));
    return at + n;
  }
  if (n <= exponent) {
    std::memcpy(at, digits, static_cast<std::size_t>(exponent));  // zeros beyond n
    return at + exponent;
  }
  std::memcpy(at, digits, static_cast<std::size_t>(exponent));
  at += exponent;
  *at++ = separator;
  std::memcpy(at, digits + exponent, static_cast<std::size_t>(n - exponent));
  return at + n - exponent;
}

void WriteAll(const char* at, const char* end) {
  while (at != end) {
    const ssize_t written = ::write(STDOUT_FILENO, at, static_cast<std::size_t>(end - at));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) Fail("cannot write the output");
    at += written;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) Fail("usage: karvelin-floor-matrix winrgb|fraction PICTURE.bmp [RANGE [SEP]]");
  const std::string_view form = argv[1];
  const bool fraction = form == "fraction";
  if (!fraction && form != "winrgb") Fail("form must be winrgb or fraction");
  const int rangeArgument = argc > 3 ? std::atoi(argv[3]) : 255;
  if (rangeArgument < 0 || rangeArgument > 32767) Fail("the range is 0 to 32767");
  const auto range = static_cast<std::uint32_t>(rangeArgument);
  const char separator = argc > 4 ? argv[4][0] : '.';

  const int fd = ::open(argv[2], O_RDONLY);
  if (fd < 0) Fail("cannot open the picture");
  struct stat status {};
  if (::fstat(fd, &status) != 0 || status.st_size < 54) Fail("not a BMP file");
  const auto size = static_cast<std::size_t>(status.st_size);
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (mapped == MAP_FAILED) Fail("cannot map the picture");
  const auto* file = static_cast<const std::uint8_t*>(mapped);
  const std::uint32_t offset = Read32(file + 10);
  const auto width = static_cast<std::int32_t>(Read32(file + 18));
  const auto height = static_cast<std::int32_t>(Read32(file + 22));
  const unsigned bits = file[28] | (file[29] << 8);
  if (file[0] != 'B' || file[1] != 'M' || bits != 24 || Read32(file + 30) != 0 || width <= 0 ||
      height == 0 || height == INT32_MIN) {
    Fail("only uncompressed 24-bit BMP files");
  }
  const std::size_t rows = static_cast<std::size_t>(height < 0 ? -std::int64_t{height} : height);
  const std::size_t stride = (std::size_t(width) * 3 + 3) & ~std::size_t{3};
  if (offset > size || (size - offset) / stride < rows) Fail("the file ends inside its pixels");

  const std::size_t entry = fraction ? 24 : 12;
  const std::size_t rowRoom = std::size_t(width) * entry + 2;
  const std::size_t capacity = std::max<std::size_t>(rowRoom, 512 * 1024);
  const std::unique_ptr<char[]> text(new char[capacity]);
  char* end = text.get();
  for (std::size_t y = 0; y < rows; ++y) {
    if (static_cast<std::size_t>(text.get() + capacity - end) < rowRoom) {
      WriteAll(text.get(), end);
      end = text.get();
    }
    const std::size_t stored = height > 0 ? rows - 1 - y : y;  // bottom-up unless negative
    const std::uint8_t* pixel = file + offset + stored * stride;
    const std::uint8_t* rowEnd = pixel + 3 * std::size_t(width);
    if (fraction) {
      for (; pixel != rowEnd; pixel += 3) {
        const std::uint32_t c = pixel[2] | (pixel[1] << 8) | (std::uint32_t{pixel[0]} << 16);
        end = Fraction(end, c, range, separator);
        if (end == nullptr) Fail("a value outside the decades of the range");
        *end++ = '\t';
      }
    } else {
      for (; pixel != rowEnd; pixel += 3) {
        end = WinRgb(end, pixel[2] | (pixel[1] << 8) | (std::uint32_t{pixel[0]} << 16));
        *end++ = '\t';
      }
    }
    *end++ = '\r';
    *end++ = '\n';
  }

  WriteAll(text.get(), end);
  return 0;
}
