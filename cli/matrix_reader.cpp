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
  if (negative) return TValueStatus::Negative;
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
  if (text.size() > 1 && text[0] == '-') {
    TColor ignored = 0;
    const TValueStatus status = ParseNormalized(text.substr(1), range, decimal, ignored);
    return status == TValueStatus::Unknown || status == TValueStatus::Negative
               ? TValueStatus::Unknown
               : TValueStatus::Negative;
  }
  // The value is M × 10^exponent, M made of at most 19 significant digits. Digits beyond them
  // make the value `inexact`: then it can still be told to lie above the range, but not rounded.
  std::uint64_t mantissa = 0;
  int significant = 0;
  int exponent = 0;
  bool inexact = false;
  std::size_t at = 0;
  const auto digitsFrom = [&](bool fraction) {
    const std::size_t start = at;
    for (; at < text.size() && IsDigit(text[at]); ++at) {
      if (mantissa == 0 && text[at] == '0') {
        if (fraction) --exponent;
        continue;
      }
      if (significant == 19) {
        // A dropped zero changes nothing; any other digit makes the value a little larger.
        if (text[at] != '0') inexact = true;
        if (!fraction) ++exponent;
        continue;
      }
      ++significant;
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
  if (inexact) {
    // The value lies above M × 10^exponent: from the range's top on, so does the value.
    if (exponent > 5) return TValueStatus::OutOfRange;
    if (exponent >= 0 && u128{mantissa} * PowerOfTen(exponent) >= n) {
      return TValueStatus::OutOfRange;
    }
    if (exponent < 0 && exponent >= -33 && u128{mantissa} >= n * PowerOfTen(-exponent)) {
      return TValueStatus::OutOfRange;
    }
    return TValueStatus::Unknown;
  }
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

}  // namespace

TValueStatus ParseSample16(std::string_view text, std::string_view decimal,
                           std::uint16_t& sample) noexcept {
  const auto isDigits = [](std::string_view digits) {
    return !digits.empty() && std::all_of(digits.begin(), digits.end(), IsDigit);
  };
  const bool negative = text.size() > 1 && text[0] == '-';
  if (negative) text.remove_prefix(1);
  const std::size_t whole =
      static_cast<std::size_t>(std::find_if_not(text.begin(), text.end(), IsDigit) - text.begin());
  if (whole == 0) return TValueStatus::Unknown;
  if (whole < text.size()) {
    // A fraction in either notation, the point or the regional decimal separator.
    const std::string_view rest = text.substr(whole);
    for (const std::string_view point : {std::string_view("."), decimal}) {
      if (!point.empty() && rest.starts_with(point) && isDigits(rest.substr(point.size()))) {
        return negative ? TValueStatus::Negative : TValueStatus::Fraction;
      }
    }
    return TValueStatus::Unknown;
  }
  if (negative) return TValueStatus::Negative;
  std::uint32_t value = 0;
  for (const char c : text) {
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 0xFFFF) return TValueStatus::OutOfRange;
  }
  sample = static_cast<std::uint16_t>(value);
  return TValueStatus::Ok;
}

