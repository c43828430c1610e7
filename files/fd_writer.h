#pragma once

// The buffered writer through which the programs write every file.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "errors.h"

namespace karvelin {

// The reader of a pipe has gone (EPIPE): the tool stops quietly, as other filters do.
class EBrokenPipe : public Exception {
 public:
  EBrokenPipe() : Exception("EPIPE") {}
};

// A buffered writer on a file descriptor that it does not own. A failure throws
// ESystemError(errno, "error writing to WHAT: reason", from FileTexts()), EPIPE throws EBrokenPipe.
class TFdWriter {
 public:
  static constexpr std::size_t kBufferSize = std::size_t{1} << 20;

  // `what` names the output in messages (already safe to print).
  TFdWriter(int fd, std::string what);
  void Write(std::string_view bytes);
  // Room for `size` bytes (at most kBufferSize) in the buffer; Commit says how many were used.
  char* Reserve(std::size_t size) {
    if (kBufferSize - used_ < size) Flush();
    return buffer_.get() + used_;
  }
  void Commit(const char* end) noexcept {
    const std::size_t size = static_cast<std::size_t>(end - (buffer_.get() + used_));
    used_ += size;
    total_ += size;
  }
  // Writes `bytes` without a copy into the buffer, after what the buffer holds.
  void WriteThrough(std::string_view bytes);
  // Hands the buffered bytes to the system.
  void Flush();
  std::size_t BytesWritten() const noexcept { return total_; }

 private:
  void WriteAll(const char* data, std::size_t size);

  int fd_;
  std::string what_;
  // Not cleared: a small matrix touches only the pages it uses.
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  std::size_t total_ = 0;
};

}  // namespace karvelin
