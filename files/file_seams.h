#pragma once

// Points where a test reaches into the file layer: what the system would do there is replaced, or
// the test is told that the point has been reached. Every seam is empty in the programs.

#include <cstdint>

namespace karvelin {

struct TFileSeams {
  // Instead of posix_fallocate(fd, 0, size): returns 0 or an error number.
  int (*Reserve)(int fd, std::int64_t size) = nullptr;
  // After each piece of a write in place, with the bytes written so far.
  void (*InPlaceProgress)(std::int64_t written) = nullptr;
  // After a hidden temporary file has been created under its name.
  void (*TemporaryCreated)(const char* path) = nullptr;
  // Hidden temporary files get a name at once, as where the file system has no unnamed files.
  bool NamedTemporaries = false;
};

// Set by tests before any output is opened.
TFileSeams& FileSeams() noexcept;

}  // namespace karvelin
