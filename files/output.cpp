/*
 * Writes bytes as a whole file: buffered, flushed, then committed under its name.
 */
#include "output.h"

namespace karvelin {

void WriteWholeFile(const std::string& name, std::string_view bytes) {
  TOutputTarget target(name, -1);
  TFdWriter writer(target.Fd(), target.DisplayName());
  writer.Write(bytes);
  writer.Flush();
  target.Commit();
}

}  // namespace karvelin
