// The main window as the user meets it: its state after start-up, the layout and the splitter,
// the option controls and the choices they give a run, the arrows, the accelerators, and runs
// over the sample, an icon and an empty raster. Dialogs and the error box are answered by a fake.

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QtTest>
#include <memory>
#include <optional>

#include "application_title.h"
#include "bitmap.h"
#include "dialogs.h"
#include "errors.h"
#include "group_box.h"
#include "image.h"
#include "main.h"
#include "matrix_edit.h"
#include "picture.h"
#include "progress_bar.h"
#include "splitter.h"
#include "start_up.h"

using namespace karvelin;

namespace {

// No wrapping: the end of the text line stands on the same screen line as its start.
bool ShowsAsOneLine(TMatrixEdit& edit, qsizetype line) {
  edit.setCursorPosition(edit.text().LineStart(line));
  const int top = edit.cursorRect().top();
  edit.setCursorPosition(edit.text().LineEnd(line));
  return edit.cursorRect().top() == top &&
         edit.cursorRect().height() == edit.fontMetrics().lineSpacing();
}

// Answers every dialog with "cancelled" and records what the window asked for.
class TFakeDialogs : public TDialogs {
 public:
  std::optional<QString> OpenBitmapFileName(QWidget*, const QString&) override {
    ++OpenCalls;
    return std::nullopt;
  }
  std::optional<QString> SaveTextFileName(QWidget*, const QString&) override {
    ++SaveCalls;
    return std::nullopt;
  }
  std::optional<TQtFontChoice> ChooseFont(QWidget*, const TQtFontChoice&) override {
    return std::nullopt;
  }
  void ShowError(QWidget*, const QString& title, const QString& message) override {
    ErrorTitles << title;
    Errors << message;
  }
  void Beep() override { ++Beeps; }

  int OpenCalls = 0;
  int SaveCalls = 0;
  int Beeps = 0;
  QStringList ErrorTitles;
  QStringList Errors;
};

struct TWindow {
  TFakeDialogs Dialogs;
  TfrmMain Form{Dialogs};
};

// Shows the window and gives it the keyboard, as the message loop does at start.
void Activate(TfrmMain& form) {
  form.show();
  QApplication::setActiveWindow(&form);
  form.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&form));
}

QStringList TabWalk(int steps) {
  QStringList names{QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                : QStringLiteral("<none>")};
  for (int i = 0; i < steps; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    names << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                          : QStringLiteral("<none>"));
  }
  return names;
}

void SendMouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button, int globalDx) {
  const QPoint local(5, 5);
  const QPoint global = widget->mapToGlobal(local) + QPoint(globalDx, 0);
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
  QMouseEvent event(type, QPointF(widget->mapFromGlobal(global)), QPointF(global),
                    type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

void Drag(TSplitter* splitter, int dx, bool escapeBeforeRelease = false) {
  SendMouse(splitter, QEvent::MouseButtonPress, Qt::LeftButton, 0);
  SendMouse(splitter, QEvent::MouseMove, Qt::LeftButton, dx);
  if (escapeBeforeRelease) QTest::keyClick(splitter->window(), Qt::Key_Escape);
  SendMouse(splitter, QEvent::MouseButtonRelease, Qt::LeftButton, dx);
}

QString Text(TfrmMain& form) {
  return QString::fromStdString(form.Lines().Text());
}

}  // namespace

class TestMainWindow : public QObject {
  Q_OBJECT

 private slots:
  void StartUpState();
  void OutputAreaShowsGreyUnwrapped();
  void FontIsLiberationSans();
  void CaptionsFitTheirControls();
  void OptionFrameRunsThroughTheCaption();
  void QtTextsInTheUsersLanguage();
  void ScrollRangeReachesThePicture();
  void LayoutFollowsResize();
  void TabOrder();
  void ConvertOptionsFromControls_data();
  void ConvertOptionsFromControls();
  void TabBoxTogglesSeparator();
  void ArrowsStopAtTheirEnds();
  void ConvertsTheSample();
  void RunEndsAfterTheMatrixShows();
  void ProgressBarMovesDuringTheRun();
  void PictureWithoutPixels_data();
  void PictureWithoutPixels();
  void EmptyRasterGivesEmptyOutput();
  void SplitterClampsAndEscape();
  void AcceleratorsLeaveTheFocus();
  void AltWithOtherLettersTypesNothing();
  void EnterClicksTheFocusedButton();
  void ApplicationTitle_data();
  void ApplicationTitle();
};

void TestMainWindow::StartUpState() {
  TWindow w;
  TfrmMain& f = w.Form;
  QCOMPARE(f.windowTitle(), QStringLiteral("Karvelin"));
  QCOMPARE(f.size(), QSize(501, 496));
  // FormCreate has checked the box, which made the separator a tab.
  QVERIFY(f.CheckBox1->isChecked());
  QCOMPARE(f.txtSep->text(), QStringLiteral("\t"));
  QVERIFY(!f.txtSep->isEnabled());
  QVERIFY(!f.btnSave->isEnabled());
  QVERIFY(f.btnConvert->isEnabled());
  QVERIFY(f.RadioButton3->isChecked());
  QVERIFY(!f.RadioButton1->isChecked() && !f.RadioButton2->isChecked());
  QCOMPARE(f.txtNorm->text(), QStringLiteral("255"));
  QVERIFY(!f.txtNorm->isEnabled());
  QCOMPARE(f.UpDown1->Position(), 255);
  QVERIFY(f.chkRound->isChecked());
  QVERIFY(!f.chkGray->isChecked());
  QCOMPARE(f.lblState->text(), QStringLiteral("Status:"));
  QCOMPARE(f.pbState->Max(), 100);
  QCOMPARE(f.pbState->Position(), 0);
  QVERIFY(f.txtOut->isEmpty());
  // The fonts as the window system matched them: heights in pixels, only the caption bold.
  QCOMPARE(QFontInfo(f.txtOut->font()).pixelSize(), 9);
  QCOMPARE(QFontInfo(f.font()).pixelSize(), 11);
  QVERIFY(QFontInfo(f.pnlOption->font()).bold());
  QVERIFY(!QFontInfo(f.btnLoad->font()).bold());
  // The sample, 140 x 145, at (2, 2), and a scroll range that ends at its far edges.
  QCOMPARE(f.imgIn->geometry(), QRect(2, 2, 140, 145));
  QCOMPARE(f.ScrollBox1Content->size(), QSize(142, 147));
  QCOMPARE(f.UpDown1->Min(), 1);
  QCOMPARE(f.UpDown1->Max(), 32767);

  // Every control is found by its member name, and sits where the form puts it.
  const struct {
    const char* name;
    QWidget* widget;
    QRect geometry;
  } controls[] = {
      {"pnlOption", f.pnlOption, {0, 313, 501, 183}},
      {"pnlLeft", f.pnlLeft, {0, 0, 249, 313}},
      {"Splitter1", f.Splitter1, {249, 0, 18, 313}},
      {"pnlRight", f.pnlRight, {267, 0, 234, 313}},
      {"ScrollBox1", f.ScrollBox1, {0, 0, 249, 313}},
      {"txtOut", f.txtOut, {0, 0, 234, 313}},
      {"btnLoad", f.btnLoad, {16, 24, 113, 25}},
      {"btnSave", f.btnSave, {16, 88, 113, 25}},
      {"btnConvert", f.btnConvert, {16, 56, 113, 25}},
      {"pbState", f.pbState, {16, 160, 473, 17}},
      {"Bevel1", f.Bevel1, {152, 24, 161, 97}},
      {"Label1", f.Label1, {168, 32, 65, 13}},
      {"txtSep", f.txtSep, {168, 48, 129, 21}},
      {"CheckBox1", f.CheckBox1, {168, 72, 97, 17}},
      {"Button1", f.Button1, {168, 96, 129, 17}},
      {"Bevel2", f.Bevel2, {320, 24, 169, 97}},
      {"RadioButton1", f.RadioButton1, {328, 40, 105, 17}},
      {"RadioButton2", f.RadioButton2, {328, 56, 121, 17}},
      {"RadioButton3", f.RadioButton3, {328, 72, 97, 17}},
      {"txtNorm", f.txtNorm, {416, 72, 49, 21}},
      {"UpDown1", f.UpDown1, {464, 72, 13, 21}},
      {"chkRound", f.chkRound, {416, 96, 65, 17}},
      {"chkGray", f.chkGray, {152, 128, 305, 17}},
  };
  for (const auto& c : controls) {
    QCOMPARE(f.findChild<QWidget*>(QString::fromLatin1(c.name)), c.widget);
    QCOMPARE(c.widget->geometry(), c.geometry);
  }
  QCOMPARE(f.lblState->pos(), QPoint(16, 144));
  QCOMPARE(f.btnLoad->text(), QStringLiteral("Bitmap &laden"));
  QCOMPARE(f.btnSave->text(), QStringLiteral("Textdatei &speichern"));
  QCOMPARE(f.Label1->text(), QStringLiteral("Tennzeichen:"));
  QCOMPARE(f.pnlOption->title(), QStringLiteral(" Optionen: "));
  QCOMPARE(f.chkGray->text(),
           QStringLiteral("Bilddatei vor der Konvertierung in Graustufen umwandeln"));
}

// The same face on every machine: the one scripts/deps.sh installs.
void TestMainWindow::FontIsLiberationSans() {
  TWindow w;
  TfrmMain& f = w.Form;
  for (QWidget* widget : {static_cast<QWidget*>(&f), static_cast<QWidget*>(f.pnlOption),
                          static_cast<QWidget*>(f.chkGray), static_cast<QWidget*>(f.txtOut)})
    QCOMPARE(QFontInfo(widget->font()).family(), QStringLiteral("Liberation Sans"));
}

// Every caption, in the font the window really uses, fits the place the style leaves it in its
// control: past the indicator of a check box or radio button, inside a button's or an edit's
// margins, beside the group box's frame.
void TestMainWindow::CaptionsFitTheirControls() {
  TWindow w;
  TfrmMain& f = w.Form;
  f.UpDown1->SetPosition(32767);
  f.UpDown1Click(TUpDown::btNext);  // the widest range there is
  f.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f));

  const auto textWidth = [](const QWidget* widget, const QString& text) {
    return widget->fontMetrics().size(Qt::TextShowMnemonic | Qt::TextSingleLine, text).width();
  };
  int checked = 0;
  for (QWidget* widget : f.findChildren<QWidget*>()) {
    if (!widget->isVisible()) continue;
    QString text;
    int room = -1;
    QStyle* style = widget->style();
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      QStyleOptionButton option;
      option.initFrom(button);
      option.text = text = button->text();
      room = style->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
    } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
      QStyleOptionButton option;
      option.initFrom(box);
      option.text = text = box->text();
      room = style->subElementRect(QStyle::SE_CheckBoxContents, &option, box).width();
    } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
      QStyleOptionButton option;
      option.initFrom(radio);
      option.text = text = radio->text();
      room = style->subElementRect(QStyle::SE_RadioButtonContents, &option, radio).width();
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
      text = label->text();
      room = label->contentsRect().width();
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      QStyleOptionFrame option;
      option.initFrom(edit);
      option.lineWidth = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
      text = edit->text();
      const QMargins margins = edit->textMargins();
      // QLineEdit keeps two pixels free on either side of its text.
      room = style->subElementRect(QStyle::SE_LineEditContents, &option, edit).width() -
             margins.left() - margins.right() - 4;
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
      text = group->title();
      room = group->width() - 2 * TGroupBox::kCaptionLeft;
    }
    if (room < 0 || text.isEmpty() || text == u'\t') continue;
    ++checked;
    QVERIFY2(textWidth(widget, text) <= room,
             qPrintable(QStringLiteral("%1: \"%2\" needs %3 px, has %4")
                            .arg(widget->objectName(), text)
                            .arg(textWidth(widget, text))
                            .arg(room)));
  }
  // Every captioned control of the form: four buttons, three check boxes, three radio buttons,
  // two labels, the range edit and the option box.
  QCOMPARE(checked, 14);
}

