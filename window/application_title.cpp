/*
 * Builds the program's title from the executable path: ApplicationTitleName picks the name part
 * using the platform's separators, then the case is adjusted.
 */
#include "application_title.h"

#include <string_view>

#include "form_layout.h"

namespace karvelin {

QString ApplicationTitle(const QString& executablePath) {
#ifdef _WIN32
  constexpr bool windowsSeparators = true;
#else
  constexpr bool windowsSeparators = false;
#endif
  const std::u16string_view path(reinterpret_cast<const char16_t*>(executablePath.utf16()),
                                 static_cast<std::size_t>(executablePath.size()));
  const std::u16string_view part = ApplicationTitleName(path, windowsSeparators);
  QString name(reinterpret_cast<const QChar*>(part.data()), static_cast<qsizetype>(part.size()));
  // A one-character name stays as it is; "KARVELIN" becomes "Karvelin".
  if (name.size() > 1) name = name.left(1) + name.mid(1).toLower();
  return name;
}

}  // namespace karvelin
