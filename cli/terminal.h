#pragma once

// The terminal: what differs between a POSIX terminal and a Windows console. The raw writes to a
// descriptor are the file layer's (descriptor.h). One unit per platform: terminal_posix.cpp,
// terminal_windows.cpp.

#include <cstddef>
#include <string_view>

#include "descriptor.h"

namespace karvelin {

// Whether the descriptor is a terminal that shows the progress line: on Windows a console, whose
// escape sequences this turns on (NUL, files and pipes are none).
bool IsTerminal(int fd) noexcept;

// Whether the descriptor is a regular file (standard output redirected into one).
bool IsRegularFile(int fd) noexcept;

// Whether the descriptor is a file or a pipe, whose writes can take longer than formatting the
// fast number forms: a disk, or a reader at the other end. Devices (NUL, /dev/null, a terminal)
// are not.
bool IsFileOrPipe(int fd) noexcept;

// Writes the whole text to the descriptor, unbuffered; a failing standard error has nobody left
// to tell, so failures are ignored. A Windows console is given the text as UTF-16, files and
// pipes get the bytes as they stand.
void WriteMessage(int fd, std::string_view text) noexcept;

}  // namespace karvelin