// The option box's frame: its top line through the middle of the caption line, the caption over
// it at the left; below the caption the frame goes on to the box's right edge.
void TestMainWindow::OptionFrameRunsThroughTheCaption() {
  TWindow w;
  TfrmMain& f = w.Form;
  f.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f));
  const QImage box = f.pnlOption->grab().toImage();
  const QRgb background = f.pnlOption->palette().color(QPalette::Window).rgb();
  const QFontMetrics metrics(f.pnlOption->font());
  const int top = metrics.height() / 2 - 1;  // 5 with an 11 px bold caption
  QVERIFY(top >= 4 && top < 24);
  // Well right of the caption, the first drawn row of the column is the frame's top line.
  const int x = box.width() / 2;
  int firstDrawn = -1;
  for (int y = 0; y < 24 && firstDrawn < 0; ++y)
    if (box.pixel(x, y) != background) firstDrawn = y;
  QCOMPARE(firstDrawn, top);
  const QRgb dark = f.pnlOption->palette().color(QPalette::Dark).rgb();
  QCOMPARE(box.pixel(0, top + 20), dark);
  // The caption covers the line: ink above and below it, and no frame line between its letters.
  const int captionWidth = metrics.horizontalAdvance(f.pnlOption->title());
  bool inkAbove = false;
  bool inkBelow = false;
  int lineInCaption = 0;
  for (int cx = TGroupBox::kCaptionLeft; cx < TGroupBox::kCaptionLeft + captionWidth; ++cx) {
    for (int y = 0; y < top; ++y) inkAbove |= box.pixel(cx, y) != background;
    for (int y = top + 2; y < metrics.height(); ++y) inkBelow |= box.pixel(cx, y) != background;
    if (box.pixel(cx, top) == dark) ++lineInCaption;
  }
  QVERIFY(inkAbove && inkBelow);
  QVERIFY(lineInCaption < captionWidth / 2);
}

// Under a German locale start-up loads Qt's German texts: the edit controls' context menus and
// the system's dialogs speak German, while the window's own texts stay as they are.
void TestMainWindow::QtTextsInTheUsersLanguage() {
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const QString name = QCoreApplication::applicationName();
  {
    const TStartUp startUp(*qApp);
    TWindow w;
    TfrmMain& f = w.Form;
    QStringList menuTexts;
    for (QWidget* edit : {static_cast<QWidget*>(f.txtOut), static_cast<QWidget*>(f.txtSep)}) {
      std::unique_ptr<QMenu> menu(
          qobject_cast<TMatrixEdit*>(edit)
              ? qobject_cast<TMatrixEdit*>(edit)->createStandardContextMenu()
              : qobject_cast<QLineEdit*>(edit)->createStandardContextMenu());
      for (const QAction* action : menu->actions())
        if (!action->isSeparator()) menuTexts << action->text().section(u'\t', 0, 0);
    }
    QVERIFY2(menuTexts.contains(QStringLiteral("&Kopieren")), qPrintable(menuTexts.join(u'|')));
    QVERIFY(!menuTexts.contains(QStringLiteral("&Copy")));
    QFileDialog open;
    open.setAcceptMode(QFileDialog::AcceptOpen);
    QCOMPARE(open.windowTitle(), QString::fromUtf8("Öffnen"));

    const QStringList captions = {f.btnLoad->text(),    f.btnSave->text(),     f.btnConvert->text(),
                                  f.Button1->text(),    f.Label1->text(),      f.lblState->text(),
                                  f.pnlOption->title(), f.RadioButton3->text()};
    QCOMPARE(captions,
             (QStringList{"Bitmap &laden", "Textdatei &speichern", "Konvertieren", "Schrift",
                          "Tennzeichen:", "Status:", " Optionen: ", "Normiert auf :"}));
  }
  QLocale::setDefault(before);
  QCoreApplication::setApplicationName(name);
  // Gone with the start-up: Qt speaks English again.
  QCOMPARE(QFileDialog::tr("Open"), QStringLiteral("Open"));
}

