#pragma once

// Writing the output area's text as a plain text file.

#include <QString>
#include <string_view>

namespace karvelin {

// Writes `bytes` (the output area's text as TRichEditLines::Text gives it) to `path` by the file
// layer's rule (WriteWholeFile): a failure leaves an existing file exactly as it was and no
// temporary behind. Throws karvelin::Exception with a message on any failure.
void SaveTextFile(const QString& path, std::string_view bytes);

}  // namespace karvelin
