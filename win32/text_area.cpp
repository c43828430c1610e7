#include "text_area.h"

#include <imm.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>

#include "accessible.h"
#include "control_ids.h"
#include "event_log.h"

namespace karvelin::win32 {
namespace {

constexpr COLORREF kBackground = RGB(192, 192, 192);
constexpr int kCaretWidth = 1;

SCROLLINFO ScrollInfo(UINT mask) noexcept {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = mask;
  return info;
}

bool KeyDown(int key) noexcept {
  return GetKeyState(key) < 0;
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

int CharClass(wchar_t c) noexcept {
  if (c == L' ' || c == L'\t') return 0;
  if (std::iswalnum(c) || c == L'_') return 1;
  return 2;
}

}  // namespace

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
      textColor_(GetSysColor(COLOR_WINDOWTEXT)),
      background_(CreateSolidBrush(kBackground)) {
  logFont_.lfHeight = -9;
  logFont_.lfWeight = FW_NORMAL;
  logFont_.lfCharSet = ANSI_CHARSET;
  logFont_.lfOutPrecision = OUT_DEFAULT_PRECIS;
  logFont_.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  logFont_.lfQuality = DEFAULT_QUALITY;
  logFont_.lfPitchAndFamily = DEFAULT_PITCH | FF_SWISS;
  lstrcpynW(logFont_.lfFaceName, L"Small Fonts", LF_FACESIZE);
  ResetMetrics();
}

TTextArea::~TTextArea() {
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
      // Every key but Tab (and the dialog manager's Escape) is the area's.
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
      OnMouseWheel(GET_WHEEL_DELTA_WPARAM(wParam), (wParam & MK_SHIFT) != 0);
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
    case WM_IME_STARTCOMPOSITION: {
      if (HIMC imc = ImmGetContext(window_)) {
        COMPOSITIONFORM form{};
        form.dwStyle = CFS_POINT;
        POINT caret{};
        GetCaretPos(&caret);
        form.ptCurrentPos = caret;
        ImmSetCompositionWindow(imc, &form);
        ImmReleaseContext(window_, imc);
      }
      break;
    }
    case WM_IME_COMPOSITION:
      if (lParam & GCS_RESULTSTR) {
        OnImeComposition(lParam);
        return 0;
      }
      break;
    case WM_GETOBJECT:
      return OnGetObject(wParam, lParam);
    case WM_UNDO:
      Undo();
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
      DeleteSelection();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

// --- Measuring --------------------------------------------------------------------------------

void TTextArea::ResetMetrics() {
  font_.Reset(CreateFontIndirectW(&logFont_));
  TWindowDC dc(window_);
  TSelectObject select(dc.Get(), font_.Get());
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc.Get(), &metrics);
  lineHeight_ = std::max<int>(1, metrics.tmHeight + metrics.tmExternalLeading);
  // Tab stops every half inch of the screen, where the rich edit control has them.
  tabStop_ = std::max(1, MulDiv(GetDeviceCaps(dc.Get(), LOGPIXELSX), 1, 2));
  advances_.assign(65536, -1);
  widths_.assign(text_.LineCount(), -1);
  contentWidth_ = -1;
}

int TTextArea::CharAdvance(wchar_t c) const {
  short& advance = advances_[static_cast<unsigned short>(c)];
  if (advance < 0) {
    TWindowDC dc(window_);
    TSelectObject select(dc.Get(), font_.Get());
    SIZE size{};
    GetTextExtentPoint32W(dc.Get(), &c, 1, &size);
    advance = static_cast<short>(std::clamp<LONG>(size.cx, 0, 32767));
  }
  return advance;
}

int TTextArea::Advance(wchar_t c, int x) const {
  if (c == L'\t') return (x / tabStop_ + 1) * tabStop_ - x;
  return CharAdvance(c);
}

int TTextArea::ColumnX(std::size_t line, std::size_t column) const {
  const std::wstring& text = text_.Line(line);
  column = std::min(column, text.size());
  int x = 0;
  for (std::size_t i = 0; i < column; ++i) x += Advance(text[i], x);
  return x;
}

std::size_t TTextArea::ColumnAt(std::size_t line, int x) const {
  const std::wstring& text = text_.Line(line);
  int at = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int advance = Advance(text[i], at);
    if (x < at + advance / 2) return i;
    at += advance;
  }
  return text.size();
}

int TTextArea::LineWidth(std::size_t line) const {
  if (widths_[line] < 0) widths_[line] = ColumnX(line, text_.Line(line).size());
  return widths_[line];
}

int TTextArea::ContentWidth() const {
  if (contentWidth_ < 0) {
    int widest = 0;
    for (std::size_t line = 0; line < text_.LineCount(); ++line)
      widest = std::max(widest, LineWidth(line));
    contentWidth_ = widest;
  }
  return contentWidth_;
}

int TTextArea::VisibleLines() const {
  RECT client{};
  GetClientRect(window_, &client);
  return std::max(1, static_cast<int>(client.bottom / lineHeight_));
}

TTextPos TTextArea::PositionAt(int x, int y) const {
  const std::ptrdiff_t row = y < 0 ? -1 - (-y - 1) / lineHeight_ : y / lineHeight_;
  const std::ptrdiff_t line =
      std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(top_) + row, 0,
                                 static_cast<std::ptrdiff_t>(text_.LineCount()) - 1);
  const auto index = static_cast<std::size_t>(line);
  return {index, ColumnAt(index, x + left_)};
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
  TSelectObject selectFont(memory.Get(), font_.Get());
  const HDC dc = memory.Get();
  FillRect(dc, &client, background_.Get());
  SetBkMode(dc, TRANSPARENT);