// Light grey behind the text, and a line longer than the area is one line that scrolls.
void TestMainWindow::OutputAreaShowsGreyUnwrapped() {
  TWindow w;
  TfrmMain& f = w.Form;
  f.txtOut->setPlainText(QString(400, u'7'));
  f.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f));
  const QImage shown = f.txtOut->viewport()->grab().toImage();
  QCOMPARE(QColor(shown.pixel(shown.width() - 3, shown.height() - 3)), QColor(192, 192, 192));
  QTRY_VERIFY(f.txtOut->horizontalScrollBar()->maximum() > 0);
  QVERIFY(ShowsAsOneLine(*f.txtOut, 0));
}

// The scroll box does not stretch the picture: its range reaches the picture's far edges.
void TestMainWindow::ScrollRangeReachesThePicture() {
  TWindow w;
  TfrmMain& f = w.Form;
  f.imgIn->Picture().Assign(std::make_unique<TBitmap>(TBitmap::Create24(400, 500)));
  f.imgIn->PictureChanged();
  f.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f));
  QCOMPARE(f.imgIn->geometry(), QRect(2, 2, 400, 500));
  const QWidget* viewport = f.ScrollBox1->viewport();
  QTRY_COMPARE(f.ScrollBox1->horizontalScrollBar()->maximum(), 402 - viewport->width());
  QCOMPARE(f.ScrollBox1->verticalScrollBar()->maximum(), 502 - viewport->height());
}

void TestMainWindow::LayoutFollowsResize() {
  TWindow w;
  TfrmMain& f = w.Form;
  f.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f));
  // Centred by its outer size, frame included.
  const QRect screen = f.screen()->geometry();
  QTRY_VERIFY(f.frameGeometry().size() != f.size());
  QTRY_COMPARE(f.frameGeometry().topLeft(),
               TfrmMain::CenteredPosition(screen, f.frameGeometry().size()));
  QCOMPARE(TfrmMain::CenteredPosition(QRect(0, 0, 1024, 768), QSize(509, 520)), QPoint(257, 124));
  QCOMPARE(TfrmMain::CenteredPosition(QRect(0, 0, 400, 300), QSize(509, 520)), QPoint(0, 0));

  f.resize(700, 600);
  QTRY_COMPARE(f.pnlOption->geometry(), QRect(0, 417, 700, 183));
  QCOMPARE(f.pnlLeft->geometry(), QRect(0, 0, 249, 417));
  QCOMPARE(f.Splitter1->geometry(), QRect(249, 0, 18, 417));
  QCOMPARE(f.pnlRight->geometry(), QRect(267, 0, 433, 417));
  QCOMPARE(f.txtOut->size(), QSize(433, 417));
  QCOMPARE(f.btnLoad->geometry(), QRect(16, 24, 113, 25));
  // Narrower than the picture area: the output area shrinks to nothing, the rest stays.
  f.resize(200, 300);
  QTRY_COMPARE(f.pnlOption->geometry(), QRect(0, 117, 200, 183));
  QCOMPARE(f.pnlLeft->geometry(), QRect(0, 0, 249, 117));
  QCOMPARE(f.pnlRight->width(), 0);
  QCOMPARE(f.minimumSize(), QSize(0, 0));
}

void TestMainWindow::TabOrder() {
  TWindow w;
  TfrmMain& f = w.Form;
  Activate(f);
  QCOMPARE(QApplication::focusWidget(), f.btnLoad);
  // Right after start btnSave and txtSep are disabled and skipped.
  QCOMPARE(TabWalk(8), (QStringList{"btnLoad", "btnConvert", "chkGray", "RadioButton3", "CheckBox1",
                                    "chkRound", "Button1", "txtOut", "btnLoad"}));
  f.CheckBox1->setChecked(false);
  f.btnSave->setEnabled(true);
  f.RadioButton1->setChecked(true);
  f.btnLoad->setFocus();
  QCOMPARE(TabWalk(10),
           (QStringList{"btnLoad", "btnSave", "btnConvert", "txtSep", "chkGray", "RadioButton1",
                        "CheckBox1", "chkRound", "Button1", "txtOut", "btnLoad"}));
}

