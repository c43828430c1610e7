/*
 * Implements the output area window: Register and Create set up the class and window, the window
 * entry builds the object through Make, and Handle turns each message into calls on the text model
 * or the view. The class also serves the view as its platform, setting scroll bars, the caret, the
 * scroll timer and the mouse capture when the view asks. As the model's observer it raises
 * accessibility events. Output arrives in runs between BeginRun and EndRun, which batch the line
 * updates and then bring the scroll bars up to date.
 */
#include "text_area.h"

#include <imm.h>
#include <windowsx.h>

#include <algorithm>
#include <optional>

#include "accessible.h"
#include "control_ids.h"
#include "dialogs.h"
#include "event_log.h"
#include "form_layout.h"
#include "scrolling.h"
#include "window_proc.h"

namespace karvelin::win32 {
namespace {

// One pixel wide; the height comes from the view's line height when the caret is created.
constexpr int kCaretWidth = 1;
// The timer that scrolls while the mouse selects beyond the area.
constexpr UINT_PTR kScrollTimer = 1;
// 50 ms between ticks gives 20 scroll steps per second while selecting beyond the edge.
constexpr UINT kScrollTimerMs = 50;

// GetKeyState sets the high bit for a key that is down, which makes the SHORT negative.
bool KeyDown(int key) noexcept {
  return GetKeyState(key) < 0;
}

// Only the low 24 bits, the RGB part, are kept.
COLORREF ColorRef(TColor color) noexcept {
  return static_cast<COLORREF>(color) & 0x00FFFFFF;
}

}  // namespace

void TTextArea::Register(HINSTANCE instance) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // CS_DBLCLKS makes WM_LBUTTONDBLCLK arrive; Handle treats it like a press.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = WindowEntry<TTextArea, &TTextArea::Make>;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
  wc.lpszClassName = kTextAreaClass;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    ThrowLastError("RegisterClassExW");
}

// No creation parameter is passed; the object comes from Make through the window entry, and From
// then finds it in the user data.
TTextArea* TTextArea::Create(HWND parent, int id, HINSTANCE instance) {
  HWND window = Checked(
      CreateWindowExW(WS_EX_CLIENTEDGE, kTextAreaClass, L"",
                      WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_HSCROLL | WS_VSCROLL, 0, 0, 0, 0,
                      parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr),
      "CreateWindowExW");
  return From(window);
}

TTextArea* TTextArea::From(HWND window) noexcept {
  return window ? reinterpret_cast<TTextArea*>(GetWindowLongPtrW(window, GWLP_USERDATA)) : nullptr;
}

TTextArea* TTextArea::Make(HWND window, const CREATESTRUCTW&) {
  return new TTextArea(window);
}

// lines_ and view_ are built on model_, so model_ must stay declared before them for the
// initialisation order to hold.
TTextArea::TTextArea(HWND window)
    : window_(window),
      lines_(model_),
      view_(model_, *this, this),
      background_(CreateSolidBrush(ColorRef(kOutputBackground))),
      measureDc_(nullptr) {
  // Throws when the measuring DC could not be made.
  if (!measureDc_.Get()) ThrowLastError("CreateCompatibleDC");
  font_.Face = std::string(kOutputFontFace);
  font_.PixelHeight = kOutputFontHeight;
  font_.Weight = FW_NORMAL;
  font_.CharSet = ANSI_CHARSET;
  // The text colour is derived from the system's window text colour.
  font_.Color = OutputTextColor(static_cast<TColor>(GetSysColor(COLOR_WINDOWTEXT)));
  // The font is applied before the click settings are handed to the view.
  ApplyFont();
  ApplySettings();
}

TTextArea::~TTextArea() {
  // Tells the accessible object, which is created on demand in OnGetObject, that the area is going
  // away.
  if (accessible_) accessible_->Detach();
}

