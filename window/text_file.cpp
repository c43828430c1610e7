#include "text_file.h"

#include "output.h"

namespace karvelin {

void SaveTextFile(const QString& path, std::string_view bytes) {
  // The file layer's rule, as the Win32 window and the command-line tools have it: a read-only
  // file is refused, a file with several hard links or another owner is written in place, and a
  // failure (a full disk) leaves the old file as it was.
  WriteWholeFile(path.toStdString(), bytes);
}

}  // namespace karvelin
