/*
 * Keeps the tools' message language in one flag that InitLocale sets from the locale and Tr reads
 * to choose a text's German or English form. FormatPattern then fills "%s" placeholders in order.
 * SafeText and SafePathText send UTF-8 through EscapeUtf8, which checks each sequence with
 * Utf8SequenceLength and escapes controls and bad bytes through AppendEscaped. TToolFileTexts,
 * registered by InitLocale, builds the file layer's names and failure lines from these same
 * functions. LocalMessage turns a core Exception into a line in the current language, looking its
 * text up in kCoreTexts by the message's Id.
 */
#include "locale_text.h"

#include <cerrno>
#include <clocale>
#include <cstring>

#include "file_texts.h"
#include "locale_encoding.h"
#include "messages.h"

namespace karvelin {
namespace {

// Set by InitLocale or SetGermanMessages; until one of them runs it stays false, so texts come out
// in English.
bool germanMessages = false;

// The length of the valid UTF-8 sequence at the start of `text`, or 0.
std::size_t Utf8SequenceLength(std::string_view text) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = b(0);
  std::size_t length = 0;
  char32_t code = 0;
  // Continuation bytes 80 to BF and leads C0 and C1, which could only begin overlong two-byte
  // forms, reach the final else and give 0.
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2, code = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3, code = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4, code = lead & 0x07;
  else
    return 0;
  // A sequence cut off by the end of the text counts as invalid.
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    // Collects six payload bits per byte: for C3 A9, code = (0x03 << 6) | 0x29 = 0xE9, which is é.
    // For E0 80 80, code = 0, below 0x800, so the sequence is rejected as overlong.
    code = (code << 6) | (b(i) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
      (code >= 0xD800 && code <= 0xDFFF)) {
    return 0;
  }
  return length;
}

// Line feed, return, tab and backslash get named escapes. Every other byte becomes \x followed by
// two upper-case hex digits, so 0x1B gives "\x1B".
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
    // C1 controls U+0080 to U+009F are encoded as C2 80 to C2 9F. They are escaped by their code
    // point, so C2 85 becomes "\x85" and both bytes are consumed.
    const bool c1 = length == 2 && c == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0;
    // An invalid byte is escaped on its own and scanning resumes at the next byte, so bytes 41 FF
    // 42 give A, "\xFF", B.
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
    // Valid sequences, everything from U+00A0 up included, are copied unchanged.
    out.append(text.substr(0, length));
    text.remove_prefix(length);
  }
  return out;
}

