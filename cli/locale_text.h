#pragma once

// The user's locale as karvelin-matrix sees it: the language of its messages (German under a
// German locale, English otherwise), the character encoding of arguments and of the terminal,
// and the safe printing of file names.
//
// A two-language catalog of our own (cli_texts.h) rather than gettext: the tool has two
// languages, the core's texts are German constants that must be translated beside them, and
// the catalog works unchanged on Windows, where no gettext is installed.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "cli_texts.h"

namespace karvelin {

// Takes the locale from the environment (LC_ALL, LC_MESSAGES, LANG, as setlocale does) for
// messages, character types and system error texts. Numbers stay in the "C" locale.
void InitLocale();

// Whether messages are German. Follows the messages locale that InitLocale could set: a German
// locale that is not installed gives English, like the system's own error texts.
bool GermanMessages() noexcept;
// For tests: forces the language.
void SetGermanMessages(bool german) noexcept;

// The text in the current language.
const char* Tr(const TText& text) noexcept;
// Fills the "%s" placeholders of the text in order.
std::string FormatText(const TText& text, std::initializer_list<std::string_view> arguments);
std::string FormatPattern(std::string_view pattern,
                          std::initializer_list<std::string_view> arguments);

// The reason of an errno value in the messages language (strerror after InitLocale), UTF-8.
std::string SystemReason(int code);

// A command-line argument (in the locale's encoding) as UTF-8; none when the bytes are not
// valid in that encoding. In a UTF-8 or plain ASCII ("C") locale the bytes stay as they are.
std::optional<std::string> ArgumentToUtf8(const std::string& argument);

// A file name (bytes as the system has them) for a message: in UTF-8, with control characters
// and bytes that the locale's encoding cannot read escaped (\n, \t, \x1B), so that a name
// cannot start a new message line or move the cursor.
std::string SafeName(std::string_view name);

// A pattern of the core (messages.h, German) in the current language.
const char* TrCore(const char* pattern) noexcept;

// UTF-8 text for a message, with control characters escaped as SafeName does.
std::string SafeText(std::string_view utf8);

// A message of the core (German, messages.h) in the current language, with the file names it
// holds printed safely.
std::string LocalizeCoreMessage(std::string_view message);

// A UTF-8 message in the terminal's encoding (characters it lacks become '?').
std::string ToLocaleEncoding(std::string_view utf8);

}  // namespace karvelin
