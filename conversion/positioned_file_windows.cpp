/*
 * Reads a file on Windows at given positions. The handle comes either from CreateFileW or from
 * behind a C runtime descriptor. It is accepted only when it is a disk file that is not a
 * directory. ReadAt passes an explicit offset to every ReadFile call, so no shared file position
 * is relied on.
 */
#include <io.h>
#include <windows.h>

#include "errors.h"
#include "positioned_file.h"

namespace karvelin {
namespace {

// Disk-type handles include directories, so the attribute check is needed too. The size is
// assembled from its two 32-bit halves.
bool RegularFileSize(HANDLE file, std::uint64_t& size) {
  if (GetFileType(file) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(file, &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  size = std::uint64_t{information.nFileSizeHigh} << 32 | information.nFileSizeLow;
  return true;
}

}  // namespace

std::unique_ptr<TPositionedFile> TPositionedFile::Open(const std::filesystem::path& path) {
  // Full sharing lets other processes keep or take write and delete access while the picture is
  // open here.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  std::uint64_t size = 0;
  if (!RegularFileSize(file, size)) {
    CloseHandle(file);
    return nullptr;
  }
  return std::unique_ptr<TPositionedFile>(
      new TPositionedFile(reinterpret_cast<std::intptr_t>(file), true, 0, size));
}

std::unique_ptr<TPositionedFile> TPositionedFile::OfDescriptor(int fd) {
  // The handle belongs to the C runtime descriptor; owned_ is false, so the destructor leaves it
  // open.
  const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  std::uint64_t size = 0;
  if (!RegularFileSize(file, size)) return nullptr;
  // The descriptor's current position becomes the base. The size left is what lies after it, or 0
  // when the position is at or past the end.
  const __int64 at = _telli64(fd);
  if (at < 0) return nullptr;
  const auto base = static_cast<std::uint64_t>(at);
  return std::unique_ptr<TPositionedFile>(new TPositionedFile(
      reinterpret_cast<std::intptr_t>(file), false, base, size > base ? size - base : 0));
}

TPositionedFile::~TPositionedFile() {
  if (owned_) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

// ReadFile with an offset reads at that position on a handle opened for ordinary (synchronous)
// reads, whichever thread calls it.
std::size_t TPositionedFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  std::size_t done = 0;
  while (done < out.size()) {
    const std::uint64_t at = base_ + offset + done;
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(at);
    position.OffsetHigh = static_cast<DWORD>(at >> 32);
    const std::size_t left = out.size() - done;
    // ReadFile takes a 32-bit count, so each request is capped at 2^30 bytes; a span of 3 × 2^30
    // bytes takes three calls.
    const DWORD ask = left > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(left);
    DWORD n = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), out.data() + done, ask, &n, &position)) {
      // Reading at or past the end of a synchronous handle with an offset fails with
      // ERROR_HANDLE_EOF instead of succeeding with 0 bytes. Either way, the bytes gathered so far
      // are returned.
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      throw EReadError(kMsgStreamRead);
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

}  // namespace karvelin
