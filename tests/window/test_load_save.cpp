// Loading a picture and saving the matrix through the window, with the dialogs answered by a
// fake: what each path changes, what it leaves alone, and the bytes that reach the file.

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "conversion_run.h"
#include "dialogs.h"
#include "font_dialog.h"
#include "image.h"
#include "main.h"
#include "matrix_edit.h"
#include "picture.h"
#include "support/bmp_builder.h"
#include "window/window_fixture.h"

using karvelin::TFontDialog;
using karvelin::TfrmMain;
using karvelin::TQtFontChoice;
using karvelin::test::TFakeDialogs;

namespace {

// QVERIFY returns only from this void helper when the open fails, so the calling test goes on
// without a file and fails at a later comparison.
void WriteFile(const QString& path, const std::vector<std::uint8_t>& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

// A file that cannot be opened reads as "<missing>" rather than as empty bytes. A missing file
// therefore never matches an expected zero-byte save, such as the "emptied" row below.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  return file.readAll();
}

// The core's own run into plain lines, without a window: what karvelin-matrix writes.
class TPlainView : public karvelin::TConversionView {
 public:
  // Every view call except Lines() is dropped. What RunConversion leaves behind is only the text
  // in lines_, which SavedRunEqualsTheCoresRun compares byte for byte with the window's saved
  // file.
  void SetStatus(std::string_view) override {}
  void SetProgressMax(int) override {}
  void SetProgressPosition(int) override {}
  void RepaintProgress() override {}
  void SetBusyCursor(bool) override {}
  void SetSaveEnabled(bool) override {}
  karvelin::TOutputLines& Lines() override { return lines_; }

 private:
  // Serves as the TOutputLines the run fills; its Text() is the expected file content.
  karvelin::TTextLines lines_;
};

// FontColour checks the area's colour through the palette's Text role.
QColor TextColor(const karvelin::TMatrixEdit* edit) {
  return edit->palette().color(QPalette::Text);
}

}  // namespace

// Each slot builds its own TfrmMain over a TFakeDialogs. The queued OpenAnswers and SaveAnswers
// are consumed one per dialog opening, and OpenOffered, SaveOffered, Beeps and Errors record what
// the window asked for or reported.
class TestLoadSave : public QObject {
  Q_OBJECT

 private:
  // What the load command must leave alone on every path.
  struct TUntouched {
    // The area's text as OutputText() returns it, not the raw string set into the area.
    QString Text;
    bool SaveEnabled;
  };
  // Puts a known text in the area and turns Save on. A load path that cleared the area or switched
  // Save off would then show up as a difference from the returned snapshot.
  static TUntouched Prepare(TfrmMain& form) {
    form.txtOut->setPlainText(QStringLiteral("1\t2\t\n"));
    form.btnSave->setEnabled(true);
    return {form.OutputText(), true};
  }

 private slots:
  // Runs once before all slots, so standard locations resolve to test folders for the whole run.
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

