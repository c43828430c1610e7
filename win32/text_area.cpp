#include "text_area.h"

#include <imm.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "accessible.h"
#include "control_ids.h"
#include "dialogs.h"
#include "dpi.h"
#include "event_log.h"
#include "form_layout.h"
#include "scrolling.h"

namespace karvelin::win32 {
namespace {

constexpr int kCaretWidth = 1;

bool KeyDown(int key) noexcept {
  return GetKeyState(key) < 0;
}

COLORREF ColorRef(TColor color) noexcept {
  return static_cast<COLORREF>(color) & 0x00FFFFFF;
}

const wchar_t* Wide(const char16_t* text) noexcept {
  return reinterpret_cast<const wchar_t*>(text);
}

// The commands of the context menu: the identifiers the system's own edit menu uses.
constexpr UINT kCmdUndo = WM_UNDO;
constexpr UINT kCmdCut = WM_CUT;
constexpr UINT kCmdCopy = WM_COPY;
constexpr UINT kCmdPaste = WM_PASTE;
constexpr UINT kCmdDelete = WM_CLEAR;
constexpr UINT kCmdSelectAll = EM_SETSEL;

// The system's own menu of an edit control, in the user's display language; a menu of our own
// with the system's English words where it has none.
HMENU LoadEditMenu() {
  if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
    const wchar_t* const names[] = {L"EDITMENU", MAKEINTRESOURCEW(1)};
    for (const wchar_t* name : names) {
      if (HMENU menu = LoadMenuW(user32, name)) return menu;
    }
  }
  HMENU bar = CreateMenu();
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, kCmdUndo, L"&Undo");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, kCmdCut, L"Cu&t");
  AppendMenuW(menu, MF_STRING, kCmdCopy, L"&Copy");
  AppendMenuW(menu, MF_STRING, kCmdPaste, L"&Paste");
  AppendMenuW(menu, MF_STRING, kCmdDelete, L"&Delete");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, kCmdSelectAll, L"Select &All");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(menu), L"");
  return bar;
}

}  // namespace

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

void TTextArea::Register(HINSTANCE instance) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
  wc.lpszClassName = kTextAreaClass;
  RegisterClassExW(&wc);
}

TTextArea* TTextArea::Create(HWND parent, int id, HINSTANCE instance) {
  HWND window =
      CreateWindowExW(WS_EX_CLIENTEDGE, kTextAreaClass, L"",
                      WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_HSCROLL | WS_VSCROLL, 0, 0, 0, 0,
                      parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
  return From(window);
}

TTextArea* TTextArea::From(HWND window) noexcept {
  return window ? reinterpret_cast<TTextArea*>(GetWindowLongPtrW(window, GWLP_USERDATA)) : nullptr;
}

TTextArea::TTextArea(HWND window)
    : window_(window),
      lines_(model_),
      background_(CreateSolidBrush(ColorRef(kOutputBackground))),
      measureDc_(nullptr) {
  font_.Face = std::string(kOutputFontFace);
  font_.PixelHeight = kOutputFontHeight;
  font_.Weight = FW_NORMAL;
  font_.CharSet = ANSI_CHARSET;
  font_.Color = OutputTextColor(static_cast<TColor>(GetSysColor(COLOR_WINDOWTEXT)));
  model_.SetObserver(this);
  ApplyFont();
}

TTextArea::~TTextArea() {
  model_.SetObserver(nullptr);
  if (accessible_) accessible_->Detach();
}

LRESULT CALLBACK TTextArea::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* area = new TTextArea(window);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(area));
  }
  TTextArea* area = From(window);
  if (!area) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    delete area;
    return DefWindowProcW(window, message, wParam, lParam);
  }
  return area->Handle(message, wParam, lParam);
}

