#include "matrix_reader.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>

#include "bitmap.h"
#include "bitmap_limits.h"
#include "bitmap_texts.h"
#include "cp1252.h"
#include "locale_text.h"
#include "raster.h"

namespace karvelin {
namespace {

// No value of any form is longer; a longer field is an unknown value, so the buffer never has
// to hold more than this plus a separator at once, whatever the width of a row.
constexpr std::size_t kMaxValueLength = 48;
constexpr std::size_t kReadSize = std::size_t{1} << 16;
// Blocks of rows of about this size.
constexpr std::size_t kBlockBytes = std::size_t{4} << 20;
// The separators that are recognised in the first line are at most this many characters.
constexpr std::size_t kMaxSeparatorCharacters = 10;

using u128 = unsigned __int128;

constexpr bool IsDigit(char c) noexcept {
  return c >= '0' && c <= '9';
}

int HexDigit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

TValueStatus ParseWinRgb(std::string_view text, TColor& color) noexcept {
  std::string_view digits = text;
  const bool negative = !digits.empty() && digits[0] == '-';
  if (negative) digits.remove_prefix(1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), IsDigit)) {
    return TValueStatus::Unknown;
  }
  if (negative) return TValueStatus::OutOfRange;
  std::uint64_t value = 0;
  for (const char c : digits) {
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFF) return TValueStatus::OutOfRange;
  }
  color = static_cast<TColor>(value);
  return TValueStatus::Ok;
}

TValueStatus ParseHex(std::string_view text, TColor& color) noexcept {
  if (text.size() < 2 || text[0] != '#') return TValueStatus::Unknown;
  std::uint32_t value = 0;
  for (const char c : text.substr(1)) {
    const int digit = HexDigit(c);
    if (digit < 0) return TValueStatus::Unknown;
    value = (value << 4) | static_cast<std::uint32_t>(digit);
  }
  // Fewer digits are a cut value, more a value beyond white.
  if (text.size() < 7) return TValueStatus::Unknown;
  if (text.size() > 7) return TValueStatus::OutOfRange;
  // The text is red first; a colour holds red in its low byte.
  color = static_cast<TColor>(((value >> 16) & 0xFF) | (value & 0xFF00) | ((value & 0xFF) << 16));
  return TValueStatus::Ok;
}

u128 PowerOfTen(int exponent) noexcept {
  u128 value = 1;
  for (int i = 0; i < exponent; ++i) value *= 10;
  return value;
}

TValueStatus ParseNormalized(std::string_view text, std::int16_t range, std::string_view decimal,
                             TColor& color) noexcept {
  // The value is M × 10^exponent, M made of at most 19 significant digits.
  std::uint64_t mantissa = 0;
  int significant = 0;
  int exponent = 0;
  std::size_t at = 0;
  const auto digitsFrom = [&](bool fraction) {
    const std::size_t start = at;
    for (; at < text.size() && IsDigit(text[at]); ++at) {
      if (mantissa == 0 && text[at] == '0') {
        if (fraction) --exponent;
        continue;
      }
      if (++significant > 19) return false;
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(text[at] - '0');
      if (fraction) --exponent;
    }
    return at > start;
  };
  if (!digitsFrom(false)) return TValueStatus::Unknown;
  if (!decimal.empty() && text.substr(at, decimal.size()) == decimal) {
    at += decimal.size();
    if (!digitsFrom(true)) return TValueStatus::Unknown;
  }
  if (at < text.size() && (text[at] == 'E' || text[at] == 'e')) {
    ++at;
    const bool negative = at < text.size() && text[at] == '-';
    if (negative || (at < text.size() && text[at] == '+')) ++at;
    const std::size_t start = at;
    int written = 0;
    for (; at < text.size() && IsDigit(text[at]); ++at) {
      if (at - start >= 4) return TValueStatus::Unknown;
      written = written * 10 + (text[at] - '0');
    }
    if (at == start) return TValueStatus::Unknown;
    exponent += negative ? -written : written;
  }
  if (at != text.size()) return TValueStatus::Unknown;

  const auto n = static_cast<std::uint64_t>(range);
  int level = 0;
  if (mantissa != 0) {
    // level = round(M × 10^exponent × 255 / N), ties to even, in exact integers: M < 10^19, so
    // the products stay below 2^128 for the exponents let through here.
    u128 numerator = u128{mantissa} * 255;
    u128 denominator = n;
    if (exponent >= 0) {
      if (exponent > 5) return TValueStatus::OutOfRange;  // 10^6 is above every range
      const u128 value = u128{mantissa} * PowerOfTen(exponent);
      if (value > n) return TValueStatus::OutOfRange;
      numerator = value * 255;
    } else if (exponent >= -33) {
      denominator = n * PowerOfTen(-exponent);  // below 2^15 × 10^33 < 2^126
      if (u128{mantissa} > denominator) return TValueStatus::OutOfRange;
    } else {
      numerator = 0;  // below 10^-14, far from level 1
    }
    // Most values fit 64 bits, whose division is much cheaper than the 128-bit one.
    u128 remainder = 0;
    if ((numerator >> 64) == 0 && (denominator >> 64) == 0) {
      const auto n64 = static_cast<std::uint64_t>(numerator);
      const auto d64 = static_cast<std::uint64_t>(denominator);
      level = static_cast<int>(n64 / d64);
      remainder = n64 % d64;
    } else {
      level = static_cast<int>(numerator / denominator);
      remainder = numerator % denominator;
    }
    if (remainder > denominator - remainder ||
        (remainder == denominator - remainder && (level & 1)))
      ++level;
  }
  color = static_cast<TColor>(level * 65793);
  return TValueStatus::Ok;
}