void TestMainWindow::ConvertOptionsFromControls_data() {
  QTest::addColumn<int>("radio");
  QTest::addColumn<bool>("gray");
  QTest::addColumn<bool>("round");
  QTest::addColumn<bool>("tab");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<int>("position");
  QTest::addColumn<int>("form");
  QTest::addColumn<QByteArray>("separator");
  QTest::newRow("as started") << 3 << false << true << true << "" << 255 << int(pfNormalized)
                              << QByteArray("\t");
  QTest::newRow("win rgb, grey, own separator")
      << 1 << true << true << false << QString::fromUtf8("ä€|") << 255 << int(pfWinRGB)
      << QByteArray("\xE4\x80|");
  QTest::newRow("hex, empty separator")
      << 2 << false << false << false << "" << 255 << int(pfHtmlHex) << QByteArray("");
  QTest::newRow("range from the arrows")
      << 3 << false << true << true << "" << 32767 << int(pfNormalized) << QByteArray("\t");
}

void TestMainWindow::ConvertOptionsFromControls() {
  QFETCH(int, radio);
  QFETCH(bool, gray);
  QFETCH(bool, round);
  QFETCH(bool, tab);
  QFETCH(QString, typed);
  QFETCH(int, position);
  QFETCH(int, form);
  QFETCH(QByteArray, separator);
  TWindow w;
  TfrmMain& f = w.Form;
  (radio == 1 ? f.RadioButton1 : radio == 2 ? f.RadioButton2 : f.RadioButton3)->setChecked(true);
  f.chkGray->setChecked(gray);
  f.chkRound->setChecked(round);
  f.CheckBox1->setChecked(tab);
  if (!tab) f.txtSep->setText(typed);
  f.UpDown1->SetPosition(position);
  f.txtNorm->setText(QStringLiteral("7"));  // the range is the arrows' position, not this text

  const TConvertOptions options = f.ConvertOptions();
  QCOMPARE(options.GrayFirst, gray);
  QCOMPARE(int(options.Form), form);
  QCOMPARE(int(options.Range), position);
  QCOMPARE(options.RoundValues, round);
  QCOMPARE(QByteArray::fromStdString(options.Separator), separator);
}

void TestMainWindow::TabBoxTogglesSeparator() {
  TWindow w;
  TfrmMain& f = w.Form;
  f.CheckBox1->setChecked(false);
  QCOMPARE(f.txtSep->text(), QStringLiteral("; "));
  QVERIFY(f.txtSep->isEnabled());
  f.txtSep->clear();
  QTest::keyClicks(f.txtSep, QStringLiteral("abcdefghijkl"));
  QCOMPARE(f.txtSep->text(), QStringLiteral("abcdefghij"));  // ten characters at most
  f.CheckBox1->setChecked(true);
  QCOMPARE(f.txtSep->text(), QStringLiteral("\t"));
  QVERIFY(!f.txtSep->isEnabled());
  f.CheckBox1->setChecked(false);
  QCOMPARE(f.txtSep->text(), QStringLiteral("; "));  // the typed text is gone
}

void TestMainWindow::ArrowsStopAtTheirEnds() {
  TWindow w;
  TfrmMain& f = w.Form;
  QSignalSpy clicks(f.UpDown1, &TUpDown::Click);
  f.UpDown1->SetPosition(32767);
  f.txtNorm->setText(QStringLiteral("unchanged"));
  f.UpDown1->UpButton()->click();
  QCOMPARE(f.UpDown1->Position(), 32767);
  QCOMPARE(f.txtNorm->text(), QStringLiteral("unchanged"));  // the handler did not run
  QCOMPARE(clicks.count(), 0);
  f.UpDown1->DownButton()->click();
  QCOMPARE(f.txtNorm->text(), QStringLiteral("32766"));

  f.UpDown1->SetPosition(1);
  f.txtNorm->setText(QStringLiteral("unchanged"));
  f.UpDown1->DownButton()->click();
  QCOMPARE(f.UpDown1->Position(), 1);
  QCOMPARE(f.txtNorm->text(), QStringLiteral("unchanged"));
  f.UpDown1->UpButton()->click();
  QCOMPARE(f.txtNorm->text(), QStringLiteral("2"));
  QCOMPARE(clicks.count(), 2);

  // Only the arrows change the range: the edit takes neither focus nor typing.
  f.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f));
  f.btnLoad->setFocus();
  QTest::mouseClick(f.txtNorm, Qt::LeftButton);
  QTest::keyClicks(f.txtNorm, QStringLiteral("9"));
  QCOMPARE(f.txtNorm->text(), QStringLiteral("2"));
  QVERIFY(!f.txtNorm->hasFocus());

  // Holding an arrow down repeats its step.
  QTest::mousePress(f.UpDown1->UpButton(), Qt::LeftButton);
  QTRY_VERIFY(f.UpDown1->Position() >= 5);
  QTest::mouseRelease(f.UpDown1->UpButton(), Qt::LeftButton);
  QCOMPARE(f.txtNorm->text(), QString::number(f.UpDown1->Position()));
}

