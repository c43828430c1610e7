/*
 * Gives screen readers a view of the program's own widgets through Qt accessibility. A factory,
 * installed once, maps class names to interfaces: the matrix editor to editable multi-line text,
 * the up-down arrows and progress bar to values, nameless bevels to borders, and fixed roles for
 * the main window, the notice label and the picture display. Text positions are TTextPos values
 * capped to int for Qt. The Notify functions turn changes into Qt's events, sent to a sink set by
 * SetAccessibleEventSink or else to Qt, and only when a sink is set or Qt reports an active
 * client. Announce speaks through a hidden, zero-sized label that it shows again.
 */
#include "accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>

#include "form_layout.h"
#include "matrix_edit.h"
#include "progress_bar.h"
#include "up_down.h"

namespace karvelin {

namespace {

// A change event carries the changed text; beyond this many characters (a whole matrix) it
// carries the start only, and a reader asks for the rest by range.
constexpr TTextPos kEventTextLimit = TTextPos{1} << 16;

// When set, every event goes here instead of to Qt, and Announce sends its show event here too.
TAccessibleEventSink eventSink = nullptr;

// Lets the Notify functions skip building events, and copying text into them, when nobody listens.
bool EventsWanted() {
  return eventSink || QAccessible::isActive();
}

void Send(QAccessibleEvent& event) {
  if (eventSink)
    eventSink(&event);
  else
    QAccessible::updateAccessibility(&event);
}

// One object answers as the widget and, through interface_cast, as its text and editable-text
// interfaces; every call reads or changes the TMatrixEdit and its model.
class TAccessibleMatrixEdit : public QAccessibleWidget,
                              public QAccessibleTextInterface,
                              public QAccessibleEditableTextInterface {
 public:
  explicit TAccessibleMatrixEdit(TMatrixEdit* edit)
      : QAccessibleWidget(edit, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
      return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
  }

  // --- QAccessibleTextInterface ---
  void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = 0;
    // The editor has at most one selection; any other index, or no selection, leaves both offsets
    // zero.
    if (selectionIndex != 0 || !Edit().hasSelection()) return;
    const TTextRange range = Edit().model().Selection();
    *startOffset = Offset(range.Start);
    *endOffset = Offset(range.End);
  }
  int selectionCount() const override { return Edit().hasSelection() ? 1 : 0; }
  void addSelection(int startOffset, int endOffset) override {
    setSelection(0, startOffset, endOffset);
  }
  void removeSelection(int selectionIndex) override {
    if (selectionIndex == 0) Edit().setCursorPosition(Edit().cursorPosition());
  }
  void setSelection(int selectionIndex, int startOffset, int endOffset) override {
    if (selectionIndex == 0) Edit().setSelection(startOffset, endOffset);
  }
  int cursorPosition() const override { return Offset(Edit().cursorPosition()); }
  void setCursorPosition(int position) override { Edit().setCursorPosition(position); }
  // Offsets are clamped into the text and a negative end means its end: with length 10, text(4,
  // -1) gives 4 to 10, and text(12, 3) clamps to 10 to 10, an empty string.
  QString text(int startOffset, int endOffset) const override {
    const TTextPos start = std::clamp<TTextPos>(startOffset, 0, Length());
    const TTextPos end =
        endOffset < 0 ? Length() : std::clamp<TTextPos>(endOffset, start, Length());
    return Edit().textRange(start, end - start);
  }
  QString text(QAccessible::Text t) const override { return QAccessibleWidget::text(t); }
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                           int* endOffset) const override {
    // The unit before is the one holding the last position ahead of this unit's start: in "abc",
    // offset 1 with CharBoundary is 1 to 2, so Boundary(0) answers "a" with offsets 0 and 1; at
    // the start both offsets are -1.
    const TTextRange at = Boundary(offset, boundaryType);
    if (at.Start <= 0) return Nothing(startOffset, endOffset);
    return Answer(Boundary(static_cast<int>(at.Start - 1), boundaryType), startOffset, endOffset);
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                          int* endOffset) const override {
    const TTextRange at = Boundary(offset, boundaryType);
    // The unit after starts where this one ends; a unit reaching the end of the text has none
    // after it.
    if (at.End >= Length()) return Nothing(startOffset, endOffset);
    return Answer(Boundary(static_cast<int>(at.End), boundaryType), startOffset, endOffset);
  }
  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                       int* endOffset) const override {
    return Answer(Boundary(offset, boundaryType), startOffset, endOffset);
  }
  int characterCount() const override { return Offset(Length()); }
  // The editor gives viewport coordinates; Qt wants screen coordinates, so the corner is mapped
  // and the size kept.
  QRect characterRect(int offset) const override {
    const QRect local = Edit().characterRect(offset);
    return QRect(Edit().viewport()->mapToGlobal(local.topLeft()), local.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    const QPoint local = Edit().viewport()->mapFromGlobal(point);
    // A point outside the visible viewport has no character, answered with -1.
    if (!Edit().viewport()->rect().contains(local)) return -1;
    return Offset(Edit().positionAt(local));
  }
  void scrollToSubstring(int startIndex, int endIndex) override {
    // Through the caret, which the view follows; the selection shows the substring.
    Edit().setSelection(endIndex, startIndex);
  }
  QString attributes(int offset, int* startOffset, int* endOffset) const override {
    // One font and colour for the whole text.
    *startOffset = 0;
    *endOffset = characterCount();
    Q_UNUSED(offset);
    return {};
  }

  // --- QAccessibleEditableTextInterface ---
  void deleteText(int startOffset, int endOffset) override {
    replaceText(startOffset, endOffset, {});
  }
  void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
  void replaceText(int startOffset, int endOffset, const QString& text) override {
    // A reversed range is swapped so the length is never negative: replaceText(7, 3, "x") replaces
    // four characters from 3.
    if (endOffset < startOffset) std::swap(startOffset, endOffset);
    Edit().model().Replace(
        startOffset, endOffset - startOffset,
        {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())});
  }

 private:
  // The factory makes this interface only for TMatrixEdit objects, so the cast of widget() holds.
  TMatrixEdit& Edit() const { return *static_cast<TMatrixEdit*>(widget()); }
  TTextPos Length() const { return Edit().text().Length(); }
  // Positions beyond int's range are reported as its maximum, so the tail of very long text shares
  // one offset.
  static int Offset(TTextPos pos) {
    return static_cast<int>(std::min<TTextPos>(pos, std::numeric_limits<int>::max()));
  }

  // The unit of text of kind `type` that holds `offset`.
  TTextRange Boundary(int offset, QAccessible::TextBoundaryType type) const {
    const TTextBuffer& text = Edit().text();
    const TTextPos pos = std::clamp<TTextPos>(offset, 0, text.Length());
    switch (type) {
      case QAccessible::CharBoundary: {
        if (pos >= text.Length()) return TTextRange{pos, pos};
        // A high surrogate followed by a low one is one character of two units; a lone half counts
        // as one.
        const bool pair = IsHighSurrogate(text.At(pos)) && pos + 1 < text.Length() &&
                          IsLowSurrogate(text.At(pos + 1));
        return {pos, pos + (pair ? 2 : 1)};
      }
      case QAccessible::WordBoundary: {
        const TTextRange word = Edit().model().WordAt(pos);
        // Between words WordAt gives an empty range, so the single character there is the unit and
        // a reader still moves on; at the end the range is empty.
        if (word.Start != word.End) return word;
        return {pos, std::min(pos + 1, text.Length())};
      }
      case QAccessible::SentenceBoundary:
      case QAccessible::ParagraphBoundary:
      // Sentences and paragraphs are taken as lines: in "ab\ncd", offset 1 gives 0 to 3, "ab" with
      // its break, and the last line ends at the text's length.
      case QAccessible::LineBoundary: {
        // A line with its line break, as readers expect it.
        const TTextPos line = text.LineOf(pos);
        const TTextPos end = line + 1 < text.LineCount() ? text.LineStart(line + 1) : text.Length();
        return {text.LineStart(line), end};
      }
      case QAccessible::NoBoundary:
        break;
    }
    // NoBoundary, and any type not listed, means the whole text.
    return {0, text.Length()};
  }
  QString Answer(TTextRange range, int* startOffset, int* endOffset) const {
    *startOffset = Offset(range.Start);
    *endOffset = Offset(range.End);
    return Edit().textRange(range.Start, range.End - range.Start);
  }
  static QString Nothing(int* startOffset, int* endOffset) {
    *startOffset = *endOffset = -1;
    return {};
  }
};

