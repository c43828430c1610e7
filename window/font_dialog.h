#pragma once

// The output area's font dialog: Qt's font dialog (face, style, size, script, strike-out,
// underline) with the text colour that it lacks, chosen from the sixteen standard colours.

#include <QDialog>

#include "dialogs.h"

class QComboBox;
class QFontDialog;

namespace karvelin {

class TFontDialog : public QDialog {
  Q_OBJECT

 public:
  TFontDialog(QWidget* parent, const TQtFontChoice& choice);

  // The choice as the dialog shows it now: what OK hands to the window. The size is a pixel
  // height; face and size that the user left alone are returned exactly as they came in.
  TQtFontChoice Choice() const;

 private:
  TQtFontChoice initial_;
  QFontDialog* dlgFont = nullptr;
  QComboBox* cmbColor = nullptr;
  // Qt's writing-system box inside dlgFont, when it can be found.
  QComboBox* cmbScript = nullptr;
  // What dlgFont showed before the user touched it.
  QFont shown_;
  int initialScript_ = -1;
  int initialColor_ = 0;
};

// The pixel height of a font of `points` on a device of `dotsPerInch`, rounded to nearest, at
// least 1.
int PointsToPixels(qreal points, qreal dotsPerInch);

}  // namespace karvelin
