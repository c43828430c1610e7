// What a screen reader reads of the window's own controls, through Qt's accessibility
// interfaces: the output area's text by range, line and word, its caret, selection and edits, and
// the events for each change; the arrows as a spin button, the bar as a progress bar; the edits
// and the bar by their labels.

#include <QAccessible>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <memory>
#include <vector>

#include "accessibility.h"
#include "bitmap.h"
#include "form_layout.h"
#include "image.h"
#include "main.h"
#include "matrix_edit.h"
#include "progress_bar.h"
#include "up_down.h"
#include "window/window_fixture.h"

using namespace karvelin;
using namespace karvelin::test;

namespace {

// One recorded event. Position and Text hold different things per type: the caret or change
// position, the changed text, the selection's start with its end as a number, the new value, or
// the shown object's name.
struct TEventSeen {
  QAccessible::Event Type;
  int Position;
  QString Text;
  QObject* Object = nullptr;
};
// Global because the sink is a plain function. init clears it before each test function.
std::vector<TEventSeen> seen;

// The event sink. It casts each event to the Qt event class of its type and keeps the fields
// compared below. Any type not listed returns without recording, so `seen` holds only these kinds.
void Record(QAccessibleEvent* event) {
  TEventSeen e{event->type(), -1, {}, event->object()};
  switch (event->type()) {
    case QAccessible::TextCaretMoved:
      e.Position = static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition();
      break;
    case QAccessible::TextInserted:
      e.Position = static_cast<QAccessibleTextInsertEvent*>(event)->changePosition();
      e.Text = static_cast<QAccessibleTextInsertEvent*>(event)->textInserted();
      break;
    case QAccessible::TextRemoved:
      e.Position = static_cast<QAccessibleTextRemoveEvent*>(event)->changePosition();
      e.Text = static_cast<QAccessibleTextRemoveEvent*>(event)->textRemoved();
      break;
    case QAccessible::TextUpdated:
      e.Position = static_cast<QAccessibleTextUpdateEvent*>(event)->changePosition();
      e.Text = static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted();
      break;
    case QAccessible::TextSelectionChanged: {
      auto* selection = static_cast<QAccessibleTextSelectionEvent*>(event);
      e.Position = selection->selectionStart();
      e.Text = QString::number(selection->selectionEnd());
      break;
    }
    case QAccessible::ValueChanged:
      e.Position = static_cast<QAccessibleValueChangeEvent*>(event)->value().toInt();
      break;
    case QAccessible::ObjectShow:
      e.Text = QAccessible::queryAccessibleInterface(event->object())->text(QAccessible::Name);
      break;
    default:
      return;
  }
  seen.push_back(e);
}

}  // namespace

class TestAccessibility : public QObject {
  Q_OBJECT

 private slots:
  // The sink is installed once for the whole run and removed after the last test function.
  void initTestCase() { SetAccessibleEventSink(Record); }
  void init() { seen.clear(); }
  void cleanupTestCase() { SetAccessibleEventSink(nullptr); }

  void OutputAreaIsAnEditableMultiLineText();
  void OutputAreaAnswersByLineAndWord();
  void OutputAreaTellsOfEveryChange();
  void ArrowsAreASpinButton();
  void ControlsReadByTheirLabels();
  void RunTellsItsStepsInTenthsThenItsEnd();
};

