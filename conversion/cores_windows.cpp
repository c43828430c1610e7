#include <windows.h>

#include <thread>

#include "conversion_run.h"

namespace karvelin {

unsigned AvailableCores() noexcept {
  // The processors of the process's affinity mask, which lies within its processor group.
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    unsigned count = 0;
    for (; process != 0; process &= process - 1) ++count;
    return count;
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? cores : 1;
}

}  // namespace karvelin
