#include "text_file.h"

#include <QFileInfo>
#include <QSaveFile>

#include "errors.h"

namespace karvelin {
namespace {

[[noreturn]] void Fail(const TMessage& message, const QString& path) {
  throw Exception(message, path.toStdString());
}

}  // namespace

void SaveTextFile(const QString& path, std::string_view bytes) {
  // A rename needs only the folder's permission, so a file the user protected against writing
  // would be replaced. Qt's QSaveFile refuses that too, but the rule is ours and must not depend
  // on the Qt version.
  const QFileInfo target(path);
  if (target.exists() && (target.isDir() || !target.isWritable())) Fail(kMsgCannotCreate, path);

  QSaveFile file(path);
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly)) Fail(kMsgCannotCreate, path);
  if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
      static_cast<qint64>(bytes.size())) {
    file.cancelWriting();
    Fail(kMsgWriteFailed, path);
  }
  // commit() flushes and renames; a full disk usually shows only here. On failure it has
  // already removed the temporary and left the old file alone.
  if (!file.commit()) Fail(kMsgWriteFailed, path);
}

}  // namespace karvelin
