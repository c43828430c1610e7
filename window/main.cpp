#include "main.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <algorithm>
#include <type_traits>
#include <vector>

#include "dialogs.h"
#include "form_layout.h"
#include "geometry.h"
#include "group_box.h"
#include "image.h"
#include "matrix_edit.h"
#include "picture.h"
#include "placement.h"
#include "progress_bar.h"
#include "splitter.h"

namespace karvelin {

namespace {

// The form was laid out for the fonts of the Windows desktop. Everywhere the same stand-in takes
// their place, Liberation Sans (metric-compatible with Arial, installed with the program's
// packages), so that the layout does not depend on what else a machine has; without it,
// fontconfig picks the nearest sans-serif face.
QFont FormFont(int pixelHeight) {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelHeight);
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  return font;
}

QString Text(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QRect QtRect(const TRect& r) {
  return {r.Left, r.Top, r.Width, r.Height};
}

// The control as the form's table has it: its name, place, enabled state and the name a screen
// reader gives it.
template <typename T>
T* Placed(T* widget, TFormControl which) {
  const TControlSpec& spec = Spec(which);
  widget->setObjectName(
      QString::fromLatin1(spec.Name.data(), static_cast<qsizetype>(spec.Name.size())));
  widget->setGeometry(QtRect(spec.Rect));
  widget->setEnabled(spec.Enabled);
  if (!spec.AccessibleName.empty()) widget->setAccessibleName(Text(spec.AccessibleName));
  return widget;
}

template <typename T>
T* Make(QWidget* parent, TFormControl which) {
  return Placed(new T(parent), which);
}

// A control with a caption; a check box or radio button also with its checked state.
template <typename T>
T* MakeCaptioned(QWidget* parent, TFormControl which) {
  auto* widget = Placed(new T(Text(Spec(which).Caption), parent), which);
  if constexpr (std::is_base_of_v<QAbstractButton, T>) {
    if (widget->isCheckable() || std::is_same_v<T, QRadioButton> || std::is_same_v<T, QCheckBox>)
      widget->setChecked(Spec(which).Checked);
  }
  return widget;
}

QFrame* MakeBevel(QWidget* parent, TFormControl which) {
  auto* bevel = Make<QFrame>(parent, which);
  bevel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  bevel->setLineWidth(1);
  return bevel;
}

QPushButton* MakeButton(QWidget* parent, TFormControl which) {
  auto* button = MakeCaptioned<QPushButton>(parent, which);
  button->setAutoDefault(false);
  // The letter after "&" stays underlined, but the window answers it itself: Qt's mnemonic
  // would move the focus to the button, and leaving the output area must not happen on the way.
  button->setShortcut(QKeySequence());
  return button;
}

}  // namespace

struct TfrmMain::TAdapters {
  TQtButton btnLoad, btnSave, btnConvert;
  TQtEdit txtSep;
  TQtCheck CheckBox1, RadioButton1, RadioButton2, RadioButton3;
  TQtEdit txtNorm;
  TQtUpDown UpDown1;
  TQtCheck chkRound, chkGray;
  TQtLabel lblState;
  TQtProgress pbState;
  TQtPicture imgIn;
  TQtOutput txtOut;
};

TfrmMain::TfrmMain(TDialogs& dialogs, QWidget* parent) : QWidget(parent), dialogs_(dialogs) {
  CreateControls();
  CreateForm();
  LoadFormPicture();
  ArrangeControls();
  SetTabOrder();
  ConnectHandlers();
  // Centred on the screen when first shown, by the outer size once the frame is known.
  new TPlaceByFrame(this, [this](const QSize& outer) {
    const QScreen* shownOn = screen() ? screen() : QGuiApplication::primaryScreen();
    return shownOn ? CenteredPosition(shownOn->geometry(), outer) : pos();
  });
  Guarded<&TfrmMain::FormCreate>()();
}

TfrmMain::~TfrmMain() {
  // The controls go after this body, and their focus moves on the way; by then the window
  // must no longer hear of it.
  disconnect(qApp, nullptr, this, nullptr);
  qApp->removeEventFilter(this);
  txtOut->setEventErrorHandler(nullptr);
  form_.reset();  // switches the busy cursor off
}

void TfrmMain::CreateForm() {
  adapters_.reset(new TAdapters{
      TQtButton(btnLoad), TQtButton(btnSave), TQtButton(btnConvert), TQtEdit(txtSep),
      TQtCheck(CheckBox1), TQtCheck(RadioButton1), TQtCheck(RadioButton2), TQtCheck(RadioButton3),
      TQtEdit(txtNorm), TQtUpDown(UpDown1), TQtCheck(chkRound), TQtCheck(chkGray),
      TQtLabel(lblState), TQtProgress(pbState), TQtPicture(imgIn), TQtOutput(txtOut)});
  TAdapters& a = *adapters_;
  platform_ = std::make_unique<TQtFormPlatform>(dialogs_, this, txtOut);
  form_ = std::make_unique<TMainForm>(
      TMainFormControls{a.btnLoad, a.btnSave, a.btnConvert, a.txtSep, a.CheckBox1, a.RadioButton1,
                        a.RadioButton2, a.RadioButton3, a.txtNorm, a.UpDown1, a.chkRound, a.chkGray,
                        a.lblState, a.pbState, a.imgIn, a.txtOut},
      *platform_);
  // A failure in one of the output area's events reaches the general error box.
  txtOut->setEventErrorHandler([this](std::string_view message) { form_->ShowErrorBox(message); });
}

void TfrmMain::CreateControls() {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(Text(kFormCaption));
  const QFont windowFont = FormFont(kWindowFontHeight);
  setFont(windowFont);
  resize(kClientSize.Width, kClientSize.Height);

  pnlOption = Placed(new TGroupBox(Text(Spec(TFormControl::pnlOption).Caption), this),
                     TFormControl::pnlOption);
  QFont bold = windowFont;
  bold.setBold(true);
  pnlOption->setFont(bold);
  QWidget* const box = pnlOption;
  btnLoad = MakeButton(box, TFormControl::btnLoad);
  btnSave = MakeButton(box, TFormControl::btnSave);
  btnConvert = MakeButton(box, TFormControl::btnConvert);
  pbState = Make<TProgressBar>(box, TFormControl::pbState);
  lblState = MakeCaptioned<QLabel>(box, TFormControl::lblState);
  // A label takes the size of its text, as SetStatus has it do for every status.
  lblState->adjustSize();
  Bevel1 = MakeBevel(box, TFormControl::Bevel1);
  Label1 = MakeCaptioned<QLabel>(box, TFormControl::Label1);
  txtSep = MakeCaptioned<QLineEdit>(box, TFormControl::txtSep);
  txtSep->setMaxLength(Spec(TFormControl::txtSep).MaxLength);
  CheckBox1 = MakeCaptioned<QCheckBox>(box, TFormControl::CheckBox1);
  Button1 = MakeCaptioned<QPushButton>(box, TFormControl::Button1);
  Button1->setAutoDefault(false);
  Bevel2 = MakeBevel(box, TFormControl::Bevel2);
  RadioButton1 = MakeCaptioned<QRadioButton>(box, TFormControl::RadioButton1);
  RadioButton2 = MakeCaptioned<QRadioButton>(box, TFormControl::RadioButton2);
  RadioButton3 = MakeCaptioned<QRadioButton>(box, TFormControl::RadioButton3);
  txtNorm = MakeCaptioned<QLineEdit>(box, TFormControl::txtNorm);
  txtNorm->setReadOnly(Spec(TFormControl::txtNorm).ReadOnly);
  txtNorm->setFocusPolicy(Qt::NoFocus);
  UpDown1 = Make<TUpDown>(box, TFormControl::UpDown1);
  UpDown1->SetRange(kRangeMinimum, kRangeMaximum);
  UpDown1->SetPosition(kRangeStart);
  chkRound = MakeCaptioned<QCheckBox>(box, TFormControl::chkRound);
  chkGray = MakeCaptioned<QCheckBox>(box, TFormControl::chkGray);
  // The bevels lie behind the controls they frame.
  Bevel1->lower();
  Bevel2->lower();
  // Only the box's caption is bold.
  for (QWidget* child : pnlOption->findChildren<QWidget*>()) child->setFont(windowFont);

  pnlLeft = Make<QWidget>(this, TFormControl::pnlLeft);
  ScrollBox1 = Make<QScrollArea>(pnlLeft, TFormControl::ScrollBox1);
  ScrollBox1->setFocusPolicy(Qt::NoFocus);
  ScrollBox1->setWidgetResizable(false);
  ScrollBox1Content = new QWidget;
  ScrollBox1Content->setObjectName(QStringLiteral("ScrollBox1Content"));
  imgIn = Make<TImage>(ScrollBox1Content, TFormControl::imgIn);
  ScrollBox1->setWidget(ScrollBox1Content);

  Splitter1 = Make<TSplitter>(this, TFormControl::Splitter1);

  pnlRight = Make<QWidget>(this, TFormControl::pnlRight);
  // Never wraps; Tab moves the focus on.
  txtOut = Make<TMatrixEdit>(pnlRight, TFormControl::txtOut);
  QFont outputFont = FormFont(kOutputFontHeight);
  // The area draws its text run by run at the advances it measures per character; without
  // shaping, the glyphs stand exactly there.
  outputFont.setStyleStrategy(QFont::PreferNoShaping);
  txtOut->setFont(outputFont);
  // Tab stops every half inch at 96 dpi, where the matrix columns of the home platform fall.
  txtOut->setTabStopDistance(kFormDpi / 2);
  txtOut->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  txtOut->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  UpdateOutputColors();

  btnLoad->setFocus();
}

void TfrmMain::LoadFormPicture() {
  imgIn->Picture().LoadFromStoredData(SamplePictureData());
  imgIn->PictureChanged();
  ImageMoved();
}

// The three areas follow the window as aligned panels do: the option box keeps its height along
// the bottom, the picture area keeps its width, the output area takes whatever is left.
void TfrmMain::ArrangeControls() {
  const TAreaLayout layout =
      karvelin::ArrangeControls({width(), height()}, pnlLeft->width(), kFormDpi);
  pnlOption->setGeometry(QtRect(layout.pnlOption));
  pnlLeft->setGeometry(QtRect(layout.pnlLeft));
  Splitter1->setGeometry(QtRect(layout.Splitter1));
  pnlRight->setGeometry(QtRect(layout.pnlRight));
  ScrollBox1->setGeometry(QtRect(layout.ScrollBox1));
  txtOut->setGeometry(QtRect(layout.txtOut));
}

QWidget* TfrmMain::Widget(TFormControl which) const {
  return findChild<QWidget*>(Text(Spec(which).Name));
}

void TfrmMain::SetTabOrder() {
  // The window's containers in their order, each with its controls in theirs. Radio buttons
  // take part through the checked one only; see UpdateRadioTabStops.
  std::vector<QWidget*> order;
  const TTabOrder containers = TabOrderOf(TFormControl::pnlOption, true);
  for (std::size_t i = 0; i < containers.Count; ++i) {
    const TTabOrder controls = TabOrderOf(containers.Controls[i], false);
    for (std::size_t j = 0; j < controls.Count; ++j) order.push_back(Widget(controls.Controls[j]));
  }
  for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
  UpdateRadioTabStops();
}

void TfrmMain::UpdateRadioTabStops() {
  for (QRadioButton* radio : {RadioButton1, RadioButton2, RadioButton3})
    radio->setFocusPolicy(radio->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

void TfrmMain::ConnectHandlers() {
  connect(btnLoad, &QPushButton::clicked, this, Guarded<&TfrmMain::btnLoadClick>());
  connect(btnSave, &QPushButton::clicked, this, Guarded<&TfrmMain::btnSaveClick>());
  connect(btnConvert, &QPushButton::clicked, this, Guarded<&TfrmMain::btnConvertClick>());
  connect(Button1, &QPushButton::clicked, this, Guarded<&TfrmMain::Button1Click>());
  connect(CheckBox1, &QCheckBox::toggled, this, Guarded<&TfrmMain::CheckBox1Click>());
  connect(UpDown1, &TUpDown::Click, this, Guarded<&TfrmMain::UpDown1Click, TUpDown::TUDBtnType>());
  for (QRadioButton* radio : {RadioButton1, RadioButton2, RadioButton3})
    connect(radio, &QRadioButton::toggled, this, &TfrmMain::UpdateRadioTabStops);
  connect(qApp, &QApplication::focusChanged, this,
          Guarded<&TfrmMain::OnFocusChanged, QWidget*, QWidget*>());
  connect(Splitter1, &TSplitter::Moved, this, &TfrmMain::ArrangeControls);
  imgIn->installEventFilter(this);
  qApp->installEventFilter(this);
}

QPoint TfrmMain::CenteredPosition(const QRect& screen, const QSize& outer) {
  const TPoint at = WindowPosition({screen.x(), screen.y(), screen.width(), screen.height()},
                                   {outer.width(), outer.height()});
  return {at.X, at.Y};
}

QString TfrmMain::OutputText() const {
  return txtOut->toPlainText();
}

void TfrmMain::UpdateOutputColors() {
  QPalette colors = txtOut->palette();
  colors.setColor(QPalette::Base, QtColorOf(kOutputBackground));
  const QColor current = colors.color(QPalette::Text);
  // A colour the user chose in the font dialog stays; the window's own follows the theme.
  if (autoTextColor_.isValid() && current != autoTextColor_) return;
  autoTextColor_ = QtColorOf(OutputTextColor(ColorOf(palette().color(QPalette::WindowText))));
  colors.setColor(QPalette::Text, autoTextColor_);
  txtOut->setPalette(colors);
}

// --- Platform glue ----------------------------------------------------------------------------

void TfrmMain::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ArrangeControls();
}

void TfrmMain::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange) RefreshDecimalSeparator();
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange && txtOut) UpdateOutputColors();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == imgIn && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
    ImageMoved();
  } else if (event->type() == QEvent::KeyPress) {
    auto* receiver = qobject_cast<QWidget*>(watched);
    if (receiver && receiver->window() == this &&
        HandleAccelerator(*static_cast<QKeyEvent*>(event)))
      return true;
  }
  return QWidget::eventFilter(watched, event);
}

