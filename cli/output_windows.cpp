// The output files on Windows. A regular file is written to a temporary file in its own folder,
// flushed to the disk and then moved over the old one with MoveFileExW (replacing, write-through),
// so that the old file stays whole until the new one is complete; a temporary file that is not
// committed is removed, also when Ctrl+C ends the tool. Devices (NUL, CON, COM1) are written as
// they are.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>

#include "cli_texts.h"
#include "locale_text.h"
#include "native_path.h"
#include "output.h"

namespace karvelin {
namespace {

[[noreturn]] void ThrowSystemError(int code, const TMessage& pattern, const std::string& display) {
  throw ESystemError(code, FormatPattern(Tr(pattern), {display}) + ": " + SystemReason(code));
}

// The C library's error number for a Windows error, so that messages read as on other systems.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_CANNOT_MAKE:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
      return EINVAL;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EIO;
  }
}

// --- Removal of the temporary file when the console ends the tool --------------------------------

// The temporary files that the handler must remove. The console runs its handler on a thread of
// its own, so a lock is enough; the handler keeps it, so that no file is registered or given back
// while the process ends.
std::mutex pendingLock;
std::set<const std::wstring*> pendingPaths;

BOOL WINAPI RemovePending(DWORD) {
  pendingLock.lock();
  for (const std::wstring* path : pendingPaths) DeleteFileW(path->c_str());
  return FALSE;  // the next handler (the default one) ends the process
}

// A short random file name: the target's own name may already use up the 255 characters allowed.
// Safe on several threads: a counter drawn atomically, mixed with a seed taken once.
std::wstring HiddenName() {
  static const std::uint64_t seed = [] {
    std::random_device entropy;
    return (static_cast<std::uint64_t>(entropy()) << 32) ^ entropy() ^
           static_cast<std::uint64_t>(GetCurrentProcessId());
  }();
  static std::atomic<std::uint64_t> counter{0};
  // splitmix64: distinct counters give distinct, well-spread names.
  std::uint64_t z = seed + (counter.fetch_add(1) + 1) * 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, z, 36);
  return L".karvelin-" + std::wstring(digits, end) + L".tmp";
}

std::filesystem::path FolderOf(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.parent_path();
  // "C:name" is relative to the drive's current folder, which "C:" names.
  return folder.empty() ? std::filesystem::path(L".") : folder;
}

}  // namespace

// Registers a temporary file for removal when the console ends the tool, until Disarm.
class TPendingRemoval {
 public:
  TPendingRemoval() = default;
  TPendingRemoval(const TPendingRemoval&) = delete;
  TPendingRemoval& operator=(const TPendingRemoval&) = delete;
  ~TPendingRemoval() { Disarm(); }

  void Arm(const std::wstring& path) noexcept {
    Disarm();
    try {
      path_ = path;
      const std::lock_guard<std::mutex> lock(pendingLock);
      pendingPaths.insert(&path_);
      armed_ = true;
    } catch (...) {
      // Without memory the file is only removed by the failure that follows.
    }
  }
  void Disarm() noexcept {
    if (!armed_) return;
    const std::lock_guard<std::mutex> lock(pendingLock);
    pendingPaths.erase(&path_);
    armed_ = false;
  }

 private:
  std::wstring path_;
  bool armed_ = false;
};

// --- Output target --------------------------------------------------------------------------

TOutputTarget::TOutputTarget(const std::string& name, int stdoutFd)
    : name_(name), display_(SafeName(name)), pending_(std::make_unique<TPendingRemoval>()) {
  if (name == "-") {
    display_ = Tr(kTxtStandardOutput);
    fd_ = stdoutFd;
    return;
  }
  path_ = name;
  const std::filesystem::path path = NativePath(name);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) Fail(kMsgCannotCreate, EISDIR);
    // A move needs only the folder's permission; the file's own must not be bypassed.
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) Fail(kMsgCannotReplace, EACCES);
  }
  // Opening what is there tells a device from a file, and whether the user may write it; it
  // changes nothing.
  const HANDLE existing = CreateFileW(path.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (existing == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) {
      Fail(attributes != INVALID_FILE_ATTRIBUTES ? kMsgCannotReplace : kMsgCannotCreate,
           ErrnoOf(error));
    }
    OpenRegular(nullptr);
    return;
  }
  if (GetFileType(existing) != FILE_TYPE_DISK) {
    fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(existing), _O_WRONLY | _O_BINARY);
    if (fd_ < 0) {
      CloseHandle(existing);
      Fail(kMsgCannotCreate, EBADF);
    }
    ownsFd_ = true;
    mode_ = TMode::Device;
    return;
  }
  CloseHandle(existing);
  const TExisting file;
  OpenRegular(&file);
}

void TOutputTarget::OpenRegular(const TExisting* existing) {
  exists_ = existing != nullptr;
  ownsFd_ = true;
  mode_ = TMode::Replace;
  const std::filesystem::path folder = FolderOf(NativePath(path_));
  DWORD error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; ++attempt) {
    const std::wstring temporary = (folder / HiddenName()).native();
    pending_->Arm(temporary);
    // Shared for deletion, so that the console's handler can remove it while it is open.
    const HANDLE handle =
        CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
      if (fd_ < 0) {
        CloseHandle(handle);
        DeleteFileW(temporary.c_str());
        pending_->Disarm();
        Fail(kMsgCannotCreate, EMFILE);
      }
      temporary_ = Utf8Name(std::filesystem::path(temporary));
      return;
    }
    error = GetLastError();
    pending_->Disarm();
  }
  Fail(kMsgCannotCreate, ErrnoOf(error));
}

TOutputTarget::~TOutputTarget() {
  if (ownsFd_ && fd_ >= 0) ::_close(fd_);
  if (!temporary_.empty()) {
    DeleteFileW(NativePath(temporary_).c_str());
    pending_->Disarm();
  }
}

void TOutputTarget::Fail(const TMessage& pattern, int code) const {
  ThrowSystemError(code, pattern, display_);
}

void TOutputTarget::Commit() {
  if (mode_ == TMode::Descriptor) return;
  const int fd = fd_;
  fd_ = -1;
  if (mode_ == TMode::Device) {
    if (::_close(fd) != 0) Fail(kMsgWriteFailed, errno);
    return;
  }
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  const bool flushed = FlushFileBuffers(handle) != 0;
  const DWORD flushError = flushed ? 0 : GetLastError();
  ::_close(fd);
  const std::wstring temporary = NativePath(temporary_).native();
  if (!flushed) Fail(kMsgWriteFailed, ErrnoOf(flushError));
  if (!MoveFileExW(temporary.c_str(), NativePath(path_).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    Fail(kMsgCannotReplace, ErrnoOf(GetLastError()));  // the destructor removes the temporary
  }
  pending_->Disarm();
  temporary_.clear();
}

void InstallTemporaryFileCleanup() {
  SetConsoleCtrlHandler(RemovePending, TRUE);
}

bool FileIdentity(const std::string& name, TFileIdentity& identity) {
  const HANDLE handle = CreateFileW(NativePath(name).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = GetFileInformationByHandle(handle, &information) != 0;
  CloseHandle(handle);
  if (!known) return false;
  identity.Device = information.dwVolumeSerialNumber;
  identity.Inode =
      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  return true;
}

}  // namespace karvelin