LRESULT TTextArea::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SIZE:
      OnSize();
      return 0;
    case WM_SETFOCUS:
      OnSetFocus();
      return 0;
    case WM_KILLFOCUS:
      OnKillFocus(reinterpret_cast<HWND>(wParam));
      return 0;
    case WM_GETDLGCODE:
      // Every key but Tab is the area's.
      if (lParam) {
        const MSG* msg = reinterpret_cast<const MSG*>(lParam);
        if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB) return DLGC_WANTCHARS;
      }
      return DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
      if (OnKeyDown(wParam)) return 0;
      break;
    case WM_CHAR:
      OnChar(static_cast<wchar_t>(wParam));
      return 0;
    case WM_LBUTTONDOWN:
      OnLButtonDown(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), (wParam & MK_SHIFT) != 0);
      return 0;
    case WM_LBUTTONDBLCLK:
      OnLButtonDblClk(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return 0;
    case WM_MOUSEMOVE:
      OnMouseMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
      OnLButtonUp();
      return 0;
    case WM_MOUSEWHEEL:
      OnMouseWheel(GET_WHEEL_DELTA_WPARAM(wParam), (GET_KEYSTATE_WPARAM(wParam) & MK_SHIFT) != 0);
      return 0;
    case WM_MOUSEHWHEEL:
      OnMouseWheel(-GET_WHEEL_DELTA_WPARAM(wParam), true);
      return 0;
    case WM_VSCROLL:
      OnScroll(SB_VERT, LOWORD(wParam));
      return 0;
    case WM_HSCROLL:
      OnScroll(SB_HORZ, LOWORD(wParam));
      return 0;
    case WM_CONTEXTMENU:
      OnContextMenu(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return 0;
    case WM_IME_STARTCOMPOSITION:
      OnImeStartComposition();
      break;
    case WM_IME_COMPOSITION:
      if (lParam & GCS_RESULTSTR) {
        OnImeComposition();
        return 0;
      }
      break;
    case WM_GETOBJECT:
      return OnGetObject(wParam, lParam);
    case WM_UNDO:
      model_.Undo();
      return TRUE;
    case WM_CUT:
      Cut();
      return 0;
    case WM_COPY:
      Copy();
      return 0;
    case WM_PASTE:
      Paste();
      return 0;
    case WM_CLEAR:
      model_.DeleteSelection();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

// --- Font and measuring -----------------------------------------------------------------------

void TTextArea::ApplyFont() {
  const LOGFONTW log = LogFontOf(font_, WindowDpi(window_));
  hfont_.Reset(CreateFontIndirectW(&log));
  SelectObject(measureDc_.Get(), hfont_.Get());
  TEXTMETRICW metrics{};
  GetTextMetricsW(measureDc_.Get(), &metrics);
  lineHeight_ = std::max<int>(1, metrics.tmHeight + metrics.tmExternalLeading);
  // Tab stops every half inch of the screen, where the rich edit control has them.
  model_.Layout().SetTabStop(
      std::max(1, MulDiv(GetDeviceCaps(measureDc_.Get(), LOGPIXELSX), 1, 2)));
  model_.Layout().SetAdvances(this);
}

double TTextArea::Advance(char16_t c) const {
  SIZE size{};
  const wchar_t unit = static_cast<wchar_t>(c);
  GetTextExtentPoint32W(measureDc_.Get(), &unit, 1, &size);
  return size.cx;
}

double TTextArea::PairAdvance(char16_t high, char16_t low) const {
  SIZE size{};
  const wchar_t pair[2] = {static_cast<wchar_t>(high), static_cast<wchar_t>(low)};
  GetTextExtentPoint32W(measureDc_.Get(), pair, 2, &size);
  return size.cx;
}

void TTextArea::SetFont(const TFontSpec& font) {
  font_ = font;
  ApplyFont();
  if (focused_) {
    DestroyCaret();
    CreateCaret(window_, nullptr, kCaretWidth, lineHeight_);
    ShowCaret(window_);
  }
  UpdateScrollBars();
  InvalidateRect(window_, nullptr, FALSE);
  EnsureCaretVisible();
}

int TTextArea::VisibleLines() const {
  RECT client{};
  GetClientRect(window_, &client);
  return std::max(1, static_cast<int>(client.bottom / lineHeight_));
}

int TTextArea::ContentWidth() const {
  return static_cast<int>(std::ceil(model_.Layout().ContentWidth()));
}

TTextPos TTextArea::PositionAt(int x, int y) const {
  const TTextPos row = y < 0 ? -1 - (-y - 1) / lineHeight_ : y / lineHeight_;
  const TTextPos line = std::clamp<TTextPos>(top_ + row, 0, model_.Text().LineCount() - 1);
  return model_.PositionAt(line, x + left_);
}

int TTextArea::CaretX() const {
  const TTextBuffer& text = model_.Text();
  const TTextPos line = text.LineOf(model_.Caret());
  return static_cast<int>(
      std::lround(model_.Layout().ColumnX(line, model_.Caret() - text.LineStart(line))));
}

// --- Painting ---------------------------------------------------------------------------------

void TTextArea::OnPaint() {
  TPaint paint(window_);
  RECT client{};
  GetClientRect(window_, &client);
  if (client.right <= 0 || client.bottom <= 0) return;
  // Drawn off the screen first, so that nothing flickers.
  TMemoryDC memory(paint.Dc());
  TBitmapHandle bitmap(CreateCompatibleBitmap(paint.Dc(), client.right, client.bottom));
  TSelectObject selectBitmap(memory.Get(), bitmap.Get());
  TSelectObject selectFont(memory.Get(), hfont_.Get());
  const HDC dc = memory.Get();
  FillRect(dc, &client, background_.Get());
  SetBkMode(dc, TRANSPARENT);

  const TTextBuffer& text = model_.Text();
  const TTextLayout& layout = model_.Layout();
  const TTextRange selection = model_.Selection();
  const COLORREF textColor = ColorRef(font_.Color);
  const COLORREF highlightText = GetSysColor(COLOR_HIGHLIGHTTEXT);
  TBrush highlight(CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT)));
  const int firstRow = std::max<int>(0, paint.Area().top / lineHeight_);
  const int lastRow = paint.Area().bottom / lineHeight_ + 1;
  const double right = left_ + client.right;
  std::u16string run;

  for (int row = firstRow; row < lastRow; ++row) {
    const TTextPos line = top_ + row;
    if (line >= text.LineCount()) break;
    const TTextPos start = text.LineStart(line);
    const TTextPos end = start + text.LineLength(line);
    const int y = row * lineHeight_;
    // From the first column that reaches into the view.
    TTextPos column = std::max<TTextPos>(0, layout.ColumnAt(line, left_) - 1);
    double x = layout.ColumnX(line, column);
    TTextPos pos = start + column;
    while (pos < end && x < right) {
      const bool selected = pos >= selection.Start && pos < selection.End;
      const double advance = layout.AdvanceAt(pos, x);
      if (text.At(pos) == u'\t') {
        if (selected) {
          RECT box{static_cast<LONG>(x) - left_, y, static_cast<LONG>(x + advance) - left_,
                   y + lineHeight_};
          FillRect(dc, &box, highlight.Get());
        }
        x += advance;
        ++pos;
        continue;
      }
      // A run of characters of one selection state and without tabs, drawn at once.
      const double runX = x;
      run.clear();
      while (pos < end && x < right && text.At(pos) != u'\t' &&
             (pos >= selection.Start && pos < selection.End) == selected) {
        x += layout.AdvanceAt(pos, x);
        run += text.At(pos);
        ++pos;
      }
      if (selected) {
        RECT box{static_cast<LONG>(runX) - left_, y, static_cast<LONG>(x) - left_, y + lineHeight_};
        FillRect(dc, &box, highlight.Get());
      }
      SetTextColor(dc, selected ? highlightText : textColor);
      ExtTextOutW(dc, static_cast<int>(runX) - left_, y, 0, nullptr, Wide(run.data()),
                  static_cast<UINT>(run.size()), nullptr);
    }
    // A selected line break shows as a blank at the line's end.
    if (pos >= end && end >= selection.Start && end < selection.End &&
        line + 1 < text.LineCount()) {
      const int blank = std::max(3, static_cast<int>(Advance(u' ')));
      RECT box{static_cast<LONG>(x) - left_, y, static_cast<LONG>(x) - left_ + blank,
               y + lineHeight_};
      FillRect(dc, &box, highlight.Get());
    }
  }
  BitBlt(paint.Dc(), paint.Area().left, paint.Area().top, paint.Area().right - paint.Area().left,
         paint.Area().bottom - paint.Area().top, dc, paint.Area().left, paint.Area().top, SRCCOPY);
  if (EventLogOpen()) LogEvent("area-painted");
}

