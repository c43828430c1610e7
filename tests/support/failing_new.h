#pragma once

// This program's own operator new, which refuses every request of at least a set size while a
// TFailingAllocations lives: a test provokes the allocation failure of a large paste without
// touching the code under test. Include it in one source file of a test program only.

#include <atomic>
#include <cstdlib>
#include <new>

namespace karvelin::test {

// Requests of at least this many bytes fail; 0: none fails.
inline std::atomic<std::size_t> failingFrom{0};

class TFailingAllocations {
 public:
  explicit TFailingAllocations(std::size_t from) noexcept { failingFrom = from; }
  ~TFailingAllocations() { failingFrom = 0; }
  TFailingAllocations(const TFailingAllocations&) = delete;
  TFailingAllocations& operator=(const TFailingAllocations&) = delete;
};

}  // namespace karvelin::test

void* operator new(std::size_t size) {
  const std::size_t limit = karvelin::test::failingFrom.load(std::memory_order_relaxed);
  if (limit != 0 && size >= limit) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
