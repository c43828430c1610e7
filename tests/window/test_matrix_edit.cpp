// The output area's editing: keys, mouse, clipboard, undo, the input method, and the measures
// it keeps per line, on small texts with the text, caret and selection each must leave.

#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QScrollBar>
#include <QtTest>

#include "matrix_edit.h"

using karvelin::TMatrixEdit;

namespace {

// One key press to send: Text is what the key event carries, and a null Text sends an empty
// string, so keys such as Return or Left type nothing themselves.
struct TKey {
  Qt::Key Key;
  Qt::KeyboardModifiers Modifiers = Qt::NoModifier;
  const char* Text = nullptr;  // what the key types, for a character
};

// Short names for the modifier sets, so the case table rows stay compact.
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

// One keyboard case: text, anchor and caret before; keys sent in order; text, anchor and caret
// expected after. Anchor equal to Caret means no selection, and Anchor above Caret is a backward
// selection, as in "Right collapses a selection" with 3 and 1, which leaves the caret at 3.
struct TKeyCase {
  const char* Name;
  const char* Before;  // UTF-8; "\n" breaks lines
  // Positions count UTF-16 units of the converted text, with a line break as one unit: in
  // "ab\ncd", 3 is the start of "cd".
  qsizetype Anchor;
  qsizetype Caret;
  std::vector<TKey> Keys;
  const char* After;
  qsizetype AnchorAfter;
  qsizetype CaretAfter;
};

// Worked case "Down keeps the column": the caret at 5 is column 5 of "abcdef". Down clamps it to
// the end of "ab" at 9. The second Down returns to column 5 of the third line, which starts at 10,
// giving 15. Each Name becomes a data tag in Keys_data.
const TKeyCase kKeyCases[] = {
    {"typing", "", 0, 0, {{Qt::Key_A, {}, "a"}, {Qt::Key_B, {}, "b"}}, "ab", 2, 2},
    {"typing in a row", "12\t34", 4, 4, {{Qt::Key_7, {}, "7"}}, "12\t374", 5, 5},
    {"Enter breaks the line", "abcd", 2, 2, {{Qt::Key_Return}}, "ab\ncd", 3, 3},
    {"keypad Enter too", "ab", 2, 2, {{Qt::Key_Enter, Qt::KeypadModifier}}, "ab\n", 3, 3},
    {"Backspace joins lines", "ab\ncd", 3, 3, {{Qt::Key_Backspace}}, "abcd", 2, 2},
    {"Backspace at the start", "ab", 0, 0, {{Qt::Key_Backspace}}, "ab", 0, 0},
    {"Delete joins lines", "ab\ncd", 2, 2, {{Qt::Key_Delete}}, "abcd", 2, 2},
    {"Delete at the end", "ab", 2, 2, {{Qt::Key_Delete}}, "ab", 2, 2},
    {"Backspace takes a surrogate pair",
     "a\xF0\x9F\x98\x80"
     "b",
     3,
     3,
     {{Qt::Key_Backspace}},
     "ab",
     1,
     1},
    {"Right steps over a surrogate pair",
     "a\xF0\x9F\x98\x80"
     "b",
     1,
     1,
     {{Qt::Key_Right}},
     "a\xF0\x9F\x98\x80"
     "b",
     3,
     3},
    {"Right at a line's end", "ab\ncd", 2, 2, {{Qt::Key_Right}}, "ab\ncd", 3, 3},
    {"Left at a line's start", "ab\ncd", 3, 3, {{Qt::Key_Left}}, "ab\ncd", 2, 2},
    {"Home and End", "abc\ndef", 5, 5, {{Qt::Key_Home}}, "abc\ndef", 4, 4},
    {"End", "abc\ndef", 5, 5, {{Qt::Key_End}}, "abc\ndef", 7, 7},
    {"Ctrl+Home", "abc\ndef", 5, 5, {{Qt::Key_Home, kCtrl}}, "abc\ndef", 0, 0},
    {"Ctrl+End", "abc\ndef", 1, 1, {{Qt::Key_End, kCtrl}}, "abc\ndef", 7, 7},
    {"Down keeps the column",
     "abcdef\nab\nabcdef",
     5,
     5,
     {{Qt::Key_Down}, {Qt::Key_Down}},
     "abcdef\nab\nabcdef",
     15,
     15},
    {"Down on a short line", "abcdef\nab", 5, 5, {{Qt::Key_Down}}, "abcdef\nab", 9, 9},
    {"Up", "abc\nabc", 6, 6, {{Qt::Key_Up}}, "abc\nabc", 2, 2},
    {"Shift+Right selects",
     "abc",
     0,
     0,
     {{Qt::Key_Right, kShift}, {Qt::Key_Right, kShift}},
     "abc",
     0,
     2},
    {"typing replaces the selection", "abc", 0, 2, {{Qt::Key_X, {}, "x"}}, "xc", 1, 1},
    {"Left collapses a selection", "abcd", 1, 3, {{Qt::Key_Left}}, "abcd", 1, 1},
    {"Right collapses a selection", "abcd", 3, 1, {{Qt::Key_Right}}, "abcd", 3, 3},
    {"Backspace removes the selection", "abcd", 1, 3, {{Qt::Key_Backspace}}, "ad", 1, 1},
    {"Shift+Home", "ab\ncde", 5, 5, {{Qt::Key_Home, kShift}}, "ab\ncde", 5, 3},
    {"Shift+Down", "ab\ncd", 1, 1, {{Qt::Key_Down, kShift}}, "ab\ncd", 1, 4},
    {"Ctrl+Shift+End", "ab\ncd", 1, 1, {{Qt::Key_End, kCtrlShift}}, "ab\ncd", 1, 5},
    {"Ctrl+Right to the next word", "12\t34 56", 0, 0, {{Qt::Key_Right, kCtrl}}, "12\t34 56", 3, 3},
    {"Ctrl+Left to the word's start",
     "12\t34 56",
     8,
     8,
     {{Qt::Key_Left, kCtrl}},
     "12\t34 56",
     6,
     6},
    {"Ctrl+Shift+Left selects a word", "ab cd", 5, 5, {{Qt::Key_Left, kCtrlShift}}, "ab cd", 5, 3},
    {"Ctrl+Backspace deletes a word", "ab cd", 5, 5, {{Qt::Key_Backspace, kCtrl}}, "ab ", 3, 3},
    {"Ctrl+A selects everything", "ab\ncd", 1, 1, {{Qt::Key_A, kCtrl}}, "ab\ncd", 0, 5},
    {"Ctrl+A and Delete empty it",
     "ab\ncd",
     1,
     1,
     {{Qt::Key_A, kCtrl}, {Qt::Key_Delete}},
     "",
     0,
     0},
    {"undo takes typed characters together",
     "x",
     1,
     1,
     {{Qt::Key_A, {}, "a"}, {Qt::Key_B, {}, "b"}, {Qt::Key_Z, kCtrl}},
     "x",
     1,
     1},
    {"undo stops at a line break",
     "",
     0,
     0,
     {{Qt::Key_A, {}, "a"}, {Qt::Key_Return}, {Qt::Key_B, {}, "b"}, {Qt::Key_Z, kCtrl}},
     "a\n",
     2,
     2},
    {"undo brings back the selection",
     "abcd",
     1,
     3,
     {{Qt::Key_Delete}, {Qt::Key_Z, kCtrl}},
     "abcd",
     1,
     3},
    {"redo",
     "",
     0,
     0,
     {{Qt::Key_A, {}, "a"}, {Qt::Key_Z, kCtrl}, {Qt::Key_Z, kCtrlShift}},
     "a",
     1,
     1},
    {"an edit drops what redo had",
     "",
     0,
     0,
     {{Qt::Key_A, {}, "a"}, {Qt::Key_Z, kCtrl}, {Qt::Key_B, {}, "b"}, {Qt::Key_Z, kCtrlShift}},
     "b",
     1,
     1},
    {"Ctrl with a letter types nothing", "ab", 1, 1, {{Qt::Key_K, kCtrl, "\x0B"}}, "ab", 1, 1},
};

// Converts the UTF-8 table strings to QString, so the table's positions are indices into the
// converted text, not byte offsets. The four-byte sequence in the surrogate rows becomes two
// units, so "a" is at 0, the pair at 1 and 2, and "b" at 3.
QString Utf8(const char* text) {
  return QString::fromUtf8(text);
}

// The caret's place as the area draws it, measured afresh by an area that has seen no edits.
QRect FreshCaret(const QString& text, qsizetype caret, const QSize& size) {
  TMatrixEdit fresh;
  fresh.resize(size);
  // Must match the tab stop of the area under test, or tab columns differ and the comparison fails
  // for reasons other than the kept measures.
  fresh.setTabStopDistance(48);
  fresh.setPlainText(text);
  fresh.setCursorPosition(caret);
  // Adding the horizontal scroll value cancels horizontal scrolling, so two areas scrolled to
  // different offsets still compare equal.
  return fresh.cursorRect().translated(fresh.horizontalScrollBar()->value(), 0);
}

}  // namespace

