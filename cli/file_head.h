#pragma once

// A picture file's first bytes, read before the core loads it so that a file of another format
// is named as such. One unit per platform: file_head_posix.cpp, file_head_windows.cpp.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace karvelin {

// Reads the first bytes of the file `name` (UTF-8) into `head`, as many as it has up to the
// span's size, and says how many in `length`; nothing from a pipe or device, which could block.
// Returns 0, or the error number of the failure (EISDIR for a folder).
int ReadFileHead(const std::string& name, std::span<char> head, std::size_t& length);

// Opens the file `name` (UTF-8) for reading as a descriptor of bytes, to be closed with
// CloseFile; `size` is its size when it is a regular file, 0 otherwise. Returns 0, or the error
// number of the failure (EISDIR for a folder).
int OpenFileForReading(const std::string& name, int& fd, std::uint64_t& size);
void CloseFile(int fd) noexcept;

}  // namespace karvelin