// --- View -------------------------------------------------------------------------------------

void TTextArea::OnSize() {
  UpdateScrollBars();
  PlaceCaret();
}

void TTextArea::UpdateScrollBars() {
  // Showing or hiding a bar resizes the client area and comes back here through WM_SIZE.
  if (updatingBars_) return;
  updatingBars_ = true;
  for (int pass = 0; pass < 2; ++pass) {
    RECT client{};
    GetClientRect(window_, &client);
    const int visible = std::max(1, static_cast<int>(client.bottom / lineHeight_));
    const TTextPos lines = model_.Text().LineCount();
    top_ = std::clamp<TTextPos>(top_, 0, std::max<TTextPos>(0, lines - visible));
    const int width = ContentWidth() + kCaretWidth;
    left_ = std::clamp(left_, 0, std::max(0, width - static_cast<int>(client.right)));

    SCROLLINFO vertical = ScrollInfo(SIF_RANGE | SIF_PAGE | SIF_POS);
    vertical.nMax = static_cast<int>(std::min<TTextPos>(lines - 1, INT_MAX));
    vertical.nPage = static_cast<UINT>(visible);
    vertical.nPos = static_cast<int>(top_);
    SetScrollInfo(window_, SB_VERT, &vertical, TRUE);
    SCROLLINFO horizontal = ScrollInfo(SIF_RANGE | SIF_PAGE | SIF_POS);
    horizontal.nMax = width - 1;
    horizontal.nPage = static_cast<UINT>(std::max<LONG>(0, client.right));
    horizontal.nPos = left_;
    SetScrollInfo(window_, SB_HORZ, &horizontal, TRUE);
  }
  updatingBars_ = false;
}

