// The terminal on POSIX systems.

#include <unistd.h>

#include <cerrno>

#include "terminal.h"

namespace karvelin {

bool IsTerminal(int fd) noexcept {
  return ::isatty(fd) == 1;
}

void WriteMessage(int fd, std::string_view text) noexcept {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace karvelin
