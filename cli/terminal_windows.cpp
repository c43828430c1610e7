// The console on Windows. The C runtime's isatty says yes for every character device, NUL
// included, so the console API decides; a console takes text as UTF-16 whatever its code page.

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "terminal.h"

namespace karvelin {
namespace {

HANDLE ConsoleOf(int fd) noexcept {
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return nullptr;
  return handle;
}

}  // namespace

bool IsRegularFile(int fd) noexcept {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK;
}

bool IsFileOrPipe(int fd) noexcept {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) return false;
  const DWORD type = GetFileType(handle);
  return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

bool IsTerminal(int fd) noexcept {
  const HANDLE console = ConsoleOf(fd);
  if (console == nullptr) return false;
  // The progress line moves the cursor with escape sequences; a console without them gets none.
  DWORD mode = 0;
  GetConsoleMode(console, &mode);
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
         SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void WriteMessage(int fd, std::string_view text) noexcept {
  if (text.empty()) return;
  if (const HANDLE console = ConsoleOf(fd)) {
    try {
      const int size = static_cast<int>(text.size());
      const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
      std::wstring wide(static_cast<std::size_t>(length), L'\0');
      MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
      for (std::size_t at = 0; at < wide.size();) {
        DWORD written = 0;
        const DWORD count = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 8192));
        if (!WriteConsoleW(console, wide.data() + at, count, &written, nullptr) || written == 0)
          return;
        at += written;
      }
      return;
    } catch (...) {
      return;  // no memory for the conversion: the message is lost, as a failing write loses it
    }
  }
  while (!text.empty()) {
    const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(text.size(), 1u << 30));
    const int n = ::_write(fd, text.data(), chunk);
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace karvelin
