#pragma once

// What the program sets up once at start, before the window is created, and keeps until it ends.

#include <QTemporaryDir>
#include <QTranslator>
#include <optional>

class QApplication;
class QLocale;

namespace karvelin {

class TStartUp {
 public:
  // The application's name (the title of the error box and the task bar), its icon, Qt's own
  // translations for the user's language, the decimal separator, and no settings written.
  explicit TStartUp(QApplication& application);
  ~TStartUp();

 private:
  QTemporaryDir scratchSettings_;
  QTranslator qtTranslator_;
};

// What the command line asks before any window exists: --help and --version, answered on
// standard output in the user's language without a display; and a start without a display to
// show the window on (over ssh, in a container), which ends with a short message naming what is
// missing instead of Qt's abort. Returns the exit status when the program ends here; otherwise
// Qt's own options (-platform, -style) go on to QApplication, and a platform that fails to start
// later still ends with that message.
std::optional<int> AnswerCommandLine(int argc, char* argv[]);

// Loads the translations of Qt's own texts (dialogs, context menus) for `locale` into
// `translator`, from the folder Qt was installed with. False when there are none.
bool LoadQtTranslations(QTranslator& translator, const QLocale& locale);

}  // namespace karvelin
