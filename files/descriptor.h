#pragma once

// The raw writes to a descriptor. One unit per platform: descriptor_posix.cpp,
// descriptor_windows.cpp.

#include <cstddef>

namespace karvelin {

// Writes up to `size` bytes to the descriptor, retrying on EINTR; returns how many, or -1 with the
// error number in `code` (EPIPE when the reader of a pipe has gone). On Windows through WriteFile,
// whose errors the C runtime's write does not always translate (a closed pipe can come back as
// EBADF or EINVAL).
long long WriteToDescriptor(int fd, const char* data, std::size_t size, int& code) noexcept;

}  // namespace karvelin
