#include <string>

#include "cp1252.h"
#include "number_text.h"

#if defined(_WIN32)
#include <locale>
#else
#include <langinfo.h>
#include <locale.h>
#endif

namespace karvelin {
namespace {

char decimalSeparator = '.';

// The regional symbol when it is exactly one character that Windows-1252 can hold.
char SingleCp1252Character(const std::string& symbol) {
  if (symbol.empty() || Utf8Length(symbol) != 1) return '.';
  const std::string converted = Utf8ToCp1252(symbol);
  if (converted.size() != 1 || (converted[0] == '?' && symbol != "?")) return '.';
  return converted[0];
}

}  // namespace

char DecimalSeparator() noexcept {
  return decimalSeparator;
}

void SetDecimalSeparator(char separator) noexcept {
  decimalSeparator = separator;
}

#if defined(_WIN32)

char ReadRegionalDecimalSeparator() {
  try {
    const auto& punctuation = std::use_facet<std::numpunct<char>>(std::locale(""));
    return SingleCp1252Character(std::string(1, punctuation.decimal_point()));
  } catch (const std::exception&) {
    return '.';
  }
}

#else

char ReadRegionalDecimalSeparator() {
  // An empty name asks for the locale that LC_ALL, else LC_NUMERIC, else LANG names; a
  // locale that is not installed makes newlocale fail. The process locale stays untouched.
  const locale_t regional = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (regional == static_cast<locale_t>(0)) return '.';
  const char* radix = nl_langinfo_l(RADIXCHAR, regional);
  const std::string symbol = radix != nullptr ? radix : "";
  freelocale(regional);
  return SingleCp1252Character(symbol);
}

#endif

void RefreshDecimalSeparator() {
  SetDecimalSeparator(ReadRegionalDecimalSeparator());
}

}  // namespace karvelin