// A value with a range: the spin button of the up-down arrows and the progress bar.
class TAccessibleValue : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  // Only the spin button registers the TUpDown Click signal as the one that controls it.
  TAccessibleValue(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {
    if (role == QAccessible::SpinBox) {
      addControllingSignal(QStringLiteral("Click(karvelin::TUpDown::TUDBtnType)"));
    }
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  // The arrows are parts of the spin button, not controls of their own.
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return QString::number(Value());
    return QAccessibleWidget::text(t);
  }

  QStringList actionNames() const override {
    // The progress bar has no actions of its own beyond the base widget's; the spin button offers
    // increase and decrease.
    if (role() != QAccessible::SpinBox) return QAccessibleWidget::actionNames();
    return {increaseAction(), decreaseAction()};
  }
  void doAction(const QString& actionName) override {
    // Each action clicks the matching arrow, so the same handlers run as for a mouse click.
    if (auto* upDown = qobject_cast<TUpDown*>(widget())) {
      if (actionName == increaseAction()) upDown->UpButton()->click();
      if (actionName == decreaseAction()) upDown->DownButton()->click();
      return;
    }
    QAccessibleWidget::doAction(actionName);
  }

  QVariant currentValue() const override { return Value(); }
  void setCurrentValue(const QVariant& value) override {
    // Only the arrows change the position, each step as a click of its own (the handler runs).
    auto* upDown = qobject_cast<TUpDown*>(widget());
    if (!upDown) return;
    // The target is clamped to the range first, so a request for 50 with Max 10 aims at 10, a
    // position the arrows can reach.
    const int target = std::clamp(value.toInt(), upDown->Min(), upDown->Max());
    while (upDown->Position() < target) upDown->UpButton()->click();
    while (upDown->Position() > target) upDown->DownButton()->click();
  }
  QVariant maximumValue() const override {
    if (auto* upDown = qobject_cast<TUpDown*>(widget())) return upDown->Max();
    // Anything that is not a TUpDown here is a TProgressBar, the only other class the factory
    // gives this interface.
    return static_cast<TProgressBar*>(widget())->Max();
  }
  QVariant minimumValue() const override {
    if (auto* upDown = qobject_cast<TUpDown*>(widget())) return upDown->Min();
    return static_cast<TProgressBar*>(widget())->Min();
  }
  QVariant minimumStepSize() const override { return 1; }

 private:
  int Value() const {
    if (auto* upDown = qobject_cast<TUpDown*>(widget())) return upDown->Position();
    return static_cast<TProgressBar*>(widget())->Position();
  }
};

