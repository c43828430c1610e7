// The peak resident memory of one command, as the kernel counts it for that process alone:
//
//   karvelin-peak-memory COMMAND [ARGUMENTS...]
//
// runs the command with this program's standard streams and, once it has ended, writes
// "peak KiB: N" on standard error and exits with the command's status. A script cannot take the
// figure from its own child: the kernel folds the resident size of the process that forked and
// executed the command (a Python interpreter's 14 MiB) into the child's peak. This program is a
// few hundred KiB, so the figure is the command's own (bench/stream_targets).

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: karvelin-peak-memory COMMAND [ARGUMENTS...]\n");
    return 2;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("karvelin-peak-memory: fork");
    return 2;
  }
  if (child == 0) {
    ::execvp(argv[1], argv + 1);
    std::perror("karvelin-peak-memory: exec");
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  while (::wait4(child, &status, 0, &usage) < 0) {
  }
  std::fprintf(stderr, "peak KiB: %ld\n", usage.ru_maxrss);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