bool TfrmMain::HandleAccelerator(const QKeyEvent& event) {
  const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
  if (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) return false;
  const bool alt = (modifiers & Qt::AltModifier) != 0;
  QWidget* const focus = QApplication::focusWidget();
  const bool focusOnButton = qobject_cast<QAbstractButton*>(focus) && focus->window() == this;

  // A focused push button takes Enter as a click, as it takes Space; there is no default button.
  if (!alt && (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter)) {
    auto* push = qobject_cast<QPushButton*>(focus);
    if (!push || push->window() != this || !push->isEnabled()) return false;
    push->click();
    return true;
  }

  QPushButton* const button = event.key() == Qt::Key_L   ? btnLoad
                              : event.key() == Qt::Key_S ? btnSave
                                                         : nullptr;
  if (!button) {
    // Alt with a character that is no accelerator is nobody's: it must not reach the output
    // area or an edit as typed text. The platform answers it with a beep.
    if (alt && !event.text().isEmpty() && event.text().front().isPrint()) {
      dialogs_.Beep();
      return true;
    }
    return false;
  }
  // The letter alone counts only where it cannot be typed: on a button, check box or radio.
  if (!alt && !focusOnButton) return false;
  if (button->isEnabled() && button->isVisible()) {
    button->click();
    return true;
  }
  // A disabled button ignores its letter: alone it goes on to the focused control; with Alt it
  // is nobody's, and must not reach the output area as a typed character.
  return alt;
}

void TfrmMain::OnFocusChanged(QWidget* old, QWidget* now) {
  // Another window taking the focus leaves the window's own focused control as it is.
  if (old == txtOut && now && now != txtOut && now->window() == this) txtOutExit();
}

void TfrmMain::ImageMoved() {
  // The scroll range reaches the image's far edges and no further.
  ScrollBox1Content->resize(imgIn->x() + imgIn->width(), imgIn->y() + imgIn->height());
}

}  // namespace karvelin
