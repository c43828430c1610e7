// The locale's encoding on POSIX systems: whatever nl_langinfo names, converted with iconv.

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstring>

#include "locale_encoding.h"
#include "locale_text.h"

namespace karvelin {
namespace {

// The locale's character encoding when it is neither UTF-8 nor plain ASCII; empty otherwise.
std::string localeEncoding;

// Converts between encodings; none when the input has a byte sequence that `from` cannot read.
// With `lossy`, characters that `to` lacks become '?' instead.
std::optional<std::string> Convert(std::string_view text, const char* from, const char* to,
                                   bool lossy) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  std::string out;
  out.resize(text.size() * 4 + 16);
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* at = out.data();
  std::size_t outLeft = out.size();
  bool ok = true;
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &at, &outLeft) != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) {
      const std::size_t used = static_cast<std::size_t>(at - out.data());
      out.resize(out.size() * 2);
      at = out.data() + used;
      outLeft = out.size() - used;
    } else if (lossy && outLeft > 0) {
      // Skip one input character that cannot be written (a UTF-8 sequence is 1 to 4 bytes).
      std::size_t skip = 1;
      while (skip < inLeft && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80) ++skip;
      in += skip;
      inLeft -= skip;
      *at++ = '?';
      --outLeft;
    } else {
      ok = false;
      break;
    }
  }
  iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(static_cast<std::size_t>(at - out.data()));
  return out;
}
}  // namespace

bool MessagesAreGerman() {
  const char* name = std::setlocale(LC_MESSAGES, nullptr);
  if (name == nullptr) return false;
  return (name[0] == 'd' && name[1] == 'e' &&
          (name[2] == '_' || name[2] == '\0' || name[2] == '.' || name[2] == '@')) ||
         std::strncmp(name, "German", 6) == 0;
}

void InitLocaleEncoding() {
  localeEncoding.clear();
  const char* codeset = nl_langinfo(CODESET);
  if (codeset != nullptr && std::strcmp(codeset, "UTF-8") != 0 &&
      std::strcmp(codeset, "ANSI_X3.4-1968") != 0 && std::strcmp(codeset, "ASCII") != 0) {
    localeEncoding = codeset;
  }
}

std::string SystemReason(int code) {
  // German in our own words where the C library may have no German texts installed.
  if (GermanMessages()) {
    if (const char* german = GermanSystemReason(code)) return german;
  }
  const char* reason = std::strerror(code);
  std::string text = reason != nullptr ? reason : "?";
  if (!localeEncoding.empty()) {
    if (auto utf8 = Convert(text, localeEncoding.c_str(), "UTF-8", true)) text = *utf8;
  }
  return text;
}

std::optional<std::string> ArgumentToUtf8(const std::string& argument) {
  if (!localeEncoding.empty()) return Convert(argument, localeEncoding.c_str(), "UTF-8", false);
  return argument;
}

std::string SafeName(std::string_view name) {
  if (!localeEncoding.empty()) {
    if (auto utf8 = Convert(name, localeEncoding.c_str(), "UTF-8", false)) return SafeText(*utf8);
  }
  return SafeText(name);
}

std::string ToLocaleEncoding(std::string_view utf8) {
  if (!localeEncoding.empty()) {
    if (auto converted = Convert(utf8, "UTF-8", localeEncoding.c_str(), true)) return *converted;
  }
  return std::string(utf8);
}

}  // namespace karvelin
