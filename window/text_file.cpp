#include "text_file.h"

#include <QFileInfo>
#include <QSaveFile>

#include "cp1252.h"
#include "errors.h"

namespace karvelin {
namespace {

[[noreturn]] void Fail(const char* pattern, const QString& path) {
  throw Exception(FormatMessage(pattern, path.toStdString()));
}

bool IsLineBreak(char16_t c) {
  return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

}  // namespace

QByteArray TextFileBytes(const QString& text) {
  QByteArray bytes;
  bytes.reserve(text.size() + text.size() / 8);
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size; ++i) {
    const char16_t c = text.at(i).unicode();
    if (IsLineBreak(c)) {
      // "\r\n" is one break, not two.
      if (c == u'\r' && i + 1 < size && text.at(i + 1) == u'\n') ++i;
      bytes.append("\r\n", 2);
    } else if (QChar::isHighSurrogate(c) && i + 1 < size &&
               QChar::isLowSurrogate(text.at(i + 1).unicode())) {
      bytes.append(UnicodeToCp1252(QChar::surrogateToUcs4(c, text.at(i + 1).unicode())));
      ++i;
    } else if (QChar::isSurrogate(c)) {
      bytes.append('?');
    } else {
      bytes.append(UnicodeToCp1252(c));
    }
  }
  return bytes;
}

void SaveTextFile(const QString& path, const QString& text) {
  const QByteArray bytes = TextFileBytes(text);

  // A rename needs only the folder's permission, so a file the user protected against writing
  // would be replaced. Qt's QSaveFile refuses that too, but the rule is ours and must not depend
  // on the Qt version.
  const QFileInfo target(path);
  if (target.exists() && (target.isDir() || !target.isWritable())) Fail(kMsgCannotCreate, path);

  QSaveFile file(path);
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly)) Fail(kMsgCannotCreate, path);
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    Fail(kMsgWriteFailed, path);
  }
  // commit() flushes and renames; a full disk usually shows only here. On failure it has
  // already removed the temporary and left the old file alone.
  if (!file.commit()) Fail(kMsgWriteFailed, path);
}

}  // namespace karvelin