void TTextArea::ScrollTo(TTextPos top, int left) {
  RECT client{};
  GetClientRect(window_, &client);
  const TTextPos lines = model_.Text().LineCount();
  const TTextPos newTop =
      std::clamp<TTextPos>(top, 0, std::max<TTextPos>(0, lines - VisibleLines()));
  const int newLeft = std::clamp(
      left, 0, std::max(0, ContentWidth() + kCaretWidth - static_cast<int>(client.right)));
  if (newTop == top_ && newLeft == left_) return;
  top_ = newTop;
  left_ = newLeft;
  SetScrollPos(window_, SB_VERT, static_cast<int>(top_), TRUE);
  SetScrollPos(window_, SB_HORZ, left_, TRUE);
  InvalidateRect(window_, nullptr, FALSE);
  PlaceCaret();
}

void TTextArea::EnsureCaretVisible() {
  RECT client{};
  GetClientRect(window_, &client);
  const TTextPos visible = VisibleLines();
  const TTextPos line = model_.Text().LineOf(model_.Caret());
  TTextPos top = top_;
  if (line < top_) top = line;
  if (line >= top_ + visible) top = line - visible + 1;
  const int x = CaretX();
  int left = left_;
  const int width = static_cast<int>(client.right);
  if (x < left) left = std::max(0, x - width / 3);
  if (x + kCaretWidth > left + width) left = x + kCaretWidth - width + width / 3;
  ScrollTo(top, left);
  PlaceCaret();
}

void TTextArea::PlaceCaret() {
  if (!focused_) return;
  const TTextPos line = model_.Text().LineOf(model_.Caret());
  SetCaretPos(CaretX() - left_, static_cast<int>(line - top_) * lineHeight_);
  NotifyWinEvent(EVENT_OBJECT_LOCATIONCHANGE, window_, OBJID_CARET, CHILDID_SELF);
}

