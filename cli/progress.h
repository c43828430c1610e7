#pragma once

// A percentage line on a terminal, rewritten in place while a picture converts.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace karvelin {

class TProgressDisplay {
 public:
  // Disabled, every call is a no-op, so the conversion can report to it unconditionally.
  TProgressDisplay(int fd, std::string name, bool enabled)
      : fd_(fd), name_(std::move(name)), enabled_(enabled) {}
  ~TProgressDisplay() { Clear(); }
  TProgressDisplay(const TProgressDisplay&) = delete;
  TProgressDisplay& operator=(const TProgressDisplay&) = delete;

  // Starts a phase of `total` steps (pixels), shown as "NAME: PHASE N %".
  void SetPhase(std::string_view phase, std::uint64_t total);
  // Steps done so far in the phase: cheap unless the percentage changes.
  void SetDone(std::uint64_t done) {
    if (enabled_ && done >= next_) Update(done);
  }
  // Beside other pictures: shown only while `turn` holds `mine`, the picture whose messages are
  // next; the others keep quiet until their turn comes.
  void ShowOnlyInTurn(const std::atomic<std::size_t>* turn, std::size_t mine) noexcept {
    turn_ = turn;
    mine_ = mine;
  }
  // Removes the line, if one is shown.
  void Clear() noexcept;

 private:
  void Update(std::uint64_t done);

  int fd_;
  std::string name_;
  bool enabled_;
  std::string phase_;
  std::uint64_t total_ = 0;
  std::uint64_t next_ = 0;  // the step at which the next percentage begins
  bool shown_ = false;
  std::size_t width_ = 0;  // of the line shown, for a terminal without escape sequences
  const std::atomic<std::size_t>* turn_ = nullptr;
  std::size_t mine_ = 0;
};

}  // namespace karvelin
