#pragma once

// What the program sets up once at start, before the window is created, and keeps until it ends.

#include <QTemporaryDir>
#include <QTranslator>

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

// Loads the translations of Qt's own texts (dialogs, context menus) for `locale` into
// `translator`, from the folder Qt was installed with. False when there are none.
bool LoadQtTranslations(QTranslator& translator, const QLocale& locale);

}  // namespace karvelin
