#pragma once

// Where karvelin-matrix writes a matrix: the output target that an -o or --output-dir name
// becomes, and how it replaces a file.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli_texts.h"
#include "errors.h"
#include "fd_writer.h"

namespace karvelin {

// The hidden temporary files that can wait at once for their removal on a signal: a few for each
// picture being converted.
inline constexpr std::size_t kMaxPendingTemporaries = 256;

class TPendingRemoval;

// An output opened before the conversion and made final by Commit. Until then an existing file
// stays exactly as it was; an output that is dropped without Commit leaves nothing behind.
//
// - "-", /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N are written through the open
//   descriptor (appending where it appends), and so are devices and pipes.
// - A regular file is written to an unnamed file beside it (O_TMPFILE) that is linked into its
//   place at the end, or, where the file system has none, to a hidden file that a signal
//   handler removes on SIGINT, SIGTERM and SIGHUP.
// - Where no file can be made beside it (a folder the user may not write), where a rename would
//   change it (several hard links, another owner) or is refused (a mounted file), the finished
//   matrix is staged in the temporary folder and then written over the file in place, once the
//   room for it has been reserved (posix_fallocate): a full disk then leaves the old file as it
//   was. Where the file system reserves nothing, a failure part way says that the old file is
//   damaged.
// - A symbolic link is followed, also when it points at nothing yet; a loop is an error.
// - An existing file that the user may not write is refused.
// On Windows a regular file is written to a temporary file beside it that replaces it at the end
// (MoveFileExW, write-through), devices such as NUL and CON are written as they are, and there is
// no in-place mode. One unit per platform: output_posix.cpp, output_windows.cpp.
class TOutputTarget {
 public:
  // `name` as the command line gave it; `stdoutFd` is what "-" means. Throws ESystemError.
  TOutputTarget(const std::string& name, int stdoutFd);
  ~TOutputTarget();
  TOutputTarget(const TOutputTarget&) = delete;
  TOutputTarget& operator=(const TOutputTarget&) = delete;

  int Fd() const noexcept { return fd_; }
  // The name for messages, safe to print.
  const std::string& DisplayName() const noexcept { return display_; }
  // A note for the user when the file will be overwritten in place; empty otherwise.
  const std::string& Note() const noexcept { return note_; }
  // Makes the written bytes the output. Throws ESystemError; the old file then stays.
  void Commit();

  enum class TMode { Descriptor, Device, Replace, InPlace };
  TMode Mode() const noexcept { return mode_; }

 private:
  // What the replaced file had, for the POSIX unit.
  struct TExisting {
    std::uint64_t Links = 1;
    std::uint32_t Owner = 0;
    std::uint32_t Group = 0;
    std::uint32_t Permissions = 0;
  };
  void OpenRegular(const TExisting* existing);
  void StageInTemporaryFolder(const TText& reason);
  void CopyInPlace();
  [[noreturn]] void Fail(const TMessage& pattern, int code) const;

  std::string name_;     // as given
  std::string display_;  // safe to print
  std::string path_;     // the file written, symbolic links followed
  std::string note_;
  TMode mode_ = TMode::Descriptor;
  int fd_ = -1;
  bool ownsFd_ = false;
  bool exists_ = false;
  bool unnamed_ = false;                      // fd_ is an O_TMPFILE
  std::string temporary_;                     // the hidden file's path, when one has a name
  std::unique_ptr<TPendingRemoval> pending_;  // removes temporary_ on a signal
  TExisting existing_;
};

// Installs the handlers that remove the hidden temporary files (of every thread) on SIGINT, SIGTERM
// and SIGHUP (on Windows: Ctrl+C, Ctrl+Break and the console closing) before the process ends as
// usual.
void InstallTemporaryFileCleanup();

// Which file a name refers to: device and inode, on Windows the volume and the file index.
struct TFileIdentity {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  bool operator==(const TFileIdentity&) const = default;
};

// The file that `name` refers to (symbolic links followed); false when there is none.
bool FileIdentity(const std::string& name, TFileIdentity& identity);

}  // namespace karvelin
