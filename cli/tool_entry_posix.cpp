#include <unistd.h>

#include <csignal>
#include <cstring>

#include "matrix_tool.h"
#include "output.h"
#include "tool_entry.h"

namespace karvelin {

int RunToolProcess(const char* programName, TToolFunction tool, int argc, char** argv) {
  // SIGPIPE keeps the disposition the caller gave: by default a closed pipe ends the tool at
  // its first write, quietly, as it ends any filter.
  InstallTemporaryFileCleanup();
  int status = 1;
  try {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    status = tool(args, 0, 1, 2);
  } catch (const std::bad_alloc&) {
    (void)!::write(2, programName, std::strlen(programName));
    static constexpr char kMessage[] = ": out of memory\n";
    (void)!::write(2, kMessage, sizeof kMessage - 1);
    return 2;
  }
  if (status == kExitBrokenPipe) {
    // The caller ignored SIGPIPE, so the write failed with EPIPE instead: end as the signal would.
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(SIGPIPE);
  }
  return status;
}

}  // namespace karvelin
