// The output files on POSIX systems.

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>

#include "file_seams.h"
#include "output.h"

namespace karvelin {
namespace {

// Links followed before a name counts as a loop, as the kernel does.
constexpr int kMaxSymlinkHops = 40;

// --- Signals ----------------------------------------------------------------------------------
//
// A terminating signal (SIGINT, SIGTERM, SIGHUP) first stops every thread from creating or
// renaming a temporary file, then removes the hidden files there are, and then ends the process,
// unless a write in place has begun: that one is finished first, and its thread ends the process
// by the same signal. A second signal ends it at once.
//
// Creating or renaming a hidden file is a step that the signals wait for: its thread blocks them
// for the step and marks its slot busy, and the handler, on another thread, waits until the slot
// is armed again before it removes the file. A thread that finds the process stopping at the start
// of a step does nothing more and waits for its end.

// The first terminating signal, 0 until one arrives; and whether its handler has swept the slots.
std::atomic<int> stopSignal{0};
std::atomic<bool> swept{false};

// The hidden files that a signal must remove, one slot each. Several pictures may be written at
// once, so a slot is taken and given back with atomics alone: a handler that runs on any thread
// removes every armed file and keeps its slot, so that nobody reuses the name it reads.
enum : int { kSlotFree, kSlotWriting, kSlotArmed, kSlotRemoving, kSlotBusy };
// The states apart from the paths: both are zeros until used, so no page of the paths is touched
// before a slot is.
std::atomic<int> pendingStates[kMaxPendingTemporaries];
char pendingPaths[kMaxPendingTemporaries][PATH_MAX + 1];
static_assert(kSlotFree == 0);
static_assert(std::atomic<int>::is_always_lock_free);

// The writes in place under way, and the lines a signal handler says about each.
constexpr std::size_t kMaxInPlaceWrites = 64;
constexpr std::size_t kInPlaceLine = 2 * PATH_MAX;
enum : int { kInPlaceFree, kInPlaceFilling, kInPlaceWaiting, kInPlaceWriting };
std::atomic<int> inPlaceWrites{0};
std::atomic<int> inPlaceStates[kMaxInPlaceWrites];
char inPlaceFinishing[kMaxInPlaceWrites][kInPlaceLine];
char inPlaceAbandoned[kMaxInPlaceWrites][kInPlaceLine];

const sigset_t& TerminatingSignals() {
  static const sigset_t set = [] {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal);
    return signals;
  }();
  return set;
}

void Pause() noexcept {
  const struct timespec pause = {0, 1000000};
  ::nanosleep(&pause, nullptr);
}

void Say(const char* line) noexcept {
  for (std::size_t left = std::strlen(line); left > 0;) {
    const ssize_t n = ::write(2, line, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    line += n;
    left -= static_cast<std::size_t>(n);
  }
}

[[noreturn]] void EndBySignal(int signal) noexcept {
  while (!swept.load()) Pause();
  std::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(signal);
  // Another thread's raise may be the one that ends the process.
  for (;;) ::pause();
}

// For a thread that finds the process stopping: the thread that ends it is another.
[[noreturn]] void WaitForTheEnd() noexcept {
  ::pthread_sigmask(SIG_UNBLOCK, &TerminatingSignals(), nullptr);
  const int signal = stopSignal.load();
  if (signal != 0 && inPlaceWrites.load() == 0) EndBySignal(signal);
  for (;;) ::pause();
}

void RemovePending() noexcept {
  for (std::size_t i = 0; i < kMaxPendingTemporaries; ++i) {
    for (;;) {
      int armed = kSlotArmed;
      if (pendingStates[i].compare_exchange_strong(armed, kSlotRemoving)) {
        ::unlink(pendingPaths[i]);
        break;
      }
      // A step under way is waited for: its thread blocks the signals, so it is another one. A
      // slot still being filled has no file yet, and its step will find the process stopping.
      if (armed != kSlotBusy) break;
      Pause();
    }
  }
}

extern "C" void OnTerminatingSignal(int signal) {
  int none = 0;
  if (!stopSignal.compare_exchange_strong(none, signal)) {
    // A second signal: the writes in place end where they are.
    while (!swept.load()) Pause();
    for (std::size_t i = 0; i < kMaxInPlaceWrites; ++i) {
      if (inPlaceStates[i].load() == kInPlaceWriting) Say(inPlaceAbandoned[i]);
    }
    EndBySignal(signal);
  }
  RemovePending();
  swept.store(true);
  if (inPlaceWrites.load() == 0) EndBySignal(signal);
  for (std::size_t i = 0; i < kMaxInPlaceWrites; ++i) {
    if (inPlaceStates[i].load() >= kInPlaceWaiting) Say(inPlaceFinishing[i]);
  }
}

// A step that creates or renames a hidden file; see above.
class TFileStep {
 public:
  explicit TFileStep(std::atomic<int>* slot) noexcept : slot_(slot) {
    ::pthread_sigmask(SIG_BLOCK, &TerminatingSignals(), &old_);
    int armed = kSlotArmed;
    if (slot_ != nullptr && !slot_->compare_exchange_strong(armed, kSlotBusy)) WaitForTheEnd();
    // Looked at only once the slot is busy: a handler that began before sees it busy and waits.
    if (stopSignal.load() != 0) {
      if (slot_ != nullptr) slot_->store(kSlotArmed);
      WaitForTheEnd();
    }
  }
  ~TFileStep() {
    if (slot_ != nullptr) slot_->store(kSlotArmed);
    ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  TFileStep(const TFileStep&) = delete;
  TFileStep& operator=(const TFileStep&) = delete;

 private:
  std::atomic<int>* slot_;
  sigset_t old_;
};

// A write in place under way: a signal waits for its end.
class TInPlaceWrite {
 public:
  explicit TInPlaceWrite(const std::string& display) {
    const TFileTexts& texts = FileTexts();
    const std::string finishing = texts.InPlaceFinishing(display);
    const std::string abandoned = texts.InPlaceAbandoned(display);
    finished_ = texts.InPlaceFinished(display);
    abandoned_ = abandoned;
    for (std::size_t i = 0; i < kMaxInPlaceWrites && slot_ == nullptr; ++i) {
      int free = kInPlaceFree;
      if (!inPlaceStates[i].compare_exchange_strong(free, kInPlaceFilling)) continue;
      Copy(inPlaceFinishing[i], finishing);
      Copy(inPlaceAbandoned[i], abandoned);
      slot_ = &inPlaceStates[i];
    }
    inPlaceWrites.fetch_add(1);
    if (stopSignal.load() != 0) Leave();  // nothing has been touched: the old file stays
    // Only now does a handler announce it: a write that ends at once above is not finished.
    if (slot_ != nullptr) slot_->store(kInPlaceWaiting);
  }
  // The old contents begin to change.
  void Touch() noexcept {
    touched_ = true;
    if (slot_ != nullptr) slot_->store(kInPlaceWriting);
  }
  // The new contents are whole.
  void Finish() noexcept {
    whole_ = true;
    Leave();
  }
  // A failure leaves early; after a signal the process ends here, saying what became of the file.
  ~TInPlaceWrite() { Leave(); }
  TInPlaceWrite(const TInPlaceWrite&) = delete;
  TInPlaceWrite& operator=(const TInPlaceWrite&) = delete;

 private:
  static void Copy(char* line, const std::string& text) noexcept {
    const std::size_t size = std::min(text.size(), kInPlaceLine - 1);
    std::memcpy(line, text.data(), size);
    line[size] = '\0';
  }
  void Leave() noexcept {
    if (left_) return;
    left_ = true;
    if (slot_ != nullptr) slot_->store(kInPlaceFree);
    inPlaceWrites.fetch_sub(1);
    const int signal = stopSignal.load();
    if (signal == 0) return;
    // An untouched file is the old one, and says nothing, like every other output.
    if (touched_) Say(whole_ ? finished_.c_str() : abandoned_.c_str());
    if (inPlaceWrites.load() == 0) EndBySignal(signal);
    WaitForTheEnd();
  }

  std::atomic<int>* slot_ = nullptr;
  std::string finished_;
  std::string abandoned_;
  bool touched_ = false;
  bool whole_ = false;
  bool left_ = false;
};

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

// Reserves the room for `size` bytes: 0, or an error number. fallocate itself, not
// posix_fallocate: where the file system has none, glibc's posix_fallocate falls back to writing
// every block, which fails with EBADF on a descriptor opened for writing only, and a file system
// without it says EOPNOTSUPP here.
int Reserve(int fd, off_t size) {
  if (size == 0) return 0;
  if (FileSeams().Reserve != nullptr) return FileSeams().Reserve(fd, size);
  for (;;) {
    if (::fallocate(fd, 0, 0, size) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

// The answers of a file system that cannot reserve: the write in place goes on without.
bool CannotReserve(int code) {
  return code == EOPNOTSUPP || code == ENOSYS || code == EINVAL || code == ENODEV || code == ESPIPE;
}

}  // namespace

// Registers a hidden file for removal on a signal until Disarm.
class TPendingRemoval {
 public:
  TPendingRemoval() = default;
  TPendingRemoval(const TPendingRemoval&) = delete;
  TPendingRemoval& operator=(const TPendingRemoval&) = delete;
  ~TPendingRemoval() { Disarm(); }

  // Where no slot is free, the file is removed only by the failure or the end of its output.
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
  std::atomic<int>* Slot() const noexcept { return slot_; }

 private:
  std::atomic<int>* slot_ = nullptr;
};

// --- Output target --------------------------------------------------------------------------

TOutputTarget::TOutputTarget(const std::string& name, int stdoutFd)
    : name_(name), pending_(std::make_unique<TPendingRemoval>()) {
  if (name == "-") {
    display_ = FileTexts().StandardOutput();
    fd_ = stdoutFd;
    return;
  }
  display_ = FileTexts().DisplayName(name);
  const TResolved resolved = ResolveLinks(name);
  if (resolved.Error != 0) Fail(TFileFailure::Create, resolved.Error);
  path_ = resolved.Path;
  if (resolved.Descriptor >= 0) {
    const int flags = ::fcntl(resolved.Descriptor, F_GETFL);
    if (flags < 0) Fail(TFileFailure::Create, EBADF);
    if ((flags & O_ACCMODE) == O_RDONLY) Fail(TFileFailure::Create, EBADF);
    fd_ = resolved.Descriptor;
    return;
  }

  struct stat status {};
  if (::stat(path_.c_str(), &status) != 0) {
    if (errno != ENOENT) Fail(TFileFailure::Create, errno);
    OpenRegular(nullptr);
    return;
  }
  if (S_ISDIR(status.st_mode)) Fail(TFileFailure::Create, EISDIR);
  if (!S_ISREG(status.st_mode)) {
    // A device or pipe cannot be replaced: it is written as it is.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) Fail(TFileFailure::Create, errno);
    ownsFd_ = true;
    mode_ = TMode::Device;
    return;
  }
  // A rename needs only the folder's permission; the file's own must not be bypassed.
  if (::faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) != 0) {
    Fail(TFileFailure::Replace, errno);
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
      StageInTemporaryFolder(TInPlaceReason::Links);
      return;
    }
    if (existing_.Owner != ::geteuid() && ::geteuid() != 0) {
      StageInTemporaryFolder(TInPlaceReason::Owner);
      return;
    }
  }
  const std::string directory = DirectoryOf(path_);
  if (!FileSeams().NamedTemporaries) {
    fd_ = OpenUnnamed(directory);
    if (fd_ >= 0) {
      unnamed_ = true;
      return;
    }
  } else {
    errno = EOPNOTSUPP;
  }
  if (NoUnnamedFiles(errno)) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      temporary_ = directory + "/" + HiddenName();
      pending_->Arm(temporary_);
      {
        const TFileStep step(pending_->Slot());
        fd_ = ::open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      }
      if (fd_ >= 0) {
        if (FileSeams().TemporaryCreated != nullptr)
          FileSeams().TemporaryCreated(temporary_.c_str());
        return;
      }
      pending_->Disarm();
      if (errno != EEXIST) break;
    }
    temporary_.clear();
  }
  const int code = errno;
  if (exists && (code == EACCES || code == EPERM)) {
    StageInTemporaryFolder(TInPlaceReason::Folder);
    return;
  }
  Fail(TFileFailure::Create, code);
}

void TOutputTarget::StageInTemporaryFolder(TInPlaceReason reason) {
  mode_ = TMode::InPlace;
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  fd_ = OpenUnnamed(folder);
  if (fd_ < 0) {
    std::string pattern = folder + "/.karvelin-XXXXXX";
    {
      // Unlinked at once, before a signal could end the process: nothing is left behind.
      const TFileStep step(nullptr);
      fd_ = ::mkstemp(pattern.data());
      if (fd_ >= 0) ::unlink(pattern.c_str());
    }
    if (fd_ < 0) Fail(TFileFailure::Create, errno);
  }
  note_ = FileTexts().InPlaceNote(display_, reason);
}

TOutputTarget::~TOutputTarget() {
  if (ownsFd_ && fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    pending_->Disarm();
  }
}

void TOutputTarget::Fail(TFileFailure failure, int code) const {
  throw ESystemError(code, FileTexts().Failure(failure, display_, code, false));
}

void TOutputTarget::Commit() {
  switch (mode_) {
    case TMode::Descriptor:
      return;
    case TMode::Device: {
      const int fd = fd_;
      fd_ = -1;
      if (::close(fd) != 0 && errno != EINTR) Fail(TFileFailure::Write, errno);
      return;
    }
    case TMode::InPlace:
      CopyInPlace();
      return;
    case TMode::Replace:
      break;
  }

  if (::fsync(fd_) != 0) Fail(TFileFailure::Write, errno);
  if (exists_) {
    // The replaced file keeps its owner and permissions (chown first: it clears set-id bits).
    const uid_t owner = existing_.Owner;
    const gid_t group = existing_.Group;
    if ((owner != ::geteuid() || group != ::getegid()) && ::fchown(fd_, owner, group) != 0) {
      if (owner != ::geteuid()) {
        note_ = FileTexts().InPlaceNote(display_, TInPlaceReason::Owner);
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
      int linked = 0;
      {
        const TFileStep step(nullptr);
        linked =
            ::linkat(AT_FDCWD, FdPath(fd_).c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW);
      }
      if (linked == 0) {
        SyncDirectory(directory);
        return;
      }
      if (errno != EEXIST) Fail(TFileFailure::Create, errno);
    }
    for (int attempt = 0; attempt < 100 && temporary_.empty(); ++attempt) {
      const std::string name = directory + "/" + HiddenName();
      pending_->Arm(name);
      int linked = 0;
      {
        const TFileStep step(pending_->Slot());
        linked = ::linkat(AT_FDCWD, FdPath(fd_).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
      }
      if (linked == 0) {
        temporary_ = name;
        break;
      }
      pending_->Disarm();
      if (errno != EEXIST) Fail(TFileFailure::Replace, errno);
    }
    if (temporary_.empty()) Fail(TFileFailure::Replace, EEXIST);
  }
  int renamed = 0;
  {
    const TFileStep step(pending_->Slot());
    renamed = ::rename(temporary_.c_str(), path_.c_str());
  }
  if (renamed != 0) {
    const int code = errno;
    ::unlink(temporary_.c_str());
    pending_->Disarm();
    temporary_.clear();
    // A file mounted onto its name (EBUSY), or on another file system than its folder.
    if (exists_ && (code == EBUSY || code == EXDEV)) {
      note_ = FileTexts().InPlaceNote(display_, TInPlaceReason::Mount);
      CopyInPlace();
      return;
    }
    Fail(TFileFailure::Replace, code);
  }
  pending_->Disarm();
  temporary_.clear();
  SyncDirectory(directory);
}

void TOutputTarget::CopyInPlace() {
  if (::fsync(fd_) != 0 && errno != EINVAL) Fail(TFileFailure::Write, errno);
  const off_t size = ::lseek(fd_, 0, SEEK_END);
  if (size < 0) Fail(TFileFailure::Write, errno);
  // From here a signal waits until the file is whole.
  TInPlaceWrite write(display_);
  const int out = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
  if (out < 0) Fail(TFileFailure::Replace, errno);
  // The room for the new contents is reserved before a byte of the old ones changes: a full
  // disk or a file size limit then refuses the write with the old file as it was. Where the file
  // system can reserve nothing, a failure part way has damaged the old file, and says so.
  struct stat old {};
  const bool known = ::fstat(out, &old) == 0;
  const int reserved = Reserve(out, size);
  if (reserved != 0 && !CannotReserve(reserved)) {
    // What the reservation took beyond the old end is given back; where even that fails, the
    // old contents are still whole, only followed by the reserved room.
    if (known && old.st_size < size && ::ftruncate(out, old.st_size) != 0) {
      // Nothing more to do: the failure below is the one to report.
    }
    ::close(out);
    Fail(TFileFailure::Write, reserved);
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
      if (!touched) write.Touch();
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
    if (FileSeams().InPlaceProgress != nullptr && code == 0) FileSeams().InPlaceProgress(at);
  }
  if (code == 0 && ::ftruncate(out, size) != 0) code = errno;
  touched = touched || code == 0;
  if (touched) write.Touch();
  if (code == 0 && ::fsync(out) != 0 && errno != EINVAL) code = errno;
  if (::close(out) != 0 && code == 0 && errno != EINTR) code = errno;
  if (code == 0) write.Finish();
  if (code != 0 && !touched) Fail(TFileFailure::Write, code);
  if (code != 0)
    throw ESystemError(code, FileTexts().Failure(TFileFailure::Write, display_, code, true));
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
    action.sa_handler = OnTerminatingSignal;
    // The handler may return (a write in place is being finished): the calls it interrupted go
    // on. The three signals do not interrupt each other's handler on one thread.
    action.sa_flags = SA_RESTART;
    action.sa_mask = TerminatingSignals();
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
