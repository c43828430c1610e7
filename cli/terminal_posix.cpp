// The terminal on POSIX systems.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "terminal.h"

namespace karvelin {

bool IsTerminal(int fd) noexcept {
  return ::isatty(fd) == 1;
}

bool IsRegularFile(int fd) noexcept {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

bool IsFileOrPipe(int fd) noexcept {
  struct stat status {};
  // Regular files, FIFOs and sockets count; character devices such as /dev/null or a terminal do
  // not, and a failing fstat gives false.
  return ::fstat(fd, &status) == 0 &&
         (S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
}

void WriteMessage(int fd, std::string_view text) noexcept {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    // A write interrupted by a signal is retried; a short write loops on the rest, and a zero or
    // failed write ends silently.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace karvelin
