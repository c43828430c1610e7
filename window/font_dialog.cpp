#include "font_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace karvelin {
namespace {

struct TNamedColor {
  const char* Name;
  QRgb Rgb;
};

// The sixteen colours of the platform's font dialog, in its order.
constexpr TNamedColor kStandardColors[] = {
    {"Schwarz", 0x000000},  {"Kastanienbraun", 0x800000}, {"Grün", 0x008000},
    {"Olivgrün", 0x808000}, {"Marineblau", 0x000080},     {"Violett", 0x800080},
    {"Petrol", 0x008080},   {"Grau", 0x808080},           {"Silber", 0xC0C0C0},
    {"Rot", 0xFF0000},      {"Limone", 0x00FF00},         {"Gelb", 0xFFFF00},
    {"Blau", 0x0000FF},     {"Fuchsia", 0xFF00FF},        {"Aqua", 0x00FFFF},
    {"Weiß", 0xFFFFFF},
};

constexpr const char* kCustomColorName = "Benutzerdefiniert";

QIcon Swatch(const QColor& color) {
  QPixmap pixmap(16, 12);
  pixmap.fill(color.isValid() ? color : QColor(Qt::transparent));
  return QIcon(pixmap);
}

// Qt's dialog finds a font's style by its generic name ("Normal", "Bold") and, for a face that
// calls its regular style "Book" or "Roman", shows some other style instead, even an oblique one.
// Naming the face's own style for the font's weight and slant avoids that; among several
// (Book, Condensed) the shortest name is the plain one.
QFont WithFaceStyleName(QFont font) {
  const QString family = font.family();
  QString best;
  for (const QString& style : QFontDatabase::styles(family)) {
    const QFont face = QFontDatabase::font(family, style, 12);
    if (face.italic() != font.italic() || face.weight() != font.weight()) continue;
    if (best.isEmpty() || style.size() < best.size()) best = style;
  }
  if (!best.isEmpty()) font.setStyleName(best);
  return font;
}

bool IsBold(const QFont& font) {
  return font.weight() > QFont::Normal;
}

// Qt's font dialog as a part of ours. On its own it would hide itself on Escape and swallow
// Enter; here both go on to the dialog around it.
class TEmbeddedFontDialog : public QFontDialog {
 public:
  explicit TEmbeddedFontDialog(QWidget* parent) : QFontDialog(parent) {
    setWindowFlags(Qt::Widget);
    setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
  }

  void done(int result) override {
    if (auto* outer = qobject_cast<QDialog*>(parentWidget())) outer->done(result);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override { event->ignore(); }
};

}  // namespace

int PointsToPixels(qreal points, qreal dotsPerInch) {
  const long pixels = std::lround(points * dotsPerInch / 72.0);
  return pixels < 1 ? 1 : static_cast<int>(pixels);
}

TFontDialog::TFontDialog(QWidget* parent, const TQtFontChoice& choice)
    : QDialog(parent), initial_(choice) {
  setWindowTitle(QFontDialog::tr("Select Font"));

  dlgFont = new TEmbeddedFontDialog(this);
  dlgFont->setObjectName(QStringLiteral("dlgFont"));
  dlgFont->setCurrentFont(WithFaceStyleName(choice.Font));
  // Qt's dialog has exactly one combo box, its writing systems.
  const QList<QComboBox*> combos = dlgFont->findChildren<QComboBox*>();
  if (combos.size() == 1) cmbScript = combos.first();

  cmbColor = new QComboBox(this);
  cmbColor->setObjectName(QStringLiteral("cmbColor"));
  for (const TNamedColor& named : kStandardColors) {
    const QColor color = QColor::fromRgb(named.Rgb);
    cmbColor->addItem(Swatch(color), QString::fromUtf8(named.Name), color);
  }
  int index = -1;
  for (int i = 0; i < cmbColor->count() && index < 0 && choice.Color.isValid(); ++i) {
    if (cmbColor->itemData(i).value<QColor>().rgb() == choice.Color.rgb()) index = i;
  }
  if (index < 0) {
    cmbColor->addItem(Swatch(choice.Color), QString::fromUtf8(kCustomColorName), choice.Color);
    index = cmbColor->count() - 1;
  }
  cmbColor->setCurrentIndex(index);

  auto* lblColor = new QLabel(QStringLiteral("&Farbe:"), this);
  lblColor->setObjectName(QStringLiteral("lblColor"));
  lblColor->setBuddy(cmbColor);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("buttons"));
  // Else Enter would go to the first button in the focus chain: Qt's hidden OK inside dlgFont.
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);

  auto* colorRow = new QHBoxLayout;
  colorRow->addWidget(lblColor);
  colorRow->addWidget(cmbColor);
  colorRow->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(dlgFont);
  layout->addLayout(colorRow);
  layout->addWidget(buttons);

  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  // What the dialog made of the initial font: a face it does not offer is shown as a neighbour,
  // a pixel height as rounded points. Only a departure from this is the user's choice.
  shown_ = dlgFont->currentFont();
  initialScript_ = cmbScript != nullptr ? cmbScript->currentIndex() : -1;
  initialColor_ = index;
}

TQtFontChoice TFontDialog::Choice() const {
  const QFont chosen = dlgFont->currentFont();
  TQtFontChoice result = initial_;
  QFont& font = result.Font;
  const bool faceChanged = chosen.family() != shown_.family();
  if (faceChanged) font.setFamily(chosen.family());
  if (chosen.pointSizeF() != shown_.pointSizeF())
    font.setPixelSize(PointsToPixels(chosen.pointSizeF(), logicalDpiY()));
  // The area knows regular and bold only; any weight above regular is bold.
  if (IsBold(chosen) != IsBold(shown_))
    font.setWeight(IsBold(chosen) ? QFont::Bold : QFont::Normal);
  if (chosen.italic() != shown_.italic()) font.setItalic(chosen.italic());
  if (chosen.underline() != shown_.underline()) font.setUnderline(chosen.underline());
  if (chosen.strikeOut() != shown_.strikeOut()) font.setStrikeOut(chosen.strikeOut());

  result.Color = cmbColor->currentData().value<QColor>();
  result.ColorChanged = cmbColor->currentIndex() != initialColor_;
  const int script = cmbScript != nullptr ? cmbScript->currentIndex() : -1;
  result.ScriptChanged = faceChanged || script != initialScript_;
  return result;
}

}  // namespace karvelin
