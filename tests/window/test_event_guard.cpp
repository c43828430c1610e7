// A failure inside one of the output area's events goes no further than the area's guard: a
// paste that cannot allocate shows the general error box, and the window goes on with its text as
// it was. The allocation fails through the test's own operator new (support/failing_new.h).

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QtTest>

#include "support/failing_new.h"
#include "window_fixture.h"

namespace karvelin::test {

class TestEventGuard : public QObject {
  Q_OBJECT

 private slots:
  void PasteThatCannotAllocateShowsTheErrorBox();
};

void TestEventGuard::PasteThatCannotAllocateShowsTheErrorBox() {
  TWindow w;
  Activate(w.Form);
  TMatrixEdit* edit = w.Form.txtOut;
  edit->setPlainText(QStringLiteral("keep"));
  edit->setFocus();
  QTRY_VERIFY(edit->hasFocus());
  edit->setCursorPosition(4);
  // A megabyte of text (Qt's own strings do not come through operator new).
  QGuiApplication::clipboard()->setText(QString(1 << 20, u'7'));
  const struct {
    const char* Name;
    std::function<void()> Paste;
  } ways[] = {
      {"Ctrl+V", [&] { QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier); }},
      {"Shift+Insert", [&] { QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier); }},
      {"the menu", [&] {
         QMenu* menu = edit->createStandardContextMenu();
         for (QAction* action : menu->actions())
           if (action->text().contains(QStringLiteral("Paste"))) action->trigger();
         delete menu;
       }},
  };
  int errors = 0;
  for (const auto& way : ways) {
    {
      const TFailingAllocations failing(1 << 20);
      way.Paste();
    }
    ++errors;
    QCOMPARE(w.Dialogs.Errors.size(), errors);
    QCOMPARE(w.Dialogs.Errors.back(), QStringLiteral("Zu wenig Arbeitsspeicher."));
    QCOMPARE(edit->toPlainText(), QStringLiteral("keep"));
    QVERIFY2(!edit->isUndoAvailable(), way.Name);
  }
  // The window goes on: typing and a paste that fits work as before.
  QTest::keyClicks(edit, QStringLiteral("!"));
  QCOMPARE(edit->toPlainText(), QStringLiteral("keep!"));
  QGuiApplication::clipboard()->setText(QStringLiteral("12"));
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(edit->toPlainText(), QStringLiteral("keep!12"));
  QVERIFY(w.Form.isVisible());
}

}  // namespace karvelin::test

QTEST_MAIN(karvelin::test::TestEventGuard)
#include "test_event_guard.moc"
