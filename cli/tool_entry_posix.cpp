// A tool's main() on POSIX systems.

#include <unistd.h>

#include <csignal>
#include <cstring>
#include <new>

#include "exit_status.h"
#include "output.h"
#include "tool_entry.h"

int main(int argc, char** argv) {
  using namespace karvelin;
  // SIGPIPE keeps the disposition the caller gave: by default a closed pipe ends the tool at
  // its first write, quietly, as it ends any filter.
  InstallTemporaryFileCleanup();
  int status = kExitFailure;
  try {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    status = kToolProgram.Run(args, 0, 1, 2);
  } catch (const std::bad_alloc&) {
    (void)!::write(2, kToolProgram.Name, std::strlen(kToolProgram.Name));
    static constexpr char kMessage[] = ": out of memory\n";
    (void)!::write(2, kMessage, sizeof kMessage - 1);
    return kExitUsage;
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