void TestAccessibility::OutputAreaIsAnEditableMultiLineText() {
  TMatrixEdit edit;
  edit.setPlainText(QStringLiteral("12\t34\n5\t"));
  QAccessibleInterface* area = QAccessible::queryAccessibleInterface(&edit);
  QVERIFY(area);
  QCOMPARE(area->role(), QAccessible::EditableText);
  QVERIFY(area->state().multiLine);
  QVERIFY(area->state().editable);
  QAccessibleTextInterface* text = area->textInterface();
  QVERIFY(text);
  QVERIFY(area->editableTextInterface());
  // "12\t34\n5\t" counts 8 characters; tab and newline count one each.
  QCOMPARE(text->characterCount(), 8);
  QCOMPARE(text->text(3, 8), QStringLiteral("34\n5\t"));
  // An end past the count is cut to 8, leaving offsets 6..8.
  QCOMPARE(text->text(6, 100), QStringLiteral("5\t"));

  // Selecting [1, 4) takes "2\t3" and leaves the cursor at the end, 4.
  text->setSelection(0, 1, 4);
  QCOMPARE(text->selectionCount(), 1);
  int start = -1, end = -1;
  text->selection(0, &start, &end);
  QCOMPARE(start, 1);
  QCOMPARE(end, 4);
  QCOMPARE(text->cursorPosition(), 4);
  QCOMPARE(edit.selectedText(), QStringLiteral("2\t3"));
  // Moving the cursor drops the selection.
  text->setCursorPosition(6);
  QCOMPARE(text->selectionCount(), 0);
  QCOMPARE(edit.cursorPosition(), 6);

  // The insert at 6 gives "12\t34\nx5\t", the delete of 0..1 gives "2\t34\nx5\t", and the replace
  // gives "9\t34\nx5\t". One undo takes back only the replace, so each call is its own undo step.
  area->editableTextInterface()->insertText(6, QStringLiteral("x"));
  area->editableTextInterface()->deleteText(0, 1);
  area->editableTextInterface()->replaceText(0, 1, QStringLiteral("9"));
  QCOMPARE(edit.toPlainText(), QStringLiteral("9\t34\nx5\t"));
  edit.undo();
  QCOMPARE(edit.toPlainText(), QStringLiteral("2\t34\nx5\t"));
}

// A line includes its newline: "12\t345\n" is 0..7, so offset 6, the newline, still belongs to it;
// "6\t\n" is 7..10 and "last" is 10..14. At offset 2 the tab is a word of its own.
void TestAccessibility::OutputAreaAnswersByLineAndWord() {
  TMatrixEdit edit;
  edit.setPlainText(QStringLiteral("12\t345\n6\t\nlast"));
  QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&edit)->textInterface();
  struct TCase {
    const char* Kind;
    QAccessible::TextBoundaryType Type;
    int Offset;
    const char* At;
    int Start;
    int End;
  } const cases[] = {
      {"line", QAccessible::LineBoundary, 0, "12\t345\n", 0, 7},
      {"line at its break", QAccessible::LineBoundary, 6, "12\t345\n", 0, 7},
      {"second line", QAccessible::LineBoundary, 7, "6\t\n", 7, 10},
      {"last line", QAccessible::LineBoundary, 12, "last", 10, 14},
      {"word", QAccessible::WordBoundary, 4, "345", 3, 6},
      {"blank", QAccessible::WordBoundary, 2, "\t", 2, 3},
      {"character", QAccessible::CharBoundary, 1, "2", 1, 2},
  };
  for (const TCase& c : cases) {
    int start = -1, end = -1;
    QCOMPARE(text->textAtOffset(c.Offset, c.Type, &start, &end), QString::fromUtf8(c.At));
    QCOMPARE(start, c.Start);
    QCOMPARE(end, c.End);
  }
  int start = -1, end = -1;
  // After offset 0 comes the second line, at 7.
  QCOMPARE(text->textAfterOffset(0, QAccessible::LineBoundary, &start, &end),
           QStringLiteral("6\t\n"));
  QCOMPARE(start, 7);
  QCOMPARE(text->textBeforeOffset(8, QAccessible::LineBoundary, &start, &end),
           QStringLiteral("12\t345\n"));
  QCOMPARE(start, 0);
  // Before the first line and after the last there is nothing, as an empty string.
  QCOMPARE(text->textBeforeOffset(3, QAccessible::LineBoundary, &start, &end), QString());
  QCOMPARE(text->textAfterOffset(12, QAccessible::LineBoundary, &start, &end), QString());
}