LRESULT TTextArea::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      OnPaint();
      return 0;
    // Reports the background as erased so that all drawing is left to OnPaint.
    case WM_ERASEBKGND:
      return 1;
    case WM_SIZE:
      Resized();
      return 0;
    case WM_SETFOCUS:
      OnSetFocus();
      return 0;
    case WM_KILLFOCUS:
      OnKillFocus(reinterpret_cast<HWND>(wParam));
      return 0;
    // Falls through to DefWindowProcW after the click settings are refreshed.
    case WM_SETTINGCHANGE:
      ApplySettings();
      break;
    case WM_GETDLGCODE:
      // Every key but Tab is the area's.
      if (lParam) {
        const MSG* msg = reinterpret_cast<const MSG*>(lParam);
        // For Tab only characters are wanted, so the dialog manager uses the key to move the
        // focus.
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
    case WM_LBUTTONDBLCLK:
      OnButtonDown(lParam, wParam);
      return 0;
    case WM_MOUSEMOVE:
      // Moves without the left button held are ignored.
      if (wParam & MK_LBUTTON) view_.ButtonMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return 0;
    case WM_LBUTTONUP:
      view_.ButtonUp(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), (wParam & MK_CONTROL) != 0);
      return 0;
    case WM_CAPTURECHANGED:
      // lParam names the window that gains the capture; losing it to another window cancels the
      // view's mouse action.
      if (reinterpret_cast<HWND>(lParam) != window_) view_.CancelMouse();
      return 0;
    case WM_TIMER:
      if (wParam == kScrollTimer) view_.Tick();
      return 0;
    case WM_MOUSEWHEEL:
      // Shift turns the vertical wheel into horizontal scrolling.
      OnMouseWheel(GET_WHEEL_DELTA_WPARAM(wParam), (GET_KEYSTATE_WPARAM(wParam) & MK_SHIFT) != 0);
      return 0;
    case WM_MOUSEHWHEEL:
      // Negated because OnMouseWheel subtracts from Left: tilting right gives a positive delta,
      // which becomes negative steps and moves the view right.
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
      // Falls through so DefWindowProcW still handles the start of the composition after the
      // window is placed.
      break;
    case WM_IME_COMPOSITION:
      // A result string is consumed here, so DefWindowProcW does not also turn it into character
      // messages and insert it twice.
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
      view_.Cut();
      return 0;
    case WM_COPY:
      view_.Copy();
      return 0;
    case WM_PASTE:
      view_.Paste();
      return 0;
    case WM_CLEAR:
      model_.DeleteSelection();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

// Re-read on WM_SETTINGCHANGE, so changes the user makes take effect without restarting.
void TTextArea::ApplySettings() {
  TClickSettings clicks;
  clicks.DoubleClickTime = static_cast<long>(GetDoubleClickTime());
  // The metric is the width of a rectangle centred on the first click, so half of it is the
  // distance allowed on each side.
  clicks.DoubleClickDistance = GetSystemMetrics(SM_CXDOUBLECLK) / 2;
  // Clamped to at least 1 pixel.
  clicks.DragDistance = std::max(1, GetSystemMetrics(SM_CXDRAG));
  view_.SetClickSettings(clicks);
}

void TTextArea::Resized() {
  RECT client{};
  GetClientRect(window_, &client);
  view_.Resize(client.right, client.bottom);
}

// --- TViewPlatform ----------------------------------------------------------------------------

void TTextArea::SetScrollBars(const TScrollBars& bars) {
  // The position is set together with range and page, so the view's Top is applied only once the
  // range allows it.
  SCROLLINFO vertical = ScrollInfo(SIF_RANGE | SIF_PAGE | SIF_POS);
  // With a page of P, the highest position a scroll bar allows is nMax − P + 1, so nMax = max +
  // page − 1 lets Top reach VerticalMax; example: max 100, page 30 gives nMax 129. The sum is
  // capped to fit an int.
  vertical.nMax =
      static_cast<int>(std::min<TTextPos>(bars.VerticalMax + bars.VerticalPage - 1, INT_MAX));
  vertical.nPage = static_cast<UINT>(bars.VerticalPage);
  vertical.nPos = static_cast<int>(bars.Top);
  SetScrollInfo(window_, SB_VERT, &vertical, TRUE);
  SCROLLINFO horizontal = ScrollInfo(SIF_RANGE | SIF_PAGE | SIF_POS);
  // Same rule horizontally; a negative page is raised to 0.
  horizontal.nMax = bars.HorizontalMax + bars.HorizontalPage - 1;
  horizontal.nPage = static_cast<UINT>(std::max(0, bars.HorizontalPage));
  horizontal.nPos = bars.Left;
  SetScrollInfo(window_, SB_HORZ, &horizontal, TRUE);
  // A bar that came or went resized the client area (WM_SIZE told the view).
}

void TTextArea::Invalidate() {
  InvalidateRect(window_, nullptr, FALSE);
}

// The caret exists only between OnSetFocus and OnKillFocus; its height was fixed when it was
// created.
void TTextArea::PlaceCaret(int x, int y, int) {
  if (!focused_) return;
  SetCaretPos(x, y);
  NotifyWinEvent(EVENT_OBJECT_LOCATIONCHANGE, window_, OBJID_CARET, CHILDID_SELF);
}

