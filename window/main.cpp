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

#include "dialogs.h"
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

template <typename T, typename... Args>
T* Make(QWidget* parent, const char* name, Args&&... args) {
  auto* widget = new T(std::forward<Args>(args)..., parent);
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

QFrame* MakeBevel(QWidget* parent, const char* name) {
  auto* bevel = Make<QFrame>(parent, name);
  bevel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  bevel->setLineWidth(1);
  return bevel;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
  auto* button = Make<QPushButton>(parent, name, caption);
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
  setWindowTitle(QStringLiteral("Karvelin"));
  const QFont windowFont = FormFont(11);
  setFont(windowFont);
  resize(kClientWidth, kClientHeight);

  // Created in this order so that the two bevels lie behind the controls they frame.
  pnlOption = Make<TGroupBox>(this, "pnlOption", QStringLiteral(" Optionen: "));
  QFont bold = windowFont;
  bold.setBold(true);
  pnlOption->setFont(bold);
  Bevel1 = MakeBevel(pnlOption, "Bevel1");
  Bevel1->setGeometry(152, 24, 161, 97);
  Bevel2 = MakeBevel(pnlOption, "Bevel2");
  Bevel2->setGeometry(320, 24, 169, 97);

  btnLoad = MakeButton(pnlOption, "btnLoad", QStringLiteral("Bitmap &laden"));
  btnLoad->setGeometry(16, 24, 113, 25);
  btnSave = MakeButton(pnlOption, "btnSave", QStringLiteral("Textdatei &speichern"));
  btnSave->setGeometry(16, 88, 113, 25);
  btnSave->setEnabled(false);
  btnConvert = MakeButton(pnlOption, "btnConvert", QStringLiteral("Konvertieren"));
  btnConvert->setGeometry(16, 56, 113, 25);

  pbState = Make<TProgressBar>(pnlOption, "pbState");
  pbState->setGeometry(16, 160, 473, 17);
  lblState = Make<QLabel>(pnlOption, "lblState",
                          QString::fromUtf8(kStatusIdle.data(), kStatusIdle.size()));
  lblState->setGeometry(16, 144, 33, 13);
  // A label takes the size of its text, as SetStatus has it do for every status.
  lblState->adjustSize();
  // The bar reads as the status it shows.
  lblState->setBuddy(pbState);

  Label1 = Make<QLabel>(pnlOption, "Label1", QStringLiteral("Tennzeichen:"));
  Label1->setGeometry(168, 32, 65, 13);
  txtSep = Make<QLineEdit>(pnlOption, "txtSep", QStringLiteral("; "));
  txtSep->setGeometry(168, 48, 129, 21);
  txtSep->setMaxLength(10);
  // A screen reader names the edit after its label (the caption has no "&", so this adds no
  // accelerator).
  Label1->setBuddy(txtSep);
  CheckBox1 = Make<QCheckBox>(pnlOption, "CheckBox1", QStringLiteral("Tab"));
  CheckBox1->setGeometry(168, 72, 97, 17);
  Button1 = Make<QPushButton>(pnlOption, "Button1", QStringLiteral("Schrift"));
  Button1->setAutoDefault(false);
  Button1->setGeometry(168, 96, 129, 17);

  RadioButton1 = Make<QRadioButton>(pnlOption, "RadioButton1", QStringLiteral("Win RGB"));
  RadioButton1->setGeometry(328, 40, 105, 17);
  RadioButton2 = Make<QRadioButton>(pnlOption, "RadioButton2", QStringLiteral("HTML Hexadezimal"));
  RadioButton2->setGeometry(328, 56, 121, 17);
  RadioButton3 = Make<QRadioButton>(pnlOption, "RadioButton3", QStringLiteral("Normiert auf :"));
  RadioButton3->setGeometry(328, 72, 97, 17);
  RadioButton3->setChecked(true);
  txtNorm = Make<QLineEdit>(pnlOption, "txtNorm", QStringLiteral("255"));
  txtNorm->setGeometry(416, 72, 49, 21);
  txtNorm->setReadOnly(true);
  txtNorm->setEnabled(false);
  txtNorm->setFocusPolicy(Qt::NoFocus);
  UpDown1 = Make<TUpDown>(pnlOption, "UpDown1");
  UpDown1->setGeometry(464, 72, 13, 21);
  UpDown1->SetPosition(255);
  // The range's edit and arrows have no label of their own: the radio button before them is it.
  txtNorm->setAccessibleName(RadioButton3->text());
  UpDown1->setAccessibleName(RadioButton3->text());
  chkRound = Make<QCheckBox>(pnlOption, "chkRound", QStringLiteral("Runden"));
  chkRound->setGeometry(416, 96, 65, 17);
  chkRound->setChecked(true);
  chkGray =
      Make<QCheckBox>(pnlOption, "chkGray",
                      QStringLiteral("Bilddatei vor der Konvertierung in Graustufen umwandeln"));
  chkGray->setGeometry(152, 128, 305, 17);
  // Only the box's caption is bold.
  for (QWidget* child : pnlOption->findChildren<QWidget*>()) child->setFont(windowFont);

  pnlLeft = Make<QWidget>(this, "pnlLeft");
  pnlLeft->setGeometry(0, 0, 249, 313);
  ScrollBox1 = Make<QScrollArea>(pnlLeft, "ScrollBox1");
  ScrollBox1->setFocusPolicy(Qt::NoFocus);
  ScrollBox1->setWidgetResizable(false);
  ScrollBox1Content = Make<QWidget>(nullptr, "ScrollBox1Content");
  imgIn = Make<TImage>(ScrollBox1Content, "imgIn");
  imgIn->move(2, 2);
  ScrollBox1->setWidget(ScrollBox1Content);

  Splitter1 = Make<TSplitter>(this, "Splitter1");

  pnlRight = Make<QWidget>(this, "pnlRight");
  // Never wraps; Tab moves the focus on.
  txtOut = Make<TMatrixEdit>(pnlRight, "txtOut");
  QFont outputFont = FormFont(9);
  // The area draws its text run by run at the advances it measures per character; without
  // shaping, the glyphs stand exactly there.
  outputFont.setStyleStrategy(QFont::PreferNoShaping);
  txtOut->setFont(outputFont);
  // Tab stops every half inch at 96 dpi, where the matrix columns of the home platform fall.
  txtOut->setTabStopDistance(48);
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
  const int upper = std::max(0, height() - kOptionHeight);
  const int left = pnlLeft->width();
  pnlOption->setGeometry(0, height() - kOptionHeight, width(), kOptionHeight);
  pnlLeft->setGeometry(0, 0, left, upper);
  Splitter1->setGeometry(left, 0, kSplitterWidth, upper);
  pnlRight->setGeometry(left + kSplitterWidth, 0, std::max(0, width() - left - kSplitterWidth),
                        upper);
  ScrollBox1->setGeometry(pnlLeft->rect());
  txtOut->setGeometry(pnlRight->rect());
}

void TfrmMain::SetTabOrder() {
  // Radio buttons take part through the checked one only; see UpdateRadioTabStops.
  QWidget* const order[] = {btnLoad,      btnSave,      btnConvert, txtSep,   chkGray, RadioButton1,
                            RadioButton2, RadioButton3, CheckBox1,  chkRound, Button1, txtOut};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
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
