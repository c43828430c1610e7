/*
 * Keeps one process-wide log handle, opened at start-up only when the environment variable names a
 * file, and appends one time-stamped line per event. While the handle is invalid, every call to
 * LogEvent returns at once.
 */
#include "event_log.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "control_ids.h"

namespace karvelin::win32 {
namespace {

HANDLE logFile = INVALID_HANDLE_VALUE;
LARGE_INTEGER frequency{};

}  // namespace

void OpenEventLog() {
  wchar_t path[MAX_PATH * 4];
  const DWORD length = GetEnvironmentVariableW(kEventLogVariable, path, MAX_PATH * 4);
  // 0 means the variable is unset; a value at or above the buffer size is the size the path would
  // need, so an overlong path leaves the log closed.
  if (length == 0 || length >= MAX_PATH * 4) return;
  // FILE_APPEND_DATA makes every write land at the end, and both share flags let other processes
  // read the file while it is open; if creation fails, the handle stays invalid and logging is
  // off.
  logFile = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  QueryPerformanceFrequency(&frequency);
}

bool EventLogOpen() noexcept {
  return logFile != INVALID_HANDLE_VALUE;
}

void LogEvent(std::string_view event, std::string_view details) {
  if (logFile == INVALID_HANDLE_VALUE) return;
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  // On the system's performance counter, which other processes (the benchmark's driver) read too.
  const double ms =
      1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%.3f ", ms);
  std::string line = stamp;
  line += event;
  if (!details.empty()) {
    line += ' ';
    line += details;
  }
  line += '\n';
  DWORD written = 0;
  WriteFile(logFile, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace karvelin::win32
