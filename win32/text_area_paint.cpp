// The output area's drawing: its font and measures, and the view's visible runs painted off the
// screen first, with the selection, the caret of a drop and the selected line breaks.

#include <algorithm>
#include <cmath>

#include "dialogs.h"
#include "dpi.h"
#include "event_log.h"
#include "form_layout.h"
#include "text_area.h"
#include "window_proc.h"

namespace karvelin::win32 {
namespace {

// Keeps only the low three bytes, the red, green and blue that a COLORREF holds, so nothing in the
// TColor's top byte reaches GDI.
COLORREF ColorRef(TColor color) noexcept {
  return static_cast<COLORREF>(color) & 0x00FFFFFF;
}

// On Windows wchar_t and char16_t are both 16-bit UTF-16 units, so a char16_t buffer goes to the
// wide GDI calls unchanged.
const wchar_t* Wide(const char16_t* text) noexcept {
  return reinterpret_cast<const wchar_t*>(text);
}

// The left edge is truncated and the width rounded on its own: left 10.7 with width 5.4 gives the
// box from 10 to 15.
RECT Box(double left, int top, double width, int height) noexcept {
  const auto x = static_cast<LONG>(left);
  return RECT{x, top, x + static_cast<LONG>(std::lround(width)), top + height};
}

}  // namespace

// A negative lfHeight asks GDI to match the character height rather than the cell height; the max
// keeps it at least one pixel, since zero would ask for GDI's default size.
LOGFONTW LogFontOf(const TFontSpec& font, int dpi) {
  LOGFONTW log{};
  // The spec's height is the form's, at 96 dpi.
  log.lfHeight = -std::max(1, Scaled(font.PixelHeight, dpi));
  log.lfWeight = font.Weight;
  log.lfItalic = font.Italic;
  log.lfUnderline = font.Underline;
  log.lfStrikeOut = font.StrikeOut;
  log.lfCharSet = static_cast<BYTE>(font.CharSet);
  log.lfOutPrecision = OUT_DEFAULT_PRECIS;
  log.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  log.lfQuality = DEFAULT_QUALITY;
  log.lfPitchAndFamily = DEFAULT_PITCH | FF_SWISS;
  const std::wstring face = Utf8ToWide(font.Face);
  lstrcpynW(log.lfFaceName, face.c_str(), LF_FACESIZE);
  return log;
}

// The inverse of LogFontOf: lfHeight may carry either sign, so its magnitude is unscaled, again at
// least one pixel; the colour comes in separately because LOGFONTW holds none.
TFontSpec FontSpecOf(const LOGFONTW& log, COLORREF color, int dpi) {
  TFontSpec font;
  font.Face = WideToUtf8(log.lfFaceName);
  font.PixelHeight =
      std::max(1, Unscaled(static_cast<int>(log.lfHeight < 0 ? -log.lfHeight : log.lfHeight), dpi));
  font.Weight = static_cast<int>(log.lfWeight);
  font.Italic = log.lfItalic != 0;
  font.Underline = log.lfUnderline != 0;
  font.StrikeOut = log.lfStrikeOut != 0;
  font.Color = static_cast<TColor>(color & 0x00FFFFFF);
  font.CharSet = log.lfCharSet;
  return font;
}

// --- Font and measuring -----------------------------------------------------------------------

void TTextArea::ApplyFont() {
  // Checked throws before hfont_ is reset, so a failed creation leaves the old font in place, and
  // SetFont can restore font_ to match it.
  const LOGFONTW log = LogFontOf(font_, WindowDpi(window_));
  hfont_.Reset(Checked(CreateFontIndirectW(&log), "CreateFontIndirectW"));
  SelectObject(measureDc_.Get(), hfont_.Get());
  TEXTMETRICW metrics{};
  GetTextMetricsW(measureDc_.Get(), &metrics);
  TViewMetrics view;
  view.LineHeight = std::max<int>(1, metrics.tmHeight + metrics.tmExternalLeading);
  view.Margin = 0;
  view.CaretWidth = 1;
  // The width a line break gets, as when it is selected: a space's advance, but never under three
  // pixels.
  view.BreakWidth = std::max(3, static_cast<int>(Advance(u' ')));
  // Beyond the side, a third of the width further, as the system's edit control goes.
  view.SideJump = 1.0 / 3;
  // Tab stops every half inch of the screen, where the rich edit control has them.
  model_.Layout().SetTabStop(
      std::max(1, MulDiv(GetDeviceCaps(measureDc_.Get(), LOGPIXELSX), 1, 2)));
  // The layout measures text through this object's Advance and PairAdvance, which read measureDc_,
  // so this must follow the SelectObject of the new font.
  model_.Layout().SetAdvances(this);
  view_.SetMetrics(view);
}

double TTextArea::Advance(char16_t c) const {
  SIZE size{};
  const wchar_t unit = static_cast<wchar_t>(c);
  GetTextExtentPoint32W(measureDc_.Get(), &unit, 1, &size);
  return size.cx;
}

// The two halves are measured together so the width is that of the one character they encode, not
// of two separate units.
double TTextArea::PairAdvance(char16_t high, char16_t low) const {
  SIZE size{};
  const wchar_t pair[2] = {static_cast<wchar_t>(high), static_cast<wchar_t>(low)};
  GetTextExtentPoint32W(measureDc_.Get(), pair, 2, &size);
  return size.cx;
}

void TTextArea::SetFont(const TFontSpec& font) {
  const TFontSpec before = font_;
  font_ = font;
  try {
    ApplyFont();
  } catch (...) {
    font_ = before;
    throw;
  }
  // The caret's height is the line height, so a focused area swaps its caret for one of the new
  // height.
  if (focused_) {
    DestroyCaret();
    CreateCaret(window_, nullptr, 1, view_.Metrics().LineHeight);
    ShowCaret(window_);
  }
  // FALSE skips erasing, since OnPaint fills the background itself; EnsureCaretVisible comes last
  // because positions now follow the new metrics.
  InvalidateRect(window_, nullptr, FALSE);
  view_.EnsureCaretVisible();
}

// --- Painting ---------------------------------------------------------------------------------

void TTextArea::OnPaint() {
  TPaint paint(window_);
  RECT client{};
  GetClientRect(window_, &client);
  // A client area of zero width or height has nothing to draw and would need a bitmap of no size.
  if (client.right <= 0 || client.bottom <= 0) return;
  // Drawn off the screen first, so that nothing flickers; straight onto the screen when the
  // system has no memory for the picture.
  TMemoryDC memory(paint.Dc());
  TBitmapHandle bitmap(
      memory.Get() ? CreateCompatibleBitmap(paint.Dc(), client.right, client.bottom) : nullptr);
  const bool buffered = memory.Get() && bitmap.Get();
  const HDC dc = buffered ? memory.Get() : paint.Dc();
  TSelectObject selectBitmap(buffered ? dc : nullptr, bitmap.Get());
  TSelectObject selectFont(dc, hfont_.Get());
  const RECT& area = paint.Area();
  // Buffered, the whole bitmap is filled because a new bitmap holds no background; straight on the
  // screen, only the invalid area needs it.
  FillRect(dc, buffered ? &client : &area, background_.Get());
  SetBkMode(dc, TRANSPARENT);

  const TTextBuffer& text = model_.Text();
  const COLORREF textColor = ColorRef(font_.Color);
  const COLORREF highlightText = GetSysColor(COLOR_HIGHLIGHTTEXT);
  const HBRUSH highlight = GetSysColorBrush(COLOR_HIGHLIGHT);
  const int lineHeight = view_.Metrics().LineHeight;
  std::u16string run;
  TVisibleRuns runs(view_, area.left, area.top, area.right, area.bottom);
  for (TVisibleRun piece; runs.Next(piece);) {
    if (piece.Selected) {
      const RECT box = Box(piece.X, piece.Y, piece.Width, lineHeight);
      FillRect(dc, &box, highlight);
    }
    // A piece that is not text, such as a selected line break, is only its highlight box.
    if (piece.Kind != TVisibleRun::TKind::Text) continue;
    // run is reused for every piece, so its buffer grows to the longest piece instead of being
    // allocated each time.
    run.resize(static_cast<std::size_t>(piece.Length));
    text.CopyTo(piece.Pos, piece.Length, run.data());
    SetTextColor(dc, piece.Selected ? highlightText : textColor);
    ExtTextOutW(dc, static_cast<int>(piece.X), piece.Y, 0, nullptr, Wide(run.data()),
                static_cast<UINT>(run.size()), nullptr);
  }
  // Where a dragged selection would drop.
  if (view_.DropCaret() >= 0) {
    // A bar one pixel wide and one line high, in the text colour, at the drop position.
    const RECT box{view_.PosX(view_.DropCaret()), view_.PosY(view_.DropCaret()),
                   view_.PosX(view_.DropCaret()) + 1, view_.PosY(view_.DropCaret()) + lineHeight};
    TBrush caret(CreateSolidBrush(textColor));
    if (caret.Get()) FillRect(dc, &box, caret.Get());
  }
  if (buffered)
    BitBlt(paint.Dc(), area.left, area.top, area.right - area.left, area.bottom - area.top, dc,
           area.left, area.top, SRCCOPY);
  if (EventLogOpen()) LogEvent("area-painted");
}

}  // namespace karvelin::win32