void TestMainWindow::ConvertsTheSample() {
  TWindow w;
  TfrmMain& f = w.Form;
  f.txtOut->setPlainText(QStringLiteral("typed by hand"));
  f.btnConvert->click();
  QVERIFY(w.Dialogs.Errors.isEmpty());

  const QString text = Text(f);
  QVERIFY(text.endsWith(QStringLiteral("\r\n")));
  const QStringList lines = text.split(QStringLiteral("\r\n"));
  QCOMPARE(lines.size(), 146);  // 145 rows, each followed by CR LF
  QVERIFY(lines.last().isEmpty());
  // Row 0 of the sample is the ramp 255 - x * 255 / 283; normalized to 255 a grey pixel
  // gives its own level.
  QVERIFY(lines.first().startsWith(QStringLiteral("255\t255\t254\t253\t252\t")));
  QVERIFY(lines.first().endsWith(QStringLiteral("\t130\t")));
  QCOMPARE(lines.first().count(u'\t'), 140);
  QVERIFY(lines[144].endsWith(QStringLiteral("\t0\t")));
  QVERIFY(!text.contains(QStringLiteral("typed")));

  QVERIFY(f.btnSave->isEnabled());
  QCOMPARE(f.lblState->text(), QStringLiteral("Status:"));
  QCOMPARE(f.pbState->Max(), 144);
  QCOMPARE(f.pbState->Position(), 0);
  QVERIFY(QApplication::overrideCursor() == nullptr);
  // What the user sees is what Text() returns and what a save writes.
  QCOMPARE(f.txtOut->lineCount(), 146);
  QCOMPARE(f.OutputText(), QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

  // Win RGB: white is 16777215; a second run replaces the first matrix.
  const QFont fontBefore = f.txtOut->font();
  f.RadioButton1->setChecked(true);
  f.btnConvert->click();
  QVERIFY(Text(f).startsWith(QStringLiteral("16777215\t16777215\t")));
  QCOMPARE(f.txtOut->lineCount(), 146);
  // The matrix arrives in a text of its own; it must show as the area's settings say.
  QCOMPARE(f.txtOut->font(), fontBefore);
  QCOMPARE(f.txtOut->tabStopDistance(), 48.0);
  f.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f));
  QTRY_VERIFY(f.txtOut->horizontalScrollBar()->maximum() > 0);
  QVERIFY(ShowsAsOneLine(*f.txtOut, 0));
}

// The output area paints the new matrix while the run is still under way: busy cursor, matrix
// status, save button as before. Only then does the run report its end.
class TPaintWatch : public QObject {
 public:
  explicit TPaintWatch(TfrmMain& form) : form_(form) {
    form.txtOut->viewport()->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_ && form_.txtOut->lineCount() == 146) {
      seen_ = true;
      BusyWhenShown = QApplication::overrideCursor() != nullptr;
      StatusWhenShown = form_.lblState->text();
      SaveWhenShown = form_.btnSave->isEnabled();
    }
    return false;
  }
  bool Seen() const { return seen_; }
  bool BusyWhenShown = false;
  QString StatusWhenShown;
  bool SaveWhenShown = true;

 private:
  TfrmMain& form_;
  bool seen_ = false;
};

void TestMainWindow::RunEndsAfterTheMatrixShows() {
  TWindow w;
  TfrmMain& f = w.Form;
  f.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f));
  TPaintWatch watch(f);
  f.btnConvert->click();
  QVERIFY(watch.Seen());
  QVERIFY(watch.BusyWhenShown);
  QCOMPARE(watch.StatusWhenShown, QStringLiteral("Status: Umwandlung in Matrix"));
  QVERIFY(!watch.SaveWhenShown);
  // And then the end of the run.
  QVERIFY(QApplication::overrideCursor() == nullptr);
  QCOMPARE(f.lblState->text(), QStringLiteral("Status:"));
  QVERIFY(f.btnSave->isEnabled());
}

// The bar is painted during both passes, at positions that advance, not only at the run's
// three explicit repaints (all at 0).
void TestMainWindow::ProgressBarMovesDuringTheRun() {
  TWindow w;
  TfrmMain& f = w.Form;
  f.imgIn->Picture().Assign(std::make_unique<TBitmap>(TBitmap::Create24(400, 1000)));
  f.imgIn->PictureChanged();
  f.RadioButton1->setChecked(true);
  f.chkGray->setChecked(true);
  f.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f));
  struct TWatch : QObject {
    QList<int> Gray;
    QList<int> Matrix;
    TfrmMain* Form = nullptr;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint && QApplication::overrideCursor() != nullptr) {
        const bool gray = Form->lblState->text().endsWith(QStringLiteral("Graustufen"));
        (gray ? Gray : Matrix) << Form->pbState->Position();
      }
      return false;
    }
  } watch;
  watch.Form = &f;
  f.pbState->installEventFilter(&watch);
  f.btnConvert->click();
  // The matrix pass begins with its repaint at 0; a paint before it still shows the grey pass.
  const qsizetype start = watch.Matrix.indexOf(0);
  QVERIFY(start >= 0);
  watch.Matrix.remove(0, start);
  for (const QList<int>* pass : {&watch.Gray, &watch.Matrix}) {
    QList<int> moving;
    for (const int position : *pass)
      if (position > 0) moving << position;
    QVERIFY2(!moving.isEmpty(), "the bar did not move");
    QVERIFY(std::is_sorted(moving.begin(), moving.end()));
    QVERIFY(moving.last() <= 999);
  }
}