void TTextArea::OnScroll(int bar, int request) {
  SCROLLINFO info = ScrollInfo(SIF_ALL);
  GetScrollInfo(window_, bar, &info);
  const int line = bar == SB_VERT ? 1 : std::max(1, static_cast<int>(Advance(u'0')) * 4);
  const std::optional<int> pos = ScrolledPosition(info, request, line);
  if (!pos) return;
  if (bar == SB_VERT)
    ScrollTo(*pos, left_);
  else
    ScrollTo(top_, *pos);
}

void TTextArea::OnMouseWheel(int delta, bool horizontal) {
  wheelDelta_ += delta;
  const int steps = wheelDelta_ / WHEEL_DELTA;
  if (steps == 0) return;
  wheelDelta_ -= steps * WHEEL_DELTA;
  UINT lines = 3;
  SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  if (horizontal) {
    ScrollTo(top_, left_ - steps * std::max(1, static_cast<int>(Advance(u'0'))) * 8);
  } else if (lines == WHEEL_PAGESCROLL) {
    ScrollTo(top_ - steps * VisibleLines(), left_);
  } else {
    ScrollTo(top_ - steps * static_cast<TTextPos>(lines), left_);
  }
}

// --- The model's news -------------------------------------------------------------------------

void TTextArea::TextChanged(TTextPos, TTextPos, TTextPos) {
  UpdateScrollBars();
  InvalidateRect(window_, nullptr, FALSE);
  NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, window_, OBJID_CLIENT, CHILDID_SELF);
}

void TTextArea::TextReplaced(TTextPos) {
  top_ = 0;
  left_ = 0;
  UpdateScrollBars();
  InvalidateRect(window_, nullptr, FALSE);
  PlaceCaret();
  NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, window_, OBJID_CLIENT, CHILDID_SELF);
}

void TTextArea::CaretMoved(bool selectionChanged) {
  if (selectionChanged) {
    InvalidateRect(window_, nullptr, FALSE);
    NotifyWinEvent(EVENT_OBJECT_TEXTSELECTIONCHANGED, window_, OBJID_CLIENT, CHILDID_SELF);
  }
  EnsureCaretVisible();
}

void TTextArea::PaintNow() noexcept {
  UpdateScrollBars();
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_FRAME);
}

void TTextArea::BeginRun(std::size_t reserve) {
  lines_.BeginUpdate();
  lines_.Reserve(reserve);
}

void TTextArea::EndRun() noexcept {
  lines_.EndUpdate();
}

// --- Focus and caret --------------------------------------------------------------------------

void TTextArea::OnSetFocus() {
  focused_ = true;
  CreateCaret(window_, nullptr, kCaretWidth, lineHeight_);
  PlaceCaret();
  ShowCaret(window_);
  NotifyWinEvent(EVENT_OBJECT_FOCUS, window_, OBJID_CLIENT, CHILDID_SELF);
}

void TTextArea::OnKillFocus(HWND next) {
  focused_ = false;
  HideCaret(window_);
  DestroyCaret();
  // Only a control of the same window counts as leaving the area; a dialog or another program
  // taking the focus leaves the window's focused control as it was.
  if (next && GetAncestor(next, GA_ROOT) == GetAncestor(window_, GA_ROOT)) {
    SendMessageW(GetParent(window_), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window_), EN_KILLFOCUS),
                 reinterpret_cast<LPARAM>(window_));
  }
}

// --- Keys -------------------------------------------------------------------------------------

