#pragma once

// karvelin-matrix: converts BMP pictures into the text matrix that the window saves, streamed to
// standard output or to files. The logic lives here so that tests can drive it without a process.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion_run.h"
#include "errors.h"

namespace karvelin {

// A command line that the tool refuses (exit status 2). what() is the German text to show.
class EUsageError : public Exception {
 public:
  using Exception::Exception;
};

// What the command line asks for.
struct TMatrixToolArguments {
  TConvertOptions Options;               // Separator already in Windows-1252
  std::optional<char> DecimalSeparator;  // Windows-1252; none: the user's regional setting
  std::vector<std::string> Pictures;
  std::optional<std::string> OutputFile;  // -o
  std::optional<std::string> OutputDir;   // --output-dir
  bool Help = false;
};

// Parses the arguments (without the program name). Throws EUsageError. With Help set the other
// fields are not checked.
TMatrixToolArguments ParseMatrixToolArguments(const std::vector<std::string>& args);

// The German help text, UTF-8.
std::string MatrixToolHelp();

// The file that --output-dir gives a picture: DIR/NAME.txt, NAME being the picture's file name
// without its last extension.
std::string OutputDirTarget(const std::string& dir, const std::string& picture);

// A percentage line on a terminal, rewritten in place. Disabled, every call is a no-op, so the
// conversion can report to it unconditionally.
class TProgressDisplay {
 public:
  TProgressDisplay(int fd, std::string name, bool enabled)
      : fd_(fd), name_(std::move(name)), enabled_(enabled) {}
  ~TProgressDisplay() { Clear(); }
  TProgressDisplay(const TProgressDisplay&) = delete;
  TProgressDisplay& operator=(const TProgressDisplay&) = delete;

  void SetPhase(std::string_view phase);
  void SetMax(int maximum) noexcept { max_ = maximum; }
  // Called for every pixel: cheap unless the percentage changes.
  void SetPosition(int position) {
    if (enabled_ && position != position_) Update(position);
  }
  // Removes the line, if one is shown.
  void Clear() noexcept;

 private:
  void Update(int position);

  int fd_;
  std::string name_;
  bool enabled_;
  std::string phase_;
  int max_ = 0;
  int position_ = -1;
  int shownPercent_ = -1;
  bool shown_ = false;
};

// A buffered writer on a file descriptor. Every failure throws ESystemError(errno, text) where
// the text names `what` (the file, or the standard output).
class TFdWriter {
 public:
  static constexpr std::size_t kBufferSize = std::size_t{1} << 20;

  TFdWriter(int fd, std::string what);
  void Write(std::string_view bytes);
  // Hands the buffered bytes to the system.
  void Flush();
  std::size_t BytesWritten() const noexcept { return total_; }
  const std::string& What() const noexcept { return what_; }

 private:
  void WriteAll(const char* data, std::size_t size);

  int fd_;
  std::string what_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  std::size_t total_ = 0;
};

// Output lines that go straight to a writer, each followed by CR LF. Only the byte count is kept,
// so the matrix is never held in memory.
class TStreamLines : public TOutputLines {
 public:
  explicit TStreamLines(TFdWriter& writer) : writer_(writer) {}
  // Nothing can be taken back from a stream: only a Clear before the first line is allowed.
  void Clear() override;
  void Add(std::string_view text) override;
  // The text is not kept; calling this is a programmer error (std::logic_error).
  std::string Text() const override;
  std::size_t TextLength() const override { return length_; }

 private:
  TFdWriter& writer_;
  std::size_t length_ = 0;
};

// Converts the raster and writes the matrix to the open descriptor `fd` (standard output).
// `what` names the output in messages. Throws what the run throws, and ESystemError.
void WriteMatrixToFd(TPictureRaster& raster, const TConvertOptions& options, int fd,
                     const std::string& what, TProgressDisplay& progress);

// Converts the raster into the file `target`. The matrix is written to a new file beside it and
// renamed into place only once it is complete and synced: on any failure the temporary is removed
// and an existing `target` stays as it was. A target that is not a regular file (a device, a
// pipe) is written directly.
void WriteMatrixFile(TPictureRaster& raster, const TConvertOptions& options,
                     const std::string& target, TProgressDisplay& progress);

// The whole tool: returns the exit status (0 all converted, 1 a picture failed, 2 usage).
// The matrix goes to `outFd` unless files are asked for; messages go to `errFd`.
int RunMatrixTool(const std::vector<std::string>& args, int outFd, int errFd);

}  // namespace karvelin