// QTest runs each private slot as a test; Keys runs once per row that Keys_data adds.
class TestMatrixEdit : public QObject {
  Q_OBJECT

 private slots:
  void Keys_data();
  void Keys();
  void PageKeysMoveByAPage();
  void Clipboard();
  void ContextMenuCommands();
  void Mouse();
  void InputMethod();
  void MeasuresSurviveEdits();
  void DrawsTheVisibleColumnsOfALongLine();
  void ScrollBarsWhenNeeded();
};

void TestMatrixEdit::Keys_data() {
  // Only the index travels as an int column, so QFETCH needs no metatype for TKeyCase.
  QTest::addColumn<int>("index");
  for (int i = 0; i < int(std::size(kKeyCases)); ++i) QTest::newRow(kKeyCases[i].Name) << i;
}

void TestMatrixEdit::Keys() {
  QFETCH(int, index);
  const TKeyCase& c = kKeyCases[index];
  TMatrixEdit edit;
  edit.resize(300, 200);
  edit.setPlainText(Utf8(c.Before));
  // The first argument stays as the anchor and the second becomes the caret, as the later
  // anchorPosition and cursorPosition checks show.
  edit.setSelection(c.Anchor, c.Caret);
  // Each key is a Click, a press and then a release, sent straight to the area, which is never
  // shown.
  for (const TKey& key : c.Keys)
    QTest::sendKeyEvent(QTest::Click, &edit, key.Key, key.Text ? Utf8(key.Text) : QString(),
                        key.Modifiers);
  QCOMPARE(edit.toPlainText(), Utf8(c.After));
  QCOMPARE(edit.anchorPosition(), c.AnchorAfter);
  QCOMPARE(edit.cursorPosition(), c.CaretAfter);
}