// A drawn decoration of the form (a bevel): a border without a name of its own, which a reader
// passes over instead of naming it after the group around it.
class TAccessibleDecoration : public QAccessibleWidget {
 public:
  explicit TAccessibleDecoration(QWidget* widget)
      : QAccessibleWidget(widget, QAccessible::Border) {}
  // Empty for every kind of text, so the border carries no name or description.
  QString text(QAccessible::Text) const override { return {}; }
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  // A bare QFrame is looked up by its object name among the form's control specs; only one whose
  // role is None becomes a decoration, any other keeps Qt's default.
  if (className == QLatin1String("QFrame")) {
    const QByteArray name = object->objectName().toLatin1();
    const TControlSpec* spec =
        FindSpec(std::string_view(name.constData(), static_cast<std::size_t>(name.size())));
    if (spec && spec->Role == TAccessibleRole::None)
      return new TAccessibleDecoration(static_cast<QWidget*>(object));
  }
  if (className == QLatin1String("karvelin::TMatrixEdit"))
    return new TAccessibleMatrixEdit(static_cast<TMatrixEdit*>(object));
  if (className == QLatin1String("karvelin::TUpDown"))
    return new TAccessibleValue(static_cast<QWidget*>(object), QAccessible::SpinBox);
  // The main window is a window to a reader, not the filler a bare widget would be.
  if (className == QLatin1String("karvelin::TfrmMain"))
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
  // The notice label that Announce makes is a notification, so its showing is read out.
  if (className == QLatin1String("QLabel") && object->objectName() == QLatin1String("notice"))
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Notification);
  // The picture display is a picture to a reader.
  if (className == QLatin1String("karvelin::TImage"))
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
  if (className == QLatin1String("karvelin::TProgressBar"))
    return new TAccessibleValue(static_cast<QWidget*>(object), QAccessible::ProgressBar);
  // For every other class Qt falls back to its own interfaces.
  return nullptr;
}

}  // namespace

