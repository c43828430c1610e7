#pragma once

// The window's Qt controls as the form's rules see them (form_controls.h), and the platform
// beneath them (form_platform.h): small adapters, one per kind of control, that only translate.

#include <QColor>
#include <QString>

#include "form_controls.h"
#include "form_platform.h"

class QAbstractButton;
class QFont;
class QLabel;
class QLineEdit;
class QWidget;

namespace karvelin {

class TDialogs;
class TImage;
class TMatrixEdit;
class TProgressBar;
class TUpDown;

class TQtButton : public TButtonControl {
 public:
  explicit TQtButton(QAbstractButton* button) : button_(button) {}
  bool Enabled() const override;
  void SetEnabled(bool on) override;

 private:
  QAbstractButton* button_;
};

// Setting the state keeps Qt's toggled signal from the handlers; the rules call them.
class TQtCheck : public TCheckControl {
 public:
  explicit TQtCheck(QAbstractButton* button) : button_(button) {}
  bool Enabled() const override;
  void SetEnabled(bool on) override;
  bool Checked() const override;
  void SetChecked(bool on) override;

 private:
  QAbstractButton* button_;
};

class TQtEdit : public TEditControl {
 public:
  explicit TQtEdit(QLineEdit* edit) : edit_(edit) {}
  bool Enabled() const override;
  void SetEnabled(bool on) override;
  std::string Text() const override;
  void SetText(std::string_view text) override;

 private:
  QLineEdit* edit_;
};

class TQtUpDown : public TUpDownControl {
 public:
  explicit TQtUpDown(TUpDown* upDown) : upDown_(upDown) {}
  bool Enabled() const override;
  void SetEnabled(bool on) override;
  int Position() const override;

 private:
  TUpDown* upDown_;
};

class TQtLabel : public TLabelControl {
 public:
  explicit TQtLabel(QLabel* label) : label_(label) {}
  void SetCaption(std::string_view caption) override;

 private:
  QLabel* label_;
};

class TQtProgress : public TProgressControl {
 public:
  explicit TQtProgress(TProgressBar* bar) : bar_(bar) {}
  void SetMax(int maximum) override;
  void SetPosition(int position) override;
  void Repaint() override;

 private:
  TProgressBar* bar_;
};

class TQtPicture : public TPictureControl {
 public:
  explicit TQtPicture(TImage* image) : image_(image) {}
  TPicture& Picture() override;
  void PictureChanged() override;
  void PixelsChanged() override;

 private:
  TImage* image_;
};

class TQtOutput : public TOutputControl {
 public:
  explicit TQtOutput(TMatrixEdit* edit) : edit_(edit) {}
  TOutputLines& Lines() override;
  void BeginRun(std::size_t reserve) override;
  void EndRun() noexcept override;
  TFontSpec Font() const override;
  void SetFont(const TFontSpec& font) override;

 private:
  TMatrixEdit* edit_;
};

// The platform: the dialogs and the error box through `dialogs` (the seam that tests answer),
// the file through SaveTextFile, the cursor through Qt's override cursor.
class TQtFormPlatform : public TFormPlatform {
 public:
  // `window` parents the dialogs; `output` is the area whose font the font dialog starts from.
  TQtFormPlatform(TDialogs& dialogs, QWidget* window, TMatrixEdit* output)
      : dialogs_(dialogs), window_(window), output_(output) {}
  std::optional<std::string> OpenBitmapFileName(const std::string& initialName) override;
  std::optional<std::string> SaveTextFileName(const std::string& initialName) override;
  std::optional<TFontChoice> ChooseFont(const TFontSpec& initial) override;
  void WriteTextFile(const std::string& path, std::string_view bytes) override;
  void Beep() noexcept override;
  void SetBusyCursor(bool on) noexcept override;
  void ShowError(std::string_view title, std::string_view message) noexcept override;
  std::string ApplicationTitle() const override;
  void Announce(std::string_view text) noexcept override;

 private:
  TDialogs& dialogs_;
  QWidget* window_;
  TMatrixEdit* output_;
};

// Conversions between Qt's font and colour and the rules' own.
TFontSpec FontSpecOf(const QFont& font, TColor color);
// `base` with the face, height and style of `spec` (the rest of `base`, such as its shaping,
// kept).
QFont QtFontOf(const QFont& base, const TFontSpec& spec);
TColor ColorOf(const QColor& color);
QColor QtColorOf(TColor color);

}  // namespace karvelin
