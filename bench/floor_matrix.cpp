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
// Win RGB has its own digit loop (four-digit groups); the fraction uses the core's kernels for
// the extended steps and the general text, which are the floor of that form.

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

#include "extended_kernel.h"
#include "number_text.h"
#include "pixel_form.h"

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
  const auto range = static_cast<std::int16_t>(argc > 3 ? std::atoi(argv[3]) : 255);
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

  const std::size_t entry = fraction ? karvelin::kGeneralRoom + 1 : 12;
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
        const auto c = static_cast<std::int32_t>(pixel[2] | (pixel[1] << 8) | (pixel[0] << 16));
        const karvelin::TExtended scaled = karvelin::kernel::MultiplyByInt(c, karvelin::NormScale);
        const karvelin::TExtended p = karvelin::kernel::MultiplyByInt(range, scaled);
        end = karvelin::WriteGeneral(karvelin::RoomAt<karvelin::kGeneralRoom>(end), p, separator);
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