// The file layer's texts in the tools' language.
class TToolFileTexts final : public TFileTexts {
 public:
  // Goes through SafeName, so on POSIX the name is first converted from the locale's encoding.
  std::string DisplayName(const std::string& name) const override { return SafeName(name); }
  std::string StandardOutput() const override { return Tr(kTxtStandardOutput); }
  std::string Failure(TFileFailure failure, const std::string& display, int code,
                      bool damaged) const override {
    // Any failure other than Create or Replace is reported as a failed write.
    const TMessage& pattern = failure == TFileFailure::Create    ? kMsgCannotCreate
                              : failure == TFileFailure::Replace ? kMsgCannotReplace
                                                                 : kMsgWriteFailed;
    std::string message = FormatPattern(Tr(pattern), {display}) + ": " + SystemReason(code);
    if (damaged) message += std::string(" (") + Tr(kTxtOldFileDamaged) + ")";
    return message;
  }
  std::string InPlaceNote(const std::string& display, TInPlaceReason reason) const override {
    // Mount is the wording for every reason other than Folder, Links and Owner.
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

// A namespace-scope object that lives for the whole program, registered by InitLocale.
const TToolFileTexts toolFileTexts;

}  // namespace

void InitLocale() {
  SetFileTexts(toolFileTexts);
  // The empty name takes LC_ALL, the LC_* variables and LANG from the environment. The language
  // check and the encoding read below both depend on this call coming first.
  std::setlocale(LC_ALL, "");
  // Numbers are written by the core without the C library; keep anything else from reading
  // a regional separator by accident.
  std::setlocale(LC_NUMERIC, "C");
  // Cached here, so Tr does not have to query setlocale on every text.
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
  // Each "%s" takes the next argument. When none is left, or a "%" is followed by anything else,
  // the characters are copied as they stand: "%s: %s" with {"a"} gives "a: %s". Surplus arguments
  // are dropped.
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' &&
        next != arguments.end()) {
      out.append(*next++);
      // Steps past the 's' of the placeholder just filled.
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

const char* Tr(const TMessage& message) noexcept {
  return Tr(kCoreTexts[static_cast<std::size_t>(message.Id)].Text);
}

const char* TrSubject(const TMessage& message) noexcept {
  const TCoreText& text = kCoreTexts[static_cast<std::size_t>(message.Id)];
  // A null German subject marks a text without a subject form, so the whole text is used instead.
  return text.Subject.De != nullptr ? Tr(text.Subject) : Tr(text.Text);
}

std::string SafeText(std::string_view utf8) {
  return EscapeUtf8(utf8);
}

std::string SafePathText(std::string_view utf8) {
  // Backslashes stay single, so a path such as C:\a stays readable; controls are still escaped.
  return EscapeUtf8(utf8, false);
}

std::string LocalMessage(const Exception& error, bool subjectInFront) {
  const TMessage* message = error.Message();
  // An exception without a core message identity returns its own text.
  if (message == nullptr) return error.what();
  const TCoreText& text = kCoreTexts[static_cast<std::size_t>(message->Id)];
  if (subjectInFront && text.Subject.De != nullptr) return Tr(text.Subject);
  std::string argument;
  if (const TMessage* reason = error.Reason()) {
    // The argument fills the reason's pattern, and that result fills the main text's "%s".
    argument = FormatPattern(Tr(*reason), {SafeText(error.Argument())});
  } else {
    // With NamesFile the argument is a system file name and goes through SafeName; otherwise it is
    // treated as UTF-8 and goes through SafeText.
    argument = text.NamesFile ? SafeName(error.Argument()) : SafeText(error.Argument());
  }
  return FormatPattern(Tr(text.Text), {argument});
}

// Returns nullptr for any code not listed, so callers fall back to strerror's text or to their own
// wording.
const char* GermanSystemReason(int code) noexcept {
  // The wording of the GNU C library's German texts.
  switch (code) {
    case EPERM:
      return "Die Operation ist nicht erlaubt";
    case ENOENT:
      return "Datei oder Verzeichnis nicht gefunden";
    case EIO:
      return "Eingabe-/Ausgabefehler";
    case EBADF:
      return "Ungültiger Dateideskriptor";
    case ENOMEM:
      return "Nicht genügend Hauptspeicher verfügbar";
    case EACCES:
      return "Keine Berechtigung";
    case EBUSY:
      return "Das Gerät oder die Ressource ist belegt";
    case EEXIST:
      return "Die Datei existiert bereits";
    case EXDEV:
      return "Ungültige Verknüpfung über Gerätegrenzen hinweg";
    case ENOTDIR:
      return "Ist kein Verzeichnis";
    case EISDIR:
      return "Ist ein Verzeichnis";
    case EINVAL:
      return "Das Argument ist ungültig";
    case EMFILE:
      return "Zu viele offene Dateien";
    case EFBIG:
      return "Datei zu groß";
    case ENOSPC:
      return "Auf dem Gerät ist kein Speicherplatz mehr verfügbar";
    case EROFS:
      return "Dateisystem ist nur lesbar";
    case EPIPE:
      return "Datenübergabe unterbrochen (broken pipe)";
    case ENAMETOOLONG:
      return "Der Dateiname ist zu lang";
    case ELOOP:
      return "Zu viele Ebenen aus symbolischen Verknüpfungen";
    default:
      return nullptr;
  }
}

}  // namespace karvelin
