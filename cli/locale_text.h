#pragma once

// The user's locale as the command-line tools see it: the language of their messages (German
// under a German locale, English otherwise) and the safe printing of file names and texts. What
// differs by platform, the character encoding included, is in locale_encoding.h.
//
// A two-language catalog of our own (cli_texts.h) rather than gettext: the tool has two
// languages, the core's texts are German constants that must be translated beside them, and
// the catalog works unchanged on Windows, where no gettext is installed.

#include <initializer_list>
#include <string>
#include <string_view>

#include "cli_texts.h"
#include "errors.h"
#include "locale_encoding.h"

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

// A message of the core (messages.h) in the current language, "%s" unfilled.
const char* Tr(const TMessage& message) noexcept;
// Its form for a line that names its file in front already; the whole message where it has none.
const char* TrSubject(const TMessage& message) noexcept;

// UTF-8 text for a message, with control characters escaped as SafeName does.
std::string SafeText(std::string_view utf8);
// SafeText for a Windows file name, whose backslashes separate folders: they stay single.
std::string SafePathText(std::string_view utf8);

// A failure of the core in the current language, by the message's identity and argument (a file
// name printed with SafeName); without the file's name where `subjectInFront` and the message
// has such a form. A failure without identity is the text that the tool made in that language.
std::string LocalMessage(const Exception& error, bool subjectInFront);

// A system error's reason (errno) in German for the codes that the tools meet, or none: the
// C library of Windows, and one without German texts, speaks English only.
const char* GermanSystemReason(int code) noexcept;

}  // namespace karvelin
