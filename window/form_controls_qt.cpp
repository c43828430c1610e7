/*
 * Adapters that hand the form's rules the window's Qt widgets: each control class forwards to the
 * one widget pointer it holds, converting UTF-8 text and the rules' font and colour types on the
 * way. The platform class routes file names, the font choice, beeps and error boxes through the
 * TDialogs seam, and the busy cursor through Qt's override cursor. Beep, ShowError and Announce
 * catch every exception the calls beneath them throw, so a failing box or announcement leaves the
 * window running. FontSpecOf, QtFontOf, ColorOf and QtColorOf carry fonts and colours across in
 * both directions.
 */
#include "form_controls_qt.h"

#include "accessibility.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <algorithm>

#include "dialogs.h"
#include "image.h"
#include "matrix_edit.h"
#include "progress_bar.h"
#include "text_file.h"
#include "up_down.h"

namespace karvelin {

namespace {

// The length is passed explicitly, since a string_view need not end in a null character.
QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

bool TQtButton::Enabled() const {
  return button_->isEnabled();
}
void TQtButton::SetEnabled(bool on) {
  button_->setEnabled(on);
}

bool TQtCheck::Enabled() const {
  return button_->isEnabled();
}
void TQtCheck::SetEnabled(bool on) {
  button_->setEnabled(on);
}
bool TQtCheck::Checked() const {
  return button_->isChecked();
}
void TQtCheck::SetChecked(bool on) {
  // The blocker restores the button's earlier blocking state as soon as it leaves scope, right
  // after the change.
  const QSignalBlocker quiet(button_);
  button_->setChecked(on);
}

bool TQtEdit::Enabled() const {
  return edit_->isEnabled();
}
void TQtEdit::SetEnabled(bool on) {
  edit_->setEnabled(on);
}
std::string TQtEdit::Text() const {
  return edit_->text().toStdString();
}
void TQtEdit::SetText(std::string_view text) {
  edit_->setText(FromUtf8(text));
}

bool TQtUpDown::Enabled() const {
  return upDown_->isEnabled();
}
void TQtUpDown::SetEnabled(bool on) {
  upDown_->setEnabled(on);
}
int TQtUpDown::Position() const {
  return upDown_->Position();
}

void TQtLabel::SetCaption(std::string_view caption) {
  label_->setText(FromUtf8(caption));
  // A label takes the size of its text.
  label_->adjustSize();
  // Paints at once rather than queueing an update, so the new caption shows even before control
  // returns to the event loop.
  label_->repaint();
}

void TQtProgress::SetMax(int maximum) {
  bar_->SetMax(maximum);
}
void TQtProgress::SetPosition(int position) {
  bar_->SetPosition(position);
}
void TQtProgress::Repaint() {
  // Paints at once, like the label, instead of waiting for the event loop.
  bar_->repaint();
}

TPicture& TQtPicture::Picture() {
  return image_->Picture();
}
void TQtPicture::PictureChanged() {
  image_->PictureChanged();
}
void TQtPicture::PixelsChanged() {
  image_->PixelsChanged();
}

TOutputLines& TQtOutput::Lines() {
  return edit_->lines();
}
void TQtOutput::BeginRun(std::size_t reserve) {
  edit_->lines().BeginUpdate();
  edit_->lines().Reserve(reserve);
}
void TQtOutput::EndRun() noexcept {
  edit_->lines().EndUpdate();
}
TFontSpec TQtOutput::Font() const {
  // The colour comes from the palette's Text role, the same role SetFont writes.
  return FontSpecOf(edit_->font(), ColorOf(edit_->palette().color(QPalette::Text)));
}
void TQtOutput::SetFont(const TFontSpec& font) {
  edit_->setFont(QtFontOf(edit_->font(), font));
  const QColor color = QtColorOf(font.Color);
  // Only the Active and Inactive groups take the colour, so a disabled area keeps the palette's
  // disabled text colour; an unchanged colour leaves the palette alone.
  if (edit_->palette().color(QPalette::Text) != color) {
    QPalette palette = edit_->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive})
      palette.setColor(group, QPalette::Text, color);
    edit_->setPalette(palette);
  }
}

