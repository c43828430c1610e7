// Writes to a descriptor on POSIX systems.

#include <unistd.h>

#include <cerrno>

#include "descriptor.h"

namespace karvelin {

long long WriteToDescriptor(int fd, const char* data, std::size_t size, int& code) noexcept {
  for (;;) {
    const ssize_t n = ::write(fd, data, size);
    if (n >= 0) return n;
    if (errno != EINTR) {
      code = errno;
      return -1;
    }
  }
}

}  // namespace karvelin
