// The real dialogs: how they are set up and placed, what they refuse, and what the font dialog
// hands back. Modal dialogs are answered from a timer.

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

#include "dialogs.h"
#include "font_dialog.h"

using karvelin::DialogPosition;
using karvelin::TFontDialog;
using karvelin::TQtDialogs;
using karvelin::TQtFontChoice;

namespace {

// Calls `answer` with the modal widget of type T, other than `outer`, once it is shown, for as
// long as the returned timer lives. After five seconds without one it closes whatever is modal,
// so that a wrong dialog fails the test instead of hanging it.
template <typename T>
[[nodiscard]] std::unique_ptr<QTimer> WhenShown(std::function<void(T*)> answer,
                                                QWidget* outer = nullptr) {
  // The caller owns the timer, and destroying it ends the polling. The lambda copies `raw`,
  // `ticks`, `answer` and `outer`. The counter lives behind a shared_ptr because a captured plain
  // int could not be changed inside this lambda.
  auto timer = std::make_unique<QTimer>();
  QTimer* raw = timer.get();
  auto ticks = std::make_shared<int>(0);
  QObject::connect(raw, &QTimer::timeout, [=] {
    // Every 10 ms it checks the active modal widget; 500 ticks give the five seconds.
    QWidget* modal = QApplication::activeModalWidget();
    auto* widget = qobject_cast<T*>(modal);
    if (widget != nullptr && widget != outer && widget->isVisible()) {
      // Stopping before the answer makes it run once, even when the answer opens a nested modal
      // loop in which the timer would fire again.
      raw->stop();
      answer(widget);
    } else if (++*ticks > 500) {
      raw->stop();
      qWarning("the expected dialog did not appear");
      // Only a QDialog can be rejected; any other modal widget is left open, and the test goes on
      // with the warning.
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    }
  });
  // The timeouts arrive only while an event loop runs, which here is the loop inside the dialog
  // call under test.
  raw->start(10);
  return timer;
}

// Creates the file, or empties an existing one, without writing anything.
void Touch(const QString& path) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
}

void TypeName(QFileDialog* dialog, const QString& name) {
  // Finds the name field by its object name and fails when the dialog has none.
  auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  QVERIFY(edit != nullptr);
  edit->setText(name);
}

// As Enter in the name box: the dialog's own checks run, and refusals keep it open.
void Confirm(QFileDialog* dialog) {
  // accept runs at once through the meta-object, with the dialog's own checks. A refusal may open
  // a modal message box inside this call, which a nested WhenShown answers.
  QVERIFY(QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection));
}

void Press(QMessageBox* box, QMessageBox::StandardButton which) {
  QAbstractButton* button = box->button(which);
  QVERIFY(button != nullptr);
  button->click();
}

// What a file dialog showed while it was open.
struct TFileDialogLook {
  bool Seen = false;
  QStringList FileTypes;  // the entries of its file type list, as the user reads them
  QString NameShown;      // the name in its name field
  bool Framed = false;    // its frame was known when it was looked at
  QPoint Position;
  // The top-left that DialogPosition gives for the same frame size, compared with Position.
  QPoint Expected;
};

// Found by WhenShown as the active modal widget: the window takes no input while it is open.
TFileDialogLook LookAt(QFileDialog* dialog) {
  TFileDialogLook look;
  look.Seen = true;
  if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
    for (int i = 0; i < types->count(); ++i) look.FileTypes << types->itemText(i);
  if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
    look.NameShown = name->text();
  // Placed by the outer size, frame included (the offscreen platform draws a frame too).
  look.Framed = QTest::qWaitFor(
      [&] { return dialog->frameGeometry().topLeft() != dialog->geometry().topLeft(); });
  look.Position = dialog->frameGeometry().topLeft();
  const QScreen* screen = QGuiApplication::primaryScreen();
  look.Expected = DialogPosition(screen->geometry(), screen->availableGeometry(),
                                 dialog->frameGeometry().size());
  return look;
}

