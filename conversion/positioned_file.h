#pragma once

// A regular file read at positions, from several threads at once: the way the tool reads a
// picture's rows as it needs them, instead of the whole file first. One unit per platform
// (positioned_file_posix.cpp, positioned_file_windows.cpp; CMake picks one).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

namespace karvelin {

class TPositionedFile {
 public:
  // The file at `path` when it is a regular file that opens; nullptr otherwise (a folder, a pipe,
  // a device, a file that cannot be opened), so that the caller takes the way that reports why.
  static std::unique_ptr<TPositionedFile> Open(const std::filesystem::path& path);
  // The open descriptor `fd` (standard input), not owned, from its present position on, when
  // it is a regular file; nullptr otherwise.
  static std::unique_ptr<TPositionedFile> OfDescriptor(int fd);

  ~TPositionedFile();
  TPositionedFile(const TPositionedFile&) = delete;
  TPositionedFile& operator=(const TPositionedFile&) = delete;

  // The size when it was opened, from the start position on.
  std::uint64_t Size() const noexcept { return size_; }
  // Reads bytes from `offset` (from the start position) into `out`, as many as it holds or as
  // the file still has; a file that shrinks meanwhile gives fewer. Throws EReadError when the
  // system fails.
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const;

 private:
  TPositionedFile(std::intptr_t handle, bool owned, std::uint64_t base, std::uint64_t size)
      : handle_(handle), owned_(owned), base_(base), size_(size) {}

  std::intptr_t handle_;  // a descriptor, or a Windows handle
  bool owned_;
  std::uint64_t base_;
  std::uint64_t size_;
};

}  // namespace karvelin
