#include "progress.h"

#include <cstdlib>
#include <cstring>

#include "terminal.h"

namespace karvelin {
namespace {

// A terminal that knows no escape sequences (TERM=dumb, as in an editor's shell buffer): the
// line is cleared by spaces over it instead of "erase to the end of the line".
bool DumbTerminal() noexcept {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::strcmp(term, "dumb") == 0;
}

}  // namespace

void TProgressDisplay::SetPhase(std::string_view phase, std::uint64_t total) {
  if (!enabled_) return;
  phase_ = phase;
  total_ = total;
  next_ = 0;
}

void TProgressDisplay::Update(std::uint64_t done) {
  if (total_ == 0) return;
  if (turn_ != nullptr && turn_->load(std::memory_order_acquire) != mine_) return;
  const std::uint64_t percent = done * 100 / total_;
  // The first step that shows the next percentage: ceil((percent + 1) * total / 100).
  next_ = ((percent + 1) * total_ + 99) / 100;
  shown_ = true;
  std::string line = name_ + ": " + phase_ + " " + std::to_string(percent) + " %";
  if (DumbTerminal()) {
    const std::size_t width = line.size();
    if (width < width_) line.append(width_ - width, ' ');
    width_ = width;
    WriteMessage(fd_, "\r" + line);
  } else {
    WriteMessage(fd_, "\r" + line + "\x1b[K");
  }
}

void TProgressDisplay::Clear() noexcept {
  if (!shown_) return;
  shown_ = false;
  if (DumbTerminal()) {
    // Without allocating: the destructor clears too.
    static constexpr char kSpaces[] =
        "                                                                ";
    WriteMessage(fd_, "\r");
    for (std::size_t left = width_; left > 0;) {
      const std::size_t n = left < sizeof kSpaces - 1 ? left : sizeof kSpaces - 1;
      WriteMessage(fd_, std::string_view(kSpaces, n));
      left -= n;
    }
    WriteMessage(fd_, "\r");
  } else {
    WriteMessage(fd_, "\r\x1b[K");
  }
  width_ = 0;
}

}  // namespace karvelin