void TestMainWindow::PictureWithoutPixels_data() {
  QTest::addColumn<bool>("gray");
  QTest::addColumn<QString>("status");
  QTest::addColumn<QString>("output");
  QTest::newRow("grey pass first") << true << "Status: Umwandlung in Graustufen"
                                   << "kept";
  QTest::newRow("matrix only") << false << "Status: Umwandlung in Matrix"
                               << "";
}

void TestMainWindow::PictureWithoutPixels() {
  QFETCH(bool, gray);
  QFETCH(QString, status);
  QFETCH(QString, output);
  TWindow w;
  TfrmMain& f = w.Form;
  QApplication::setApplicationName(QStringLiteral("Prüfling"));
  f.imgIn->Picture().Assign(std::make_unique<TIcon>());
  f.imgIn->PictureChanged();
  f.txtOut->setPlainText(QStringLiteral("kept"));
  f.chkGray->setChecked(gray);
  f.btnConvert->click();  // the error must not leave the handler

  QCOMPARE(w.Dialogs.Errors, QStringList{QString::fromUtf8(kMsgNotABitmap) + QStringLiteral(".")});
  QCOMPARE(w.Dialogs.ErrorTitles, QStringList{QStringLiteral("Prüfling")});
  QCOMPARE(f.lblState->text(), status);
  QCOMPARE(f.OutputText(), output);
  QVERIFY(!f.btnSave->isEnabled());
  QVERIFY(QApplication::overrideCursor() == nullptr);
  QCOMPARE(f.imgIn->size(), QSize(32, 32));
}

void TestMainWindow::EmptyRasterGivesEmptyOutput() {
  TWindow w;
  TfrmMain& f = w.Form;
  f.txtOut->setPlainText(QStringLiteral("old"));
  f.imgIn->Picture().Assign(std::make_unique<TBitmap>());  // 0 x 0, as from an empty file
  f.imgIn->PictureChanged();
  QCOMPARE(f.imgIn->size(), QSize(140, 145));  // keeps the size of the picture before
  f.btnConvert->click();
  QVERIFY(w.Dialogs.Errors.isEmpty());
  QCOMPARE(f.OutputText(), QString());
  QVERIFY(!f.btnSave->isEnabled());
  QCOMPARE(f.lblState->text(), QStringLiteral("Status:"));
}

void TestMainWindow::SplitterClampsAndEscape() {
  TWindow w;
  TfrmMain& f = w.Form;
  f.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f));
  QCOMPARE(f.Splitter1->cursor().shape(), Qt::SplitHCursor);

  SendMouse(f.Splitter1, QEvent::MouseButtonPress, Qt::LeftButton, 0);
  SendMouse(f.Splitter1, QEvent::MouseMove, Qt::LeftButton, -60);
  QCOMPARE(f.pnlLeft->width(), 249);  // nothing moves until the release
  SendMouse(f.Splitter1, QEvent::MouseButtonRelease, Qt::LeftButton, -60);
  QCOMPARE(f.pnlLeft->width(), 189);
  QCOMPARE(f.Splitter1->geometry(), QRect(189, 0, 18, 313));
  QCOMPARE(f.pnlRight->geometry(), QRect(207, 0, 294, 313));

  Drag(f.Splitter1, -1000);
  QCOMPARE(f.pnlLeft->width(), 30);
  Drag(f.Splitter1, +1000);
  QCOMPARE(f.pnlLeft->width(), 501 - 48);
  QCOMPARE(f.pnlRight->width(), 30);

  Drag(f.Splitter1, -100, true);  // Escape cancels; the later release does nothing
  QCOMPARE(f.pnlLeft->width(), 453);
  QVERIFY(!f.Splitter1->Dragging());

  SendMouse(f.Splitter1, QEvent::MouseButtonPress, Qt::RightButton, 0);
  QVERIFY(!f.Splitter1->Dragging());
}

