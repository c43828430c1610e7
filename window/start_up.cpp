#include "start_up.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>

#include "application_title.h"
#include "pixel_form.h"

namespace karvelin {

TStartUp::TStartUp(QApplication& application) {
  // The program keeps no settings. Qt's own file dialog would write its folder history to the
  // user's configuration; point that at a folder that goes away when the program ends.
  if (scratchSettings_.isValid()) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, scratchSettings_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, scratchSettings_.path());
  }
  // The name only: a display name would be appended to every window title ("Karvelin —
  // karvelin"), and the caption is the caption.
  QApplication::setApplicationName(ApplicationTitle(QCoreApplication::applicationFilePath()));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/karvelin.png")));
  // Wayland compositors find the window's icon and name through the desktop entry.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.karvelin.Karvelin"));
  // The system's dialogs and menus speak the user's language; the window's own texts are
  // German in every locale and never go through a translator.
  if (LoadQtTranslations(qtTranslator_, QLocale())) application.installTranslator(&qtTranslator_);
  RefreshDecimalSeparator();
}

TStartUp::~TStartUp() {
  QCoreApplication::removeTranslator(&qtTranslator_);
}

bool LoadQtTranslations(QTranslator& translator, const QLocale& locale) {
  return translator.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

}  // namespace karvelin