void TestMatrixEdit::PageKeysMoveByAPage() {
  TMatrixEdit edit;
  const int lineHeight = edit.fontMetrics().lineSpacing();
  // Ten whole lines and a bit show.
  edit.resize(300, 10 * lineHeight + 4 + lineHeight / 2 + 2 * edit.frameWidth() +
                       edit.horizontalScrollBar()->sizeHint().height());
  QStringList lines;
  for (int i = 0; i < 100; ++i) lines << QString::number(i);
  // The lines hold "0" to "99" with no trailing break, so there are exactly 100 lines and line i
  // holds i.
  edit.setPlainText(lines.join(u'\n'));
  edit.show();
  QVERIFY(QTest::qWaitForWindowExposed(&edit));
  // The page is read from the scroll bar instead of being assumed, so the checks hold for any
  // font; the next check only requires a page of at least five lines.
  const qsizetype page = edit.verticalScrollBar()->pageStep();
  QVERIFY(page >= 5);
  QTest::keyClick(&edit, Qt::Key_PageDown);
  QCOMPARE(edit.text().LineOf(edit.cursorPosition()), page);
  QCOMPARE(edit.verticalScrollBar()->value(), page);
  QTest::keyClick(&edit, Qt::Key_PageDown, kShift);
  QCOMPARE(edit.text().LineOf(edit.cursorPosition()), 2 * page);
  // Shift extends the selection from where the caret stood: the start of line page, since the
  // caret stays at column 0.
  QCOMPARE(edit.anchorPosition(), edit.text().LineStart(page));
  QTest::keyClick(&edit, Qt::Key_PageUp);
  QTest::keyClick(&edit, Qt::Key_PageUp);
  QCOMPARE(edit.cursorPosition(), 0);
  QCOMPARE(edit.verticalScrollBar()->value(), 0);
  // The caret line stays in view: the last line scrolls into the bottom row.
  QTest::keyClick(&edit, Qt::Key_End, kCtrl);
  QCOMPARE(edit.verticalScrollBar()->value(), 100 - page);
}