// Setting the same timer ID again replaces the running timer.
void TTextArea::SetTimer(bool on) {
  if (on)
    ::SetTimer(window_, kScrollTimer, kScrollTimerMs, nullptr);
  else
    KillTimer(window_, kScrollTimer);
}

// Releases only a capture this window holds.
void TTextArea::CaptureMouse(bool on) {
  if (on)
    SetCapture(window_);
  else if (GetCapture() == window_)
    ReleaseCapture();
}

// --- The model's news -------------------------------------------------------------------------

void TTextArea::TextChanged(TTextPos, TTextPos, TTextPos) {
  // Every edit is reported as a change of the client object's value.
  NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, window_, OBJID_CLIENT, CHILDID_SELF);
}

void TTextArea::TextReplaced(TTextPos) {
  NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, window_, OBJID_CLIENT, CHILDID_SELF);
}

// Caret moves without a change of the selection raise no event.
void TTextArea::CaretMoved(bool selectionChanged) {
  if (selectionChanged)
    NotifyWinEvent(EVENT_OBJECT_TEXTSELECTIONCHANGED, window_, OBJID_CLIENT, CHILDID_SELF);
}

// RDW_UPDATENOW paints before returning instead of waiting for WM_PAINT.
void TTextArea::PaintNow() noexcept {
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_FRAME);
}

// Lines added between BeginRun and EndRun are batched through BeginUpdate and EndUpdate.
void TTextArea::BeginRun(std::size_t reserve) {
  lines_.BeginUpdate();
  lines_.Reserve(reserve);
}

// Declared noexcept, so a failure while updating the scroll bars is swallowed rather than
// escaping.
void TTextArea::EndRun() noexcept {
  lines_.EndUpdate();
  // The lines came without a caret move: the bars follow them here.
  try {
    view_.UpdateScrollBars();
  } catch (...) {
  }
}

// --- Focus and caret --------------------------------------------------------------------------

void TTextArea::OnSetFocus() {
  focused_ = true;
  // The caret is created again at each focus gain and destroyed at each loss.
  CreateCaret(window_, nullptr, kCaretWidth, view_.Metrics().LineHeight);
  const TTextPos caret = model_.Caret();
  PlaceCaret(view_.PosX(caret), view_.PosY(caret), view_.Metrics().LineHeight);
  ShowCaret(window_);
  NotifyWinEvent(EVENT_OBJECT_FOCUS, window_, OBJID_CLIENT, CHILDID_SELF);
}

void TTextArea::OnKillFocus(HWND next) {
  // Cleared first, so PlaceCaret ignores requests once the caret is destroyed.
  focused_ = false;
  HideCaret(window_);
  DestroyCaret();
  // Only a control of the same window counts as leaving the area; a dialog or another program
  // taking the focus leaves the window's focused control as it was.
  if (next && GetAncestor(next, GA_ROOT) == GetAncestor(window_, GA_ROOT)) {
    // The parent receives the same notification an edit control would send.
    SendMessageW(GetParent(window_), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window_), EN_KILLFOCUS),
                 reinterpret_cast<LPARAM>(window_));
  }
}

// --- Keys -------------------------------------------------------------------------------------

