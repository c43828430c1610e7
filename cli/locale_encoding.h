#pragma once

// What the user's locale means on each platform: the language of messages and the character
// encoding of arguments, file names, system texts and the terminal. One unit per platform
// (locale_encoding_posix.cpp, locale_encoding_windows.cpp; CMake picks one). The texts
// themselves and the safe printing that every platform shares are in locale_text.h.

#include <optional>
#include <string>
#include <string_view>

namespace karvelin {

// Whether the user reads German: the messages locale that InitLocale has just set on POSIX
// systems, the user's display language on Windows.
bool MessagesAreGerman();

// Reads the encoding of the locale that InitLocale has just set.
void InitLocaleEncoding();

// The reason of an errno value in the messages language (strerror after InitLocale), UTF-8.
std::string SystemReason(int code);

// A command-line argument (in the locale's encoding) as UTF-8; none when the bytes are not
// valid in that encoding. In a UTF-8 or plain ASCII ("C") locale the bytes stay as they are.
std::optional<std::string> ArgumentToUtf8(const std::string& argument);

// A file name (bytes as the system has them) for a message: in UTF-8, with control characters
// and bytes that the locale's encoding cannot read escaped (\n, \t, \x1B), so that a name
// cannot start a new message line or move the cursor.
std::string SafeName(std::string_view name);

// A UTF-8 message in the terminal's encoding (characters it lacks become '?').
std::string ToLocaleEncoding(std::string_view utf8);

}  // namespace karvelin
