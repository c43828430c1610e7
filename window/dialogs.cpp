#include "dialogs.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include "font_dialog.h"
#include "geometry.h"
#include "main_form.h"
#include "placement.h"

namespace karvelin {
namespace {

// Qt's own save dialog takes a name in a folder that does not exist and leaves the failure to the
// save; this one refuses it and stays open, as it does for a missing file when opening.
class TSaveFileDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

  void accept() override {
    const QStringList files = selectedFiles();
    if (!files.isEmpty()) {
      const QFileInfo info(files.first());
      if (!info.isDir() && !info.absoluteDir().exists()) {
        // Qt's own wording, so that its translations apply.
        QMessageBox::warning(
            this, windowTitle(),
            QFileDialog::tr("%1\nDirectory not found.\nPlease verify the correct directory name "
                            "was given.")
                .arg(QDir::toNativeSeparators(info.absolutePath())));
        return;
      }
    }
    QFileDialog::accept();
  }
};

void SetUpFileDialog(QFileDialog& dialog, const QString& filter, QWidget* parent,
                     const QString& initialName) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // Shows the filter as its description alone, as in "Bitmaps".
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setOption(QFileDialog::ReadOnly, false);
  dialog.setNameFilter(filter);
  if (!initialName.isEmpty()) dialog.selectFile(initialName);
  PlaceDialog(&dialog, parent);
}

std::optional<QString> RunFileDialog(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty() || files.first().isEmpty()) return std::nullopt;
  return files.first();
}

}  // namespace

std::optional<QString> TQtDialogs::OpenBitmapFileName(QWidget* parent, const QString& initialName) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // The file must exist, and with it its folder; any extension is accepted.
  dialog.setFileMode(QFileDialog::ExistingFile);
  SetUpFileDialog(dialog, QStringLiteral("Bitmaps (*.bmp)"), parent, initialName);
  return RunFileDialog(dialog);
}

std::optional<QString> TQtDialogs::SaveTextFileName(QWidget* parent, const QString& initialName) {
  TSaveFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  // The question before an existing file is replaced is the dialog's.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  SetUpFileDialog(dialog, QStringLiteral("Text (*.txt)"), parent, initialName);
  return RunFileDialog(dialog);
}

std::optional<TQtFontChoice> TQtDialogs::ChooseFont(QWidget* parent, const TQtFontChoice& initial) {
  TFontDialog dialog(parent, initial);
  PlaceDialog(&dialog, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Choice();
}

void TQtDialogs::ShowError(QWidget* parent, const QString& title, const QString& message) {
  QMessageBox box(QMessageBox::Critical, title, message, QMessageBox::Ok, parent);
  // A message may quote a file name; it must not be taken for markup.
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

void TQtDialogs::Beep() {
  QApplication::beep();
}

QPoint DialogPosition(const QRect& screen, const QRect& available, const QSize& dialog) {
  const TPoint at =
      DialogPosition(TRect{screen.x(), screen.y(), screen.width(), screen.height()},
                     TRect{available.x(), available.y(), available.width(), available.height()},
                     TSize{dialog.width(), dialog.height()});
  return {at.X, at.Y};
}

void PlaceDialog(QWidget* dialog, QWidget* anchor) {
  const QPointer<QWidget> screenOf(anchor);
  new TPlaceByFrame(dialog, [dialog, screenOf](const QSize& outer) {
    const QScreen* screen = screenOf ? screenOf->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return dialog->frameGeometry().topLeft();
    return DialogPosition(screen->geometry(), screen->availableGeometry(), outer);
  });
}

QString ErrorBoxText(const QString& message) {
  return QString::fromStdString(ErrorBoxText(std::string_view(message.toStdString())));
}

}  // namespace karvelin
