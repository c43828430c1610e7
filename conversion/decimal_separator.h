#pragma once

// Where the decimal separator comes from: the user's regional symbol, read by a unit per
// platform (decimal_separator_posix.cpp, decimal_separator_windows.cpp; CMake picks one).

#include <string>
#include <string_view>

namespace karvelin {

// The decimal symbol of the user's regional settings in UTF-8; empty when it cannot be read.
std::string ReadRegionalDecimalSymbol();

// The separator that a regional symbol gives: the symbol when it is exactly one character that
// Windows-1252 can hold, "." otherwise.
char SeparatorOfRegionalSymbol(std::string_view utf8Symbol);

}  // namespace karvelin
