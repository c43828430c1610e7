#include "fd_writer.h"

#include <cerrno>
#include <cstring>

#include "locale_text.h"
#include "terminal.h"

namespace karvelin {
namespace {

[[noreturn]] void ThrowWriteFailed(int code, const std::string& what) {
  throw ESystemError(code, FormatPattern(Tr(kMsgWriteFailed), {what}) + ": " + SystemReason(code));
}

}  // namespace

TFdWriter::TFdWriter(int fd, std::string what)
    : fd_(fd), what_(std::move(what)), buffer_(new char[kBufferSize]) {}

void TFdWriter::WriteThrough(std::string_view bytes) {
  Flush();
  total_ += bytes.size();
  WriteAll(bytes.data(), bytes.size());
}

void TFdWriter::Write(std::string_view bytes) {
  total_ += bytes.size();
  if (bytes.size() > kBufferSize - used_) {
    Flush();
    // A piece as large as the buffer gains nothing from a copy.
    if (bytes.size() >= kBufferSize) {
      WriteAll(bytes.data(), bytes.size());
      return;
    }
  }
  std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void TFdWriter::Flush() {
  const std::size_t size = used_;
  used_ = 0;
  WriteAll(buffer_.get(), size);
}

void TFdWriter::WriteAll(const char* data, std::size_t size) {
  // Windows takes a 32-bit count; no system gains from larger pieces.
  constexpr std::size_t kMaxPiece = std::size_t{1} << 30;
  while (size > 0) {
    int code = 0;
    const long long n = WriteToDescriptor(fd_, data, size < kMaxPiece ? size : kMaxPiece, code);
    if (n < 0) {
      if (code == EPIPE) throw EBrokenPipe();
      ThrowWriteFailed(code, what_);
    }
    // A write that takes nothing would loop forever.
    if (n == 0) ThrowWriteFailed(EIO, what_);
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace karvelin
