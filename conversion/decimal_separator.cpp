#include "decimal_separator.h"

#include <string>

#include "cp1252.h"
#include "number_text.h"

namespace karvelin {
namespace {

char decimalSeparator = '.';

}  // namespace

char DecimalSeparator() noexcept {
  return decimalSeparator;
}

void SetDecimalSeparator(char separator) noexcept {
  decimalSeparator = separator;
}

char SeparatorOfRegionalSymbol(std::string_view utf8Symbol) {
  const std::string symbol(utf8Symbol);
  if (symbol.empty() || Utf8Length(symbol) != 1) return '.';
  const std::string converted = Utf8ToCp1252(symbol);
  if (converted.size() != 1 || (converted[0] == '?' && symbol != "?")) return '.';
  return converted[0];
}

char ReadRegionalDecimalSeparator() {
  return SeparatorOfRegionalSymbol(ReadRegionalDecimalSymbol());
}

void RefreshDecimalSeparator() {
  SetDecimalSeparator(ReadRegionalDecimalSeparator());
}

}  // namespace karvelin
