// The main window as the user meets it: its state after start-up, its fonts and captions, the
// layout as the window is resized, the tab order, the option controls and the choices they give a
// run, the Tab box, and the keys the window answers itself (accelerators, Alt, Enter).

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
#include "form_layout.h"
#include "group_box.h"
#include "image.h"
#include "main.h"
#include "matrix_edit.h"
#include "picture.h"
#include "progress_bar.h"
#include "splitter.h"
#include "start_up.h"
#include "window/window_fixture.h"

using namespace karvelin;
using namespace karvelin::test;

class TestMain : public QObject {
  Q_OBJECT

 private slots:
  void StartUpState();
  void OutputAreaShowsGreyUnwrapped();
  void OutputAreaReadableUnderADarkTheme();
  void FontIsLiberationSans();
  void CaptionsFitTheirControls();
  void ScrollRangeReachesThePicture();
  void LayoutFollowsResize();
  void TabOrder();
  void ConvertOptionsFromControls_data();
  void ConvertOptionsFromControls();
  void TabBoxTogglesSeparator();
  void AcceleratorsLeaveTheFocus();
  void AltWithOtherLettersTypesNothing();
  void EnterClicksTheFocusedButton();
};

void TestMain::StartUpState() {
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

  // Every control of the form's table is found by its name, and sits where the table puts it
  // (the label takes the size of its text).
  const struct {
    TFormControl which;
    QWidget* widget;
  } controls[] = {
      {TFormControl::pnlOption, f.pnlOption},
      {TFormControl::pnlLeft, f.pnlLeft},
      {TFormControl::ScrollBox1, f.ScrollBox1},
      {TFormControl::imgIn, f.imgIn},
      {TFormControl::Splitter1, f.Splitter1},
      {TFormControl::pnlRight, f.pnlRight},
      {TFormControl::txtOut, f.txtOut},
      {TFormControl::btnLoad, f.btnLoad},
      {TFormControl::btnSave, f.btnSave},
      {TFormControl::btnConvert, f.btnConvert},
      {TFormControl::pbState, f.pbState},
      {TFormControl::lblState, f.lblState},
      {TFormControl::Bevel1, f.Bevel1},
      {TFormControl::Label1, f.Label1},
      {TFormControl::txtSep, f.txtSep},
      {TFormControl::CheckBox1, f.CheckBox1},
      {TFormControl::Button1, f.Button1},
      {TFormControl::Bevel2, f.Bevel2},
      {TFormControl::RadioButton1, f.RadioButton1},
      {TFormControl::RadioButton2, f.RadioButton2},
      {TFormControl::RadioButton3, f.RadioButton3},
      {TFormControl::txtNorm, f.txtNorm},
      {TFormControl::UpDown1, f.UpDown1},
      {TFormControl::chkRound, f.chkRound},
      {TFormControl::chkGray, f.chkGray},
  };
  QCOMPARE(std::size(controls), kFormControlCount);
  for (const auto& c : controls) {
    const TControlSpec& spec = Spec(c.which);
    const QString name =
        QString::fromLatin1(spec.Name.data(), static_cast<qsizetype>(spec.Name.size()));
    QCOMPARE(f.findChild<QWidget*>(name), c.widget);
    const QRect rect(spec.Rect.Left, spec.Rect.Top, spec.Rect.Width, spec.Rect.Height);
    if (c.which == TFormControl::lblState)
      QCOMPARE(c.widget->pos(), rect.topLeft());
    else
      QCOMPARE(c.widget->geometry(), rect);
    // FormCreate has checked CheckBox1, which disabled txtSep.
    const bool afterFormCreate =
        c.which == TFormControl::txtSep || c.which == TFormControl::CheckBox1;
    if (c.which != TFormControl::txtSep) QCOMPARE(c.widget->isEnabled(), spec.Enabled);
    QWidget* parent = spec.OnWindow ? &f
                                    : f.findChild<QWidget*>(QString::fromLatin1(
                                          Spec(spec.Parent).Name.data(),
                                          static_cast<qsizetype>(Spec(spec.Parent).Name.size())));
    if (c.which == TFormControl::imgIn) parent = f.ScrollBox1Content;
    QCOMPARE(c.widget->parentWidget(), parent);
    if (auto* button = qobject_cast<QAbstractButton*>(c.widget)) {
      QCOMPARE(button->text(),
               QString::fromUtf8(spec.Caption.data(), static_cast<qsizetype>(spec.Caption.size())));
      if (button->isCheckable() && !afterFormCreate) QCOMPARE(button->isChecked(), spec.Checked);
    }
  }
  // The range's first digit is txtNorm's: the radio button before it ends where it begins.
  QCOMPARE(f.pnlOption->childAt(f.txtNorm->x() + 1, f.txtNorm->y() + 5), f.txtNorm);
  QCOMPARE(f.RadioButton3->geometry().right() + 1, f.txtNorm->x());
  QCOMPARE(f.lblState->pos(), QPoint(16, 144));
  QCOMPARE(f.btnLoad->text(), QStringLiteral("Bitmap &laden"));
  QCOMPARE(f.btnSave->text(), QStringLiteral("Textdatei &speichern"));
  QCOMPARE(f.Label1->text(), QStringLiteral("Tennzeichen:"));
  QCOMPARE(f.pnlOption->title(), QStringLiteral(" Optionen: "));
  QCOMPARE(f.chkGray->text(),
           QStringLiteral("Bilddatei vor der Konvertierung in Graustufen umwandeln"));
}

