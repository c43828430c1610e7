/*
 * Opens files by POSIX calls for the shared header's two entry points. ReadFileHead opens without
 * blocking and reads only when fstat shows a regular file. OpenFileForReading opens blocking for
 * the core and gives back the descriptor.
 */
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
    // A single read, which may give fewer bytes than the span holds; a short file yields its whole
    // length.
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

int OpenFileForReading(const std::string& name, int& fd, std::uint64_t& size) {
  size = 0;
  fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat status {};
  int code = 0;
  if (::fstat(fd, &status) != 0) {
    code = errno;
  } else if (S_ISDIR(status.st_mode)) {
    code = EISDIR;
  } else if (S_ISREG(status.st_mode)) {
    size = static_cast<std::uint64_t>(status.st_size);
  }
  // On failure the descriptor is closed and fd set to -1, so the caller owns fd only after a 0
  // return.
  if (code != 0) {
    ::close(fd);
    fd = -1;
  }
  return code;
}

void CloseFile(int fd) noexcept {
  ::close(fd);
}

}  // namespace karvelin
