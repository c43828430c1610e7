#include "errors.h"

#include <string_view>

namespace karvelin {

std::string FormatMessage(const char* pattern, const std::string& argument) {
  std::string text(pattern);
  const std::size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, argument);
  return text;
}

}  // namespace karvelin