// Whether the bytes are valid UTF-8 with at least one sequence beyond ASCII.
bool LooksLikeUtf8(std::string_view bytes) noexcept {
  bool wide = false;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 1;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
    } else if (c >= 0x80) {
      return false;
    }
    if (length > 1) {
      // A sequence cut by the end of the bytes looked at counts as fitting.
      for (std::size_t k = 1; k < length && i + k < bytes.size(); ++k) {
        if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
      }
      wide = true;
    }
    i += length;
  }
  return wide;
}

class TMatrixReader {
 public:
  TMatrixReader(int fd, const std::string& what, const TMatrixLayout& layout,
                TProgressDisplay& progress)
      : fd_(fd), what_(what), layout_(layout), progress_(progress) {
    buffer_.resize(kReadSize + 2 * kMaxValueLength + 64);
  }

  TPixelRows Read();

 private:
  // Makes at least `size` bytes available from begin_, or all that are left at the end of input.
  void Fill(std::size_t size);
  std::size_t Available() const noexcept { return end_ - begin_; }
  const char* At() const noexcept { return buffer_.data() + begin_; }
  // The number of bytes of a line end at `offset` from begin_ (1 or 2), or 0.
  std::size_t LineEndAt(std::size_t offset) const noexcept {
    const std::size_t at = begin_ + offset;
    if (at < end_ && buffer_[at] == '\n') return 1;
    if (at + 1 < end_ && buffer_[at] == '\r' && buffer_[at + 1] == '\n') return 2;
    return 0;
  }
  bool SeparatorAt(std::size_t offset) const noexcept {
    const char* at = buffer_.data() + begin_ + offset;
    return !separator_.empty() && begin_ + offset + separator_.size() <= end_ &&
           at[0] == separator_[0] &&
           (separator_.size() == 1 ||
            std::memcmp(at + 1, separator_.data() + 1, separator_.size() - 1) == 0);
  }
  void Prepare();
  // The length of the value that starts at begin_.
  std::size_t ValueLength();
  [[noreturn]] void Fail(std::uint64_t row, std::uint64_t column, const std::string& what) const {
    throw EMatrixError(FormatText(kTxtBmpAt, {std::to_string(row), std::to_string(column), what}));
  }
  [[noreturn]] void FailValue(std::uint64_t row, std::uint64_t column, std::string_view text,
                              TValueStatus status) const;

  int fd_;
  const std::string& what_;
  TMatrixLayout layout_;
  TProgressDisplay& progress_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  std::uint64_t consumed_ = 0;    // bytes before buffer_[0]
  std::string separator_;         // as it stands in the file
  std::array<bool, 256> ends_{};  // the bytes that can begin a line end or a separator
  std::string decimal_;           // as it stands in the file
};

void TMatrixReader::Fill(std::size_t size) {
  while (Available() < size && !eof_) {
    if (begin_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + begin_, Available());
      consumed_ += begin_;
      end_ -= begin_;
      begin_ = 0;
    }
    const ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      throw ESystemError(code, what_ + ": " + FormatText(kTxtBmpReadFailed, {SystemReason(code)}));
    }
    if (n == 0) eof_ = true;
    end_ += static_cast<std::size_t>(n);
  }
}

void TMatrixReader::FailValue(std::uint64_t row, std::uint64_t column, std::string_view text,
                              TValueStatus status) const {
  const std::string shown = SafeName(text.substr(0, kMaxValueLength));
  if (status == TValueStatus::OutOfRange) {
    const std::string top = layout_.Form == TMatrixForm::NormalizedGray
                                ? std::to_string(layout_.Range)
                            : layout_.Form == TMatrixForm::HtmlHex ? "#FFFFFF"
                                                                   : "16777215";
    Fail(row, column, FormatText(kTxtBmpOutOfRange, {shown, top}));
  }
  Fail(row, column, FormatText(kTxtBmpUnknownValue, {shown}));
}

