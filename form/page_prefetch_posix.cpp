#include "page_prefetch.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace karvelin {
namespace {

// The pages asked for at once: small enough that a cancel takes effect soon, large enough that
// the calls cost nothing beside the pages.
constexpr std::size_t kStep = std::size_t{4} << 20;

class TPrefetcher {
 public:
  void Start(void* begin, std::size_t bytes) noexcept {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(begin) + bytes) / page * page;
    {
      const std::lock_guard lock(mutex_);
      next_ = first;
      end_ = std::max(first, end);
      if (!started_) {
        try {
          std::thread([this] { Work(); }).detach();
          started_ = true;
        } catch (...) {
          end_ = next_;  // no thread: the writer touches the pages itself
        }
      }
    }
    wake_.notify_one();
  }

  void Cancel() noexcept {
    const std::lock_guard lock(mutex_);
    end_ = next_;
  }

 private:
  // Lives as long as the process: the one object below is never destroyed.
  [[noreturn]] void Work() noexcept {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return next_ < end_; });
      const std::uintptr_t at = next_;
      const std::size_t length = std::min<std::uintptr_t>(kStep, end_ - at);
      next_ = at + length;
      lock.unlock();
#ifdef MADV_POPULATE_WRITE
      // Fails where the kernel does not know the request (before Linux 5.14), or where the
      // range went back to the system meanwhile: the rest is then left alone.
      const bool done = ::madvise(reinterpret_cast<void*>(at), length, MADV_POPULATE_WRITE) == 0;
#else
      const bool done = false;
#endif
      lock.lock();
      if (!done) end_ = next_;
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::uintptr_t next_ = 0;
  std::uintptr_t end_ = 0;
  bool started_ = false;
};

TPrefetcher& Prefetcher() noexcept {
  static TPrefetcher* prefetcher = new TPrefetcher;  // the thread may outlive static destruction
  return *prefetcher;
}

}  // namespace

void PrefetchPages(void* begin, std::size_t bytes) noexcept {
  Prefetcher().Start(begin, bytes);
}

void CancelPagePrefetch() noexcept {
  Prefetcher().Cancel();
}

}  // namespace karvelin
