// The regional decimal symbol on POSIX systems: the radix character of the locale that the
// environment names.

#include <langinfo.h>
#include <locale.h>

#include "decimal_separator.h"

namespace karvelin {

std::string ReadRegionalDecimalSymbol() {
  // An empty name asks for the locale that LC_ALL, else LC_NUMERIC, else LANG names; a
  // locale that is not installed makes newlocale fail. The process locale stays untouched.
  const locale_t regional = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (regional == static_cast<locale_t>(0)) return {};
  const char* radix = nl_langinfo_l(RADIXCHAR, regional);
  std::string symbol = radix != nullptr ? radix : "";
  freelocale(regional);
  return symbol;
}

}  // namespace karvelin