void TMatrixReader::Prepare() {
  Fill(kReadSize);
  bool utf8 = layout_.Encoding == TMatrixEncoding::Utf8;
  if (Available() >= 3 && std::memcmp(At(), "\xEF\xBB\xBF", 3) == 0) {
    begin_ += 3;
    if (layout_.Encoding == TMatrixEncoding::Auto) utf8 = true;
  } else if (layout_.Encoding == TMatrixEncoding::Auto) {
    const std::string_view head(At(), Available());
    utf8 = LooksLikeUtf8(head.substr(0, head.find('\n')));
  }
  const auto encode = [&](std::string_view cp1252) {
    return utf8 ? Cp1252ToUtf8(cp1252) : std::string(cp1252);
  };
  decimal_ = encode(std::string_view(&layout_.DecimalSeparator, 1));
  if (layout_.Form == TMatrixForm::Auto) {
    layout_.Form = Available() > 0 && *At() == '#' ? TMatrixForm::HtmlHex : TMatrixForm::WinRGB;
  }
  if (layout_.Separator) {
    separator_ = encode(*layout_.Separator);
    return;
  }
  // The separator is what follows the first value up to the next character that can begin a
  // value, or up to the end of the line.
  std::size_t at = 0;
  if (layout_.Form == TMatrixForm::HtmlHex) {
    at = Available() > 0 ? 1 : 0;
    while (at < Available() && HexDigit(At()[at]) >= 0) ++at;
  } else {
    // Win RGB values are digits alone, so a "," after one is a separator in any locale.
    const bool normalized = layout_.Form == TMatrixForm::NormalizedGray;
    const auto inValue = [&](char c) {
      return IsDigit(c) || (normalized && (c == '-' || c == '+' || c == 'E' || c == 'e' ||
                                           decimal_.find(c) != std::string::npos));
    };
    while (at < Available() && inValue(At()[at])) ++at;
  }
  const std::size_t start = at;
  const auto beginsValue = [&](char c) { return c == '#' || IsDigit(c); };
  while (begin_ + at < end_ && !beginsValue(buffer_[begin_ + at]) && LineEndAt(at) == 0) ++at;
  separator_.assign(At() + start, at - start);
  const std::size_t characters = utf8 ? Utf8Length(separator_) : separator_.size();
  if (characters > kMaxSeparatorCharacters ||
      separator_.find_first_of("\r\n") != std::string::npos) {
    Fail(1, 2, FormatText(kTxtBmpNoSeparator, {SafeName(separator_.substr(0, 40))}));
  }
}

std::size_t TMatrixReader::ValueLength() {
  Fill(kMaxValueLength + separator_.size() + 2);
  const std::size_t limit = std::min(Available(), kMaxValueLength + 1);
  // The bytes that can end a value are looked up in a table; only there are the line end and
  // the separator compared in full.
  std::size_t length = separator_.empty() && layout_.Form == TMatrixForm::HtmlHex ? 1 : 0;
  const char* at = At();
  for (;; ++length) {
    while (length < limit && !ends_[static_cast<unsigned char>(at[length])]) ++length;
    if (length >= limit || LineEndAt(length) != 0 || SeparatorAt(length)) return length;
    if (at[length] == '#' && separator_.empty()) return length;
  }
}

