#pragma once

// What the window tests share: one fake for the dialogs and the error box, answering from queues
// (nothing queued: cancelled) and counting what the window asked, the window built over it, and
// helpers that show the window, walk its tab order and send it mouse events.

#include <QApplication>
#include <QMouseEvent>
#include <QStringList>
#include <QtTest>
#include <deque>
#include <functional>
#include <optional>

#include "dialogs.h"
#include "main.h"
#include "matrix_edit.h"

namespace karvelin::test {

class TFakeDialogs : public TDialogs {
 public:
  // One answer per use, in order: a name, or nothing (cancelled).
  std::deque<std::optional<QString>> OpenAnswers;
  std::deque<std::optional<QString>> SaveAnswers;
  // The font dialog's answer; unset: cancelled.
  std::function<std::optional<TQtFontChoice>(QWidget*, const TQtFontChoice&)> FontAnswer;

  // What the window asked: the names offered to the file dialogs, the beeps, the error boxes.
  QStringList OpenOffered;
  QStringList SaveOffered;
  int OpenCalls = 0;
  int SaveCalls = 0;
  int FontCalls = 0;
  int Beeps = 0;
  QStringList ErrorTitles;
  QStringList Errors;

  std::optional<QString> OpenBitmapFileName(QWidget*, const QString& initialName) override {
    ++OpenCalls;
    OpenOffered << initialName;
    return Next(OpenAnswers);
  }
  std::optional<QString> SaveTextFileName(QWidget*, const QString& initialName) override {
    ++SaveCalls;
    SaveOffered << initialName;
    return Next(SaveAnswers);
  }
  std::optional<TQtFontChoice> ChooseFont(QWidget* parent, const TQtFontChoice& initial) override {
    ++FontCalls;
    return FontAnswer ? FontAnswer(parent, initial) : std::nullopt;
  }
  void ShowError(QWidget*, const QString& title, const QString& message) override {
    ErrorTitles << title;
    Errors << message;
  }
  void Beep() override { ++Beeps; }

 private:
  static std::optional<QString> Next(std::deque<std::optional<QString>>& answers) {
    if (answers.empty()) return std::nullopt;
    const std::optional<QString> answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

// The window over the fake, as the program builds it.
struct TWindow {
  TFakeDialogs Dialogs;
  TfrmMain Form{Dialogs};
};

// Shows the window and gives it the keyboard, as the message loop does at start.
inline void Activate(TfrmMain& form) {
  form.show();
  QApplication::setActiveWindow(&form);
  form.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&form));
}

// The focused control's name, then after each of `steps` Tab keys.
inline QStringList TabWalk(int steps) {
  const auto focused = [] {
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                       : QStringLiteral("<none>");
  };
  QStringList names{focused()};
  for (int i = 0; i < steps; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    names << focused();
  }
  return names;
}

// A mouse event at (5, 5) of `widget`, moved `globalDx` pixels to the right on the screen.
inline void SendMouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button, int globalDx) {
  const QPoint local(5, 5);
  const QPoint global = widget->mapToGlobal(local) + QPoint(globalDx, 0);
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
  QMouseEvent event(type, QPointF(widget->mapFromGlobal(global)), QPointF(global),
                    type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

// No wrapping: the end of the text line stands on the same screen line as its start.
inline bool ShowsAsOneLine(TMatrixEdit& edit, qsizetype line) {
  edit.setCursorPosition(edit.text().LineStart(line));
  const int top = edit.cursorRect().top();
  edit.setCursorPosition(edit.text().LineEnd(line));
  return edit.cursorRect().top() == top &&
         edit.cursorRect().height() == edit.fontMetrics().lineSpacing();
}

// The output area's text as a save writes it.
inline QString SavedText(TfrmMain& form) {
  return QString::fromStdString(form.Lines().Text());
}

}  // namespace karvelin::test