namespace {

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

constexpr bool IsAsciiLetterOrDigit(char c) noexcept {
  return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// What the first bytes of a file that is no matrix at all show, or nullptr.
const char* PictureFormatOf(std::string_view head) noexcept {
  if (head.starts_with("BM")) return "BMP";
  if (head.starts_with("\x89PNG")) return "PNG";
  if (head.starts_with("\xFF\xD8\xFF")) return "JPEG";
  if (head.starts_with("GIF8")) return "GIF";
  return nullptr;
}

class TMatrixReader {
 public:
  TMatrixReader(int fd, const TMatrixReading& layout, TProgressDisplay& progress)
      : fd_(fd), layout_(layout), progress_(progress), samples_(layout.Depth == 16) {
    buffer_.resize(kReadSize + 2 * kMaxValueLength + 64);
    // Samples are plain decimal numbers, as Win RGB values are: the separator is recognised
    // alike, and a decimal separator belongs to no value.
    if (samples_) layout_.Form = TMatrixForm::WinRGB;
  }

  TPixelRows Read();

 private:
  // The rows after Prepare: of 16-bit samples or of colours, each loop made for its own kind.
  template <bool kSamples>
  TPixelRows ReadRows();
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
  // Sets the encoding: the decimal separator and a given separator as they stand in the file.
  void UseEncoding(bool utf8);
  // The length of the value that starts at begin_. One copy for each loop of ReadRows, so that
  // each loop is its only caller and the compiler inlines it there as it sees fit.
  template <bool kSamples>
  std::size_t ValueLength();
  [[noreturn]] void Fail(std::uint64_t row, std::uint64_t column, const std::string& what) const {
    throw EMatrixError(FormatText(kTxtBmpAt, {std::to_string(row), std::to_string(column), what}));
  }
  [[noreturn]] void FailValue(std::uint64_t row, std::uint64_t column, std::string_view text,
                              TValueStatus status) const;

  int fd_;
  TMatrixReading layout_;
  TProgressDisplay& progress_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  // The encoding is still open: no byte beyond ASCII so far, in which both encodings agree. The
  // first one decides it.
  bool encodingOpen_ = false;
  bool utf8_ = false;
  bool separatorGiven_ = false;
  std::uint64_t consumed_ = 0;    // bytes before buffer_[0]
  std::string separator_;         // as it stands in the file
  std::array<bool, 256> ends_{};  // the bytes that can begin a line end or a separator
  std::string decimal_;           // as it stands in the file
  bool samples_;                  // 16-bit grey samples, not colours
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
      // The line names the matrix in front.
      throw ESystemError(code, FormatText(kTxtBmpReadFailed, {SystemReason(code)}));
    }
    if (n == 0) eof_ = true;
    const std::size_t start = end_;
    end_ += static_cast<std::size_t>(n);
    if (encodingOpen_) {
      // Everything before these bytes was ASCII, read alike in both encodings.
      const auto wide = std::find_if(buffer_.begin() + static_cast<std::ptrdiff_t>(start),
                                     buffer_.begin() + static_cast<std::ptrdiff_t>(end_),
                                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
      if (wide != buffer_.begin() + static_cast<std::ptrdiff_t>(end_)) {
        encodingOpen_ = false;
        const std::size_t before = separator_.size();
        UseEncoding(LooksLikeUtf8(
            std::string_view(&*wide, static_cast<std::size_t>(buffer_.data() + end_ - &*wide))));
        // The caller asked for room for a separator as it was; in UTF-8 it may be longer.
        if (separator_.size() > before) size += separator_.size() - before;
      }
    }
  }
}

void TMatrixReader::UseEncoding(bool utf8) {
  utf8_ = utf8;
  const auto encode = [&](std::string_view cp1252) {
    return utf8 ? Cp1252ToUtf8(cp1252) : std::string(cp1252);
  };
  decimal_ = encode(std::string_view(&layout_.DecimalSeparator, 1));
  if (separatorGiven_) separator_ = encode(*layout_.Separator);
  ends_ = {};
  ends_['\n'] = ends_['\r'] = true;
  if (!separator_.empty()) ends_[static_cast<unsigned char>(separator_[0])] = true;
  if (separator_.empty() && layout_.Form == TMatrixForm::HtmlHex) ends_['#'] = true;
}

void TMatrixReader::FailValue(std::uint64_t row, std::uint64_t column, std::string_view text,
                              TValueStatus status) const {
  const std::string shown = SafeName(text.substr(0, kMaxValueLength));
  const std::string top = samples_ ? "65535"
                          : layout_.Form == TMatrixForm::NormalizedGray
                              ? std::to_string(layout_.Range)
                          : layout_.Form == TMatrixForm::HtmlHex ? "#FFFFFF"
                                                                 : "16777215";
  switch (status) {
    case TValueStatus::OutOfRange:
      Fail(row, column, FormatText(kTxtBmpOutOfRange, {shown, top}));
    case TValueStatus::Negative:
      Fail(row, column, FormatText(kTxtBmpNegative, {shown, top}));
    case TValueStatus::Fraction:
      Fail(row, column, FormatText(kTxtBmpFraction, {shown, top}));
    case TValueStatus::Ok:
    case TValueStatus::Unknown:
      break;
  }
  if (text.empty()) Fail(row, column, Tr(kTxtBmpEmptyValue));
  if (std::none_of(text.begin(), text.end(), IsDigit)) {
    Fail(row, column, FormatText(kTxtBmpNotANumber, {shown}));
  }
  Fail(row, column, FormatText(kTxtBmpUnknownValue, {shown}));
}

void TMatrixReader::Prepare() {
  Fill(kReadSize);
  const std::string_view head(At(), Available());
  if (const char* format = PictureFormatOf(head)) {
    throw EMatrixError(FormatText(kTxtBmpPicture, {format}));
  }
  if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF") ||
      head.substr(0, 4).find('\0') != std::string_view::npos) {
    throw EMatrixError(Tr(kTxtBmpUtf16));
  }
  bool utf8 = layout_.Encoding == TMatrixEncoding::Utf8;
  if (head.starts_with("\xEF\xBB\xBF")) {
    begin_ += 3;
    if (layout_.Encoding == TMatrixEncoding::Auto) utf8 = true;
  } else if (layout_.Encoding == TMatrixEncoding::Auto) {
    // The first byte beyond ASCII decides; until one comes, both encodings read alike.
    const std::size_t wide = static_cast<std::size_t>(
        std::find_if(head.begin(), head.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) -
        head.begin());
    if (wide < head.size()) {
      utf8 = LooksLikeUtf8(head.substr(wide));
    } else {
      encodingOpen_ = !eof_;
    }
  }
  if (layout_.Form == TMatrixForm::Auto) {
    layout_.Form = Available() > 0 && *At() == '#' ? TMatrixForm::HtmlHex : TMatrixForm::WinRGB;
  }
  separatorGiven_ = layout_.Separator.has_value();
  UseEncoding(utf8);
  if (separatorGiven_) return;

