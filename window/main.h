#pragma once

// The main window: the picture area on the left, the output area on the right, the option box
// along the bottom. The rules of every user action are TMainForm's (form/main_form.h); the window
// builds the controls, lays them out, and forwards each event to the form's handler.

#include <QString>
#include <QWidget>
#include <memory>

#include "form_controls_qt.h"
#include "form_layout.h"
#include "main_form.h"
#include "pixel_form.h"
#include "up_down.h"

class QCheckBox;
class QKeyEvent;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;

namespace karvelin {

class TDialogs;
class TImage;
class TMatrixEdit;
class TProgressBar;
class TSplitter;

class TfrmMain : public QWidget {
  Q_OBJECT

 public:
  // The dialogs and the error box go through `dialogs`, which must outlive the window.
  explicit TfrmMain(TDialogs& dialogs, QWidget* parent = nullptr);
  ~TfrmMain() override;

  // Where the window stands when first shown: its outer size centred on the screen, at least at
  // the screen's top-left corner.
  static QPoint CenteredPosition(const QRect& screen, const QSize& outer);

  // The form's rules and state, the dialogs' remembered names among them.
  TMainForm& Form() noexcept { return *form_; }
  const TMainForm& Form() const noexcept { return *form_; }

  // The choices of a conversion run, as the option controls show them now.
  TConvertOptions ConvertOptions() const { return form_->ConvertOptions(); }

  // The output area's text as the user sees it, "\n" for every line break.
  QString OutputText() const;
  // The output area's lines, as the run writes them and a save reads them.
  TOutputLines& Lines() noexcept { return form_->Lines(); }

  // --- Handlers, one per user action: the form's, as the events call them ---
  void FormCreate() { form_->FormCreate(); }
  void CheckBox1Click() { form_->CheckBox1Click(); }
  void UpDown1Click(TUpDown::TUDBtnType) { form_->UpDown1Click(); }
  void btnConvertClick() { form_->btnConvertClick(); }
  void btnLoadClick() { form_->btnLoadClick(); }
  void btnSaveClick() { form_->btnSaveClick(); }
  void Button1Click() { form_->Button1Click(); }
  void txtOutExit() { form_->txtOutExit(); }

  // --- Controls, named as the form names them ---
  QGroupBox* pnlOption;
  QWidget* pnlLeft;
  QScrollArea* ScrollBox1;
  QWidget* ScrollBox1Content;  // the scrolled area; imgIn stands in it at (2, 2)
  TImage* imgIn;
  TSplitter* Splitter1;
  QWidget* pnlRight;
  TMatrixEdit* txtOut = nullptr;
  QPushButton* btnLoad;
  QPushButton* btnSave;
  QPushButton* btnConvert;
  TProgressBar* pbState;
  QLabel* lblState;
  QFrame* Bevel1;
  QLabel* Label1;
  QLineEdit* txtSep;
  QCheckBox* CheckBox1;
  QPushButton* Button1;
  QFrame* Bevel2;
  QRadioButton* RadioButton1;
  QRadioButton* RadioButton2;
  QRadioButton* RadioButton3;
  QLineEdit* txtNorm;
  TUpDown* UpDown1;
  QCheckBox* chkRound;
  QCheckBox* chkGray;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  void CreateForm();
  void LoadFormPicture();
  void ArrangeControls();
  // The control of the form's table by its name.
  QWidget* Widget(TFormControl which) const;
  void SetTabOrder();
  void UpdateRadioTabStops();
  void ConnectHandlers();

  // The accelerators of "Bitmap &laden" and "Textdatei &speichern": true when `event` pressed one.
  bool HandleAccelerator(const QKeyEvent& event);
  void OnFocusChanged(QWidget* old, QWidget* now);
  void ImageMoved();
  // The output area's text colour for the window's palette: readable on its grey.
  void UpdateOutputColors();

  // A handler as Qt calls it: no exception gets through to the event loop; each one reaches
  // the general error box instead.
  template <auto Handler, typename... Args>
  auto Guarded() {
    return [this](Args... args) { form_->RunGuarded([&] { (this->*Handler)(args...); }); };
  }

  TDialogs& dialogs_;
  // The controls as the form sees them, the platform, and the form.
  struct TAdapters;
  std::unique_ptr<TAdapters> adapters_;
  std::unique_ptr<TQtFormPlatform> platform_;
  std::unique_ptr<TMainForm> form_;
  QColor autoTextColor_;  // the text colour the window gave the area; another one is the user's
};

}  // namespace karvelin
