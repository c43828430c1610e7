#include <unistd.h>

#include <csignal>
#include <new>
#include <string>
#include <vector>

#include "matrix_tool.h"

int main(int argc, char** argv) {
  // SIGPIPE keeps the disposition the caller gave: by default a closed pipe ends the tool at
  // its first write, quietly, as it ends any filter.
  karvelin::InstallTemporaryFileCleanup();
  int status = 1;
  try {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    status = karvelin::RunMatrixTool(args, 0, 1, 2);
  } catch (const std::bad_alloc&) {
    static constexpr char kMessage[] = "karvelin-matrix: out of memory\n";
    (void)!::write(2, kMessage, sizeof kMessage - 1);
    return 2;
  }
  if (status == karvelin::kExitBrokenPipe) {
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
