/*
 * Converts between Windows-1252 bytes and Unicode: single characters through the 32-entry table
 * for 0x80..0x9F, and whole texts from UTF-8, to UTF-8 and from UTF-16. DecodeUtf8 is shared by
 * Utf8ToCp1252 and Utf8Length, so a bad sequence costs exactly one byte in both, giving one '?' or
 * one count. Utf16ToCp1252Lines also ends in UnicodeToCp1252, after it has turned line breaks into
 * CR LF and surrogates into '?'.
 */
#include "cp1252.h"

#include <array>

namespace karvelin {
namespace {

// 0x80..0x9F, where Windows-1252 differs from Latin-1. The undefined bytes keep their C1 value.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Decodes one UTF-8 sequence at `at`; advances `at`. Returns U+FFFD (and one byte) when invalid.
char32_t DecodeUtf8(std::string_view s, std::size_t& at) noexcept {
  const auto lead = static_cast<unsigned char>(s[at]);
  int extra = 0;
  char32_t cp = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    cp = lead & 0x07;
  } else {
    ++at;
    return 0xFFFD;
  }
  // The lead and all its extra bytes must lie within s: for E2 82 at the end of s, 2 remaining
  // bytes are not more than extra 2, so only the lead is consumed and 82 then fails on its own as
  // a lead.
  if (s.size() - at <= static_cast<std::size_t>(extra)) {
    ++at;
    return 0xFFFD;
  }
  for (int i = 1; i <= extra; ++i) {
    const auto c = static_cast<unsigned char>(s[at + i]);
    if ((c & 0xC0) != 0x80) {
      ++at;
      return 0xFFFD;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are invalid.
  static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
  // C0 80 decodes to 0, below the two-byte minimum 0x80, so it gives U+FFFD rather than a NUL.
  if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++at;
    return 0xFFFD;
  }
  at += extra + 1;
  return cp;
}

// Writes at most three bytes, which is enough for what Cp1252ToUnicode yields, all below U+10000.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

char32_t Cp1252ToUnicode(unsigned char byte) noexcept {
  if (byte >= 0x80 && byte <= 0x9F) return kHighControls[byte - 0x80];
  return byte;
}

char UnicodeToCp1252(char32_t codePoint) noexcept {
  // Bytes below 0x80 and from 0xA0 on equal their code points. A C1 code point maps back only if
  // the table holds it, so U+0081 gives 0x81 but U+0080 gives '?'.
  if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
    return static_cast<char>(codePoint);
  }
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == codePoint) return static_cast<char>(0x80 + i);
  }
  return '?';
}

std::string Utf8ToCp1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t at = 0;
  while (at < utf8.size()) {
    const char32_t cp = DecodeUtf8(utf8, at);
    out += cp == 0xFFFD ? '?' : UnicodeToCp1252(cp);
  }
  return out;
}

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) AppendUtf8(out, Cp1252ToUnicode(static_cast<unsigned char>(c)));
  return out;
}

std::string Utf16ToCp1252Lines(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size; ++i) {
    const char16_t c = text[i];
    if (c < 0x80 && c != u'\n' && c != u'\r') {
      out += static_cast<char>(c);
    } else if (c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029') {
      // "\r\n" is one break, not two.
      if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n') ++i;
      out += "\r\n";
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A pair stands for one character beyond the code page; either half alone is no character.
      if (c <= 0xDBFF && i + 1 < size && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) ++i;
      // A high surrogate followed by a low one is consumed as one pair and gives a single '?'; any
      // other surrogate gives one '?' of its own.
      out += '?';
    } else {
      out += UnicodeToCp1252(c);
    }
  }
  return out;
}

std::size_t Utf8Length(std::string_view utf8) noexcept {
  std::size_t count = 0;
  std::size_t at = 0;
  while (at < utf8.size()) {
    DecodeUtf8(utf8, at);
    ++count;
  }
  return count;
}

}  // namespace karvelin
