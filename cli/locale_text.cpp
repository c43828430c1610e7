#include "locale_text.h"

#include <clocale>
#include <cstring>

#include "file_texts.h"
#include "locale_encoding.h"
#include "messages.h"

namespace karvelin {
namespace {

bool germanMessages = false;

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
std::string EscapeUtf8(std::string_view text, bool escapeBackslash = true) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const unsigned char c = static_cast<unsigned char>(text[0]);
    const std::size_t length = Utf8SequenceLength(text);
    const bool c1 = length == 2 && c == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0;
    if (length == 0 || c < 0x20 || c == 0x7F || (c == '\\' && escapeBackslash) || c1) {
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

// The file layer's texts in the tools' language.
class TToolFileTexts final : public TFileTexts {
 public:
  std::string DisplayName(const std::string& name) const override { return SafeName(name); }
  std::string StandardOutput() const override { return Tr(kTxtStandardOutput); }
  std::string Failure(TFileFailure failure, const std::string& display, int code,
                      bool damaged) const override {
    const char* pattern = failure == TFileFailure::Create    ? kMsgCannotCreate
                          : failure == TFileFailure::Replace ? kMsgCannotReplace
                                                             : kMsgWriteFailed;
    std::string message = FormatPattern(TrCore(pattern), {display}) + ": " + SystemReason(code);
    if (damaged) message += std::string(" (") + Tr(kTxtOldFileDamaged) + ")";
    return message;
  }
  std::string InPlaceNote(const std::string& display, TInPlaceReason reason) const override {
    const TText& why = reason == TInPlaceReason::Folder  ? kTxtReasonFolder
                       : reason == TInPlaceReason::Links ? kTxtReasonLinks
                       : reason == TInPlaceReason::Owner ? kTxtReasonOwner
                                                         : kTxtReasonMount;
    return FormatText(kTxtInPlace, {display, Tr(why)});
  }
  std::string InPlaceFinishing(const std::string& display) const override {
    return FormatText(kTxtInPlaceFinishing, {display}) + "\n";
  }
  std::string InPlaceFinished(const std::string& display) const override {
    return FormatText(kTxtInPlaceFinished, {display}) + "\n";
  }
  std::string InPlaceAbandoned(const std::string& display) const override {
    return FormatText(kTxtInPlaceAbandoned, {display}) + "\n";
  }
};

const TToolFileTexts toolFileTexts;

}  // namespace

void InitLocale() {
  SetFileTexts(toolFileTexts);
  std::setlocale(LC_ALL, "");
  // Numbers are written by the core without the C library; keep anything else from reading
  // a regional separator by accident.
  std::setlocale(LC_NUMERIC, "C");
  germanMessages = MessagesAreGerman();
  InitLocaleEncoding();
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

std::string SafePathText(std::string_view utf8) {
  return EscapeUtf8(utf8, false);
}

std::string LocalizeCoreMessage(std::string_view message) {
  for (const TCoreText& text : kCoreTexts) {
    if (const auto argument = MatchPattern(message, text.De)) {
      return FormatPattern(germanMessages ? text.De : text.En, {SafeName(*argument)});
    }
  }
  return EscapeUtf8(message);
}

}  // namespace karvelin
