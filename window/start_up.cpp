#include "start_up.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "application_title.h"
#include "karvelin_version.h"
#include "pixel_form.h"

namespace karvelin {
namespace {

bool German() {
  // The messages locale as the command-line tools take it; no Qt object exists yet.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return std::strncmp(value, "de", 2) == 0;
  }
  return false;
}

const char* NoDisplayText() {
  return German() ? "karvelin: keine grafische Anzeige gefunden (DISPLAY und WAYLAND_DISPLAY sind "
                    "leer); das Fenster braucht eine, etwa einen virtuellen X-Server: "
                    "xvfb-run -a karvelin\n"
                  : "karvelin: no graphical display found (DISPLAY and WAYLAND_DISPLAY are "
                    "empty); the window needs one, for example a virtual X server: "
                    "xvfb-run -a karvelin\n";
}

const char* PlatformFailedText() {
  return German()
             ? "karvelin: das Fenster kann auf dieser Anzeige nicht starten (siehe Qts Meldung "
               "darüber); ohne erreichbare Anzeige geht es unter einem virtuellen X-Server: "
               "xvfb-run -a karvelin\n"
             : "karvelin: the window cannot start on this display (see Qt's message above); "
               "without a display it can reach, a virtual X server serves: "
               "xvfb-run -a karvelin\n";
}

// Qt ends a platform that does not start with a fatal message and an abort ("Reinstalling the
// application may fix this problem"); the user is told what is missing instead.
QtMessageHandler qtHandler = nullptr;

void PlatformFailure(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg && message.contains(QStringLiteral("platform plugin"))) {
    std::fputs(PlatformFailedText(), stderr);
    std::fflush(stderr);
    std::_Exit(1);
  }
  if (qtHandler != nullptr) qtHandler(type, context, message);
}

// The platform that Qt will start: -platform NAME or QT_QPA_PLATFORM, empty for its default.
std::string RequestedPlatform(int argc, char* argv[]) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
      return argv[i + 1];
    }
  }
  const char* variable = std::getenv("QT_QPA_PLATFORM");
  return variable != nullptr ? variable : "";
}

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

std::optional<int> AnswerCommandLine(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("karvelin %s\n", KARVELIN_VERSION);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(German() ? "Aufruf: karvelin [--help] [--version] [Qt-OPTION]...\n"
                            "Öffnet das Fenster von Karvelin, das Bilder in eine Textmatrix aus "
                            "Zahlen umwandelt.\n"
                            "Es braucht eine grafische Anzeige (X11 oder Wayland); ohne eine läuft "
                            "es unter\n"
                            "einem virtuellen X-Server: xvfb-run -a karvelin\n"
                            "Ein Bild öffnet das Fenster selbst. Für die Kommandozeile: "
                            "karvelin-matrix, karvelin-bitmap.\n"
                          : "Usage: karvelin [--help] [--version] [Qt-OPTION]...\n"
                            "Opens the window of Karvelin, which turns pictures into a text "
                            "matrix of numbers.\n"
                            "It needs a graphical display (X11 or Wayland); without one it runs "
                            "under a\n"
                            "virtual X server: xvfb-run -a karvelin\n"
                            "The window opens a picture itself. For the command line: "
                            "karvelin-matrix, karvelin-bitmap.\n",
                 stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
  }
  const std::string platform = RequestedPlatform(argc, argv);
  const bool onDisplay =
      platform.empty() || platform.starts_with("xcb") || platform.starts_with("wayland");
  if (onDisplay && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
    std::fputs(NoDisplayText(), stderr);
    return 1;
  }
  qtHandler = qInstallMessageHandler(PlatformFailure);
  return std::nullopt;
}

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
