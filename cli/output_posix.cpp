// The output files on POSIX systems.

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>

#include "cli_texts.h"
#include "locale_text.h"
#include "output.h"

namespace karvelin {
namespace {

// Links followed before a name counts as a loop, as the kernel does.
constexpr int kMaxSymlinkHops = 40;

[[noreturn]] void ThrowSystemError(int code, const TMessage& pattern, const std::string& display) {
  throw ESystemError(code, FormatPattern(Tr(pattern), {display}) + ": " + SystemReason(code));
}

// --- Removal of a named temporary on a signal ---------------------------------------------------

// The hidden files that a signal must remove, one slot each. Several pictures may be written at
// once, so a slot is taken and given back with atomics alone: a handler that runs on any thread
// removes every armed file and keeps its slot, so that nobody reuses the name it reads.
enum : int { kSlotFree, kSlotWriting, kSlotArmed, kSlotRemoving };
// The states apart from the paths: both are zeros until used, so no page of the paths is touched
// before a slot is.
std::atomic<int> pendingStates[kMaxPendingTemporaries];
char pendingPaths[kMaxPendingTemporaries][PATH_MAX + 1];
static_assert(kSlotFree == 0);
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void RemovePendingAndDie(int signal) {
  for (std::size_t i = 0; i < kMaxPendingTemporaries; ++i) {
    int armed = kSlotArmed;
    if (pendingStates[i].compare_exchange_strong(armed, kSlotRemoving)) ::unlink(pendingPaths[i]);
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// A short random file name: the target's own name may already use up the 255 bytes allowed.
// Safe on several threads: a counter drawn atomically, mixed with a seed taken once.
std::string HiddenName() {
  static const std::uint64_t seed = [] {
    std::random_device entropy;
    return (static_cast<std::uint64_t>(entropy()) << 32) ^ entropy() ^
           static_cast<std::uint64_t>(::getpid());
  }();
  static std::atomic<std::uint64_t> counter{0};
  // splitmix64: distinct counters give distinct, well-spread names.
  std::uint64_t z = seed + (counter.fetch_add(1) + 1) * 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, z, 36);
  return ".karvelin-" + std::string(digits, end) + ".tmp";
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The descriptor that a name like /dev/stdout or /proc/self/fd/3 stands for, or -1.
int DescriptorOfName(const std::string& path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  std::string_view rest;
  const std::string self = "/proc/" + std::to_string(::getpid()) + "/fd/";
  for (const std::string_view prefix :
       {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
        std::string_view("/proc/thread-self/fd/"), std::string_view(self)}) {
    if (path.starts_with(prefix)) {
      rest = std::string_view(path).substr(prefix.size());
      break;
    }
  }
  if (rest.empty()) return -1;
  int fd = -1;
  const auto [at, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), fd);
  if (ec != std::errc() || at != rest.data() + rest.size() || fd < 0) return -1;
  return fd;
}

struct TResolved {
  std::string Path;     // the last name in the chain of links
  int Descriptor = -1;  // when a name in the chain is an open descriptor's
  int Error = 0;        // ELOOP, or a failure to read a link
};

// Follows symbolic links one by one (realpath would fail on a link that points at nothing).
TResolved ResolveLinks(const std::string& name) {
  TResolved result;
  result.Path = name;
  for (int hop = 0;; ++hop) {
    result.Descriptor = DescriptorOfName(result.Path);
    if (result.Descriptor >= 0) return result;
    struct stat status {};
    if (::lstat(result.Path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return result;
    if (hop == kMaxSymlinkHops) {
      result.Error = ELOOP;
      return result;
    }
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(result.Path.c_str(), target.data(), target.size());
    if (n < 0) {
      result.Error = errno;
      return result;
    }
    target.resize(static_cast<std::size_t>(n));
    result.Path = target.starts_with('/') ? target : DirectoryOf(result.Path) + "/" + target;
  }
}

// Makes a rename durable. Best effort: the data itself is already synced.
void SyncDirectory(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool CanLinkUnnamed() {
#if defined(O_TMPFILE)
  static const bool proc = ::access("/proc/self/fd", X_OK) == 0;
  return proc;
#else
  return false;
#endif
}

// An unnamed file in `directory`, or -1 with errno set (EOPNOTSUPP and the like when the file
// system has no unnamed files).
int OpenUnnamed(const std::string& directory) {
#if defined(O_TMPFILE)
  if (!CanLinkUnnamed()) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
#else
  (void)directory;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

bool NoUnnamedFiles(int code) {
  return code == EOPNOTSUPP || code == EISDIR || code == EINVAL || code == ENOENT;
}

std::string FdPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

// Registers a hidden file for removal on a signal until Disarm.
class TPendingRemoval {
 public:
  TPendingRemoval() = default;
  TPendingRemoval(const TPendingRemoval&) = delete;
  TPendingRemoval& operator=(const TPendingRemoval&) = delete;
  ~TPendingRemoval() { Disarm(); }

  void Arm(const std::string& path) noexcept {
    Disarm();
    if (path.size() > PATH_MAX) return;
    for (std::size_t i = 0; i < kMaxPendingTemporaries; ++i) {
      int free = kSlotFree;
      if (!pendingStates[i].compare_exchange_strong(free, kSlotWriting)) continue;
      std::memcpy(pendingPaths[i], path.c_str(), path.size() + 1);
      pendingStates[i].store(kSlotArmed);
      slot_ = &pendingStates[i];
      return;
    }
  }
  // A slot that a handler has taken stays taken: the process is ending.
  void Disarm() noexcept {
    if (slot_ == nullptr) return;
    int armed = kSlotArmed;
    slot_->compare_exchange_strong(armed, kSlotFree);
    slot_ = nullptr;
  }

 private:
  std::atomic<int>* slot_ = nullptr;
};

// --- Output target --------------------------------------------------------------------------

TOutputTarget::TOutputTarget(const std::string& name, int stdoutFd)
    : name_(name), display_(SafeName(name)), pending_(std::make_unique<TPendingRemoval>()) {
  if (name == "-") {
    display_ = Tr(kTxtStandardOutput);
    fd_ = stdoutFd;
    return;
  }
  const TResolved resolved = ResolveLinks(name);
  if (resolved.Error != 0) Fail(kMsgCannotCreate, resolved.Error);
  path_ = resolved.Path;
  if (resolved.Descriptor >= 0) {
    const int flags = ::fcntl(resolved.Descriptor, F_GETFL);
    if (flags < 0) Fail(kMsgCannotCreate, EBADF);
    if ((flags & O_ACCMODE) == O_RDONLY) Fail(kMsgCannotCreate, EBADF);
    fd_ = resolved.Descriptor;
    return;
  }

  struct stat status {};
  if (::stat(path_.c_str(), &status) != 0) {
    if (errno != ENOENT) Fail(kMsgCannotCreate, errno);
    OpenRegular(nullptr);
    return;
  }
  if (S_ISDIR(status.st_mode)) Fail(kMsgCannotCreate, EISDIR);
  if (!S_ISREG(status.st_mode)) {
    // A device or pipe cannot be replaced: it is written as it is.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) Fail(kMsgCannotCreate, errno);
    ownsFd_ = true;
    mode_ = TMode::Device;
    return;
  }
  // A rename needs only the folder's permission; the file's own must not be bypassed.
  if (::faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) != 0) {
    Fail(kMsgCannotReplace, errno);
  }
  TExisting existing;
  existing.Links = status.st_nlink;
  existing.Owner = status.st_uid;
  existing.Group = status.st_gid;
  existing.Permissions = status.st_mode & 07777;
  OpenRegular(&existing);
}

void TOutputTarget::OpenRegular(const TExisting* existing) {
  const bool exists = existing != nullptr;
  exists_ = exists;
  ownsFd_ = true;
  mode_ = TMode::Replace;
  if (exists) {
    existing_ = *existing;
    // A rename would split the links, or give the file our owner where we cannot give it back.
    if (existing_.Links > 1) {
      StageInTemporaryFolder(kTxtReasonLinks);
      return;
    }
    if (existing_.Owner != ::geteuid() && ::geteuid() != 0) {
      StageInTemporaryFolder(kTxtReasonOwner);
      return;
    }
  }
  const std::string directory = DirectoryOf(path_);
  fd_ = OpenUnnamed(directory);
  if (fd_ >= 0) {
    unnamed_ = true;
    return;
  }
  if (NoUnnamedFiles(errno)) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      temporary_ = directory + "/" + HiddenName();
      pending_->Arm(temporary_);
      fd_ = ::open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ >= 0) return;
      pending_->Disarm();
      if (errno != EEXIST) break;
    }
    temporary_.clear();
  }
  const int code = errno;
  if (exists && (code == EACCES || code == EPERM)) {
    StageInTemporaryFolder(kTxtReasonFolder);
    return;
  }
  Fail(kMsgCannotCreate, code);
}

void TOutputTarget::StageInTemporaryFolder(const TText& reason) {
  mode_ = TMode::InPlace;
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  fd_ = OpenUnnamed(folder);
  if (fd_ < 0) {
    std::string pattern = folder + "/.karvelin-XXXXXX";
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) Fail(kMsgCannotCreate, errno);
    // Unlinked at once: nothing is left behind whatever happens.
    ::unlink(pattern.c_str());
  }
  note_ = FormatText(kTxtInPlace, {display_, Tr(reason)});
}

TOutputTarget::~TOutputTarget() {
  if (ownsFd_ && fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    pending_->Disarm();
  }
}

void TOutputTarget::Fail(const TMessage& pattern, int code) const {
  ThrowSystemError(code, pattern, display_);
}

void TOutputTarget::Commit() {
  switch (mode_) {
    case TMode::Descriptor:
      return;
    case TMode::Device: {
      const int fd = fd_;
      fd_ = -1;
      if (::close(fd) != 0 && errno != EINTR) Fail(kMsgWriteFailed, errno);
      return;
    }
    case TMode::InPlace:
      CopyInPlace();
      return;
    case TMode::Replace:
      break;
  }

  if (::fsync(fd_) != 0) Fail(kMsgWriteFailed, errno);
  if (exists_) {
    // The replaced file keeps its owner and permissions (chown first: it clears set-id bits).
    const uid_t owner = existing_.Owner;
    const gid_t group = existing_.Group;
    if ((owner != ::geteuid() || group != ::getegid()) && ::fchown(fd_, owner, group) != 0) {
      if (owner != ::geteuid()) {
        note_ = FormatText(kTxtInPlace, {display_, Tr(kTxtReasonOwner)});
        CopyInPlace();
        return;
      }
    }
    ::fchmod(fd_, static_cast<mode_t>(existing_.Permissions));
  }
  const std::string directory = DirectoryOf(path_);
  if (unnamed_) {
    // A new file is linked under its name at once; an existing one under a hidden name first,
    // since a link cannot replace a file.
    if (!exists_) {
      if (::linkat(AT_FDCWD, FdPath(fd_).c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) ==
          0) {
        SyncDirectory(directory);
        return;
      }
      if (errno != EEXIST) Fail(kMsgCannotCreate, errno);
    }
    for (int attempt = 0; attempt < 100 && temporary_.empty(); ++attempt) {
      const std::string name = directory + "/" + HiddenName();
      pending_->Arm(name);
      if (::linkat(AT_FDCWD, FdPath(fd_).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temporary_ = name;
        break;
      }
      pending_->Disarm();
      if (errno != EEXIST) Fail(kMsgCannotReplace, errno);
    }
    if (temporary_.empty()) Fail(kMsgCannotReplace, EEXIST);
  }
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
    const int code = errno;
    ::unlink(temporary_.c_str());
    pending_->Disarm();
    temporary_.clear();
    // A file mounted onto its name (EBUSY), or on another file system than its folder.
    if (exists_ && (code == EBUSY || code == EXDEV)) {
      note_ = FormatText(kTxtInPlace, {display_, Tr(kTxtReasonMount)});
      CopyInPlace();
      return;
    }
    Fail(kMsgCannotReplace, code);
  }
  pending_->Disarm();
  temporary_.clear();
  SyncDirectory(directory);
}

void TOutputTarget::CopyInPlace() {
  if (::fsync(fd_) != 0 && errno != EINVAL) Fail(kMsgWriteFailed, errno);
  const off_t size = ::lseek(fd_, 0, SEEK_END);
  if (size < 0) Fail(kMsgWriteFailed, errno);
  const int out = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
  if (out < 0) Fail(kMsgCannotReplace, errno);
  // The room for the new contents is reserved before a byte of the old ones changes: a full
  // disk or a file size limit then refuses the write with the old file as it was. Where the file
  // system can reserve nothing, a failure part way has damaged the old file, and says so.
  struct stat old {};
  const bool known = ::fstat(out, &old) == 0;
  const int reserved = ::posix_fallocate(out, 0, size);
  const bool unreservable =
      reserved == EOPNOTSUPP || reserved == EINVAL || reserved == ENODEV || reserved == ESPIPE;
  if (reserved != 0 && !unreservable) {
    // What the reservation took beyond the old end is given back.
    if (known && old.st_size < size) (void)::ftruncate(out, old.st_size);
    ::close(out);
    Fail(kMsgWriteFailed, reserved);
  }
  std::vector<char> buffer(TFdWriter::kBufferSize);
  off_t at = 0;
  int code = 0;
  bool touched = false;  // the old contents have begun to change
  while (at < size && code == 0) {
    const ssize_t n = ::pread(fd_, buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      code = n < 0 ? errno : EIO;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w =
          ::pwrite(out, buffer.data() + done, static_cast<std::size_t>(n - done), at + done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        code = w < 0 ? errno : EIO;
        break;
      }
      touched = true;
      done += w;
    }
    at += n;
  }
  if (code == 0 && ::ftruncate(out, size) != 0) code = errno;
  touched = touched || code == 0;
  if (code == 0 && ::fsync(out) != 0 && errno != EINVAL) code = errno;
  if (::close(out) != 0 && code == 0 && errno != EINTR) code = errno;
  if (code != 0 && !touched) Fail(kMsgWriteFailed, code);
  if (code != 0) {
    throw ESystemError(code, FormatPattern(Tr(kMsgWriteFailed), {display_}) + ": " +
                                 SystemReason(code) + " (" + Tr(kTxtOldFileDamaged) + ")");
  }
}

void InstallTemporaryFileCleanup() {
  // Beyond a file size limit (ulimit -f) a write fails with EFBIG, which is reported and cleaned
  // up like any other failure, instead of ending the process without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction action {};
    // A signal that the caller ignores stays ignored (nohup).
    if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
    action = {};
    action.sa_handler = RemovePendingAndDie;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
}

bool FileIdentity(const std::string& name, TFileIdentity& identity) {
  struct stat status {};
  if (::stat(name.c_str(), &status) != 0) return false;
  identity.Device = static_cast<std::uint64_t>(status.st_dev);
  identity.Inode = static_cast<std::uint64_t>(status.st_ino);
  return true;
}

}  // namespace karvelin
