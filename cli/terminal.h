#pragma once

// The terminal and the raw writes to a descriptor: what differs between a POSIX terminal and a
// Windows console. One unit per platform: terminal_posix.cpp, terminal_windows.cpp.

#include <cstddef>
#include <string_view>

namespace karvelin {

// Whether the descriptor is a terminal that shows the progress line: on Windows a console, whose
// escape sequences this turns on (NUL, files and pipes are none).
bool IsTerminal(int fd) noexcept;

// Whether the descriptor is a file or a pipe, whose writes can take longer than formatting the
// fast number forms: a disk, or a reader at the other end. Devices (NUL, /dev/null, a terminal)
// are not.
bool IsFileOrPipe(int fd) noexcept;

// Writes the whole text to the descriptor, unbuffered; a failing standard error has nobody left
// to tell, so failures are ignored. A Windows console is given the text as UTF-16, files and
// pipes get the bytes as they stand.
void WriteMessage(int fd, std::string_view text) noexcept;

// Writes up to `size` bytes to the descriptor, retrying on EINTR; returns how many, or -1 with the
// error number in `code` (EPIPE when the reader of a pipe has gone). On Windows through WriteFile,
// whose errors the C runtime's write does not always translate (a closed pipe can come back as
// EBADF or EINVAL).
long long WriteToDescriptor(int fd, const char* data, std::size_t size, int& code) noexcept;

}  // namespace karvelin
