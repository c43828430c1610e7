// POSIX file names are bytes; the program's names are taken and given as they stand, so that a
// name in another encoding still reaches its file.

#include "native_path.h"

namespace karvelin {

std::filesystem::path NativePath(std::string_view utf8Name) {
  return std::filesystem::path(std::string(utf8Name));
}

std::string Utf8Name(const std::filesystem::path& path) {
  return path.native();
}

std::string FileNameKey(std::string_view utf8Name) {
  return std::string(utf8Name);
}

}  // namespace karvelin