void TestAccessibility::OutputAreaTellsOfEveryChange() {
  TMatrixEdit edit;
  edit.setPlainText(QStringLiteral("ab"));
  // Cleared again so the events of setPlainText are not counted.
  seen.clear();
  // Caret to 1. Typing x inserts at 1 and the caret goes to 2. Backspace removes at 1 and the
  // caret returns to 1. Selecting 0..2 reports the selection, then the caret at 2. Typing y
  // replaces "ab" as one update at 0, then reports a selection starting at 1 and the caret at 1.
  edit.setCursorPosition(1);
  QTest::keyClick(&edit, Qt::Key_X, Qt::NoModifier);
  QTest::keyClick(&edit, Qt::Key_Backspace);
  edit.setSelection(0, 2);
  QTest::keyClick(&edit, Qt::Key_Y, Qt::NoModifier);
  std::vector<std::pair<QAccessible::Event, int>> kinds;
  for (const TEventSeen& e : seen) kinds.emplace_back(e.Type, e.Position);
  const std::vector<std::pair<QAccessible::Event, int>> expected = {
      {QAccessible::TextCaretMoved, 1},       {QAccessible::TextInserted, 1},
      {QAccessible::TextCaretMoved, 2},       {QAccessible::TextRemoved, 1},
      {QAccessible::TextCaretMoved, 1},       {QAccessible::TextSelectionChanged, 0},
      {QAccessible::TextCaretMoved, 2},       {QAccessible::TextUpdated, 0},
      {QAccessible::TextSelectionChanged, 1}, {QAccessible::TextCaretMoved, 1},
  };
  QCOMPARE(kinds, expected);
  QCOMPARE(seen[1].Text, QStringLiteral("x"));
  // Only the length of the removed text is checked.
  QCOMPARE(seen[3].Text.size(), 1);
  QCOMPARE(seen[7].Text, QStringLiteral("y"));
}

void TestAccessibility::ArrowsAreASpinButton() {
  TUpDown upDown;
  // Position 255 within the range 1..32767 that the value interface reports.
  upDown.SetPosition(255);
  QSignalSpy clicks(&upDown, &TUpDown::Click);
  QAccessibleInterface* spin = QAccessible::queryAccessibleInterface(&upDown);
  QCOMPARE(spin->role(), QAccessible::SpinBox);
  QAccessibleValueInterface* value = spin->valueInterface();
  QVERIFY(value);
  QCOMPARE(value->currentValue().toInt(), 255);
  QCOMPARE(value->minimumValue().toInt(), 1);
  QCOMPARE(value->maximumValue().toInt(), 32767);
  // The arrows are not offered as separate children.
  QCOMPARE(spin->childCount(), 0);
  // Set by a reader, the position goes step by step, each one a click of the handler's.
  value->setCurrentValue(258);
  QCOMPARE(upDown.Position(), 258);
  QCOMPARE(clicks.count(), 3);
  // One decrease is one step, and the last recorded event is its value change to 257.
  spin->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
  QCOMPARE(upDown.Position(), 257);
  QCOMPARE(seen.back().Type, QAccessible::ValueChanged);
  QCOMPARE(seen.back().Position, 257);

  TProgressBar bar;
  bar.SetMax(144);
  bar.SetPosition(12);
  QAccessibleInterface* progress = QAccessible::queryAccessibleInterface(&bar);
  QCOMPARE(progress->role(), QAccessible::ProgressBar);
  QCOMPARE(progress->valueInterface()->currentValue().toInt(), 12);
  QCOMPARE(progress->valueInterface()->maximumValue().toInt(), 144);
}