void TestMatrixEdit::Clipboard() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  TMatrixEdit edit;
  edit.setPlainText(QStringLiteral("one\ntwo"));
  // Positions 1 to 6 of "one\ntwo" span "ne\ntw", across the break.
  edit.setSelection(1, 6);
  QTest::keyClick(&edit, Qt::Key_C, kCtrl);
  QCOMPARE(clipboard->text(), QStringLiteral("ne\ntw"));
  QCOMPARE(edit.toPlainText(), QStringLiteral("one\ntwo"));

  // Pasted text takes the area's line breaks, whatever the other program used.
  clipboard->setText(QStringLiteral("a\r\nb\rc\u2029d"));
  // Position 7 is the end of "two", so the paste appends.
  edit.setCursorPosition(7);
  QTest::keyClick(&edit, Qt::Key_V, kCtrl);
  QCOMPARE(edit.toPlainText(), QStringLiteral("one\ntwoa\nb\nc\nd"));
  // The pasted text becomes "a\nb\nc\nd", seven units, so the caret ends at 7 + 7 = 14.
  QCOMPARE(edit.cursorPosition(), 14);
  QCOMPARE(edit.lineCount(), 5);
  // A single Ctrl+Z takes back the whole paste.
  QTest::keyClick(&edit, Qt::Key_Z, kCtrl);
  QCOMPARE(edit.toPlainText(), QStringLiteral("one\ntwo"));

  // Positions 0 to 4 include the line break after "one".
  edit.setSelection(0, 4);
  QTest::keyClick(&edit, Qt::Key_X, kCtrl);
  QCOMPARE(clipboard->text(), QStringLiteral("one\n"));
  QCOMPARE(edit.toPlainText(), QStringLiteral("two"));
  // A no-break space goes out and comes back as itself.
  edit.setPlainText(QStringLiteral("1\u00A02"));
  edit.selectAll();
  edit.copy();
  // Position 3 is the end of the three-unit text, so the copy is appended after itself.
  edit.setCursorPosition(3);
  edit.paste();
  QCOMPARE(edit.toPlainText(), QStringLiteral("1\u00A021\u00A02"));
}

void TestMatrixEdit::ContextMenuCommands() {
  TMatrixEdit edit;
  edit.setPlainText(QStringLiteral("abc"));
  std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  QStringList enabled;
  // Qt appends the shortcut after a tab in action texts; keeping the part before the first tab
  // compares captions only.
  for (QAction* action : menu->actions())
    if (!action->isSeparator() && action->isEnabled())
      enabled << action->text().section(u'\t', 0, 0);
  // Nothing selected and nothing done yet: only Paste (when the clipboard holds text) and
  // Select All.
  QVERIFY(enabled.contains(QStringLiteral("Select All")));
  QVERIFY(!enabled.contains(QStringLiteral("&Copy")));
  QVERIFY(!enabled.contains(QStringLiteral("&Undo")));
  // Matched with startsWith because the text may still carry its shortcut after a tab.
  for (QAction* action : menu->actions())
    if (action->text().startsWith(QStringLiteral("Select All"))) action->trigger();
  QCOMPARE(edit.selectedText(), QStringLiteral("abc"));
  // Delete is looked up in a menu created after the select-all.
  menu.reset(edit.createStandardContextMenu());
  for (QAction* action : menu->actions())
    if (action->text() == QStringLiteral("Delete")) action->trigger();
  // The delete done from the menu is recorded for undo.
  QVERIFY(edit.isEmpty());
  QVERIFY(edit.isUndoAvailable());
}

