#include "file_bytes.h"

#include <fstream>
#include <new>
#include <system_error>

#include "errors.h"

namespace karvelin {

// Reads the whole file. Linux offers no exclusive open, so another program may write to the file
// while it is read; the size is taken once and a file that shrinks meanwhile is a short read.
TByteBuffer ReadWholeFile(const std::filesystem::path& path, const std::string& fileName) {
  std::error_code error;
  // Only a regular file: a folder cannot be read, and a pipe or device could block forever.
  if (!std::filesystem::is_regular_file(path, error)) throw EFOpenError(kMsgCannotOpen, fileName);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EFOpenError(kMsgCannotOpen, fileName);
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) throw EFOpenError(kMsgCannotOpen, fileName);
  if (static_cast<std::uint64_t>(size) > kMaxPictureFileBytes)
    throw EOutOfMemory(kMsgFileTooLarge, fileName);
  in.seekg(0, std::ios::beg);
  TByteBuffer bytes;
  try {
    bytes.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(kMsgOutOfMemory);
  }
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  if (in.gcount() != size) throw EReadError(kMsgStreamRead);
  return bytes;
}

}  // namespace karvelin
