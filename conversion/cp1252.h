#pragma once

// The program's 8-bit character set: Windows-1252, the ANSI code page of Western Europe.
// Matrix text, separators and saved files are in it; messages and file names are UTF-8.

#include <string>
#include <string_view>

namespace karvelin {

// The Unicode code point of a Windows-1252 byte. The five bytes that the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control of the same value.
char32_t Cp1252ToUnicode(unsigned char byte) noexcept;

// The Windows-1252 byte of a code point, or '?' when the code page has none.
char UnicodeToCp1252(char32_t codePoint) noexcept;

// Conversions of whole texts. Invalid UTF-8 sequences become '?', one per bad byte.
std::string Utf8ToCp1252(std::string_view utf8);
std::string Cp1252ToUtf8(std::string_view text);

// A text as the program writes it out: UTF-16 in, Windows-1252 out, every line break (LF, CR LF,
// a lone CR, U+2028, U+2029) as CR LF, '?' for a character that the code page cannot hold (also
// for a surrogate pair, which is one character, and for a lone surrogate). No byte-order mark,
// nothing added. This is the one encoder of the output area's text and of the saved file.
std::string Utf16ToCp1252Lines(std::u16string_view text);

// Number of characters in a UTF-8 text (invalid bytes count one each).
std::size_t Utf8Length(std::string_view utf8) noexcept;

}  // namespace karvelin
