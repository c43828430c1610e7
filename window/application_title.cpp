#include "application_title.h"

#include <algorithm>

namespace karvelin {

QString ApplicationTitle(const QString& executablePath) {
  qsizetype start = executablePath.lastIndexOf(u'/') + 1;
#ifdef _WIN32
  start = std::max(
      {start, executablePath.lastIndexOf(u'\\') + 1, executablePath.lastIndexOf(u':') + 1});
#endif
  QString name = executablePath.mid(start);
  if (const qsizetype dot = name.indexOf(u'.'); dot >= 0) name.truncate(dot);
  if (name.size() > 1) name = name.left(1) + name.mid(1).toLower();
  return name;
}

}  // namespace karvelin