bool TTextArea::OnKeyDown(WPARAM key) {
  // Modifier states are taken from the time the message was queued.
  const bool ctrl = KeyDown(VK_CONTROL);
  const bool shift = KeyDown(VK_SHIFT);
  switch (key) {
    case VK_LEFT:
      view_.Move(ctrl ? TCaretMove::PreviousWord : TCaretMove::PreviousChar, shift);
      break;
    case VK_RIGHT:
      view_.Move(ctrl ? TCaretMove::NextWord : TCaretMove::NextChar, shift);
      break;
    case VK_UP:
      view_.Move(TCaretMove::PreviousLine, shift);
      break;
    case VK_DOWN:
      view_.Move(TCaretMove::NextLine, shift);
      break;
    case VK_PRIOR:
      view_.Move(TCaretMove::PreviousPage, shift);
      break;
    case VK_NEXT:
      view_.Move(TCaretMove::NextPage, shift);
      break;
    case VK_HOME:
      view_.Move(ctrl ? TCaretMove::DocumentStart : TCaretMove::LineStart, shift);
      break;
    case VK_END:
      view_.Move(ctrl ? TCaretMove::DocumentEnd : TCaretMove::LineEnd, shift);
      break;
    // Shift+Delete cuts; Ctrl+Delete, with or without Shift, deletes a word forward.
    case VK_DELETE:
      if (shift && !ctrl)
        view_.Cut();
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
      // Ctrl+Insert copies and Shift+Insert pastes; with both held nothing happens.
      if (ctrl && !shift) view_.Copy();
      if (shift && !ctrl) view_.Paste();
      break;
    default:
      // Keys without Ctrl, and Ctrl+Alt combinations such as AltGr, go back to DefWindowProcW, so
      // their characters still arrive as WM_CHAR.
      if (!ctrl || KeyDown(VK_MENU)) return false;
      switch (key) {
        case 'A':
          model_.SelectAll();
          break;
        case 'C':
          view_.Copy();
          break;
        case 'X':
          view_.Cut();
          break;
        case 'V':
          view_.Paste();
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
  // Only keys handled here are logged and reported as consumed.
  if (EventLogOpen()) LogEvent("area-key");
  return true;
}

void TTextArea::OnChar(wchar_t c) {
  // Enter arrives as CR and is stored as a single LF.
  if (c == L'\r') {
    model_.Type(u"\n");
  } else if (c >= 32 && c != 127) {
    // Control characters (Ctrl+letters, Backspace, Tab, Escape) are no text.
    const char16_t unit = static_cast<char16_t>(c);
    // Each UTF-16 unit is typed on its own; a character outside the BMP arrives as two WM_CHAR
    // messages.
    model_.Type(std::u16string_view(&unit, 1));
  } else {
    return;
  }
  if (EventLogOpen()) LogEvent("area-key");
}

void TTextArea::OnImeStartComposition() {
  // The input method's own window composes at the caret.
  HIMC imc = ImmGetContext(window_);
  // Without an input context the composition window stays where it was.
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
  // The size is given in bytes, so the string length is half of it; example: 6 bytes is 3 units.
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

void TTextArea::OnButtonDown(LPARAM point, WPARAM keys) {
  // The area takes the focus first, so the caret exists and keys follow the click.
  SetFocus(window_);
  view_.ButtonDown(GET_X_LPARAM(point), GET_Y_LPARAM(point), GetMessageTime(),
                   (keys & MK_SHIFT) != 0);
}

void TTextArea::OnScroll(int bar, int request) {
  SCROLLINFO info = ScrollInfo(SIF_ALL);
  GetScrollInfo(window_, bar, &info);
  // A vertical line is one text line; a horizontal one is four widths of the digit zero, at least
  // 1 pixel; example: an advance of 7.5 gives 7 × 4 = 28.
  const int line = bar == SB_VERT ? 1 : std::max(1, static_cast<int>(Advance(u'0')) * 4);
  const std::optional<int> pos = ScrolledPosition(info, request, line);
  if (!pos) return;
  if (bar == SB_VERT)
    view_.ScrollTo(*pos, view_.Left());
  else
    view_.ScrollTo(view_.Top(), *pos);
}

void TTextArea::OnMouseWheel(int delta, bool horizontal) {
  // Partial deltas from fine-grained wheels add up; example: three deltas of 40 make one step of
  // 120.
  wheelDelta_ += delta;
  const int steps = wheelDelta_ / WHEEL_DELTA;
  if (steps == 0) return;
  // Only the remainder is kept; integer division truncates toward zero, so −50 leaves no step and
  // stays stored.
  wheelDelta_ -= steps * WHEEL_DELTA;
  // Three lines is used unless SPI_GETWHEELSCROLLLINES overwrites the value.
  UINT lines = 3;
  SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  // A horizontal step moves eight widths of the digit zero.
  if (horizontal)
    view_.ScrollTo(view_.Top(),
                   view_.Left() - steps * std::max(1, static_cast<int>(Advance(u'0'))) * 8);
  else if (lines == WHEEL_PAGESCROLL)
    view_.ScrollLines(-steps * view_.PageLines());
  else
    view_.ScrollLines(-steps * static_cast<TTextPos>(lines));
}

// --- Accessibility ----------------------------------------------------------------------------

LRESULT TTextArea::OnGetObject(WPARAM wParam, LPARAM lParam) {
  // Only the client object is served by this class; every other object ID goes to DefWindowProcW.
  if (static_cast<LONG>(lParam) != OBJID_CLIENT)
    return DefWindowProcW(window_, WM_GETOBJECT, wParam, lParam);
  // Created on the first request and reused afterwards; if creation yields nothing, the answer is
  // 0.
  if (!accessible_) accessible_ = TAreaAccessible::Create(window_);
  const LRESULT result = accessible_ ? accessible_->Result(wParam) : 0;
  if (EventLogOpen()) LogEvent("accessible", result > 0 ? "given" : "failed");
  return result;
}

}  // namespace karvelin::win32
