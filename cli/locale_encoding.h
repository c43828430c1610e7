#pragma once

// The part of locale_text.h that differs by platform: the language of messages and the character
// encoding of arguments, file names and system texts. One unit per platform (locale_text_posix.cpp,
// locale_text_windows.cpp; CMake picks one) defines this and locale_text.h's SystemReason,
// ArgumentToUtf8, SafeName and ToLocaleEncoding.

#include <string>
#include <string_view>

namespace karvelin {

// Whether the user reads German: the messages locale that InitLocale has just set on POSIX
// systems, the user's display language on Windows.
bool MessagesAreGerman();

// Reads the encoding of the locale that InitLocale has just set.
void InitLocaleEncoding();

// SafeText for a Windows file name, whose backslashes separate folders: they stay single.
std::string SafePathText(std::string_view utf8);

}  // namespace karvelin
