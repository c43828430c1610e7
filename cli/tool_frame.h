#pragma once

// What both command-line tools share around their own work: the program's name, help and
// version, the three standard descriptors, the messages, the one way a failure becomes a message,
// and the exit statuses (exit_status.h). A tool derives from TToolFrame and supplies its command
// line and its work; TToolFrame::Main does the rest.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arguments.h"
#include "cli_texts.h"
#include "exit_status.h"
#include "fd_writer.h"

namespace karvelin {

// What tells the tools apart in the frame.
struct TToolDescription {
  const char* Name;      // in messages and --version
  const TText* Help;     // --help
  const TText* TryHelp;  // the line after a usage error
};

class TToolFrame {
 public:
  TToolFrame(const TToolDescription& description, int inFd, int outFd, int errFd)
      : description_(description), inFd_(inFd), outFd_(outFd), errFd_(errFd) {}
  virtual ~TToolFrame() = default;
  TToolFrame(const TToolFrame&) = delete;
  TToolFrame& operator=(const TToolFrame&) = delete;

  // The whole tool: the locale, the command line (a refused one: the message, the help hint and
  // kExitUsage), --help and --version, then the work. A broken pipe ends it with
  // kExitBrokenPipe; whatever else escapes is reported as "NAME: message" with kExitFailure, out
  // of memory without allocating.
  int Main(const std::vector<std::string>& args);

 protected:
  // Parses the command line (after the program name) and, unless it asks for help or the
  // version, checks it; throws EUsageError. The answer lives as long as the tool.
  virtual const TCommonArguments& ParseArguments(const std::vector<std::string>& args) = 0;
  // The work that the command line asks for; returns the exit status.
  virtual int Work() = 0;

  int InFd() const noexcept { return inFd_; }
  int OutFd() const noexcept { return outFd_; }
  int ErrFd() const noexcept { return errFd_; }
  const char* Name() const noexcept { return description_.Name; }

  // "WHAT: message" on standard error, in the terminal's encoding.
  void Say(std::string_view what, std::string_view message) const;
  // The line that Say writes, for a message that is held back and written later.
  static std::string MessageLine(std::string_view what, std::string_view message);

  // Runs `body`, the work on one input, and returns the message of its failure in the user's
  // language, none when it succeeded. A broken pipe is no failure of the input: EBrokenPipe goes
  // on to Main.
  template <typename TBody>
  static std::optional<std::string> FailureOf(TBody&& body) {
    try {
      body();
      return std::nullopt;
    } catch (const EBrokenPipe&) {
      throw;
    } catch (...) {
      return CurrentFailureMessage();
    }
  }

 private:
  // The message of the exception being handled.
  static std::string CurrentFailureMessage();
  int Usage(const std::string& message) const;
  int PrintOut(const std::string& text) const;
  int Run(const std::vector<std::string>& args);

  TToolDescription description_;
  int inFd_;
  int outFd_;
  int errFd_;
};

}  // namespace karvelin
