// The regional decimal symbol on Windows: the user's LOCALE_SDECIMAL. (The C++ library's
// locale("") of MinGW knows only "C" and would always say ".")

#include <windows.h>

#include <iterator>

#include "decimal_separator.h"

namespace karvelin {

std::string ReadRegionalDecimalSymbol() {
  wchar_t symbol[8] = {};  // the system allows at most 3 characters and the terminator
  const int length =
      GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, symbol, std::size(symbol));
  if (length <= 1) return {};
  char utf8[32] = {};
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, symbol, length - 1, utf8, sizeof utf8, nullptr, nullptr);
  return bytes > 0 ? std::string(utf8, static_cast<std::size_t>(bytes)) : std::string();
}

}  // namespace karvelin
