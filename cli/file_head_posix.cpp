#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "file_head.h"

namespace karvelin {

int ReadFileHead(const std::string& name, std::span<char> head, std::size_t& length) {
  length = 0;
  // Not blocking: a FIFO without a writer would wait here for ever.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  struct stat status {};
  int code = 0;
  if (::fstat(fd, &status) != 0) {
    code = errno;
  } else if (S_ISDIR(status.st_mode)) {
    code = EISDIR;
  } else if (S_ISREG(status.st_mode)) {
    const ssize_t n = ::read(fd, head.data(), head.size());
    if (n < 0) {
      code = errno;
    } else {
      length = static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  return code;
}

}  // namespace karvelin