  const TTextPos selFrom = std::min(caret_, anchor_);
  const TTextPos selTo = std::max(caret_, anchor_);
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  const COLORREF highlightText = GetSysColor(COLOR_HIGHLIGHTTEXT);
  TBrush highlightBrush(CreateSolidBrush(highlight));
  const int rows = client.bottom / lineHeight_ + 1;
  const int firstRow = std::max<int>(0, paint.Area().top / lineHeight_);
  const int lastRow = std::min<int>(rows, paint.Area().bottom / lineHeight_ + 1);

  for (int row = firstRow; row < lastRow; ++row) {
    const std::size_t line = top_ + static_cast<std::size_t>(row);
    if (line >= text_.LineCount()) break;
    const std::wstring& text = text_.Line(line);
    const int y = row * lineHeight_;
    // The selected columns of this line; a selection that goes on past its end marks a blank.
    std::size_t selStart = 0;
    std::size_t selEnd = 0;
    bool selBreak = false;
    if (selFrom < selTo && selFrom.Line <= line && line <= selTo.Line) {
      selStart = line == selFrom.Line ? selFrom.Column : 0;
      selEnd = line == selTo.Line ? selTo.Column : text.size();
      selBreak = line < selTo.Line;
    }
    int x = 0;  // in content coordinates
    std::size_t i = 0;
    // Skip what lies left of the view.
    while (i < text.size()) {
      const int advance = Advance(text[i], x);
      if (x + advance > left_) break;
      x += advance;
      ++i;
    }
    const int right = left_ + client.right;
    while (i < text.size() && x < right) {
      const bool selected = i >= selStart && i < selEnd;
      if (text[i] == L'\t') {
        const int advance = Advance(L'\t', x);
        if (selected) {
          RECT box{x - left_, y, x - left_ + advance, y + lineHeight_};
          FillRect(dc, &box, highlightBrush.Get());
        }
        x += advance;
        ++i;
        continue;
      }
      // A run of characters of one selection state and without tabs, drawn at once.
      const std::size_t start = i;
      const int startX = x;
      while (i < text.size() && text[i] != L'\t' && (i >= selStart && i < selEnd) == selected &&
             x < right) {
        x += CharAdvance(text[i]);
        ++i;
      }
      if (selected) {
        RECT box{startX - left_, y, x - left_, y + lineHeight_};
        FillRect(dc, &box, highlightBrush.Get());
      }
      SetTextColor(dc, selected ? highlightText : textColor_);
      ExtTextOutW(dc, startX - left_, y, 0, nullptr, text.data() + start,
                  static_cast<UINT>(i - start), nullptr);
    }
    if (selBreak && i >= text.size()) {
      const int blank = CharAdvance(L' ');
      RECT box{x - left_, y, x - left_ + std::max(blank, 3), y + lineHeight_};
      FillRect(dc, &box, highlightBrush.Get());
    }
  }
  BitBlt(paint.Dc(), paint.Area().left, paint.Area().top, paint.Area().right - paint.Area().left,
         paint.Area().bottom - paint.Area().top, dc, paint.Area().left, paint.Area().top, SRCCOPY);
}

