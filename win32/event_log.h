#pragma once

// A log of the window's events and layout, written only when the environment variable
// KARVELIN_EVENT_LOG names a file: the end-to-end test and the benchmark wait on its lines.
// Each line is "<milliseconds of the performance counter> <event> [details]", flushed at once.

#include <string_view>

namespace karvelin::win32 {

// Opens the log when the variable is set. Called once at start-up.
void OpenEventLog();
bool EventLogOpen() noexcept;
// Writes one line (UTF-8); does nothing while no log is open.
void LogEvent(std::string_view event, std::string_view details = {});

}  // namespace karvelin::win32