TPixelRows TMatrixReader::Read() {
  Prepare();
  ends_['\n'] = ends_['\r'] = true;
  if (!separator_.empty()) ends_[static_cast<unsigned char>(separator_[0])] = true;
  if (separator_.empty() && layout_.Form == TMatrixForm::HtmlHex) ends_['#'] = true;
  TPixelRows rows;
  std::vector<std::uint8_t> row;
  std::uint64_t width = 0;
  std::uint64_t rowNumber = 0;
  std::uint64_t firstEmpty = 0;  // the first of the empty lines since the last row, 0: none
  while (true) {
    Fill(kMaxValueLength + separator_.size() + 2);
    if (Available() == 0) break;
    ++rowNumber;
    std::uint64_t columns = 0;
    std::size_t used = 0;  // bytes of `row` filled
    if (std::size_t lineEnd = LineEndAt(0); lineEnd > 0) {
      begin_ += lineEnd;
      if (firstEmpty == 0) firstEmpty = rowNumber;
      continue;
    }
    if (firstEmpty != 0) {
      Fail(firstEmpty, 1, Tr(kTxtBmpEmptyLine));
    }
    while (true) {
      const std::uint64_t column = columns + 1;
      if (width != 0 && column > width) {
        Fail(rowNumber, column, FormatText(kTxtBmpRowTooLong, {std::to_string(width)}));
      }
      const std::size_t length = ValueLength();
      const std::string_view text(At(), length);
      if (length > kMaxValueLength) FailValue(rowNumber, column, text, TValueStatus::Unknown);
      TColor color = 0;
      const TValueStatus status =
          ParseMatrixValue(text, layout_.Form, layout_.Range, decimal_, color);
      if (status != TValueStatus::Ok) FailValue(rowNumber, column, text, status);
      if (width == 0 && column > BitmapPixelLimit()) CheckRasterSize(column, 1, column * 3);
      const auto value = static_cast<std::uint32_t>(color);
      const std::uint8_t bgr[] = {static_cast<std::uint8_t>(value >> 16),
                                  static_cast<std::uint8_t>(value >> 8),
                                  static_cast<std::uint8_t>(value)};
      // The first row grows as it is read; the others have the first one's room already.
      if (row.size() < used + 3) row.resize(std::max<std::size_t>(256, 2 * row.size()));
      std::memcpy(row.data() + used, bgr, 3);
      used += 3;
      columns = column;
      // ValueLength made room for the value, a separator and a line end: no Fill until the
      // next value, so the value's bytes stay where they are for a message.
      begin_ += length;
      if (!separator_.empty() && SeparatorAt(0)) {
        begin_ += separator_.size();
        if (Available() == 0) break;
        if (const std::size_t lineEnd = LineEndAt(0); lineEnd > 0) {
          begin_ += lineEnd;
          break;
        }
        continue;
      }
      if (Available() == 0) break;
      if (const std::size_t lineEnd = LineEndAt(0); lineEnd > 0) {
        begin_ += lineEnd;
        break;
      }
      if (separator_.empty() && layout_.Form == TMatrixForm::HtmlHex) continue;
      // Something that is neither separator nor line end follows the value: it belongs to it.
      const std::size_t more = std::min<std::size_t>(Available(), kMaxValueLength);
      std::string shown(At() - length, length + more);
      FailValue(rowNumber, column, shown, TValueStatus::Unknown);
    }
    if (width == 0) {
      width = columns;
      rows.Start(width);
    } else if (columns != width) {
      Fail(rowNumber, columns + 1,
           FormatText(kTxtBmpRowLength, {std::to_string(columns), std::to_string(width)}));
    }
    // Past the row's pixels only the first row ever wrote (and that one is cut here), so the
    // padding stays zero.
    row.resize(rows.Stride());
    rows.Append(row);
    progress_.SetDone(consumed_ + begin_);
  }
  if (rows.Height() == 0) throw EMatrixError(Tr(kTxtBmpEmpty));
  return rows;
}

}  // namespace

std::span<const std::uint8_t> TPixelRows::Row(int y) const noexcept {
  const auto index = static_cast<std::size_t>(y);
  const std::vector<std::uint8_t>& block = blocks_[index / rowsPerBlock_];
  return std::span(block).subspan((index % rowsPerBlock_) * stride_, stride_);
}

void TPixelRows::Start(std::uint64_t width) {
  // Three bytes a pixel, rows padded to four bytes, as a 24-bit BMP stores them.
  const std::uint64_t stride = (width * 3 + 3) / 4 * 4;
  CheckRasterSize(width, 1, stride);
  width_ = static_cast<int>(width);
  stride_ = static_cast<std::size_t>(stride);
  rowsPerBlock_ = std::max<std::size_t>(1, kBlockBytes / stride_);
}

void TPixelRows::Append(std::span<const std::uint8_t> row) {
  CheckRasterSize(static_cast<std::uint64_t>(width_), static_cast<std::uint64_t>(height_) + 1,
                  stride_);
  const std::size_t offset = (static_cast<std::size_t>(height_) % rowsPerBlock_) * stride_;
  try {
    if (offset == 0) {
      blocks_.emplace_back();
      blocks_.back().reserve(rowsPerBlock_ * stride_);
    }
    blocks_.back().insert(blocks_.back().end(), row.begin(), row.end());
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(kMsgOutOfMemory);
  }
  ++height_;
}

TValueStatus ParseMatrixValue(std::string_view text, TMatrixForm form, std::int16_t range,
                              std::string_view decimal, TColor& color) noexcept {
  switch (form) {
    case TMatrixForm::WinRGB:
      return ParseWinRgb(text, color);
    case TMatrixForm::HtmlHex:
      return ParseHex(text, color);
    case TMatrixForm::NormalizedGray:
      return ParseNormalized(text, range, decimal, color);
    case TMatrixForm::Auto:
      break;
  }
  return TValueStatus::Unknown;
}

TPixelRows ReadMatrix(int fd, const std::string& what, const TMatrixLayout& layout,
                      TProgressDisplay& progress, std::uint64_t expectedSize) {
  progress.SetPhase(Tr(kTxtBmpPhaseRead), expectedSize);
  TMatrixReader reader(fd, what, layout, progress);
  return reader.Read();
}

}  // namespace karvelin