QFontDialog* FontPart(TFontDialog& dialog) {
  return dialog.findChild<QFontDialog*>(QStringLiteral("dlgFont"));
}

QComboBox* ColorBox(TFontDialog& dialog) {
  return dialog.findChild<QComboBox*>(QStringLiteral("cmbColor"));
}

// The height is set in pixels, as the dialogs receive it.
TQtFontChoice Choice(const QString& family, int pixels, const QColor& color) {
  TQtFontChoice choice;
  choice.Font = QFont(family);
  choice.Font.setPixelSize(pixels);
  choice.Color = color;
  return choice;
}

}  // namespace

class TestDialogs : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Qt's file dialog remembers folders in the user's settings; keep the tests out of them.
    QStandardPaths::setTestModeEnabled(true);
  }

  // In these rows a full stop is added after a letter, a slash or an umlaut. Text that ends in
  // ".", "!", "-" or ")" is kept, and empty text stays empty.
  void ErrorBoxText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    QTest::newRow("letter") << QStringLiteral("abc") << QStringLiteral("abc.");
    QTest::newRow("full stop") << QStringLiteral("abc.") << QStringLiteral("abc.");
    QTest::newRow("exclamation mark 0x21") << QStringLiteral("a!") << QStringLiteral("a!");
    QTest::newRow("hyphen 0x2D") << QStringLiteral("a-") << QStringLiteral("a-");
    QTest::newRow("slash 0x2F") << QStringLiteral("a/") << QStringLiteral("a/.");
    QTest::newRow("closing bracket 0x29") << QStringLiteral("(.bmp)") << QStringLiteral("(.bmp)");
    QTest::newRow("umlaut") << QStringLiteral("Grün") << QStringLiteral("Grün.");
    QTest::newRow("empty") << QString() << QString();
  }

  void ErrorBoxText() {
    QFETCH(QString, message);
    QFETCH(QString, expected);
    QCOMPARE(karvelin::ErrorBoxText(message), expected);
  }

  // In these rows x centres the dialog in the available area and y puts it at a third of the free
  // height, both cut toward zero. For example (1024 − 400) / 2 = 312 and (738 − 300) / 3 = 146.
  // The bar at the top gives 32 + (1048 − 500) / 3 = 214 for y. A dialog too large gives (800 −
  // 805) / 2 = −2 and (600 − 610) / 3 = −3.
  void DialogPositions_data() {
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("dialog");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("task bar at the bottom")
        << QRect(0, 0, 1024, 768) << QRect(0, 0, 1024, 738) << QSize(400, 300) << QPoint(312, 146);
    QTest::newRow("odd remainders truncated")
        << QRect(0, 0, 1025, 768) << QRect(0, 0, 1025, 740) << QSize(400, 300) << QPoint(312, 146);
    QTest::newRow("bar at the top") << QRect(0, 0, 1920, 1080) << QRect(0, 32, 1920, 1048)
                                    << QSize(600, 500) << QPoint(660, 214);
    QTest::newRow("second screen") << QRect(1920, 0, 1280, 1024) << QRect(1920, 0, 1280, 1024)
                                   << QSize(500, 400) << QPoint(2310, 208);
    QTest::newRow("larger than the screen, toward zero")
        << QRect(0, 0, 800, 600) << QRect(0, 0, 800, 600) << QSize(805, 610) << QPoint(-2, -3);
  }

  void DialogPositions() {
    QFETCH(QRect, screen);
    QFETCH(QRect, available);
    QFETCH(QSize, dialog);
    QFETCH(QPoint, expected);
    QCOMPARE(DialogPosition(screen, available, dialog), expected);
  }

  // Pixels are points × dpi / 72, rounded to the nearest value and at least 1. For example 8 × 96
  // / 72 = 10.67 gives 11, 7 pt gives 9.33 and so 9, and 10 × 120 / 72 = 16.67 gives 17.
  void PointsToPixels_data() {
    QTest::addColumn<qreal>("points");
    QTest::addColumn<qreal>("dpi");
    QTest::addColumn<int>("pixels");
    QTest::newRow("12 pt at 96") << 12.0 << 96.0 << 16;
    QTest::newRow("8 pt at 96 rounds up") << 8.0 << 96.0 << 11;
    QTest::newRow("7 pt at 96 rounds down") << 7.0 << 96.0 << 9;
    QTest::newRow("10 pt at 120") << 10.0 << 120.0 << 17;
    QTest::newRow("tiny is one pixel") << 0.1 << 96.0 << 1;
  }

  void PointsToPixels() {
    QFETCH(qreal, points);
    QFETCH(qreal, dpi);
    QFETCH(int, pixels);
    QCOMPARE(karvelin::PointsToPixels(points, dpi), pixels);
  }

  void OpenDialogIsSetUp() {
    QTemporaryDir folder;
    const QString last = folder.filePath(QStringLiteral("last.bmp"));
    // The last file exists, so the dialog opens at its folder with its name filled in.
    Touch(last);
    QWidget window;
    window.show();

    TFileDialogLook look;
    const auto answerer = WhenShown<QFileDialog>([&](QFileDialog* dialog) {
      look = LookAt(dialog);
      dialog->reject();
    });
    // Blocks in the modal dialog; the answerer runs inside this call and rejects, hence nullopt.
    const auto chosen = TQtDialogs().OpenBitmapFileName(&window, last);

    QVERIFY(look.Seen);
    QCOMPARE(chosen, std::nullopt);
    QCOMPARE(look.FileTypes, QStringList{QStringLiteral("Bitmaps")});
    QCOMPARE(look.NameShown, QStringLiteral("last.bmp"));
    QVERIFY(look.Framed);
    QCOMPARE(look.Position, look.Expected);
  }

  void SaveDialogIsSetUp() {
    QTemporaryDir folder;
    // Not created: the save dialog shows the last name whether or not the file exists.
    const QString last = folder.filePath(QStringLiteral("matrix.txt"));
    QWidget window;
    window.show();

    TFileDialogLook look;
    const auto answerer = WhenShown<QFileDialog>([&](QFileDialog* dialog) {
      look = LookAt(dialog);
      dialog->reject();
    });
    const auto chosen = TQtDialogs().SaveTextFileName(&window, last);

    // The default extension, the question before replacing and the refusals are tried below.
    QVERIFY(look.Seen);
    QCOMPARE(chosen, std::nullopt);
    QCOMPARE(look.FileTypes, QStringList{QStringLiteral("Text")});
    QCOMPARE(look.NameShown, QStringLiteral("matrix.txt"));
    QVERIFY(look.Framed);
    QCOMPARE(look.Position, look.Expected);
  }

  // A typed name: which the save dialog returns, and which it refuses and stays open for.
  void SaveDialogNames_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("returned");  // empty: refused
    QTest::newRow("no extension gets txt")
        << QStringLiteral("matrix") << QStringLiteral("matrix.txt");
    QTest::newRow("rtf stays rtf") << QStringLiteral("matrix.rtf") << QStringLiteral("matrix.rtf");
    // Relative to the folder of first.txt, where no "nowhere" folder exists.
    QTest::newRow("folder that does not exist")
        << QStringLiteral("nowhere/matrix.txt") << QString();
  }

  void SaveDialogNames() {
    QFETCH(QString, typed);
    QFETCH(QString, returned);
    QTemporaryDir folder;
    bool refused = false;
    const auto answerer = WhenShown<QFileDialog>([&](QFileDialog* dialog) {
      TypeName(dialog, typed);
      // This answerer ignores the file dialog itself (`outer`). Its timer dies when the outer
      // lambda returns, so it cannot answer a later box.
      const auto boxAnswerer = WhenShown<QMessageBox>(
          [&](QMessageBox* box) {
            refused = true;
            box->accept();
          },
          dialog);
      Confirm(dialog);
      // A refused name leaves the dialog open.
      if (dialog->isVisible()) dialog->reject();
    });
    // The start name only picks the folder; `typed` decides the result.
    const auto chosen =
        TQtDialogs().SaveTextFileName(nullptr, folder.filePath(QStringLiteral("first.txt")));
    if (returned.isEmpty()) {
      QVERIFY(refused);
      QCOMPARE(chosen, std::nullopt);
    } else {
      QVERIFY(!refused);
      QCOMPARE(chosen, folder.filePath(returned));
    }
  }

  void SaveDialogAsksBeforeReplacing() {
    QTemporaryDir folder;
    const QString existing = folder.filePath(QStringLiteral("old.txt"));
    Touch(existing);
    int questions = 0;
    bool openAfterNo = false;
    const auto answerer = WhenShown<QFileDialog>([&](QFileDialog* dialog) {
      // One answerer per question, since each stops after its first answer. No keeps the dialog
      // open; Yes lets it accept the existing name.
      const auto noAnswerer = WhenShown<QMessageBox>(
          [&](QMessageBox* box) {
            ++questions;
            Press(box, QMessageBox::No);
          },
          dialog);
      Confirm(dialog);
      openAfterNo = dialog->isVisible();
      const auto yesAnswerer = WhenShown<QMessageBox>(
          [&](QMessageBox* box) {
            ++questions;
            Press(box, QMessageBox::Yes);
          },
          dialog);
      Confirm(dialog);
    });
    const auto chosen = TQtDialogs().SaveTextFileName(nullptr, existing);
    QCOMPARE(questions, 2);
    QVERIFY(openAfterNo);
    QCOMPARE(chosen, existing);
  }

  // Any existing name is taken as typed, whatever its extension and without one added; a
  // missing file is refused first, with the dialog staying open.
  void OpenDialogTakesAnyExistingName_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("icon") << QStringLiteral("picture.ico");
    QTest::newRow("no extension") << QStringLiteral("picture");
  }

  void OpenDialogTakesAnyExistingName() {
    QFETCH(QString, name);
    QTemporaryDir folder;
    const QString existing = folder.filePath(name);
    Touch(existing);
    // If a default extension were added, the result would end in ".bmp" and still exist, so the
    // comparison below tells the two apart.
    Touch(existing + QStringLiteral(".bmp"));  // what a default extension would make of it
    bool refusedMissing = false;
    const auto answerer = WhenShown<QFileDialog>([&](QFileDialog* dialog) {
      TypeName(dialog, QStringLiteral("missing.bmp"));
      const auto boxAnswerer = WhenShown<QMessageBox>(
          [&](QMessageBox* box) {
            refusedMissing = true;
            box->accept();
          },
          dialog);
      Confirm(dialog);
      // If the missing name closed the dialog, nothing more is typed, and the checks below fail.
      if (!dialog->isVisible()) return;
      TypeName(dialog, name);
      Confirm(dialog);
    });
    const auto chosen = TQtDialogs().OpenBitmapFileName(
        nullptr, folder.filePath(QStringLiteral("missing-at-start.bmp")));
    QVERIFY(refusedMissing);
    QCOMPARE(chosen, existing);
  }

  void ErrorBoxShowsTheTextAsGiven() {
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    const auto answerer = WhenShown<QMessageBox>([&](QMessageBox* box) {
      title = box->windowTitle();
      text = box->text();
      format = box->textFormat();
      icon = box->icon();
      buttons = box->standardButtons();
      Press(box, QMessageBox::Ok);
    });
    // The text contains markup, and the checks show that it is displayed as plain text.
    TQtDialogs().ShowError(nullptr, QStringLiteral("Karvelin"), QStringLiteral("<b>a</b>."));
    QCOMPARE(title, QStringLiteral("Karvelin"));
    QCOMPARE(text, QStringLiteral("<b>a</b>."));
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  }

  void FontDialogColours_data() {
    QTest::addColumn<QColor>("initial");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("shown");
    // A standard colour selects its own entry among the 16. Any other colour adds a 17th entry,
    // shown as "Benutzerdefiniert".
    QTest::newRow("black") << QColor(0, 0, 0) << 16 << QStringLiteral("Schwarz");
    QTest::newRow("teal") << QColor(0, 0x80, 0x80) << 16 << QStringLiteral("Petrol");
    QTest::newRow("not a standard colour")
        << QColor(0x12, 0x34, 0x56) << 17 << QStringLiteral("Benutzerdefiniert");
  }

  void FontDialogColours() {
    QFETCH(QColor, initial);
    QFETCH(int, count);
    QFETCH(QString, shown);
    TFontDialog dialog(nullptr, Choice(QStringLiteral("DejaVu Sans"), 9, initial));
    QComboBox* colors = ColorBox(dialog);
    QVERIFY(colors != nullptr);
    QCOMPARE(colors->count(), count);
    const QStringList standard = {"Schwarz", "Kastanienbraun", "Grün", "Olivgrün", "Marineblau",
                                  "Violett", "Petrol",         "Grau", "Silber",   "Rot",
                                  "Limone",  "Gelb",           "Blau", "Fuchsia",  "Aqua",
                                  "Weiß"};
    for (int i = 0; i < standard.size(); ++i) QCOMPARE(colors->itemText(i), standard[i]);
    QCOMPARE(colors->currentText(), shown);
    // Opening alone keeps the colour and does not count as a change.
    QCOMPARE(dialog.Choice().Color, initial);
    QVERIFY(!dialog.Choice().ColorChanged);
  }

  // OK without touching anything gives back what came in, also a face that is not installed
  // and a pixel height that the dialog can only show as rounded points.
  void FontDialogUntouched_data() {
    QTest::addColumn<QString>("family");
    QTest::newRow("installed face") << QStringLiteral("DejaVu Sans");
    QTest::newRow("missing face") << QStringLiteral("Small Fonts");
  }

  void FontDialogUntouched() {
    QFETCH(QString, family);
    TFontDialog dialog(nullptr, Choice(family, 9, QColor(0, 0, 0)));
    const TQtFontChoice choice = dialog.Choice();
    QCOMPARE(choice.Font.family(), family);
    QCOMPARE(choice.Font.pixelSize(), 9);
    QVERIFY(!choice.Font.bold());
    QVERIFY(!choice.Font.italic());
    QVERIFY(!choice.ColorChanged);
    QVERIFY(!choice.ScriptChanged);
  }

  void FontDialogTakesTheChoice() {
    TFontDialog dialog(nullptr, Choice(QStringLiteral("DejaVu Sans"), 9, QColor(0, 0, 0)));
    // 12 pt is 16 pixels only at 96 dpi (12 × 96 / 72).
    if (dialog.logicalDpiY() != 96) QSKIP("the pixel heights below are for 96 dots per inch");
    QFont wanted(QStringLiteral("DejaVu Serif"), 12, QFont::Bold, true);
    wanted.setUnderline(true);
    wanted.setStrikeOut(true);
    FontPart(dialog)->setCurrentFont(wanted);
    // Index 9 is "Rot", red (0xFF, 0, 0) in the check below.
    ColorBox(dialog)->setCurrentIndex(9);

    const TQtFontChoice choice = dialog.Choice();
    QCOMPARE(choice.Font.family(), QStringLiteral("DejaVu Serif"));
    QCOMPARE(choice.Font.pixelSize(), 16);
    QVERIFY(choice.Font.bold());
    QVERIFY(choice.Font.italic());
    QVERIFY(choice.Font.underline());
    QVERIFY(choice.Font.strikeOut());
    QCOMPARE(choice.Color, QColor(0xFF, 0, 0));
    QVERIFY(choice.ColorChanged);
    QVERIFY(choice.ScriptChanged);
  }

  void FontDialogScriptChange() {
    TFontDialog dialog(nullptr, Choice(QStringLiteral("DejaVu Sans"), 9, QColor(0, 0, 0)));
    const QList<QComboBox*> scripts = FontPart(dialog)->findChildren<QComboBox*>();
    // Exactly one combo box inside Qt's part: the one for the writing system.
    QCOMPARE(scripts.size(), 1);
    const int greek =
        scripts.first()->findText(QFontDatabase::writingSystemName(QFontDatabase::Greek));
    QVERIFY(greek >= 0);
    scripts.first()->setCurrentIndex(greek);
    const TQtFontChoice choice = dialog.Choice();
    // DejaVu Sans has Greek, so the face stays and only the script tells.
    QCOMPARE(choice.Font.family(), QStringLiteral("DejaVu Sans"));
    QVERIFY(choice.ScriptChanged);
    QVERIFY(!choice.ColorChanged);
  }

  // Keys inside Qt's part must end our dialog, not hide the part and leave an empty frame.
  void FontDialogKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");
    QTest::newRow("Escape cancels") << int(Qt::Key_Escape) << int(QDialog::Rejected);
    QTest::newRow("Enter confirms") << int(Qt::Key_Return) << int(QDialog::Accepted);
  }

  void FontDialogKeys() {
    QFETCH(int, key);
    QFETCH(int, result);
    TFontDialog dialog(nullptr, Choice(QStringLiteral("DejaVu Sans"), 9, QColor(0, 0, 0)));
    // A result of −1 is neither Accepted nor Rejected, so an unchanged result shows that the key
    // did nothing.
    dialog.setResult(-1);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* family = FontPart(dialog)->findChild<QLineEdit*>();
    QVERIFY(family != nullptr);
    family->setFocus();
    QTest::keyClick(family, Qt::Key(key));
    QCOMPARE(dialog.result(), result);
    QVERIFY(!dialog.isVisible());
    // The part stays visible inside the dialog: the key ended the whole dialog rather than hiding
    // its part.
    QVERIFY(FontPart(dialog)->isVisibleTo(&dialog));
  }

  void ChooseFontIsPlacedAndAnswers_data() {
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK") << true;
    QTest::newRow("Cancel") << false;
  }

  void ChooseFontIsPlacedAndAnswers() {
    QFETCH(bool, ok);
    QWidget window;
    window.show();
    QPoint position;
    QPoint expected;
    // WhenShown finds it as the active modal widget.
    const auto answerer = WhenShown<TFontDialog>([&](TFontDialog* dialog) {
      // Waits until the frame is known, so the position compared is the framed one.
      QTRY_VERIFY(dialog->frameGeometry().topLeft() != dialog->geometry().topLeft());
      position = dialog->frameGeometry().topLeft();
      const QScreen* screen = QGuiApplication::primaryScreen();
      expected = DialogPosition(screen->geometry(), screen->availableGeometry(),
                                dialog->frameGeometry().size());
      // Index 12 is "Blau", blue (0, 0, 0xFF), returned only when OK is pressed; Cancel gives
      // nullopt.
      ColorBox(*dialog)->setCurrentIndex(12);
      auto* buttons = dialog->findChild<QDialogButtonBox*>();
      buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    });
    const auto choice =
        TQtDialogs().ChooseFont(&window, Choice(QStringLiteral("DejaVu Sans"), 9, Qt::black));
    QCOMPARE(position, expected);
    QCOMPARE(choice.has_value(), ok);
    if (ok) {
      QCOMPARE(choice->Color, QColor(0, 0, 0xFF));
      QVERIFY(choice->ColorChanged);
    }
  }
};

QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
