#include "locale_text.h"

#include <cerrno>
#include <clocale>
#include <cstring>

#if !defined(_WIN32)
#include <iconv.h>
#include <langinfo.h>
#endif

namespace karvelin {
namespace {

bool germanMessages = false;
// The locale's character encoding when it is neither UTF-8 nor plain ASCII; empty otherwise.
std::string localeEncoding;

bool StartsWithGerman(const char* name) {
  if (name == nullptr) return false;
  return (name[0] == 'd' && name[1] == 'e' &&
          (name[2] == '_' || name[2] == '\0' || name[2] == '.' || name[2] == '@')) ||
         std::strncmp(name, "German", 6) == 0;
}

#if !defined(_WIN32)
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
#endif

// The length of the valid UTF-8 sequence at the start of `text`, or 0.
std::size_t Utf8SequenceLength(std::string_view text) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = b(0);
  std::size_t length = 0;
  char32_t code = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2, code = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3, code = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4, code = lead & 0x07;
  else
    return 0;
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (b(i) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
      (code >= 0xD800 && code <= 0xDFFF)) {
    return 0;
  }
  return length;
}

void AppendEscaped(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  switch (c) {
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\\':
      out += "\\\\";
      return;
    default:
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
  }
}

// Escapes what must not reach a terminal from UTF-8 text: C0 and C1 controls, DEL, bad bytes.
std::string EscapeUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const unsigned char c = static_cast<unsigned char>(text[0]);
    const std::size_t length = Utf8SequenceLength(text);
    const bool c1 = length == 2 && c == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0;
    if (length == 0 || c < 0x20 || c == 0x7F || c == '\\' || c1) {
      if (c1) {
        AppendEscaped(out, static_cast<unsigned char>(text[1]));
        text.remove_prefix(2);
      } else {
        AppendEscaped(out, c);
        text.remove_prefix(1);
      }
      continue;
    }
    out.append(text.substr(0, length));
    text.remove_prefix(length);
  }
  return out;
}

// Splits `text` along the pattern's "%s": the argument when the rest matches exactly.
std::optional<std::string_view> MatchPattern(std::string_view text, std::string_view pattern) {
  const std::size_t at = pattern.find("%s");
  if (at == std::string_view::npos) {
    if (text == pattern) return std::string_view{};
    return std::nullopt;
  }
  const std::string_view prefix = pattern.substr(0, at);
  const std::string_view suffix = pattern.substr(at + 2);
  if (text.size() < prefix.size() + suffix.size() || !text.starts_with(prefix) ||
      !text.ends_with(suffix)) {
    return std::nullopt;
  }
  return text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
}

}  // namespace

void InitLocale() {
  std::setlocale(LC_ALL, "");
  // Numbers are written by the core without the C library; keep anything else from reading
  // a regional separator by accident.
  std::setlocale(LC_NUMERIC, "C");
#if defined(LC_MESSAGES)
  germanMessages = StartsWithGerman(std::setlocale(LC_MESSAGES, nullptr));
#else
  germanMessages = StartsWithGerman(std::setlocale(LC_ALL, nullptr));
#endif
  localeEncoding.clear();
#if !defined(_WIN32)
  const char* codeset = nl_langinfo(CODESET);
  if (codeset != nullptr && std::strcmp(codeset, "UTF-8") != 0 &&
      std::strcmp(codeset, "ANSI_X3.4-1968") != 0 && std::strcmp(codeset, "ASCII") != 0) {
    localeEncoding = codeset;
  }
#endif
}

bool GermanMessages() noexcept {
  return germanMessages;
}

void SetGermanMessages(bool german) noexcept {
  germanMessages = german;
}

const char* Tr(const TText& text) noexcept {
  return germanMessages ? text.De : text.En;
}

std::string FormatPattern(std::string_view pattern,
                          std::initializer_list<std::string_view> arguments) {
  std::string out;
  out.reserve(pattern.size() + 32);
  auto next = arguments.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' &&
        next != arguments.end()) {
      out.append(*next++);
      ++i;
    } else {
      out.push_back(pattern[i]);
    }
  }
  return out;
}

std::string FormatText(const TText& text, std::initializer_list<std::string_view> arguments) {
  return FormatPattern(Tr(text), arguments);
}

std::string SystemReason(int code) {
  const char* reason = std::strerror(code);
  std::string text = reason != nullptr ? reason : "?";
#if !defined(_WIN32)
  if (!localeEncoding.empty()) {
    if (auto utf8 = Convert(text, localeEncoding.c_str(), "UTF-8", true)) text = *utf8;
  }
#endif
  return text;
}

std::optional<std::string> ArgumentToUtf8(const std::string& argument) {
#if !defined(_WIN32)
  if (!localeEncoding.empty()) return Convert(argument, localeEncoding.c_str(), "UTF-8", false);
#endif
  return argument;
}

std::string SafeName(std::string_view name) {
#if !defined(_WIN32)
  if (!localeEncoding.empty()) {
    if (auto utf8 = Convert(name, localeEncoding.c_str(), "UTF-8", false)) return EscapeUtf8(*utf8);
  }
#endif
  return EscapeUtf8(name);
}

const char* TrCore(const char* pattern) noexcept {
  if (germanMessages) return pattern;
  for (const TCoreText& text : kCoreTexts) {
    if (std::strcmp(text.De, pattern) == 0) return text.En;
  }
  return pattern;
}

std::string SafeText(std::string_view utf8) {
  return EscapeUtf8(utf8);
}

std::string LocalizeCoreMessage(std::string_view message) {
  for (const TCoreText& text : kCoreTexts) {
    if (const auto argument = MatchPattern(message, text.De)) {
      return FormatPattern(germanMessages ? text.De : text.En, {SafeName(*argument)});
    }
  }
  return EscapeUtf8(message);
}

std::string ToLocaleEncoding(std::string_view utf8) {
#if !defined(_WIN32)
  if (!localeEncoding.empty()) {
    if (auto converted = Convert(utf8, "UTF-8", localeEncoding.c_str(), true)) return *converted;
  }
#endif
  return std::string(utf8);
}

}  // namespace karvelin
