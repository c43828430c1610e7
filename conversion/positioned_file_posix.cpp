/*
 * Opens a regular file, or borrows an already open descriptor, and reads it at given positions
 * with pread. pread leaves the descriptor's own file position alone, so several threads can call
 * ReadAt at once. Open owns and closes its descriptor. OfDescriptor measures everything from the
 * descriptor's current position, which becomes base_ for every offset.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "errors.h"
#include "positioned_file.h"

namespace karvelin {

std::unique_ptr<TPositionedFile> TPositionedFile::Open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<TPositionedFile>(
      new TPositionedFile(fd, true, 0, static_cast<std::uint64_t>(status.st_size)));
}

std::unique_ptr<TPositionedFile> TPositionedFile::OfDescriptor(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return nullptr;
  // The current position becomes the base, so bytes already taken from the descriptor before this
  // call are never read again.
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0) return nullptr;
  // A position past the end, such as 120 in a 100-byte file, gives size 0 rather than a
  // wrapped-around value.
  const std::uint64_t size =
      status.st_size > at ? static_cast<std::uint64_t>(status.st_size - at) : 0;
  return std::unique_ptr<TPositionedFile>(
      new TPositionedFile(fd, false, static_cast<std::uint64_t>(at), size));
}

TPositionedFile::~TPositionedFile() {
  if (owned_) ::close(static_cast<int>(handle_));
}

std::size_t TPositionedFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  std::size_t done = 0;
  // pread may return fewer bytes than asked, so the loop continues until out is full. An
  // interrupted call is retried, and 0 means end of file, so a short result marks a file that
  // ended or shrank.
  while (done < out.size()) {
    const ssize_t n = ::pread(static_cast<int>(handle_), out.data() + done, out.size() - done,
                              static_cast<off_t>(base_ + offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EReadError(kMsgStreamRead);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace karvelin