void TestAccessibility::ControlsReadByTheirLabels() {
  TWindow w;
  TfrmMain& f = w.Form;
  const auto name = [](QObject* control) {
    return QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name);
  };
  QCOMPARE(QAccessible::queryAccessibleInterface(&f)->role(), QAccessible::Window);
  QCOMPARE(name(f.txtSep), QStringLiteral("Tennzeichen:"));
  QCOMPARE(name(f.txtNorm), QStringLiteral("Normiert auf :"));
  // The arrows share the label of the edit they belong to.
  QCOMPARE(name(f.UpDown1), QStringLiteral("Normiert auf :"));
  QCOMPARE(name(f.pbState), QStringLiteral("Status:"));
  QCOMPARE(name(f.btnLoad), QStringLiteral("Bitmap laden"));
  QCOMPARE(name(f.txtOut), QStringLiteral("Ausgabe"));

  // Every control as the form's table names it, in the role a reader announces.
  const struct {
    TAccessibleRole Role;
    QAccessible::Role Qt;
  } roles[] = {
      {TAccessibleRole::Grouping, QAccessible::Grouping},
      {TAccessibleRole::Graphic, QAccessible::Graphic},
      {TAccessibleRole::EditableText, QAccessible::EditableText},
      {TAccessibleRole::PushButton, QAccessible::Button},
      {TAccessibleRole::ProgressBar, QAccessible::ProgressBar},
      {TAccessibleRole::StaticText, QAccessible::StaticText},
      {TAccessibleRole::CheckBox, QAccessible::CheckBox},
      {TAccessibleRole::RadioButton, QAccessible::RadioButton},
      {TAccessibleRole::SpinButton, QAccessible::SpinBox},
  };
  // Each control of kFormControls is looked up by its object name. Its name is compared only when
  // the table gives one, and its role only when the role appears in `roles`.
  for (const TControlSpec& spec : kFormControls) {
    auto* control =
        f.findChild<QWidget*>(QString::fromLatin1(spec.Name.data(), qsizetype(spec.Name.size())));
    QVERIFY2(control, spec.Name.data());
    if (!spec.AccessibleName.empty())
      QCOMPARE(name(control), QString::fromUtf8(spec.AccessibleName.data(),
                                                qsizetype(spec.AccessibleName.size())));
    // A bevel is drawing: no name (not the group's caption a second time).
    if (spec.Role == TAccessibleRole::None) QVERIFY(name(control).isEmpty());
    for (const auto& r : roles)
      if (r.Role == spec.Role)
        QCOMPARE(QAccessible::queryAccessibleInterface(control)->role(), r.Qt);
  }
}

// A run over a tall picture in two passes (grey, then the matrix) tells a reader of the bar in
// tenths of each pass, and then of its end. Told of every step the bar draws, Orca met some
// hundred value changes at once when the run ended, and dropped the announcement behind them.
void TestAccessibility::RunTellsItsStepsInTenthsThenItsEnd() {
  TWindow w;
  TfrmMain& f = w.Form;
  // A 40 by 1000 picture with grey checked, so the run makes two passes.
  f.imgIn->Picture().Assign(std::make_unique<TBitmap>(TBitmap::Create24(40, 1000)));
  f.imgIn->PictureChanged();
  f.chkGray->setChecked(true);
  seen.clear();
  f.btnConvert->click();
  int steps = 0;
  int last = -1;
  QString shown;
  // Only value changes of pbState count as steps; `last` keeps the final value, and `shown` keeps
  // the name of the last object shown.
  for (const TEventSeen& e : seen) {
    if (e.Type == QAccessible::ValueChanged && e.Object == f.pbState) {
      ++steps;
      last = e.Position;
    }
    if (e.Type == QAccessible::ObjectShow) shown = e.Text;
  }
  // Each pass from its start to its end: 0, ten tenths, the end, the bar's reset.
  QVERIFY2(steps >= 4 && steps <= 2 * 12 + 2, qPrintable(QString::number(steps)));
  // The last value told must be where the bar ended.
  QCOMPARE(last, f.pbState->Position());
  QCOMPARE(shown, QString::fromUtf8(kRunEndAnnouncement.data(),
                                    qsizetype(kRunEndAnnouncement.size())));
}

// QTEST_MAIN makes the application and runs every private slot; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
