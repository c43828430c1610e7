#pragma once

// The one seam through which the window runs its modal dialogs, message box and beep, so that
// tests can answer them. TQtDialogs is the real thing, on Qt's own (non-native) dialogs placed
// horizontally centred with the top edge at a third of the free screen height.

#include <QColor>
#include <QFont>
#include <QString>
#include <optional>

class QPoint;
class QRect;
class QSize;
class QWidget;

namespace karvelin {

// What the font dialog edits: the font (face, pixel height, weight, italic, underline, strike-out)
// and the text colour.
struct TQtFontChoice {
  QFont Font;
  QColor Color;
  // Set by the dialog: whether the user changed the colour or the script/face.
  bool ColorChanged = false;
  bool ScriptChanged = false;
};

// The open dialog's settings: filter "Bitmaps|*.bmp", must exist, no default extension.
// The save dialog's: filter "Text|*.txt", default extension "txt", confirm replace, folder must
// exist.
class TDialogs {
 public:
  virtual ~TDialogs() = default;
  // The chosen file's full path, or nothing when cancelled. `initialName` is offered first.
  virtual std::optional<QString> OpenBitmapFileName(QWidget* parent,
                                                    const QString& initialName) = 0;
  virtual std::optional<QString> SaveTextFileName(QWidget* parent, const QString& initialName) = 0;
  // The chosen font and colour, or nothing when cancelled.
  virtual std::optional<TQtFontChoice> ChooseFont(QWidget* parent,
                                                  const TQtFontChoice& initial) = 0;
  // The modal critical message box with an OK button.
  virtual void ShowError(QWidget* parent, const QString& title, const QString& message) = 0;
  // The platform's default beep.
  virtual void Beep() = 0;
};

class TQtDialogs : public TDialogs {
 public:
  std::optional<QString> OpenBitmapFileName(QWidget* parent, const QString& initialName) override;
  std::optional<QString> SaveTextFileName(QWidget* parent, const QString& initialName) override;
  std::optional<TQtFontChoice> ChooseFont(QWidget* parent, const TQtFontChoice& initial) override;
  void ShowError(QWidget* parent, const QString& title, const QString& message) override;
  void Beep() override;
};

// Has a dialog placed, whenever it is shown, at left = (screen width - outer width) / 2 and
// top = (free screen height - outer height) / 3 on the screen of `anchor` (or the primary
// screen), by its outer size once the window manager's frame is known (TPlaceByFrame).
void PlaceDialog(QWidget* dialog, QWidget* anchor);

// The top-left corner that PlaceDialog gives a dialog of size `dialog` on a screen whose whole
// area is `screen` and whose area left free by task bars and docks is `available`: the form's
// DialogPosition (geometry.h) in Qt's types.
QPoint DialogPosition(const QRect& screen, const QRect& available, const QSize& dialog);

// The message of the general error box: the form's ErrorBoxText (main_form.h) in Qt's types.
QString ErrorBoxText(const QString& message);

}  // namespace karvelin