bool TTextArea::OnKeyDown(WPARAM key) {
  const bool ctrl = KeyDown(VK_CONTROL);
  const bool shift = KeyDown(VK_SHIFT);
  switch (key) {
    case VK_LEFT:
      model_.Move(ctrl ? TCaretMove::PreviousWord : TCaretMove::PreviousChar, shift);
      break;
    case VK_RIGHT:
      model_.Move(ctrl ? TCaretMove::NextWord : TCaretMove::NextChar, shift);
      break;
    case VK_UP:
      model_.Move(TCaretMove::PreviousLine, shift);
      break;
    case VK_DOWN:
      model_.Move(TCaretMove::NextLine, shift);
      break;
    case VK_PRIOR:
    case VK_NEXT: {
      // The view moves by the page too, the caret keeping its place on the screen.
      const TTextPos page = VisibleLines();
      ScrollTo(top_ + (key == VK_NEXT ? page : -page), left_);
      model_.Move(key == VK_NEXT ? TCaretMove::NextPage : TCaretMove::PreviousPage, shift, page);
      break;
    }
    case VK_HOME:
      model_.Move(ctrl ? TCaretMove::DocumentStart : TCaretMove::LineStart, shift);
      break;
    case VK_END:
      model_.Move(ctrl ? TCaretMove::DocumentEnd : TCaretMove::LineEnd, shift);
      break;
    case VK_DELETE:
      if (shift && !ctrl)
        Cut();
      else if (ctrl)
        model_.DeleteWordForward();
      else
        model_.DeleteForward();
      break;
    case VK_BACK:
      if (ctrl)
        model_.DeleteWordBack();
      else
        model_.Backspace();
      break;
    case VK_INSERT:
      if (ctrl && !shift) Copy();
      if (shift && !ctrl) Paste();
      break;
    default:
      if (!ctrl || KeyDown(VK_MENU)) return false;
      switch (key) {
        case 'A':
          model_.SelectAll();
          break;
        case 'C':
          Copy();
          break;
        case 'X':
          Cut();
          break;
        case 'V':
          Paste();
          break;
        case 'Z':
          if (shift)
            model_.Redo();
          else
            model_.Undo();
          break;
        case 'Y':
          model_.Redo();
          break;
        default:
          return false;
      }
      break;
  }
  if (EventLogOpen()) LogEvent("area-key");
  return true;
}

void TTextArea::OnChar(wchar_t c) {
  if (c == L'\r') {
    model_.Type(u"\n");
  } else if (c >= 32 && c != 127) {
    // Control characters (Ctrl+letters, Backspace, Tab, Escape) are no text.
    const char16_t unit = static_cast<char16_t>(c);
    model_.Type(std::u16string_view(&unit, 1));
  } else {
    return;
  }
  if (EventLogOpen()) LogEvent("area-key");
}

void TTextArea::OnImeStartComposition() {
  // The input method's own window composes at the caret.
  HIMC imc = ImmGetContext(window_);
  if (!imc) return;
  COMPOSITIONFORM form{};
  form.dwStyle = CFS_POINT;
  GetCaretPos(&form.ptCurrentPos);
  ImmSetCompositionWindow(imc, &form);
  ImmReleaseContext(window_, imc);
}

void TTextArea::OnImeComposition() {
  HIMC imc = ImmGetContext(window_);
  if (!imc) return;
  const LONG bytes = ImmGetCompositionStringW(imc, GCS_RESULTSTR, nullptr, 0);
  std::u16string result;
  if (bytes > 0) {
    result.resize(static_cast<std::size_t>(bytes) / sizeof(char16_t));
    ImmGetCompositionStringW(imc, GCS_RESULTSTR, result.data(), static_cast<DWORD>(bytes));
  }
  ImmReleaseContext(window_, imc);
  if (!result.empty()) model_.Insert(result);
}

// --- Mouse ------------------------------------------------------------------------------------

void TTextArea::OnLButtonDown(int x, int y, bool shift) {
  SetFocus(window_);
  const TTextPos pos = PositionAt(x, y);
  // A third click soon after a double-click, at its place, selects the line.
  const LONG now = GetMessageTime();
  if (static_cast<UINT>(now - doubleClickTime_) <= GetDoubleClickTime() &&
      std::abs(x - doubleClickX_) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
      std::abs(y - doubleClickY_) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2) {
    doubleClickTime_ = now - static_cast<LONG>(GetDoubleClickTime()) - 1;
    model_.SelectLineAt(pos);
    return;
  }
  SetCapture(window_);
  dragging_ = true;
  model_.SetSelection(shift ? model_.Anchor() : pos, pos);
}

void TTextArea::OnLButtonDblClk(int x, int y) {
  doubleClickTime_ = GetMessageTime();
  doubleClickX_ = x;
  doubleClickY_ = y;
  model_.SelectWordAt(PositionAt(x, y));
}

void TTextArea::OnMouseMove(int x, int y) {
  if (dragging_) model_.SetSelection(model_.Anchor(), PositionAt(x, y));
}

