// A failure inside one of the output area's events goes no further than the area's guard: a
// paste that cannot allocate shows the general error box, and the window goes on with its text as
// it was. The allocation fails through this program's own operator new, which refuses every
// request from a set size on while the test arms it.

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QtTest>
#include <atomic>
#include <cstdlib>
#include <new>

#include "window_fixture.h"

namespace {

// Requests of at least this many bytes fail while armed; 0: none fails.
std::atomic<std::size_t> failFrom{0};

}  // namespace

void* operator new(std::size_t size) {
  const std::size_t limit = failFrom.load(std::memory_order_relaxed);
  if (limit != 0 && size >= limit) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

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
    failFrom = 1 << 20;
    way.Paste();
    failFrom = 0;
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
