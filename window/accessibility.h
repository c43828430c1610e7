#pragma once

// What screen readers see of the window's own controls: the output area as an editable
// multi-line text (its text handed out by range, line and word, its caret and selection, with
// events for every change), the up-down arrows as a spin button and the progress bar as a
// progress bar, each with its value and range. Qt's own controls bring their own.

#include <cstddef>

class QAccessibleEvent;
class QString;
class QWidget;

namespace karvelin {

class TMatrixEdit;

// Has Qt build the interfaces of TMatrixEdit, TUpDown and TProgressBar; once is enough, more
// calls do nothing.
void InstallAccessibility();

// Where the change events go instead of to Qt (which drops them while no assistive technology
// listens): for a test that records them. nullptr: to Qt again.
using TAccessibleEventSink = void (*)(QAccessibleEvent* event);
void SetAccessibleEventSink(TAccessibleEventSink sink);

// Tell an assistive technology, where one listens, what changed. Cheap when none does.
void NotifyTextChanged(TMatrixEdit& edit, long long pos, long long removed, long long inserted);
void NotifyCaretMoved(TMatrixEdit& edit, bool selectionChanged);
void NotifyValueChanged(QWidget& control, int value);

// Tells a reader `text` as a notification, wherever the focus is: a notification of the window
// (invisible on the screen) takes the text and shows itself anew.
void Announce(QWidget& window, const QString& text);

}  // namespace karvelin
