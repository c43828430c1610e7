// Writes to a descriptor on Windows.

#include <io.h>
#include <windows.h>

#include <cerrno>

#include "descriptor.h"

namespace karvelin {

long long WriteToDescriptor(int fd, const char* data, std::size_t size, int& code) noexcept {
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) {
    code = EBADF;
    return -1;
  }
  DWORD written = 0;
  if (WriteFile(handle, data, static_cast<DWORD>(size), &written, nullptr)) return written;
  switch (GetLastError()) {
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:             // what Windows says when the reader has closed its end
    case ERROR_PIPE_NOT_CONNECTED:  // what Wine says
      code = EPIPE;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      code = ENOSPC;
      break;
    case ERROR_ACCESS_DENIED:
      code = EACCES;
      break;
    case ERROR_INVALID_HANDLE:
      code = EBADF;
      break;
    default:
      code = EIO;
  }
  return -1;
}

}  // namespace karvelin
