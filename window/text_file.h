#pragma once

// Writing the output area's text as a plain text file.

#include <QByteArray>
#include <QString>

namespace karvelin {

// The file's bytes: every line break (\n, \r\n, \r, U+2029) as CR LF, Windows-1252 ('?' for a
// character it cannot hold), no byte-order mark, nothing added.
QByteArray TextFileBytes(const QString& text);

// Writes `text` to `path` through a temporary file beside it that is renamed into place, so a
// failure leaves an existing file exactly as it was and no temporary behind. Throws
// karvelin::Exception with a message on any failure.
void SaveTextFile(const QString& path, const QString& text);

}  // namespace karvelin