void TestMatrixEdit::Mouse() {
  TMatrixEdit edit;
  edit.resize(300, 200);
  edit.setPlainText(QStringLiteral("abc def\n12\t345"));
  edit.show();
  QVERIFY(QTest::qWaitForWindowExposed(&edit));
  // Finds the point of a position by moving the caret there to read its rectangle, then restores
  // the anchor and caret, so the measuring leaves the selection under test untouched. It returns
  // the left edge of the caret rectangle at the line's vertical middle.
  const auto pointAt = [&](qsizetype pos) {
    const qsizetype caret = edit.cursorPosition();
    const qsizetype anchor = edit.anchorPosition();
    edit.setCursorPosition(pos);
    const QRect rect = edit.cursorRect();
    edit.setSelection(anchor, caret);
    return QPoint(rect.x(), rect.center().y());
  };
  QWidget* viewport = edit.viewport();
  // In "abc def\n12\t345", position 5 is inside "def". The second line starts at 8, so 12 is
  // before "4" and 13 is before "5".
  QTest::mouseClick(viewport, Qt::LeftButton, {}, pointAt(5));
  QCOMPARE(edit.cursorPosition(), 5);
  QVERIFY(!edit.hasSelection());
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, pointAt(12));
  QCOMPARE(edit.anchorPosition(), 5);
  QCOMPARE(edit.cursorPosition(), 12);
  QTest::mouseDClick(viewport, Qt::LeftButton, {}, pointAt(5));
  QCOMPARE(edit.selectedText(), QStringLiteral("def"));
  // A drag selects from the press to the release.
  QTest::mousePress(viewport, Qt::LeftButton, {}, pointAt(1));
  // The move is built by hand so that it carries the held left button in its button state, as a
  // real drag does.
  QMouseEvent move(QEvent::MouseMove, pointAt(13), viewport->mapToGlobal(pointAt(13)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &move);
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, pointAt(13));
  QCOMPARE(edit.anchorPosition(), 1);
  QCOMPARE(edit.cursorPosition(), 13);
  // Beyond a line's end the click lands at its end; below the last line, on the last line.
  QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(290, pointAt(0).y()));
  // At x 290, past the end of "abc def", the click lands at 7, that line's end.
  QCOMPARE(edit.cursorPosition(), 7);
  QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(pointAt(9).x(), 190));
  // At y 190, below the second line, the click keeps the x of position 9 and lands on the last
  // line at 9.
  QCOMPARE(edit.cursorPosition(), 9);
  // A third click after a double-click selects the line, with its line break.
  QTest::mouseDClick(viewport, Qt::LeftButton, {}, pointAt(2));
  QTest::mouseClick(viewport, Qt::LeftButton, {}, pointAt(2));
  QCOMPARE(edit.selectedText(), QStringLiteral("abc def\n"));
  // A press on the selection may start dragging it: the selection stays until the release,
  // which, without a move, places the caret there.
  QTest::mousePress(viewport, Qt::LeftButton, {}, pointAt(5));
  QCOMPARE(edit.selectedText(), QStringLiteral("abc def\n"));
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, pointAt(5));
  QCOMPARE(edit.cursorPosition(), 5);
  QVERIFY(!edit.hasSelection());
}

void TestMatrixEdit::InputMethod() {
  TMatrixEdit edit;
  edit.setPlainText(QStringLiteral("ab"));
  edit.setCursorPosition(1);
  // Qt delivers input-method events only to widgets with this attribute set.
  QVERIFY(edit.testAttribute(Qt::WA_InputMethodEnabled));
  // A preedit "k" with no attributes: composing text that is not yet committed.
  QInputMethodEvent compose(QStringLiteral("k"), {});
  QApplication::sendEvent(&edit, &compose);
  QCOMPARE(edit.toPlainText(), QStringLiteral("ab"));  // composing changes no text
  // A commit with an empty preedit ends the composition and inserts at the caret: "a" + commit +
  // "b", with the caret after the one inserted unit, at 2.
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("漢"));
  QApplication::sendEvent(&edit, &commit);
  QCOMPARE(edit.toPlainText(), QStringLiteral("a漢b"));
  QCOMPARE(edit.cursorPosition(), 2);
  QCOMPARE(edit.inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("a漢b"));
  QCOMPARE(edit.inputMethodQuery(Qt::ImCursorPosition).toInt(), 2);
  // The input-method rectangle is in widget coordinates: the viewport-relative caret rectangle
  // shifted by the viewport's offset inside the widget.
  QCOMPARE(edit.inputMethodQuery(Qt::ImCursorRectangle).toRect(),
           edit.cursorRect().translated(edit.viewport()->pos()));
  // A replacement before the caret, as some input methods send it.
  QInputMethodEvent replace;
  // Replacement start -1 and length 1 are relative to the caret at 2, so the commit replaces the
  // unit at 1, the character just committed, with "x".
  replace.setCommitString(QStringLiteral("x"), -1, 1);
  QApplication::sendEvent(&edit, &replace);
  QCOMPARE(edit.toPlainText(), QStringLiteral("axb"));
}