  // The separator is what follows the first value up to the next character that can be part of
  // a value (a letter, a digit, "#", a sign, a point or the decimal separator of a grey matrix),
  // or up to the end of the line. What comes before the first value belongs to it, so that a
  // message shows it.
  const bool normalized = layout_.Form == TMatrixForm::NormalizedGray;
  const auto valueBytesAt = [&](std::size_t offset) -> std::size_t {
    const char c = At()[offset];
    if (IsAsciiLetterOrDigit(c) || c == '#' || c == '+' || c == '-' || c == '.') return 1;
    if (normalized && Available() - offset >= decimal_.size() &&
        std::memcmp(At() + offset, decimal_.data(), decimal_.size()) == 0) {
      return decimal_.size();
    }
    return 0;
  };
  std::size_t at = 0;
  const auto inLine = [&] { return at < Available() && LineEndAt(at) == 0; };
  while (inLine() && valueBytesAt(at) == 0) ++at;
  if (inLine() && At()[at] == '#') ++at;
  while (inLine() && At()[at] != '#') {
    const std::size_t length = valueBytesAt(at);
    if (length == 0) break;
    at += length;
  }
  const std::size_t start = at;
  while (inLine() && valueBytesAt(at) == 0) ++at;
  separator_.assign(At() + start, at - start);
  const std::size_t characters = utf8_ ? Utf8Length(separator_) : separator_.size();
  if (characters > kMaxSeparatorCharacters ||
      separator_.find_first_of("\r\n") != std::string::npos) {
    Fail(1, 2, FormatText(kTxtBmpNoSeparator, {SafeName(separator_.substr(0, 40))}));
  }
  UseEncoding(utf8_);
}

