#pragma once

// The main window: the picture area on the left, the output area on the right, the option box
// along the bottom, and the handlers of every user action.

#include <QString>
#include <QWidget>
#include <exception>
#include <memory>
#include <string_view>

#include "conversion_run.h"
#include "pixel_form.h"
#include "rich_edit_lines.h"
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

// What the window keeps of a file dialog between two uses.
struct TFileDialog {
  QString FileName;
};

class TfrmMain : public QWidget, public TConversionView {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 501;
  static constexpr int kClientHeight = 496;
  static constexpr int kOptionHeight = 183;
  static constexpr int kSplitterWidth = 18;

  // The dialogs and the error box go through `dialogs`, which must outlive the window.
  explicit TfrmMain(TDialogs& dialogs, QWidget* parent = nullptr);
  ~TfrmMain() override;

  // Where the window stands when first shown: its outer size centred on the screen, at least at
  // the screen's top-left corner.
  static QPoint CenteredPosition(const QRect& screen, const QSize& outer);

  // The choices of a conversion run, as the option controls show them now.
  TConvertOptions ConvertOptions() const;

  // The output area's text as the user sees it, "\n" for every line break.
  QString OutputText() const;

  // --- Handlers, one per user action ---
  void FormCreate();
  void CheckBox1Click();
  void UpDown1Click(TUpDown::TUDBtnType button);
  void btnConvertClick();
  void btnLoadClick();
  void btnSaveClick();
  void Button1Click();
  void txtOutExit();

  // --- TConversionView ---
  void SetStatus(std::string_view text) override;
  void SetProgressMax(int maximum) override;
  void SetProgressPosition(int position) override;
  void RepaintProgress() override;
  void SetBusyCursor(bool on) override;
  void SetSaveEnabled(bool on) override;
  TOutputLines& Lines() override { return *lines_; }

  // --- Controls, named as the form names them ---
  QGroupBox* pnlOption;
  QWidget* pnlLeft;
  QScrollArea* ScrollBox1;
  QWidget* ScrollBox1Content;  // the scrolled area; imgIn stands in it at (2, 2)
  TImage* imgIn;
  TSplitter* Splitter1;
  QWidget* pnlRight;
  TMatrixEdit* txtOut;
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
  TFileDialog OpenDialog1;
  TFileDialog SaveDialog1;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  void LoadFormPicture();
  void ArrangeControls();
  void SetTabOrder();
  void UpdateRadioTabStops();
  void ConnectHandlers();

  // The accelerators of "Bitmap &laden" and "Textdatei &speichern": true when `event` pressed one.
  bool HandleAccelerator(const QKeyEvent& event);
  void OnFocusChanged(QWidget* old, QWidget* now);
  void ShowErrorBox(const std::exception* error);
  void ImageMoved();

  // A handler as Qt calls it: no exception gets through to the event loop; each one reaches
  // the general error box instead.
  template <auto Handler, typename... Args>
  auto Guarded() {
    return [this](Args... args) {
      try {
        (this->*Handler)(args...);
      } catch (const std::exception& error) {
        ShowErrorBox(&error);
      } catch (...) {
        ShowErrorBox(nullptr);
      }
    };
  }

  TDialogs& dialogs_;
  std::unique_ptr<TRichEditLines> lines_;
  bool busy_ = false;
};

}  // namespace karvelin
