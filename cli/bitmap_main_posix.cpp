#include <unistd.h>

#include <csignal>
#include <new>
#include <string>
#include <vector>

#include "bitmap_tool.h"
#include "matrix_tool.h"
#include "output.h"

int main(int argc, char** argv) {
  // As karvelin-matrix: a closed pipe ends the tool by SIGPIPE unless the caller ignores it.
  karvelin::InstallTemporaryFileCleanup();
  int status = 1;
  try {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    status = karvelin::RunBitmapTool(args, 0, 1, 2);
  } catch (const std::bad_alloc&) {
    static constexpr char kMessage[] = "karvelin-bitmap: out of memory\n";
    (void)!::write(2, kMessage, sizeof kMessage - 1);
    return 2;
  }
  if (status == karvelin::kExitBrokenPipe) {
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(SIGPIPE);
  }
  return status;
}
