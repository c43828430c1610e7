/*
 * Runs a command-line tool around its own work. Main sets up the locale and calls Run, which
 * parses the command line, answers --help and --version, and only then calls the derived tool's
 * Work. Any exception that escapes becomes one "NAME: message" line on standard error with
 * kExitFailure, except a broken pipe, which becomes kExitBrokenPipe. Say and MessageLine build
 * lines in the terminal's encoding. PrintOut writes help and version text either straight to a
 * terminal or through a checked writer.
 */
#include "tool_frame.h"

#include <exception>
#include <new>

#include "karvelin_version.h"
#include "locale_text.h"
#include "matrix_format.h"
#include "messages.h"
#include "terminal.h"

namespace karvelin {

int TToolFrame::Main(const std::vector<std::string>& args) {
  // Each part goes out by its own WriteMessage, so reporting joins no strings and cannot run out
  // of memory.
  const auto report = [&](const char* message) noexcept {
    WriteMessage(errFd_, Name());
    WriteMessage(errFd_, ": ");
    WriteMessage(errFd_, message);
    WriteMessage(errFd_, "\n");
  };
  try {
    InitLocale();
    return Run(args);
  } catch (const std::bad_alloc&) {
    // The texts are constants: nothing is allocated on the way out.
    report(Tr(kMsgOutOfMemory));
  } catch (const std::exception& error) {
    std::string text;
    // Building the text may allocate; if that fails, the empty text selects the constant
    // out-of-memory message below.
    try {
      const auto* own = dynamic_cast<const Exception*>(&error);
      text = own != nullptr ? LocalMessage(*own, false) : SafeText(error.what());
    } catch (const std::bad_alloc&) {
      text.clear();
    }
    report(text.empty() ? Tr(kMsgOutOfMemory) : text.c_str());
  }
  return kExitFailure;
}

int TToolFrame::Run(const std::vector<std::string>& args) {
  const TCommonArguments* arguments = nullptr;
  try {
    // The reference lives as long as the tool, so keeping its address past the try is valid.
    arguments = &ParseArguments(args);
  } catch (const EUsageError& error) {
    // A refused command line prints its message and the help hint, then returns kExitUsage; Work
    // never runs.
    return Usage(error.what());
  } catch (const std::bad_alloc&) {
    return Usage(Tr(kMsgOutOfMemory));
  }
  if (arguments->Help) return PrintOut(Tr(*description_.Help));
  if (arguments->Version) {
    return PrintOut(std::string(Name()) + " " + KARVELIN_VERSION + "\n");
  }
  try {
    // Only a broken pipe is caught here; any other exception goes on to Main's handlers.
    return Work();
  } catch (const EBrokenPipe&) {
    return kExitBrokenPipe;
  }
}

void TToolFrame::Say(std::string_view what, std::string_view message) const {
  WriteMessage(errFd_, MessageLine(what, message));
}

std::string TToolFrame::MessageLine(std::string_view what, std::string_view message) {
  std::string line;
  // The 3 counts ": " and "\n"; for example, what "a" and message "b" give "a: b\n", 5 bytes.
  line.reserve(what.size() + message.size() + 3);
  line.append(what).append(": ").append(message).append("\n");
  return ToLocaleEncoding(line);
}

std::string TToolFrame::CurrentFailureMessage() {
  try {
    // Rethrows the exception being handled so that its type picks the message; this must be called
    // from inside a catch block, as FailureOf does, or std::terminate ends the process.
    throw;
  } catch (const std::bad_alloc&) {
    return Tr(kMsgOutOfMemory);
  } catch (const Exception& error) {
    // The line names the input in front.
    return LocalMessage(error, true);
  } catch (const std::exception& error) {
    return SafeText(error.what());
  }
}

int TToolFrame::Usage(const std::string& message) const {
  Say(Name(), message + "\n" + Tr(*description_.TryHelp));
  return kExitUsage;
}

int TToolFrame::PrintOut(const std::string& text) const {
  // A terminal gets the text as messages get it: a Windows console takes UTF-16, not bytes.
  if (IsTerminal(outFd_)) {
    WriteMessage(outFd_, ToLocaleEncoding(text));
    return kExitSuccess;
  }
  // Output that is not a terminal goes through a writer whose failures are reported, unlike
  // WriteMessage.
  try {
    TFdWriter writer(outFd_, Tr(kTxtStandardOutput));
    writer.Write(ToLocaleEncoding(text));
    writer.Flush();
  } catch (const EBrokenPipe&) {
    return kExitBrokenPipe;
  } catch (const std::exception& error) {
    Say(Name(), error.what());
    return kExitFailure;
  }
  return kExitSuccess;
}

}  // namespace karvelin
