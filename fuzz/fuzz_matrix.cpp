// The matrix reader of karvelin-bitmap over arbitrary text, in every form and encoding, with
// the separator given or guessed: each input is a picture or the reader's own error, and a
// picture, written out again in its form, reads back as the same pixels.
//
// The first bytes choose the layout: byte 0 the form (bits 0-1: auto, winrgb, hex, normalized),
// the encoding (bits 2-3: auto, windows-1252, utf-8), whether the separator is given (bit 4) and
// the decimal separator (bits 5-6: ".", ",", "·", "E"), 16-bit samples instead of colours (bit 7:
// the form then unused); bytes 1 and 2 the range; then, for a
// given separator, its length (0 to 10) and its bytes. The rest is the matrix.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "bitmap_limits.h"
#include "errors.h"
#include "matrix_reader.h"
#include "progress.h"

namespace {

using namespace karvelin;

// A descriptor that reads `text`.
int TextDescriptor(std::string_view text) {
  const int fd = ::memfd_create("matrix", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  for (std::size_t at = 0; at < text.size();) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n <= 0) std::abort();
    at += static_cast<std::size_t>(n);
  }
  if (::lseek(fd, 0, SEEK_SET) != 0) std::abort();
  return fd;
}

bool Read(std::string_view text, const TMatrixReading& layout, TPixelRows& rows) {
  const int fd = TextDescriptor(text);
  TProgressDisplay progress(2, "fuzz", false);
  bool read = false;
  try {
    rows = ReadMatrix(fd, layout, progress, text.size());
    read = true;
  } catch (const Exception&) {
  }
  ::close(fd);
  return read;
}

[[noreturn]] void Mismatch(const char* what) {
  std::fprintf(stderr, "round trip: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Wide first rows up to the limit are the same code at a lower one.
  SetBitmapPixelLimit(1 << 16);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  TMatrixReading layout;
  const std::uint8_t choice = data[0];
  layout.Form = static_cast<TMatrixForm>(choice & 3);
  layout.Encoding = static_cast<TMatrixEncoding>(((choice >> 2) & 3) % 3);
  const char decimals[] = {'.', ',', '\xB7', 'E'};
  layout.DecimalSeparator = decimals[(choice >> 5) & 3];
  layout.Range = static_cast<std::int16_t>(1 + (data[1] | data[2] << 8) % 32767);
  layout.Depth = (choice & 0x80) != 0 ? 16 : 8;
  std::size_t at = 3;
  if (choice & 0x10) {
    if (at >= size) return 0;
    const std::size_t wanted = data[at++] % 11;
    const std::size_t length = std::min(wanted, size - at);
    layout.Separator = std::string(reinterpret_cast<const char*>(data) + at, length);
    at += length;
  }
  const std::string_view text(reinterpret_cast<const char*>(data) + at, size - at);

  TPixelRows rows;
  if (!Read(text, layout, rows)) return 0;
  if (rows.Width() <= 0 || rows.Height() <= 0) Mismatch("an empty picture");
  if (rows.BytesPerPixel() != (layout.Depth == 16 ? 2 : 3)) Mismatch("another pixel size");

  // The form that was read: auto is hex when the first value begins with "#".
  TMatrixForm form = layout.Form;
  if (form == TMatrixForm::Auto) {
    const std::string_view body = text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
    form = body.starts_with("#") ? TMatrixForm::HtmlHex : TMatrixForm::WinRGB;
  }
  std::string again;
  for (int y = 0; y < rows.Height(); ++y) {
    const auto row = rows.Row(y);
    for (int x = 0; x < rows.Width(); ++x) {
      char value[16];
      if (layout.Depth == 16) {
        std::snprintf(value, sizeof value, "%u", unsigned{row[2 * x]} << 8 | row[2 * x + 1]);
        again += value;
        again += '\t';
        continue;
      }
      const std::uint8_t b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
      if (form == TMatrixForm::HtmlHex) {
        std::snprintf(value, sizeof value, "#%02X%02X%02X", r, g, b);
      } else if (form == TMatrixForm::WinRGB) {
        std::snprintf(value, sizeof value, "%u", r | g << 8 | b << 16);
      } else {
        if (r != g || g != b) Mismatch("a normalized value that is not grey");
        std::snprintf(value, sizeof value, "%u", r);
      }
      again += value;
      again += '\t';
    }
    again += "\r\n";
  }
  TMatrixReading plain;
  plain.Form = form;
  plain.Range = 255;
  plain.Separator = "\t";
  plain.Encoding = TMatrixEncoding::Cp1252;
  plain.Depth = layout.Depth;
  TPixelRows back;
  if (!Read(again, plain, back)) Mismatch("the written matrix is refused");
  if (back.Width() != rows.Width() || back.Height() != rows.Height()) Mismatch("another size");
  for (int y = 0; y < rows.Height(); ++y) {
    const auto a = rows.Row(y), b = back.Row(y);
    if (std::memcmp(a.data(), b.data(), a.size()) != 0) Mismatch("other pixels");
  }
  return 0;
}
