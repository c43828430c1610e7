// A tool's main() on Windows: wmain, linked with -municode. The arguments come as UTF-16 and go on
// as UTF-8, so that "€§" and a file name with "ж" arrive whole whatever the ANSI code page;
// standard input and output carry bytes, not text with CR LF translation.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstring>
#include <new>

#include "exit_status.h"
#include "output.h"
#include "tool_entry.h"

namespace {

std::string ToUtf8(const wchar_t* wide) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return {};
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), length, nullptr, nullptr);
  utf8.pop_back();  // the terminator
  return utf8;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  using namespace karvelin;
  for (const int fd : {0, 1, 2}) ::_setmode(fd, _O_BINARY);
  // There is no SIGPIPE: a write to a pipe whose reader has gone fails with EPIPE, and the tool
  // stops quietly with the status a filter killed by the signal reports elsewhere.
  InstallTemporaryFileCleanup();
  try {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(ToUtf8(argv[i]));
    return kToolProgram.Run(args, 0, 1, 2);
  } catch (const std::bad_alloc&) {
    (void)::_write(2, kToolProgram.Name, static_cast<unsigned>(std::strlen(kToolProgram.Name)));
    static constexpr char kMessage[] = ": out of memory\n";
    (void)::_write(2, kMessage, sizeof kMessage - 1);
    return kExitUsage;
  }
}