void TestMainWindow::AcceleratorsLeaveTheFocus() {
  TWindow w;
  TfrmMain& f = w.Form;
  Activate(f);

  f.chkGray->setFocus();
  QTest::keyClick(f.chkGray, Qt::Key_L, Qt::AltModifier);
  QCOMPARE(w.Dialogs.OpenCalls, 1);
  QCOMPARE(QApplication::focusWidget(), f.chkGray);
  QTest::keyClick(f.chkGray, Qt::Key_L);  // the letter alone on a control that takes no typing
  QCOMPARE(w.Dialogs.OpenCalls, 2);
  QCOMPARE(QApplication::focusWidget(), f.chkGray);

  // In the output area the letter is typed; Alt+S of the disabled save button does nothing.
  f.txtOut->setFocus();
  QTest::keyClick(f.txtOut, Qt::Key_L, Qt::NoModifier, 'l');
  QTest::keyClick(f.txtOut, Qt::Key_S, Qt::AltModifier, 's');
  QCOMPARE(w.Dialogs.OpenCalls, 2);
  QCOMPARE(w.Dialogs.SaveCalls, 0);
  QCOMPARE(f.OutputText(), QStringLiteral("l"));

  // Emptied by hand with the save button still enabled: Alt+S saves from inside the area,
  // so leaving the area (which would disable the button) does not happen first.
  f.txtOut->clear();
  f.btnSave->setEnabled(true);
  QTest::keyClick(f.txtOut, Qt::Key_S, Qt::AltModifier);
  QCOMPARE(w.Dialogs.SaveCalls, 1);
  QCOMPARE(QApplication::focusWidget(), f.txtOut);
  QVERIFY(f.btnSave->isEnabled());
  // Leaving the area by Tab does run txtOutExit.
  QTest::keyClick(f.txtOut, Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), f.btnLoad);
  QVERIFY(!f.btnSave->isEnabled());
}

// Alt with a letter that is no accelerator leaves every text as it was, in the output area and
// in the separator edit alike; a plain letter is still typed, AltGr (no Alt) characters too.
void TestMainWindow::AltWithOtherLettersTypesNothing() {
  TWindow w;
  TfrmMain& f = w.Form;
  Activate(f);
  f.CheckBox1->setChecked(false);
  f.txtSep->clear();
  for (QWidget* edit : {static_cast<QWidget*>(f.txtOut), static_cast<QWidget*>(f.txtSep)}) {
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    for (const char c : {'k', 't', 'x', '1'})
      QTest::keyClick(edit, Qt::Key(QChar(c).toUpper().unicode()), Qt::AltModifier, c);
    QTest::keyClick(edit, Qt::Key_A, Qt::NoModifier, 'a');
    QTest::keyClick(edit, Qt::Key_At, Qt::GroupSwitchModifier, '@');
  }
  QCOMPARE(f.OutputText(), QStringLiteral("a@"));
  QCOMPARE(f.txtSep->text(), QStringLiteral("a@"));
  QCOMPARE(w.Dialogs.Beeps, 8);
  QCOMPARE(w.Dialogs.OpenCalls + w.Dialogs.SaveCalls, 0);
}

// Enter on a focused push button clicks it, as Space does; elsewhere it clicks nothing.
void TestMainWindow::EnterClicksTheFocusedButton() {
  TWindow w;
  TfrmMain& f = w.Form;
  Activate(f);
  f.btnSave->setEnabled(true);
  QSignalSpy fontClicks(f.Button1, &QPushButton::clicked);
  QSignalSpy convertClicks(f.btnConvert, &QPushButton::clicked);
  const struct {
    QPushButton* button;
    Qt::Key key;
  } presses[] = {{f.btnLoad, Qt::Key_Return},    {f.btnLoad, Qt::Key_Space},
                 {f.btnSave, Qt::Key_Enter},     {f.btnSave, Qt::Key_Space},
                 {f.Button1, Qt::Key_Return},    {f.Button1, Qt::Key_Space},
                 {f.btnConvert, Qt::Key_Return}, {f.btnConvert, Qt::Key_Space}};
  for (const auto& press : presses) {
    press.button->setFocus();
    QTRY_VERIFY(press.button->hasFocus());
    QTest::keyClick(press.button, press.key);
  }
  QCOMPARE(w.Dialogs.OpenCalls, 2);
  QCOMPARE(w.Dialogs.SaveCalls, 2);
  QCOMPARE(fontClicks.count(), 2);
  QCOMPARE(convertClicks.count(), 2);
  QVERIFY(f.OutputText().startsWith(QStringLiteral("255\t")));

  // No default button: Enter in the output area breaks the line, on a check box it does nothing.
  f.txtOut->clear();
  f.txtOut->setFocus();
  QTest::keyClick(f.txtOut, Qt::Key_Return);
  QCOMPARE(f.OutputText(), QStringLiteral("\n"));
  f.chkGray->setFocus();
  QTest::keyClick(f.chkGray, Qt::Key_Return);
  QVERIFY(!f.chkGray->isChecked());
  QCOMPARE(convertClicks.count(), 2);
  QCOMPARE(w.Dialogs.OpenCalls, 2);
}

void TestMainWindow::ApplicationTitle_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("title");
  QTest::newRow("installed") << "/usr/bin/karvelin"
                             << "karvelin";
  QTest::newRow("upper case with extension") << "/opt/KARVELIN.EXE"
                                             << "Karvelin";
  QTest::newRow("cut at the first dot") << "/home/u/MatrixTool.v2.exe"
                                        << "Matrixtool";
  QTest::newRow("dot in a folder only") << "/a.b/Prog"
                                        << "Prog";
  QTest::newRow("no folder") << "ÄRGER.bin" << QString::fromUtf8("Ärger");
  QTest::newRow("leading dot") << "/x/.hidden"
                               << "";
}

void TestMainWindow::ApplicationTitle() {
  QFETCH(QString, path);
  QFETCH(QString, title);
  QCOMPARE(karvelin::ApplicationTitle(path), title);
}

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
