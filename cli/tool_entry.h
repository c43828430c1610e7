#pragma once

// What both command-line tools do around their logic: main() on each platform, and the last
// word on a failure that escaped the logic.

#include <exception>
#include <new>
#include <string>
#include <vector>

#include "locale_text.h"
#include "messages.h"
#include "progress.h"

namespace karvelin {

// A tool's logic: the arguments after the program name, the three standard descriptors; returns
// the exit status (kExitBrokenPipe when the reader of its output has gone).
using TToolFunction = int (*)(const std::vector<std::string>& args, int inFd, int outFd, int errFd);

// The process around `tool`: the arguments as UTF-8, the temporary-file cleanup, standard
// streams in binary mode, and the platform's ending after a broken pipe. Each platform's unit
// defines the overload its main() has.
int RunToolProcess(const char* programName, TToolFunction tool, int argc, char** argv);
int RunToolProcess(const char* programName, TToolFunction tool, int argc, wchar_t** argv);

// Runs `body` and reports what escapes it as "NAME: message" on `errFd`, with status 1. Out of
// memory is reported without allocating: the texts are constants.
template <typename TBody>
int ReportFailures(const char* programName, int errFd, TBody&& body) {
  const auto report = [&](const char* message) noexcept {
    WriteMessage(errFd, programName);
    WriteMessage(errFd, ": ");
    WriteMessage(errFd, message);
    WriteMessage(errFd, "\n");
  };
  try {
    return body();
  } catch (const std::bad_alloc&) {
    report(GermanMessages() ? kMsgOutOfMemory : "out of memory");
  } catch (const std::exception& error) {
    report(error.what());
  }
  return 1;
}

}  // namespace karvelin
