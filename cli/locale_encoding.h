#pragma once

// The part of locale_text.h that differs by platform: the character encoding of arguments, file
// names and system texts. One unit per platform (locale_text_posix.cpp, locale_text_windows.cpp;
// CMake picks one) defines this and locale_text.h's SystemReason, ArgumentToUtf8, SafeName and
// ToLocaleEncoding.

namespace karvelin {

// Reads the encoding of the locale that InitLocale has just set.
void InitLocaleEncoding();

}  // namespace karvelin
