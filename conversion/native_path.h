#pragma once

// The one conversion between the program's file names, which are UTF-8 everywhere, and the
// system's paths: bytes as they stand on POSIX systems, UTF-16 on Windows. One unit per
// platform (native_path_posix.cpp, native_path_windows.cpp; CMake picks one).

#include <filesystem>
#include <string>
#include <string_view>

namespace karvelin {

// The path a UTF-8 file name stands for.
std::filesystem::path NativePath(std::string_view utf8Name);

// A path's file name as UTF-8, for messages and for building further names.
std::string Utf8Name(const std::filesystem::path& path);

// A UTF-8 file name in the form under which two names of the same file compare equal: the name
// itself where names are bytes, upper case on Windows, whose file systems ignore case.
std::string FileNameKey(std::string_view utf8Name);

}  // namespace karvelin