template <bool kSamples>
std::size_t TMatrixReader::ValueLength() {
  Fill(kMaxValueLength + separator_.size() + 2);
  const std::size_t limit = std::min(Available(), kMaxValueLength + 1);
  // The bytes that can end a value are looked up in a table; only there are the line end and
  // the separator compared in full.
  // Hexadecimal colours may stand without a separator, each ended by the next "#"; samples never.
  const bool hexTogether = !kSamples && separator_.empty() && layout_.Form == TMatrixForm::HtmlHex;
  std::size_t length = hexTogether ? 1 : 0;
  const char* at = At();
  for (;; ++length) {
    while (length < limit && !ends_[static_cast<unsigned char>(at[length])]) ++length;
    if (length >= limit || LineEndAt(length) != 0 || SeparatorAt(length)) return length;
    if (!kSamples && at[length] == '#' && separator_.empty()) return length;
  }
}

TPixelRows TMatrixReader::Read() {
  Prepare();
  return samples_ ? ReadRows<true>() : ReadRows<false>();
}

template <bool kSamples>
TPixelRows TMatrixReader::ReadRows() {
  constexpr std::size_t pixelBytes = kSamples ? 2 : 3;
  TPixelRows rows(static_cast<int>(pixelBytes));
  std::uint64_t width = 0;
  std::uint64_t rowNumber = 0;
  std::uint64_t firstEmpty = 0;  // the first of the empty lines since the last row, 0: none
  while (true) {
    Fill(kMaxValueLength + separator_.size() + 2);
    if (Available() == 0) break;
    ++rowNumber;
    std::uint64_t columns = 0;
    if (std::size_t lineEnd = LineEndAt(0); lineEnd > 0) {
      begin_ += lineEnd;
      if (firstEmpty == 0) firstEmpty = rowNumber;
      continue;
    }
    if (firstEmpty != 0) {
      Fail(firstEmpty, 1, Tr(kTxtBmpEmptyLine));
    }
    // The rows after the first are written straight into the picture.
    std::uint8_t* row = width == 0 ? nullptr : rows.AddRow();
    while (true) {
      const std::uint64_t column = columns + 1;
      if (width != 0 && column > width) {
        Fail(rowNumber, column, FormatText(kTxtBmpRowTooLong, {std::to_string(width)}));
      }
      const std::size_t length = ValueLength<kSamples>();
      const std::string_view text(At(), length);
      if (length > kMaxValueLength) FailValue(rowNumber, column, text, TValueStatus::Unknown);
      // A sample's high byte and low byte; or blue, green, red.
      if constexpr (kSamples) {
        std::uint16_t sample = 0;
        const TValueStatus status = ParseSample16(text, decimal_, sample);
        if (status != TValueStatus::Ok) FailValue(rowNumber, column, text, status);
        const std::uint8_t bytes[] = {static_cast<std::uint8_t>(sample >> 8),
                                      static_cast<std::uint8_t>(sample)};
        if (row == nullptr) {
          rows.AddFirstRowPixel(bytes);
        } else {
          std::memcpy(row + 2 * (column - 1), bytes, 2);  // column <= width, checked above
        }
      } else {
        TColor color = 0;
        const TValueStatus status =
            ParseMatrixValue(text, layout_.Form, layout_.Range, decimal_, color);
        if (status != TValueStatus::Ok) FailValue(rowNumber, column, text, status);
        const auto value = static_cast<std::uint32_t>(color);
        const std::uint8_t bgr[] = {static_cast<std::uint8_t>(value >> 16),
                                    static_cast<std::uint8_t>(value >> 8),
                                    static_cast<std::uint8_t>(value)};
        if (row == nullptr) {
          rows.AddFirstRowPixel(bgr);
        } else {
          std::memcpy(row + 3 * (column - 1), bgr, 3);  // column <= width, checked above
        }
      }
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
      rows.EndFirstRow();
      width = columns;
    } else if (columns != width) {
      Fail(rowNumber, columns + 1,
           FormatText(kTxtBmpRowLength, {std::to_string(columns), std::to_string(width)}));
    }
    progress_.SetDone(consumed_ + begin_);
  }
  if (rows.Height() == 0) throw EMatrixError(Tr(kTxtBmpEmpty));
  return rows;
}

}  // namespace