void InstallAccessibility() {
  // A function-local static is initialised once, so repeated calls install the factory only the
  // first time.
  static const bool installed = [] {
    QAccessible::installFactory(Factory);
    return true;
  }();
  Q_UNUSED(installed);
}

void Announce(QWidget& window, const QString& text) {
  InstallAccessibility();
  // An existing direct child named "notice" is reused, so every announcement goes through one
  // label per window.
  auto* notice = window.findChild<QLabel*>(QStringLiteral("notice"), Qt::FindDirectChildrenOnly);
  if (!notice) {
    notice = new QLabel(&window);
    notice->setObjectName(QStringLiteral("notice"));
    // Nothing of it on the screen.
    notice->setGeometry(0, 0, 0, 0);
  }
  // Hidden before the text changes, so even a label already shown appears anew with the new text.
  notice->hide();
  notice->setText(text);
  notice->setAccessibleName(text);
  // Showing is what a reader announces.
  notice->show();
  if (eventSink) {
    QAccessibleEvent shown(notice, QAccessible::ObjectShow);
    eventSink(&shown);
  }
}

void SetAccessibleEventSink(TAccessibleEventSink sink) {
  eventSink = sink;
}

// The inserted text is read from the editor after the change and capped at kEventTextLimit: 100000
// inserted units give an event carrying the first 65536. The removed text stands as that many
// spaces.
void NotifyTextChanged(TMatrixEdit& edit, long long pos, long long removed, long long inserted) {
  if (!EventsWanted()) return;
  const int at = static_cast<int>(std::min<TTextPos>(pos, std::numeric_limits<int>::max()));
  const QString added = edit.textRange(pos, std::min(inserted, kEventTextLimit));
  // The removed text is gone; its length is what counts, as Qt's own editors report it.
  const QString gone(std::min(removed, kEventTextLimit), u' ');
  // Only a pure insertion or a pure removal has an event of its own; a change doing both is one
  // update.
  if (removed == 0) {
    QAccessibleTextInsertEvent event(&edit, at, added);
    Send(event);
  } else if (inserted == 0) {
    QAccessibleTextRemoveEvent event(&edit, at, gone);
    Send(event);
  } else {
    QAccessibleTextUpdateEvent event(&edit, at, gone, added);
    Send(event);
  }
}

// A selection change is sent first, with the cursor position in it; a cursor event follows in
// every case.
void NotifyCaretMoved(TMatrixEdit& edit, bool selectionChanged) {
  if (!EventsWanted()) return;
  const auto offset = [](TTextPos pos) {
    return static_cast<int>(std::min<TTextPos>(pos, std::numeric_limits<int>::max()));
  };
  if (selectionChanged) {
    const TTextRange range = edit.model().Selection();
    QAccessibleTextSelectionEvent event(&edit, offset(range.Start), offset(range.End));
    event.setCursorPosition(offset(edit.cursorPosition()));
    Send(event);
  }
  QAccessibleTextCursorEvent event(&edit, offset(edit.cursorPosition()));
  Send(event);
}

void NotifyValueChanged(QWidget& control, int value) {
  if (!EventsWanted()) return;
  QAccessibleValueChangeEvent event(&control, value);
  Send(event);
}

}  // namespace karvelin