// --- View -------------------------------------------------------------------------------------

void TTextArea::OnSize() {
  UpdateScrollBars();
  PlaceCaret();
}

void TTextArea::UpdateScrollBars() {
  static bool updating = false;  // showing a bar resizes the client area and calls back
  if (updating) return;
  updating = true;
  for (int pass = 0; pass < 2; ++pass) {
    RECT client{};
    GetClientRect(window_, &client);
    const int visible = std::max(1, static_cast<int>(client.bottom / lineHeight_));
    const std::size_t lines = text_.LineCount();
    const std::size_t maxTop = lines > static_cast<std::size_t>(visible) ? lines - visible : 0;
    top_ = std::min(top_, maxTop);
    const int width = ContentWidth() + kCaretWidth;
    left_ = std::clamp(left_, 0, std::max(0, width - static_cast<int>(client.right)));

    SCROLLINFO vertical{sizeof vertical,
                        SIF_RANGE | SIF_PAGE | SIF_POS,
                        0,
                        static_cast<int>(std::min<std::size_t>(lines - 1, INT_MAX)),
                        static_cast<UINT>(visible),
                        static_cast<int>(top_),
                        0};
    SetScrollInfo(window_, SB_VERT, &vertical, TRUE);
    SCROLLINFO horizontal{sizeof horizontal,
                          SIF_RANGE | SIF_PAGE | SIF_POS,
                          0,
                          width - 1,
                          static_cast<UINT>(std::max<LONG>(0, client.right)),
                          left_,
                          0};
    SetScrollInfo(window_, SB_HORZ, &horizontal, TRUE);
  }
  updating = false;
}

void TTextArea::ScrollTo(std::ptrdiff_t top, int left) {
  RECT client{};
  GetClientRect(window_, &client);
  const std::size_t lines = text_.LineCount();
  const auto visible = static_cast<std::size_t>(VisibleLines());
  const std::ptrdiff_t maxTop = lines > visible ? static_cast<std::ptrdiff_t>(lines - visible) : 0;
  const auto newTop = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(top, 0, maxTop));
  const int maxLeft = std::max(0, ContentWidth() + kCaretWidth - static_cast<int>(client.right));
  const int newLeft = std::clamp(left, 0, maxLeft);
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
  const auto visible = static_cast<std::size_t>(VisibleLines());
  std::ptrdiff_t top = static_cast<std::ptrdiff_t>(top_);
  if (caret_.Line < top_) top = static_cast<std::ptrdiff_t>(caret_.Line);
  if (caret_.Line >= top_ + visible) top = static_cast<std::ptrdiff_t>(caret_.Line - visible + 1);
  const int x = ColumnX(caret_.Line, caret_.Column);
  int left = left_;
  const int width = static_cast<int>(client.right);
  if (x < left) left = std::max(0, x - width / 3);
  if (x + kCaretWidth > left + width) left = x + kCaretWidth - width + width / 3;
  ScrollTo(top, left);
  PlaceCaret();
}

void TTextArea::PlaceCaret() {
  if (!focused_) return;
  const int y = (static_cast<int>(caret_.Line) - static_cast<int>(top_)) * lineHeight_;
  const int x = ColumnX(caret_.Line, caret_.Column) - left_;
  SetCaretPos(x, y);
  NotifyWinEvent(EVENT_OBJECT_LOCATIONCHANGE, window_, OBJID_CARET, CHILDID_SELF);
}

void TTextArea::OnScroll(int bar, int request) {
  SCROLLINFO info = ScrollInfo(SIF_ALL);
  GetScrollInfo(window_, bar, &info);
  const int line = bar == SB_VERT ? 1 : CharAdvance(L'0') * 4;
  const int page = static_cast<int>(std::max<UINT>(1, info.nPage));
  int pos = info.nPos;
  switch (request) {
    case SB_LINEUP:
      pos -= line;
      break;
    case SB_LINEDOWN:
      pos += line;
      break;
    case SB_PAGEUP:
      pos -= page;
      break;
    case SB_PAGEDOWN:
      pos += page;
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      pos = info.nTrackPos;
      break;
    case SB_TOP:
      pos = info.nMin;
      break;
    case SB_BOTTOM:
      pos = info.nMax;
      break;
    default:
      return;
  }
  if (bar == SB_VERT)
    ScrollTo(pos, left_);
  else
    ScrollTo(static_cast<std::ptrdiff_t>(top_), pos);
}

