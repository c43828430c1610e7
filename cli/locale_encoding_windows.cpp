// The encoding on Windows: arguments arrive as UTF-16 and are UTF-8 from main on, file names are
// UTF-8 throughout (native_path.h), and a console is written in UTF-16 (WriteMessage), so only
// the C runtime's error texts, in the ANSI code page, need converting.

#include <windows.h>

#include <cstring>
#include <string>

#include "locale_encoding.h"
#include "locale_text.h"

namespace karvelin {

bool MessagesAreGerman() {
  // The C runtime's locale names ("German_Germany.1252") say nothing once LC_NUMERIC differs.
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_GERMAN;
}

void InitLocaleEncoding() {}

std::string SystemReason(int code) {
  // The C runtime's texts are English whatever the user's language.
  if (GermanMessages()) {
    if (const char* german = GermanSystemReason(code)) return german;
    return "Systemfehler " + std::to_string(code);
  }
  const char* reason = std::strerror(code);
  if (reason == nullptr || *reason == '\0') return "?";
  const int size = static_cast<int>(std::strlen(reason));
  const int length = MultiByteToWideChar(CP_ACP, 0, reason, size, nullptr, 0);
  if (length <= 0) return reason;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, reason, size, wide.data(), length);
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

std::optional<std::string> ArgumentToUtf8(const std::string& argument) {
  return argument;
}

std::string SafeName(std::string_view name) {
  return SafePathText(name);
}

std::string ToLocaleEncoding(std::string_view utf8) {
  return std::string(utf8);
}

}  // namespace karvelin
