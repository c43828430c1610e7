/*
 * Gives the POSIX unit's contract on Windows: names pass through NativePath to wide paths, and
 * Win32 errors become errno values. ReadFileHead uses a Win32 handle so that folders and non-disk
 * handles can be told apart. OpenFileForReading uses the C runtime's _wopen, so the result is a
 * descriptor closed by CloseFile like the POSIX one.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "file_head.h"
#include "native_path.h"

namespace karvelin {

int ReadFileHead(const std::string& name, std::span<char> head, std::size_t& length) {
  length = 0;
  // FILE_FLAG_BACKUP_SEMANTICS lets a folder open, so that it is told as one.
  const HANDLE file = CreateFileW(NativePath(name).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // Missing or malformed names map to ENOENT, a sharing conflict to EBUSY, and every other open
    // failure to EACCES.
    switch (GetLastError()) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
      case ERROR_INVALID_NAME:
      case ERROR_INVALID_DRIVE:
        return ENOENT;
      case ERROR_SHARING_VIOLATION:
        return EBUSY;
      default:
        return EACCES;
    }
  }
  int code = 0;
  BY_HANDLE_FILE_INFORMATION information{};
  // A non-disk handle keeps code 0 and length 0, as the POSIX unit skips anything that is not a
  // regular file.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    // A device or pipe: the loader refuses it with its own message.
  } else if (!GetFileInformationByHandle(file, &information)) {
    code = EIO;
  } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    code = EISDIR;
  } else {
    DWORD n = 0;
    // A single ReadFile; n may be less than the span's size, and a short file yields its whole
    // length.
    if (ReadFile(file, head.data(), static_cast<DWORD>(head.size()), &n, nullptr)) {
      length = n;
    } else {
      code = EIO;
    }
  }
  CloseHandle(file);
  return code;
}

int OpenFileForReading(const std::string& name, int& fd, std::uint64_t& size) {
  size = 0;
  // _O_BINARY stops the runtime from translating line ends in the file's bytes.
  fd = ::_wopen(NativePath(name).c_str(), _O_RDONLY | _O_BINARY);
  if (fd < 0) return errno;
  struct _stat64 status {};
  int code = 0;
  if (::_fstat64(fd, &status) != 0) {
    code = errno;
  } else if ((status.st_mode & _S_IFMT) == _S_IFDIR) {
    code = EISDIR;
  } else if ((status.st_mode & _S_IFMT) == _S_IFREG) {
    size = static_cast<std::uint64_t>(status.st_size);
  }
  // As on POSIX, the descriptor is closed and fd set to -1 whenever a nonzero code is returned.
  if (code != 0) {
    ::_close(fd);
    fd = -1;
  }
  return code;
}

void CloseFile(int fd) noexcept {
  ::_close(fd);
}

}  // namespace karvelin