void TTextArea::OnMouseWheel(int delta, bool horizontal) {
  wheelDelta_ += delta;
  UINT lines = 3;
  SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  const int steps = wheelDelta_ / WHEEL_DELTA;
  if (steps == 0) return;
  wheelDelta_ -= steps * WHEEL_DELTA;
  if (horizontal) {
    ScrollTo(static_cast<std::ptrdiff_t>(top_), left_ - steps * CharAdvance(L'0') * 8);
  } else if (lines == WHEEL_PAGESCROLL) {
    ScrollTo(static_cast<std::ptrdiff_t>(top_) - steps * VisibleLines(), left_);
  } else {
    ScrollTo(static_cast<std::ptrdiff_t>(top_) - steps * static_cast<int>(lines), left_);
  }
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
  const TTextPos from = std::min(caret_, anchor_);
  const TTextPos to = std::max(caret_, anchor_);
  switch (key) {
    case VK_LEFT:
      if (HasSelection() && !shift) {
        MoveCaret(from, false);
      } else if (ctrl) {
        MoveCaret(WordLeft(caret_), shift);
      } else if (caret_.Column > 0) {
        MoveCaret({caret_.Line, caret_.Column - 1}, shift);
      } else if (caret_.Line > 0) {
        MoveCaret({caret_.Line - 1, text_.Line(caret_.Line - 1).size()}, shift);
      }
      return true;
    case VK_RIGHT:
      if (HasSelection() && !shift) {
        MoveCaret(to, false);
      } else if (ctrl) {
        MoveCaret(WordRight(caret_), shift);
      } else {
        MoveCaret(text_.Advance(caret_, 1), shift);
      }
      return true;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: {
      const std::ptrdiff_t step = key == VK_UP      ? -1
                                  : key == VK_DOWN  ? 1
                                  : key == VK_PRIOR ? -VisibleLines()
                                                    : VisibleLines();
      const int x = preferredX_ >= 0 ? preferredX_ : ColumnX(caret_.Line, caret_.Column);
      const auto line = static_cast<std::size_t>(
          std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(caret_.Line) + step, 0,
                                     static_cast<std::ptrdiff_t>(text_.LineCount()) - 1));
      if (key == VK_PRIOR || key == VK_NEXT)
        ScrollTo(static_cast<std::ptrdiff_t>(top_) + step, left_);
      MoveCaret({line, ColumnAt(line, x)}, shift, true);
      preferredX_ = x;
      return true;
    }
    case VK_HOME:
      MoveCaret(ctrl ? TTextPos{} : TTextPos{caret_.Line, 0}, shift);
      return true;
    case VK_END:
      MoveCaret(ctrl ? text_.End() : TTextPos{caret_.Line, text_.Line(caret_.Line).size()}, shift);
      return true;
    case VK_DELETE:
      if (shift && !ctrl) {
        Cut();
      } else if (HasSelection()) {
        DeleteSelection();
      } else {
        Apply(caret_, ctrl ? WordRight(caret_) : text_.Advance(caret_, 1), L"", false);
      }
      return true;
    case VK_BACK:
      if (HasSelection()) {
        DeleteSelection();
      } else if (caret_ > TTextPos{}) {
        TTextPos back = caret_;
        if (ctrl) {
          back = WordLeft(caret_);
        } else if (back.Column > 0) {
          --back.Column;
        } else {
          back = {back.Line - 1, text_.Line(back.Line - 1).size()};
        }
        Apply(back, caret_, L"", false);
      }
      return true;
    case VK_INSERT:
      if (ctrl && !shift) Copy();
      if (shift && !ctrl) Paste();
      return true;
    default:
      break;
  }
  if (ctrl && !KeyDown(VK_MENU)) {
    switch (key) {
      case 'A':
        SelectAll();
        return true;
      case 'C':
        Copy();
        return true;
      case 'X':
        Cut();
        return true;
      case 'V':
        Paste();
        return true;
      case 'Z':
        if (shift)
          Redo();
        else
          Undo();
        return true;
      case 'Y':
        Redo();
        return true;
      default:
        break;
    }
  }
  return false;
}