void TTextArea::OnLButtonUp() {
  if (!dragging_) return;
  dragging_ = false;
  if (GetCapture() == window_) ReleaseCapture();
}

void TTextArea::OnContextMenu(int x, int y) {
  if (x == -1 && y == -1) {
    // From the keyboard: at the caret.
    POINT caret{};
    GetCaretPos(&caret);
    ClientToScreen(window_, &caret);
    x = caret.x;
    y = caret.y + lineHeight_;
  }
  SetFocus(window_);
  TMenu bar(LoadEditMenu());
  HMENU menu = GetSubMenu(bar.Get(), 0);
  if (!menu) return;
  const auto enable = [menu](UINT id, bool on) {
    EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
  };
  enable(kCmdUndo, model_.CanUndo());
  enable(kCmdCut, model_.HasSelection());
  enable(kCmdCopy, model_.HasSelection());
  enable(kCmdPaste, IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE);
  enable(kCmdDelete, model_.HasSelection());
  enable(kCmdSelectAll, !model_.Empty());
  const auto command = static_cast<UINT>(TrackPopupMenu(
      menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, x, y, 0, window_, nullptr));
  switch (command) {
    case kCmdUndo:
      model_.Undo();
      break;
    case kCmdCut:
      Cut();
      break;
    case kCmdCopy:
      Copy();
      break;
    case kCmdPaste:
      Paste();
      break;
    case kCmdDelete:
      model_.DeleteSelection();
      break;
    case kCmdSelectAll:
      model_.SelectAll();
      break;
    default:
      break;
  }
}

// --- Clipboard --------------------------------------------------------------------------------

namespace {

std::wstring WithCrLf(std::u16string_view text) {
  std::wstring out;
  out.reserve(text.size() + text.size() / 16);
  for (const char16_t c : text) {
    if (c == u'\n') out += L'\r';
    out += static_cast<wchar_t>(c);
  }
  return out;
}

}  // namespace

std::wstring TTextArea::WholeText() const {
  return WithCrLf(model_.Text().ToString());
}

void TTextArea::Copy() const {
  if (!model_.HasSelection()) return;
  const std::wstring text = WithCrLf(model_.SelectedText());
  TGlobalMemory memory(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  if (!memory.Get()) return;
  auto* target = static_cast<wchar_t*>(GlobalLock(memory.Get()));
  if (!target) return;
  std::copy(text.begin(), text.end(), target);
  target[text.size()] = L'\0';
  GlobalUnlock(memory.Get());
  TClipboard clipboard(window_);
  if (!clipboard.IsOpen()) return;
  EmptyClipboard();
  if (SetClipboardData(CF_UNICODETEXT, memory.Get())) memory.Release();
}

void TTextArea::Cut() {
  if (!model_.HasSelection()) return;
  Copy();
  model_.DeleteSelection();
}

void TTextArea::Paste() {
  std::u16string text;
  {
    TClipboard clipboard(window_);
    if (!clipboard.IsOpen()) return;
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (!data) return;
    const auto* source = static_cast<const char16_t*>(GlobalLock(data));
    if (!source) return;
    const SIZE_T limit = GlobalSize(data) / sizeof(char16_t);
    std::size_t length = 0;
    while (length < limit && source[length] != u'\0') ++length;
    text.assign(source, length);
    GlobalUnlock(data);
  }
  // The model takes every kind of line break as one.
  if (!text.empty()) model_.Insert(text);
}

// --- Accessibility ----------------------------------------------------------------------------

LRESULT TTextArea::OnGetObject(WPARAM wParam, LPARAM lParam) {
  if (static_cast<LONG>(lParam) != OBJID_CLIENT)
    return DefWindowProcW(window_, WM_GETOBJECT, wParam, lParam);
  if (!accessible_) accessible_ = TAreaAccessible::Create(window_);
  const LRESULT result = accessible_ ? accessible_->Result(wParam) : 0;
  if (EventLogOpen()) LogEvent("accessible", result > 0 ? "given" : "failed");
  return result;
}

}  // namespace karvelin::win32
