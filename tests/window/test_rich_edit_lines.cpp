// The window's output lines: what reaches the editor, the bytes of its text, and the capacity
// rule at its boundaries, the same table the core's lines pass.

#include <QtTest>

#include "errors.h"
#include "matrix_edit.h"
#include "rich_edit_lines.h"
#include "support/line_capacity_cases.h"

using namespace karvelin;

class TestRichEditLines : public QObject {
  Q_OBJECT

 private slots:
  void KeepsEveryCharacter();
  void Capacity();
  void CapacityBoundaries_data();
  void CapacityBoundaries();
  void HalfLineBreakGoesWithAnEdit();
  void ARunReplacesTheEditedText();
};

void TestRichEditLines::KeepsEveryCharacter() {
  TMatrixEdit editor;
  TRichEditLines lines(editor);
  lines.BeginUpdate();
  lines.Clear();
  lines.Add(
      "a\xA0"
      "b\x80\t");  // no-break space and euro sign
  lines.Add("");
  QCOMPARE(editor.isEmpty(), true);  // nothing reaches the editor during a run
  lines.EndUpdate();
  QCOMPARE(QByteArray::fromStdString(lines.Text()), QByteArray("a\xA0"
                                                               "b\x80\t\r\n\r\n"));
  QCOMPARE(TRichEditLines::EditorText(editor), QString::fromUtf8("a\u00A0b€\t\n\n"));
  QCOMPARE(lines.TextLength(), std::size_t{9});
  lines.Clear();
  QCOMPARE(lines.Text(), std::string());
}

void TestRichEditLines::Capacity() {
  TMatrixEdit editor;
  TRichEditLines lines(editor, 10);
  lines.BeginUpdate();
  lines.Clear();
  lines.Add("12345");  // 7 of 10
  QVERIFY_THROWS_EXCEPTION(EOutOfResources, lines.Add("6789"));
  lines.EndUpdate();
  // What the area took of the failing line stays, and shows.
  QCOMPARE(lines.Text(), std::string("12345\r\n678"));
  QCOMPARE(TRichEditLines::EditorText(editor), QStringLiteral("12345\n678"));
  try {
    lines.Add("x");
    QFAIL("the full area took another line");
  } catch (const EOutOfResources& error) {
    QCOMPARE(QString::fromUtf8(error.what()), QString::fromUtf8(kMsgLineInsertFailed));
  }
}

void TestRichEditLines::CapacityBoundaries_data() {
  QTest::addColumn<int>("index");
  QTest::addColumn<bool>("inRun");
  for (int i = 0; i < int(std::size(test::kLineCapacityCases)); ++i) {
    const char* name = test::kLineCapacityCases[i].Name;
    // During a run the lines collect apart from the editor; outside one they go straight in.
    QTest::addRow("%s, during a run", name) << i << true;
    QTest::addRow("%s, outside a run", name) << i << false;
  }
}

void TestRichEditLines::CapacityBoundaries() {
  QFETCH(int, index);
  QFETCH(bool, inRun);
  const test::TLineCapacityCase& c = test::kLineCapacityCases[index];
  TMatrixEdit editor;
  TRichEditLines lines(editor, c.Capacity);
  if (inRun) lines.BeginUpdate();
  lines.Clear();
  if (!c.Before.empty()) lines.Add(c.Before);
  bool threw = false;
  try {
    lines.Add(c.Line);
  } catch (const EOutOfResources&) {
    threw = true;
  }
  if (inRun) lines.EndUpdate();
  QCOMPARE(threw, !c.Fits);
  QCOMPARE(lines.Text(), std::string(c.Kept));
  QCOMPARE(lines.TextLength(), c.Kept.size());
  QVERIFY(lines.TextLength() <= c.Capacity);
}

void TestRichEditLines::HalfLineBreakGoesWithAnEdit() {
  TMatrixEdit editor;
  TRichEditLines lines(editor, 5);
  QVERIFY_THROWS_EXCEPTION(EOutOfResources, lines.Add("abcd"));
  QCOMPARE(lines.Text(), std::string("abcd\r"));
  QCOMPARE(TRichEditLines::EditorText(editor), QStringLiteral("abcd"));
  // The CR shows as nothing; once the user edits the text, the text is what the editor shows.
  editor.setCursorPosition(editor.text().Length());
  editor.insertPlainText(QStringLiteral("e"));
  QCOMPARE(lines.Text(), std::string("abcde"));
  QCOMPARE(lines.TextLength(), std::size_t{5});
}

// A run writes its lines where the previous text was: what the user typed and its undo history
// are gone, during the run nothing of it counts, and a run that ends after the Clear leaves an
// empty area.
void TestRichEditLines::ARunReplacesTheEditedText() {
  TMatrixEdit editor;
  TRichEditLines lines(editor);
  lines.Add("12\t34\t");
  editor.setCursorPosition(2);
  editor.insertPlainText(QStringLiteral("typed"));
  QVERIFY(editor.isUndoAvailable());

  lines.BeginUpdate();
  lines.Reserve(100);
  lines.Clear();
  QCOMPARE(lines.Text(), std::string());
  QCOMPARE(lines.TextLength(), std::size_t{0});
  lines.Add("5\t");
  lines.Add("6\t");
  QCOMPARE(lines.Text(), std::string("5\t\r\n6\t\r\n"));
  lines.EndUpdate();
  QCOMPARE(TRichEditLines::EditorText(editor), QStringLiteral("5\t\n6\t\n"));
  QCOMPARE(editor.lineCount(), 3);
  QVERIFY(!editor.isUndoAvailable());

  lines.BeginUpdate();
  lines.Clear();
  lines.EndUpdate();
  QVERIFY(editor.isEmpty());
  QCOMPARE(lines.Text(), std::string());
}

QTEST_MAIN(TestRichEditLines)
#include "test_rich_edit_lines.moc"