void TTextArea::OnChar(wchar_t c) {
  if (c == L'\r') {
    ReplaceSelection(L"\n");
    return;
  }
  // Control characters (Ctrl+letters, Backspace, Tab, Escape) are no text.
  if (c < 32 || c == 127) return;
  ReplaceSelection(std::wstring(1, c), true);
}

void TTextArea::OnImeComposition(LPARAM) {
  HIMC imc = ImmGetContext(window_);
  if (!imc) return;
  const LONG bytes = ImmGetCompositionStringW(imc, GCS_RESULTSTR, nullptr, 0);
  std::wstring result;
  if (bytes > 0) {
    result.resize(static_cast<std::size_t>(bytes) / sizeof(wchar_t));
    ImmGetCompositionStringW(imc, GCS_RESULTSTR, result.data(), static_cast<DWORD>(bytes));
  }
  ImmReleaseContext(window_, imc);
  if (!result.empty()) ReplaceSelection(NormalizedBreaks(result));
}

// --- Mouse ------------------------------------------------------------------------------------

void TTextArea::OnLButtonDown(int x, int y, bool shift) {
  SetFocus(window_);
  SetCapture(window_);
  dragging_ = true;
  MoveCaret(PositionAt(x, y), shift);
}

void TTextArea::OnLButtonDblClk(int x, int y) {
  const TTextPos at = PositionAt(x, y);
  const std::wstring& text = text_.Line(at.Line);
  std::size_t start = at.Column;
  std::size_t end = at.Column;
  if (at.Column < text.size()) {
    const int kind = CharClass(text[at.Column]);
    while (start > 0 && CharClass(text[start - 1]) == kind) --start;
    while (end < text.size() && CharClass(text[end]) == kind) ++end;
  }
  SetSelection({at.Line, start}, {at.Line, end});
}

void TTextArea::OnMouseMove(int x, int y) {
  if (!dragging_) return;
  MoveCaret(PositionAt(x, y), true);
}

void TTextArea::OnLButtonUp() {
  if (!dragging_) return;
  dragging_ = false;
  if (GetCapture() == window_) ReleaseCapture();
}