  // A valid 3 x 2 bitmap: the image takes its size, Convert is enabled, and the chosen name is
  // kept in OpenDialog1.FileName for the next opening.
  void LoadSucceeds() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("small.bmp"));
    karvelin::test::TBmpLayout layout;
    layout.Width = 3;
    layout.Height = 2;
    layout.Pixels = {0x0000FF, 0x00FF00, 0xFF0000, 0, 0, 0};
    WriteFile(path, karvelin::test::BuildBmp(layout));

    TFakeDialogs dialogs;
    TfrmMain form(dialogs);
    const TUntouched before = Prepare(form);
    // One answer per opening of the file dialog, taken in order.
    dialogs.OpenAnswers = {path};
    form.btnLoadClick();

    // With nothing loaded yet, the first opening offers an empty name.
    QCOMPARE(dialogs.OpenOffered, QStringList{QString()});
    QCOMPARE(dialogs.Beeps, 0);
    QVERIFY(!form.imgIn->Picture().Empty());
    QCOMPARE(form.imgIn->size(), QSize(3, 2));
    QVERIFY(form.btnConvert->isEnabled());
    QCOMPARE(QString::fromStdString(form.Form().OpenDialog1.FileName), path);
    QCOMPARE(form.OutputText(), before.Text);
    QCOMPARE(form.btnSave->isEnabled(), before.SaveEnabled);
    QCOMPARE(dialogs.Errors, QStringList());
  }

  // Every failure: beep, empty picture, "Konvertieren" off, no message, and nothing else.
  // Cancelling afterwards changes nothing and the dialog offers the failed name.
  void LoadFails_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");  // "-": no file at all
    QTest::newRow("wrong first bytes") << QStringLiteral("bad.bmp") << QByteArray("XY not a bmp");
    QTest::newRow("unknown extension") << QStringLiteral("picture.png") << QByteArray("BM");
    QTest::newRow("gone before loading") << QStringLiteral("gone.bmp") << QByteArray("-");
  }

  void LoadFails() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QTemporaryDir folder;
    const QString path = folder.filePath(name);
    // "-" is the table's sign for writing no file, so the dialog returns a path that does not
    // exist.
    if (content != "-") {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(content);
    }

    TFakeDialogs dialogs;
    TfrmMain form(dialogs);
    const TUntouched before = Prepare(form);
    const QSize imageSize = form.imgIn->size();
    // The path answers this click; nullopt cancels the second click below.
    dialogs.OpenAnswers = {path, std::nullopt};
    form.btnLoadClick();

    QCOMPARE(dialogs.Beeps, 1);
    QVERIFY(form.imgIn->Picture().Empty());
    // The image keeps its earlier size although its picture is now empty.
    QCOMPARE(form.imgIn->size(), imageSize);
    QVERIFY(!form.btnConvert->isEnabled());
    QCOMPARE(dialogs.Errors, QStringList());
    QCOMPARE(form.OutputText(), before.Text);
    QCOMPARE(form.btnSave->isEnabled(), before.SaveEnabled);
    QCOMPARE(QString::fromStdString(form.Form().OpenDialog1.FileName), path);

    form.btnLoadClick();
    // The second opening offers the name that failed, and cancelling it adds no beep.
    QCOMPARE(dialogs.OpenOffered, (QStringList{QString(), path}));
    QCOMPARE(dialogs.Beeps, 1);
    QVERIFY(form.imgIn->Picture().Empty());
    QVERIFY(!form.btnConvert->isEnabled());
    QCOMPARE(QString::fromStdString(form.Form().OpenDialog1.FileName), path);
  }

  void CancelledLoadChangesNothing() {
    TFakeDialogs dialogs;
    TfrmMain form(dialogs);
    const TUntouched before = Prepare(form);
    dialogs.OpenAnswers = {std::nullopt};
    form.btnLoadClick();
    QCOMPARE(dialogs.Beeps, 0);
    QVERIFY(!form.imgIn->Picture().Empty());
    // 140 x 145 is the sample's size, the same 140 values by 145 rows the saved matrix has.
    QCOMPARE(form.imgIn->size(), QSize(140, 145));
    QVERIFY(form.btnConvert->isEnabled());
    QCOMPARE(QString::fromStdString(form.Form().OpenDialog1.FileName), QString());
    QCOMPARE(form.OutputText(), before.Text);
  }

  void SavesTheSampleMatrix() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("matrix.txt"));
    TFakeDialogs dialogs;
    TfrmMain form(dialogs);
    form.btnConvert->click();
    QVERIFY(form.btnSave->isEnabled());
    // The second answer cancels the second save below, whose check is that the file stays as first
    // written.
    dialogs.SaveAnswers = {path, std::nullopt};
    form.btnSave->click();

    const QByteArray bytes = ReadAll(path);
    // 145 rows of 140 values, each value followed by a tab, each row by CR LF, nothing after.
    QVERIFY(bytes.endsWith("\r\n"));
    // chopped(1) drops the final '\n', so split gives exactly the rows, each still ending in '\r'.
    // For example "1\t\r\n2\t\r\n" becomes "1\t\r" and "2\t\r".
    const QList<QByteArray> rows = bytes.chopped(1).split('\n');
    QCOMPARE(rows.size(), 145);
    // Anchored at both ends, a row must be 140 digit runs, each followed by a tab, then the CR and
    // nothing else.
    static const QRegularExpression kRow(QStringLiteral("\\A(?:[0-9]+\\t){140}\\r\\z"));
    for (const QByteArray& row : rows)
      QVERIFY2(kRow.match(QString::fromLatin1(row)).hasMatch(), row.left(60).constData());
    // Equal counts of LF and CR, together with the row pattern, leave CR LF as the only line break
    // in the file.
    QCOMPARE(bytes.count('\n'), 145);
    QCOMPARE(bytes.count('\r'), 145);
    QCOMPARE(dialogs.Beeps, 0);
    QVERIFY(form.btnSave->isEnabled());

    // The next save offers the name chosen last; cancelling it writes nothing.
    form.btnSave->click();
    QCOMPARE(dialogs.SaveOffered, (QStringList{QString(), path}));
    QCOMPARE(ReadAll(path), bytes);
  }

  // An unedited run saves exactly the bytes of the core's run over the same file, in every form.
  void SavedRunEqualsTheCoresRun_data() {
    // Also selects the core form below: 1 pfWinRGB, 2 pfHtmlHex, 3 pfNormalized.
    QTest::addColumn<int>("form");  // 1 Win RGB, 2 hex, 3 normalized
    QTest::addColumn<bool>("round");
    QTest::addColumn<bool>("gray");
    QTest::newRow("Win RGB") << 1 << true << false;
    QTest::newRow("hex, grey first") << 2 << true << true;
    QTest::newRow("normalized, rounded") << 3 << true << false;
    QTest::newRow("normalized, fractions") << 3 << false << false;
  }

  void SavedRunEqualsTheCoresRun() {
    QFETCH(int, form);
    QFETCH(bool, round);
    QFETCH(bool, gray);
    QTemporaryDir folder;
    const QString picture = folder.filePath(QStringLiteral("colours.bmp"));
    const QString saved = folder.filePath(QStringLiteral("matrix.txt"));
    karvelin::test::TBmpLayout layout;
    layout.Width = 61, layout.Height = 23;
    // A fixed seed and linear congruential step give the same 61 x 23 pixel sequence every run.
    // The shift by 8 keeps the upper 24 bits of each state as the pixel value.
    std::uint32_t random = 7;
    for (int i = 0; i < layout.Width * layout.Height; ++i)
      layout.Pixels.push_back((random = random * 1664525u + 1013904223u) >> 8);
    WriteFile(picture, karvelin::test::BuildBmp(layout));

    TFakeDialogs dialogs;
    TfrmMain window(dialogs);
    dialogs.OpenAnswers = {picture};
    window.btnLoadClick();
    (form == 1   ? window.RadioButton1
     : form == 2 ? window.RadioButton2
                 : window.RadioButton3)
        ->setChecked(true);
    window.chkRound->setChecked(round);
    window.chkGray->setChecked(gray);
    window.btnConvert->click();
    dialogs.SaveAnswers = {saved};
    window.btnSave->click();
    QCOMPARE(dialogs.Errors, QStringList());

    // The same file loaded and converted by the core alone, with the same options, gives the bytes
    // the window's unedited save must reproduce.
    karvelin::TPicture core;
    core.LoadFromFile(picture.toStdString());
    karvelin::TPicturePixels raster(core);
    karvelin::TConvertOptions options;
    options.Form = form == 1   ? karvelin::pfWinRGB
                   : form == 2 ? karvelin::pfHtmlHex
                               : karvelin::pfNormalized;
    options.RoundValues = round;
    options.GrayFirst = gray;
    TPlainView view;
    karvelin::RunConversion(raster, options, view);
    const std::string expected = view.Lines().Text();
    QCOMPARE(ReadAll(saved), QByteArray(expected.data(), static_cast<qsizetype>(expected.size())));
  }

  // The folder "nowhere" is never created, so writing into it fails. The window only beeps: no
  // error box, and text and Save stay as they were.
  void FailedSaveBeepsOnly() {
    QTemporaryDir folder;
    TFakeDialogs dialogs;
    TfrmMain form(dialogs);
    form.txtOut->setPlainText(QStringLiteral("5\t"));
    form.btnSave->setEnabled(true);
    dialogs.SaveAnswers = {folder.filePath(QStringLiteral("nowhere/matrix.txt"))};
    // Called directly because Save was switched on by hand, not by a run.
    form.btnSaveClick();
    QCOMPARE(dialogs.Beeps, 1);
    QCOMPARE(dialogs.Errors, QStringList());
    QCOMPARE(form.OutputText(), QStringLiteral("5\t"));
    QVERIFY(form.btnSave->isEnabled());
  }

  // Emptying the area by keys leaves Save on while the focus stays there. The click on Save then
  // switches it off and opens no save dialog.
  void ClickAfterEmptyingSavesNothing() {
    TFakeDialogs dialogs;
    TfrmMain form(dialogs);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.btnConvert->click();
    QVERIFY(form.btnSave->isEnabled());
    form.txtOut->setFocus();
    QTRY_VERIFY(form.txtOut->hasFocus());
    form.txtOut->selectAll();
    QTest::keyClick(form.txtOut, Qt::Key_Delete);
    QVERIFY(form.btnSave->isEnabled());  // typing while the focus stays changes nothing

    QTest::mouseClick(form.btnSave, Qt::LeftButton);
    QVERIFY(!form.btnSave->isEnabled());
    QCOMPARE(dialogs.SaveOffered, QStringList());
  }

  // Alt+S with the focus still in the area saves the text as edited, an emptied area as a file
  // of zero bytes, and leaves the focus where it was.
  void AcceleratorSavesTheEditedArea_data() {
    // A typed newline must reach the file as CR LF; an emptied area gives a file of zero bytes.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("emptied") << QString() << QByteArray();
    QTest::newRow("typed lines") << QStringLiteral("1\t\n2") << QByteArray("1\t\r\n2");
  }

  void AcceleratorSavesTheEditedArea() {
    QFETCH(QString, typed);
    QFETCH(QByteArray, expected);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("edited.txt"));
    TFakeDialogs dialogs;
    TfrmMain form(dialogs);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.btnConvert->click();
    form.txtOut->setFocus();
    QTRY_VERIFY(form.txtOut->hasFocus());
    form.txtOut->selectAll();
    QTest::keyClick(form.txtOut, Qt::Key_Delete);
    for (const QChar c : typed) {
      // Newlines go in by the Return key so the area handles them as typed line breaks.
      if (c == u'\n')
        QTest::keyClick(form.txtOut, Qt::Key_Return);
      else
        form.txtOut->insertPlainText(QString(c));  // Tab moves the focus on, so not by key
    }

    dialogs.SaveAnswers = {path};
    // Sent to the area itself, so the save runs while the focus never leaves it.
    QTest::keyClick(form.txtOut, Qt::Key_S, Qt::AltModifier);
    QCOMPARE(dialogs.SaveOffered.size(), 1);
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(ReadAll(path), expected);
    QVERIFY(form.txtOut->hasFocus());
    // OutputText() returns LF line breaks, so the edited text equals the typed string unchanged.
    QCOMPARE(form.OutputText(), typed);
  }

  // The real font dialog behind the window's font command: only a changed colour reaches the
  // area, and an area colour outside the standard list survives an untouched OK.
  void FontColour_data() {
    QTest::addColumn<int>("pick");  // colour list index; -1 leave, -2 cancel
    QTest::addColumn<QColor>("expected");
    const QColor custom(0x12, 0x34, 0x56);
    QTest::newRow("unchanged colour stays") << -1 << custom;
    QTest::newRow("changed colour applies") << 9 << QColor(0xFF, 0, 0);
    QTest::newRow("cancel changes nothing") << -2 << custom;
  }

  void FontColour() {
    QFETCH(int, pick);
    QFETCH(QColor, expected);
    TFakeDialogs dialogs;
    TfrmMain form(dialogs);
    QPalette palette = form.txtOut->palette();
    palette.setColor(QPalette::Text, QColor(0x12, 0x34, 0x56));
    form.txtOut->setPalette(palette);
    const QFont fontBefore = form.txtOut->font();
    // Stands in for the font command's dialog. It builds the real TFontDialog on the area's
    // current choice and, for a pick of 0 or more, changes only the cmbColor list before reading
    // Choice(); -2 answers as a cancel.
    dialogs.FontAnswer = [pick](QWidget* parent,
                                const TQtFontChoice& initial) -> std::optional<TQtFontChoice> {
      if (pick == -2) return std::nullopt;
      TFontDialog dialog(parent, initial);
      if (pick >= 0)
        dialog.findChild<QComboBox*>(QStringLiteral("cmbColor"))->setCurrentIndex(pick);
      return dialog.Choice();
    };
    // In every row, family, pixel size, bold and italic must come back as before; only the colour
    // differs by row.
    form.Button1Click();

    QCOMPARE(TextColor(form.txtOut), expected);
    QCOMPARE(form.txtOut->font().family(), fontBefore.family());
    QCOMPARE(form.txtOut->font().pixelSize(), fontBefore.pixelSize());
    QCOMPARE(form.txtOut->font().bold(), fontBefore.bold());
    QCOMPARE(form.txtOut->font().italic(), fontBefore.italic());
    QCOMPARE(dialogs.Beeps, 0);
  }
};

// Creates the application object and runs every private slot, with each _data slot's rows feeding
// its test.
QTEST_MAIN(TestLoadSave)
#include "test_load_save.moc"