// Light grey behind the text, and a line longer than the area is one line that scrolls.
void TestMain::OutputAreaShowsGreyUnwrapped() {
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

// Under a dark theme (Fusion with light text) the area keeps its grey and writes in black, which
// stands out from it; a colour the user chose stays, theme or not.
void TestMain::OutputAreaReadableUnderADarkTheme() {
  const QPalette before = QApplication::palette();
  QStyle* const style = QApplication::style();
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(53, 53, 53));
  dark.setColor(QPalette::WindowText, QColor(239, 239, 239));
  dark.setColor(QPalette::Base, QColor(42, 42, 42));
  dark.setColor(QPalette::Text, QColor(239, 239, 239));
  dark.setColor(QPalette::Button, QColor(53, 53, 53));
  dark.setColor(QPalette::ButtonText, QColor(239, 239, 239));
  const auto textOf = [](TfrmMain& form) { return form.txtOut->palette().color(QPalette::Text); };
  {
    // Started under the dark theme.
    QApplication::setPalette(dark);
    TWindow w;
    QCOMPARE(textOf(w.Form), QColor(Qt::black));
    QCOMPARE(w.Form.txtOut->palette().color(QPalette::Base), QColor(192, 192, 192));
    // Back to a light theme while running: the window's text colour again.
    QApplication::setPalette(before);
    QCOMPARE(textOf(w.Form), before.color(QPalette::WindowText));
  }
  {
    // The user's colour survives a change of theme.
    TWindow w;
    QPalette chosen = w.Form.txtOut->palette();
    chosen.setColor(QPalette::Text, QColor(0, 0, 128));
    w.Form.txtOut->setPalette(chosen);
    QApplication::setPalette(dark);
    QCOMPARE(textOf(w.Form), QColor(0, 0, 128));
  }
  QApplication::setPalette(before);
  QCOMPARE(QApplication::style(), style);
}

// The same face on every machine: the one scripts/deps.sh installs.
void TestMain::FontIsLiberationSans() {
  TWindow w;
  TfrmMain& f = w.Form;
  for (QWidget* widget : {static_cast<QWidget*>(&f), static_cast<QWidget*>(f.pnlOption),
                          static_cast<QWidget*>(f.chkGray), static_cast<QWidget*>(f.txtOut)})
    QCOMPARE(QFontInfo(widget->font()).family(), QStringLiteral("Liberation Sans"));
}

// Every caption, in the font the window really uses, fits the place the style leaves it in its
// control: past the indicator of a check box or radio button, inside a button's or an edit's
// margins, beside the group box's frame.
void TestMain::CaptionsFitTheirControls() {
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

// The scroll box does not stretch the picture: its range reaches the picture's far edges.
void TestMain::ScrollRangeReachesThePicture() {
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

void TestMain::LayoutFollowsResize() {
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

void TestMain::TabOrder() {
  TWindow w;
  TfrmMain& f = w.Form;
  Activate(f);
  QCOMPARE(QApplication::focusWidget(), f.btnLoad);
  // Right after start btnSave and txtSep are disabled and skipped.
  QCOMPARE(TabWalk(9), (QStringList{"btnLoad", "btnConvert", "chkGray", "RadioButton3", "UpDown1",
                                    "CheckBox1", "chkRound", "Button1", "txtOut", "btnLoad"}));
  f.CheckBox1->setChecked(false);
  f.btnSave->setEnabled(true);
  f.RadioButton1->setChecked(true);
  f.btnLoad->setFocus();
  QCOMPARE(TabWalk(11),
           (QStringList{"btnLoad", "btnSave", "btnConvert", "txtSep", "chkGray", "RadioButton1",
                        "UpDown1", "CheckBox1", "chkRound", "Button1", "txtOut", "btnLoad"}));
  // Up and Down on the up-down step the range, which txtNorm shows.
  f.UpDown1->setFocus();
  QTest::keyClick(f.UpDown1, Qt::Key_Up);
  QTest::keyClick(f.UpDown1, Qt::Key_Up);
  QTest::keyClick(f.UpDown1, Qt::Key_Down);
  QCOMPARE(f.UpDown1->Position(), 256);
  QCOMPARE(f.txtNorm->text(), QStringLiteral("256"));
  QCOMPARE(QApplication::focusWidget(), f.UpDown1);
}

void TestMain::ConvertOptionsFromControls_data() {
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

void TestMain::ConvertOptionsFromControls() {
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

void TestMain::TabBoxTogglesSeparator() {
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

void TestMain::AcceleratorsLeaveTheFocus() {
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
void TestMain::AltWithOtherLettersTypesNothing() {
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
void TestMain::EnterClicksTheFocusedButton() {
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

QTEST_MAIN(TestMain)
#include "test_main.moc"