void TTextArea::OnContextMenu(int x, int y) {
  if (x == -1 && y == -1) {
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
  enable(kCmdUndo, !undo_.empty());
  enable(kCmdCut, HasSelection());
  enable(kCmdCopy, HasSelection());
  enable(kCmdPaste, IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE);
  enable(kCmdDelete, HasSelection());
  enable(kCmdSelectAll, !text_.Empty());
  const UINT command = static_cast<UINT>(TrackPopupMenu(
      menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, x, y, 0, window_, nullptr));
  switch (command) {
    case kCmdUndo:
      Undo();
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
      DeleteSelection();
      break;
    case kCmdSelectAll:
      SelectAll();
      break;
    default:
      break;
  }
}

// --- Editing ----------------------------------------------------------------------------------

TTextPos TTextArea::WordLeft(TTextPos pos) const {
  if (pos.Column == 0)
    return pos.Line > 0 ? TTextPos{pos.Line - 1, text_.Line(pos.Line - 1).size()} : pos;
  const std::wstring& text = text_.Line(pos.Line);
  std::size_t i = pos.Column;
  while (i > 0 && CharClass(text[i - 1]) == 0) --i;
  if (i > 0) {
    const int kind = CharClass(text[i - 1]);
    while (i > 0 && CharClass(text[i - 1]) == kind) --i;
  }
  return {pos.Line, i};
}

TTextPos TTextArea::WordRight(TTextPos pos) const {
  const std::wstring& text = text_.Line(pos.Line);
  if (pos.Column >= text.size()) return text_.Advance(pos, 1);
  std::size_t i = pos.Column;
  const int kind = CharClass(text[i]);
  while (i < text.size() && CharClass(text[i]) == kind) ++i;
  while (i < text.size() && CharClass(text[i]) == 0) ++i;
  return {pos.Line, i};
}

void TTextArea::MoveCaret(TTextPos pos, bool select, bool keepX) {
  const TTextPos oldCaret = caret_;
  const TTextPos oldAnchor = anchor_;
  caret_ = text_.Clamp(pos);
  if (!select) anchor_ = caret_;
  if (!keepX) preferredX_ = -1;
  if (oldCaret != oldAnchor || caret_ != anchor_) {
    // Only the lines whose selection changed are drawn again.
    const std::size_t first = std::min({oldCaret.Line, oldAnchor.Line, caret_.Line, anchor_.Line});
    const std::size_t last = std::max({oldCaret.Line, oldAnchor.Line, caret_.Line, anchor_.Line});
    const std::ptrdiff_t top =
        static_cast<std::ptrdiff_t>(first) - static_cast<std::ptrdiff_t>(top_);
    const std::ptrdiff_t bottom =
        static_cast<std::ptrdiff_t>(last) - static_cast<std::ptrdiff_t>(top_) + 1;
    RECT client{};
    GetClientRect(window_, &client);
    RECT rows{0, static_cast<LONG>(std::clamp<std::ptrdiff_t>(top, -1, 1 << 20) * lineHeight_),
              client.right,
              static_cast<LONG>(std::clamp<std::ptrdiff_t>(bottom, -1, 1 << 20) * lineHeight_)};
    InvalidateRect(window_, &rows, FALSE);
  }
  EnsureCaretVisible();
  if (oldCaret != caret_ || oldAnchor != anchor_)
    NotifyWinEvent(EVENT_OBJECT_TEXTSELECTIONCHANGED, window_, OBJID_CLIENT, CHILDID_SELF);
}

void TTextArea::SetSelection(TTextPos anchor, TTextPos caret) {
  anchor_ = text_.Clamp(anchor);
  MoveCaret(caret, true);
  InvalidateRect(window_, nullptr, FALSE);
}

void TTextArea::SelectAll() {
  SetSelection({}, text_.End());
}

void TTextArea::ReplaceSelection(const std::wstring& text, bool typing) {
  Apply(std::min(caret_, anchor_), std::max(caret_, anchor_), text, typing);
}

void TTextArea::DeleteSelection() {
  if (HasSelection()) ReplaceSelection(L"");
}

void TTextArea::Apply(TTextPos from, TTextPos to, const std::wstring& inserted, bool typing) {
  from = text_.Clamp(from);
  to = text_.Clamp(to);
  if (to < from) std::swap(from, to);
  if (from == to && inserted.empty()) return;
  TEdit edit{from, {}, inserted, caret_, anchor_, typing};
  edit.Removed = text_.Remove(from, to);
  const TTextPos end = text_.Insert(from, inserted);
  LinesChanged(from.Line, to.Line - from.Line + 1, end.Line - from.Line + 1);
  redo_.clear();
  // Typed characters in a row make one undo step.
  if (typing && !undo_.empty() && undo_.back().Typing && edit.Removed.empty() &&
      undo_.back().Removed.empty() &&
      text_.Advance(undo_.back().Pos, undo_.back().Inserted.size()) == from) {
    undo_.back().Inserted += inserted;
  } else {
    undo_.push_back(std::move(edit));
  }
  caret_ = anchor_ = end;
  preferredX_ = -1;
  Changed();
}

void TTextArea::LinesChanged(std::size_t first, std::size_t removed, std::size_t added) {
  // Keep the widest width when it cannot have shrunk; find it again otherwise.
  bool wasWidest = false;
  for (std::size_t line = first; line < first + removed; ++line)
    if (widths_[line] < 0 || widths_[line] >= contentWidth_) wasWidest = true;
  widths_.erase(widths_.begin() + static_cast<std::ptrdiff_t>(first),
                widths_.begin() + static_cast<std::ptrdiff_t>(first + removed));
  widths_.insert(widths_.begin() + static_cast<std::ptrdiff_t>(first), added, -1);
  if (wasWidest) {
    contentWidth_ = -1;
  } else if (contentWidth_ >= 0) {
    for (std::size_t line = first; line < first + added; ++line)
      contentWidth_ = std::max(contentWidth_, LineWidth(line));
  }
}

void TTextArea::Changed() {
  UpdateScrollBars();
  InvalidateRect(window_, nullptr, FALSE);
  EnsureCaretVisible();
  NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, window_, OBJID_CLIENT, CHILDID_SELF);
}

