#pragma once

// What the file layer says: its failures, the note before a write in place and what a signal did
// to such a write. The layer knows no language of its own; a program that shows these texts to
// the user (the command-line tools) installs its own, in the user's language. Without one the
// core's German patterns serve, with the C library's reason.

#include <string>

namespace karvelin {

enum class TFileFailure {
  Create,   // the file cannot be created (or opened for writing)
  Replace,  // the file cannot be replaced
  Write,    // writing to it failed
};

// Why a file is written in place instead of being replaced.
enum class TInPlaceReason { Folder, Links, Owner, Mount };

class TFileTexts {
 public:
  virtual ~TFileTexts() = default;
  // A name as a message shows it; "-" never reaches it.
  virtual std::string DisplayName(const std::string& name) const;
  // What "-" is called.
  virtual std::string StandardOutput() const;
  // The message of a failure. `damaged`: a write in place failed part way.
  virtual std::string Failure(TFileFailure failure, const std::string& display, int code,
                              bool damaged) const;
  // The note that a file is written in place.
  virtual std::string InPlaceNote(const std::string& display, TInPlaceReason reason) const;
  // The lines on standard error (each ending in a line break) when a terminating signal meets a
  // write in place: that it is being finished first, that it was finished before the program
  // ended, and that a second signal stopped it part way. Empty: nothing is said.
  virtual std::string InPlaceFinishing(const std::string& display) const;
  virtual std::string InPlaceFinished(const std::string& display) const;
  virtual std::string InPlaceAbandoned(const std::string& display) const;
};

// The texts in use; the default ones until SetFileTexts. `texts` must outlive every output.
const TFileTexts& FileTexts() noexcept;
void SetFileTexts(const TFileTexts& texts) noexcept;

}  // namespace karvelin