// The area keeps what it measured of a line across edits; wherever the caret goes afterwards, it
// must stand where an area that measures the edited text from scratch puts it.
void TestMatrixEdit::MeasuresSurviveEdits() {
  QString row;
  // The numbers vary in digit count (i = 3 gives "111", i = 300 gives "11100"), and a tab follows
  // each, so tab widths vary along a line of about 700 cells.
  for (int i = 0; i < 700; ++i) row += QString::number(i * 37 % 100000) + u'\t';
  TMatrixEdit edit;
  edit.resize(400, 200);
  edit.setTabStopDistance(48);
  // Two identical long lines.
  edit.setPlainText(row + u'\n' + row);
  const struct {
    qsizetype Caret;
    const char* Typed;
  } edits[] = {{300, "1234567"}, {5, "\t"}, {1000, "\n"}, {2, "99"}};
  for (const auto& e : edits) {
    edit.setCursorPosition(e.Caret);
    edit.insertPlainText(QString::fromLatin1(e.Typed));
    // The checks cover the start of the text, just past the edit point, the end of the first line,
    // the end of the last line, and the middle of the text.
    for (const qsizetype caret :
         {qsizetype{0}, e.Caret + 1, edit.text().LineEnd(0),
          edit.text().LineEnd(edit.lineCount() - 1), edit.text().Length() / 2}) {
      edit.setCursorPosition(caret);
      QCOMPARE(edit.cursorRect().translated(edit.horizontalScrollBar()->value(), 0),
               FreshCaret(edit.toPlainText(), caret, edit.size()));
    }
  }
  // Undo goes back through the same measures.
  while (edit.isUndoAvailable()) edit.undo();
  QCOMPARE(edit.toPlainText(), row + u'\n' + row);
  edit.setCursorPosition(edit.text().LineEnd(0));
  QCOMPARE(edit.cursorRect().translated(edit.horizontalScrollBar()->value(), 0),
           FreshCaret(edit.toPlainText(), edit.cursorPosition(), edit.size()));
}

// A line far wider than the area: what shows after a jump to its end is its end, drawn.
void TestMatrixEdit::DrawsTheVisibleColumnsOfALongLine() {
  TMatrixEdit edit;
  edit.resize(200, 100);
  QPalette colors = edit.palette();
  // White base and black text let dark-pixel counting find exactly the drawn glyphs.
  colors.setColor(QPalette::Base, Qt::white);
  colors.setColor(QPalette::Text, Qt::black);
  edit.setPalette(colors);
  // 20000 spaces put "WWWW" far beyond the 200-pixel width, so the first view holds no ink.
  edit.setPlainText(QString(20000, u' ') + QStringLiteral("WWWW"));
  edit.show();
  QVERIFY(QTest::qWaitForWindowExposed(&edit));
  const auto inked = [&] {
    const QImage shown = edit.viewport()->grab().toImage();
    int dark = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) dark += qGray(shown.pixel(x, y)) < 128;
    return dark;
  };
  edit.clearFocus();  // no caret in the picture
  // At scroll 0 only spaces show, so nothing is dark.
  QCOMPARE(inked(), 0);
  // Moving the caret to the end must scroll it into view, so the far columns are drawn.
  edit.setCursorPosition(edit.text().Length());
  QVERIFY(edit.horizontalScrollBar()->value() > 0);
  QVERIFY(inked() > 10);
}

void TestMatrixEdit::ScrollBarsWhenNeeded() {
  TMatrixEdit edit;
  edit.resize(200, 100);
  edit.show();
  QVERIFY(QTest::qWaitForWindowExposed(&edit));
  edit.setPlainText(QStringLiteral("short"));
  // Short text fits, so neither bar has any range.
  QCOMPARE(edit.horizontalScrollBar()->maximum(), 0);
  QCOMPARE(edit.verticalScrollBar()->maximum(), 0);
  // A line of 400 sevens and 50 breaks, 51 lines in all, exceeds the 200 by 100 area both ways.
  edit.setPlainText(QString(400, u'7') + QString(50, u'\n'));
  QVERIFY(edit.horizontalScrollBar()->maximum() > 0);
  QVERIFY(edit.verticalScrollBar()->maximum() > 0);
  // QTRY_VERIFY processes events and retries until a timeout, since bar visibility can change only
  // after a later layout pass.
  QTRY_VERIFY(edit.horizontalScrollBar()->isVisible());
  QTRY_VERIFY(edit.verticalScrollBar()->isVisible());
}

// QTEST_MAIN creates the application and runs the slots; the moc include is needed because a
// Q_OBJECT class is defined in this file.
QTEST_MAIN(TestMatrixEdit)
#include "test_matrix_edit.moc"