void TTextArea::Undo() {
  if (undo_.empty()) return;
  TEdit edit = std::move(undo_.back());
  undo_.pop_back();
  const TTextPos end = text_.Advance(edit.Pos, edit.Inserted.size());
  text_.Remove(edit.Pos, end);
  const TTextPos back = text_.Insert(edit.Pos, edit.Removed);
  LinesChanged(edit.Pos.Line, end.Line - edit.Pos.Line + 1, back.Line - edit.Pos.Line + 1);
  caret_ = text_.Clamp(edit.CaretBefore);
  anchor_ = text_.Clamp(edit.AnchorBefore);
  redo_.push_back(std::move(edit));
  Changed();
}

void TTextArea::Redo() {
  if (redo_.empty()) return;
  TEdit edit = std::move(redo_.back());
  redo_.pop_back();
  const TTextPos end = text_.Advance(edit.Pos, edit.Removed.size());
  text_.Remove(edit.Pos, end);
  const TTextPos behind = text_.Insert(edit.Pos, edit.Inserted);
  LinesChanged(edit.Pos.Line, end.Line - edit.Pos.Line + 1, behind.Line - edit.Pos.Line + 1);
  caret_ = anchor_ = behind;
  undo_.push_back(std::move(edit));
  Changed();
}

void TTextArea::Copy() const {
  if (!HasSelection()) return;
  const std::wstring text = text_.ToCrLfText(std::min(caret_, anchor_), std::max(caret_, anchor_));
  TGlobalMemory memory(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  if (!memory.Get()) return;
  if (auto* target = static_cast<wchar_t*>(GlobalLock(memory.Get()))) {
    std::copy(text.begin(), text.end(), target);
    target[text.size()] = L'\0';
    GlobalUnlock(memory.Get());
  }
  TClipboard clipboard(window_);
  if (!clipboard.IsOpen()) return;
  EmptyClipboard();
  if (SetClipboardData(CF_UNICODETEXT, memory.Get())) memory.Release();
}

void TTextArea::Cut() {
  if (!HasSelection()) return;
  Copy();
  DeleteSelection();
}

void TTextArea::Paste() {
  std::wstring text;
  {
    TClipboard clipboard(window_);
    if (!clipboard.IsOpen()) return;
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (!data) return;
    if (const auto* source = static_cast<const wchar_t*>(GlobalLock(data))) {
      const SIZE_T limit = GlobalSize(data) / sizeof(wchar_t);
      std::size_t length = 0;
      while (length < limit && source[length] != L'\0') ++length;
      text.assign(source, length);
      GlobalUnlock(data);
    }
  }
  if (!text.empty()) ReplaceSelection(NormalizedBreaks(text));
}

void TTextArea::TextReplaced() {
  caret_ = anchor_ = {};
  preferredX_ = -1;
  undo_.clear();
  redo_.clear();
  top_ = 0;
  left_ = 0;
  widths_.assign(text_.LineCount(), -1);
  contentWidth_ = -1;
  UpdateScrollBars();
  InvalidateRect(window_, nullptr, FALSE);
  PlaceCaret();
  NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, window_, OBJID_CLIENT, CHILDID_SELF);
}

void TTextArea::SetFont(const LOGFONTW& font, COLORREF textColor) {
  logFont_ = font;
  textColor_ = textColor;
  ResetMetrics();
  if (focused_) {
    DestroyCaret();
    CreateCaret(window_, nullptr, kCaretWidth, lineHeight_);
    ShowCaret(window_);
  }
  UpdateScrollBars();
  InvalidateRect(window_, nullptr, FALSE);
  EnsureCaretVisible();
}

// --- Accessibility ----------------------------------------------------------------------------

LRESULT TTextArea::OnGetObject(WPARAM wParam, LPARAM lParam) {
  if (static_cast<LONG>(lParam) != OBJID_CLIENT)
    return DefWindowProcW(window_, WM_GETOBJECT, wParam, lParam);
  if (!accessible_) accessible_ = TAreaAccessible::Create(window_);
  if (!accessible_) {
    LogEvent("accessible", "no standard object");
    return 0;
  }
  const LRESULT result = accessible_->Result(wParam);
  char details[48];
  std::snprintf(details, sizeof details, "%s 0x%08llx", result > 0 ? "given" : "failed",
                static_cast<unsigned long long>(result));
  LogEvent("accessible", details);
  return result;
}

}  // namespace karvelin::win32