// --- The platform -----------------------------------------------------------------------------

std::optional<std::string> TQtFormPlatform::OpenBitmapFileName(const std::string& initialName) {
  const std::optional<QString> name =
      dialogs_.OpenBitmapFileName(window_, QString::fromStdString(initialName));
  if (!name) return std::nullopt;
  return name->toStdString();
}

std::optional<std::string> TQtFormPlatform::SaveTextFileName(const std::string& initialName) {
  const std::optional<QString> name =
      dialogs_.SaveTextFileName(window_, QString::fromStdString(initialName));
  if (!name) return std::nullopt;
  return name->toStdString();
}

std::optional<TFontChoice> TQtFormPlatform::ChooseFont(const TFontSpec& initial) {
  // The output's current font is the base, so whatever TFontSpec does not carry survives; both
  // change flags start false for the dialog to set.
  const TQtFontChoice start{QtFontOf(output_->font(), initial), QtColorOf(initial.Color)};
  const std::optional<TQtFontChoice> chosen = dialogs_.ChooseFont(window_, start);
  if (!chosen) return std::nullopt;
  return TFontChoice{FontSpecOf(chosen->Font, ColorOf(chosen->Color)), chosen->ColorChanged,
                     chosen->ScriptChanged};
}

void TQtFormPlatform::WriteTextFile(const std::string& path, std::string_view bytes) {
  SaveTextFile(QString::fromStdString(path), bytes);
}

void TQtFormPlatform::Beep() noexcept {
  try {
    dialogs_.Beep();
  } catch (...) {
  }
}

// Qt stacks override cursors, so each call with true needs exactly one later call with false to
// bring the old cursor back.
void TQtFormPlatform::SetBusyCursor(bool on) noexcept {
  if (on)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

void TQtFormPlatform::ShowError(std::string_view title, std::string_view message) noexcept {
  try {
    dialogs_.ShowError(window_, FromUtf8(title), FromUtf8(message));
  } catch (...) {
    // No box to show it in: the window stays usable all the same.
  }
}

void TQtFormPlatform::Announce(std::string_view text) noexcept {
  try {
    karvelin::Announce(*window_,
                       QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  } catch (...) {
    // Nobody hears it; the window goes on.
  }
}

std::string TQtFormPlatform::ApplicationTitle() const {
  // Qt's application name as set on the application, not computed here.
  return QCoreApplication::applicationName().toStdString();
}

// --- Fonts and colours ------------------------------------------------------------------------

TFontSpec FontSpecOf(const QFont& font, TColor color) {
  TFontSpec spec;
  spec.Face = font.family().toStdString();
  // A font sized in points reports a pixel size of -1; QFontInfo then gives the height it actually
  // resolves to.
  spec.PixelHeight = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
  // Weight stays on Qt's own scale, on which QtFontOf compares it with QFont::Normal.
  spec.Weight = static_cast<int>(font.weight());
  spec.Italic = font.italic();
  spec.Underline = font.underline();
  spec.StrikeOut = font.strikeOut();
  spec.Color = color;
  return spec;
}

QFont QtFontOf(const QFont& base, const TFontSpec& spec) {
  QFont font = base;
  font.setFamily(QString::fromStdString(spec.Face));
  // Qt refuses a pixel size of zero or less, so the height is at least 1.
  font.setPixelSize(std::max(1, spec.PixelHeight));
  // Any weight above regular becomes plain bold, so a semi-bold face comes back as bold.
  font.setBold(spec.Weight > QFont::Normal);
  font.setItalic(spec.Italic);
  font.setUnderline(spec.Underline);
  font.setStrikeOut(spec.StrikeOut);
  return font;
}

TColor ColorOf(const QColor& color) {
  // Red in the low byte, then green, then blue; alpha is dropped. QColor(0x12, 0x34, 0x56) gives
  // 0x563412.
  return static_cast<TColor>(color.red() | (color.green() << 8) | (color.blue() << 16));
}

QColor QtColorOf(TColor color) {
  // The inverse of ColorOf; any bits above the third byte are ignored.
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

}  // namespace karvelin