std::span<const std::uint8_t> TPixelRows::Row(int y) const noexcept {
  const auto index = static_cast<std::size_t>(y);
  return {blocks_[index / rowsPerBlock_].get() + (index % rowsPerBlock_) * stride_, stride_};
}

void TPixelRows::AddFirstRowPixel(const std::uint8_t* pixel) {
  if (firstUsed_ + pixelBytes_ > firstRoom_) {
    const std::uint64_t pixels = firstUsed_ / pixelBytes_ + 1;
    CheckRasterSize(pixels, 1, pixels * pixelBytes_);
    // Doubling, but never beyond the pixel limit: the pixel after it comes here and is refused.
    const std::uint64_t most = BitmapPixelLimit() * pixelBytes_;
    const std::size_t room = static_cast<std::size_t>(std::max<std::uint64_t>(
        std::min<std::uint64_t>(std::max<std::uint64_t>(kReadSize, 2 * std::uint64_t{firstRoom_}),
                                most),
        firstUsed_ + pixelBytes_));
    if (blocks_.empty()) blocks_.emplace_back();
    auto* grown = static_cast<std::uint8_t*>(std::realloc(blocks_[0].get(), room));
    if (grown == nullptr) throw EOutOfMemory(kMsgOutOfMemory);
    (void)blocks_[0].release();
    blocks_[0].reset(grown);
    firstRoom_ = room;
  }
  std::memcpy(blocks_[0].get() + firstUsed_, pixel, pixelBytes_);
  firstUsed_ += pixelBytes_;
}

void TPixelRows::EndFirstRow() {
  const std::uint64_t width = firstUsed_ / pixelBytes_;
  // Rows padded to four bytes, as a 24-bit BMP stores them.
  const std::uint64_t stride = (width * pixelBytes_ + 3) / 4 * 4;
  CheckRasterSize(width, 1, stride);
  width_ = static_cast<int>(width);
  stride_ = static_cast<std::size_t>(stride);
  rowsPerBlock_ = std::max<std::size_t>(1, kBlockBytes / stride_);
  // The first row's buffer becomes the first block: shrunk to one long row, grown to a block
  // of short ones.
  const std::size_t room = rowsPerBlock_ * stride_;
  auto* block = static_cast<std::uint8_t*>(std::realloc(blocks_[0].get(), room));
  if (block == nullptr) throw EOutOfMemory(kMsgOutOfMemory);
  (void)blocks_[0].release();
  blocks_[0].reset(block);
  std::memset(block + firstUsed_, 0, stride_ - firstUsed_);
  firstRoom_ = room;
  height_ = 1;
}

std::uint8_t* TPixelRows::AddRow() {
  CheckRasterSize(static_cast<std::uint64_t>(width_), static_cast<std::uint64_t>(height_) + 1,
                  stride_);
  const std::size_t slot = static_cast<std::size_t>(height_) % rowsPerBlock_;
  if (slot == 0) {
    try {
      blocks_.emplace_back();
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory(kMsgOutOfMemory);
    }
    // Pages of the block that no row reaches are never touched, so cost no memory.
    blocks_.back().reset(static_cast<std::uint8_t*>(std::malloc(rowsPerBlock_ * stride_)));
    if (!blocks_.back()) throw EOutOfMemory(kMsgOutOfMemory);
  }
  std::uint8_t* row = blocks_.back().get() + slot * stride_;
  const std::size_t pixels = static_cast<std::size_t>(width_) * pixelBytes_;
  std::memset(row + pixels, 0, stride_ - pixels);
  ++height_;
  return row;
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

TPixelRows ReadMatrix(int fd, const TMatrixReading& layout, TProgressDisplay& progress,
                      std::uint64_t expectedSize) {
  progress.SetPhase(Tr(kTxtBmpPhaseRead), expectedSize);
  TMatrixReader reader(fd, layout, progress);
  return reader.Read();
}

}  // namespace karvelin
