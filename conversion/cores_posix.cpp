#include <sched.h>

#include <thread>

#include "conversion_run.h"

namespace karvelin {

unsigned AvailableCores() noexcept {
  // The affinity mask: taskset, cgroups' cpusets and container limits narrow it.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? cores : 1;
}

}  // namespace karvelin
