#include "progress.h"

#include "terminal.h"

namespace karvelin {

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
  WriteMessage(fd_, "\r" + name_ + ": " + phase_ + " " + std::to_string(percent) + " %\x1b[K");
}

void TProgressDisplay::Clear() noexcept {
  if (!shown_) return;
  shown_ = false;
  WriteMessage(fd_, "\r\x1b[K");
}

}  // namespace karvelin
