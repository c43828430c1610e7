/*
 * Implements four window classes whose per-window state objects travel to the window as the
 * creation parameter and are then reached through GWLP_USERDATA: a panel, a splitter, a scroll box
 * and a picture display. The panel passes its children's notifications up to its own parent and
 * can draw a framed caption. The splitter draws an inverted bar while the mouse is dragged and
 * reports the final width to its parent with kSplitterMoved. The scroll box keeps one child,
 * normally the picture display, and moves it against its scroll positions. The picture display
 * caches the picture's pixels in Refresh and copies them to the screen in OnPaint.
 */
#include "panels.h"

#include <windowsx.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "bitmap.h"
#include "control_ids.h"
#include "dpi.h"
#include "form_layout.h"
#include "picture.h"
#include "scrolling.h"
#include "window_proc.h"

namespace karvelin::win32 {
namespace {

// Reads back the state pointer kept in the window's user data.
template <typename T>
T* State(HWND window) noexcept {
  return reinterpret_cast<T*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The state of a window, handed over as its creation parameter.
template <typename T>
T* FromCreateParams(HWND window, const CREATESTRUCTW& create) {
  // The pointer arrives through lpCreateParams because CreateWith passes state.get() there; the
  // window handle is filled in here, so Window is set before any later message reaches the state.
  auto* state = static_cast<T*>(create.lpCreateParams);
  state->Window = window;
  return state;
}

// Ownership passes to the window only after CreateWindowExW succeeds; when it fails,
// ThrowLastError leaves the function and the unique_ptr still deletes the state.
template <typename T>
HWND CreateWith(std::unique_ptr<T> state, DWORD exStyle, const wchar_t* className, DWORD style,
                int x, int y, int width, int height, HWND parent, int id) {
  HWND window = CreateWindowExW(
      exStyle, className, L"", style, x, y, width, height, parent,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
      reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), state.get());
  if (!window) ThrowLastError("CreateWindowExW");
  state.release();  // the window owns it now
  return window;
}

// Notifications of a panel's children go on to the window that handles them.
bool Forwarded(UINT message) noexcept {
  // Because all of these go up one level, a child placed in a panel nested inside another panel
  // still reaches the window that handles it.
  switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_VSCROLL:
    case WM_HSCROLL:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_DRAWITEM:
    // Forwarding the splitter's own message lets a splitter placed inside a panel still resize the
    // form.
    case kSplitterMoved:
      return true;
    default:
      return false;
  }
}

// --- Panel --------------------------------------------------------------------------------------

struct TPanel {
  HWND Window = nullptr;
  std::wstring Caption;
  HFONT CaptionFont = nullptr;

  // Forwarded messages return the parent's answer, so a WM_CTLCOLOR* brush chosen by the form
  // reaches the child unchanged.
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    if (Forwarded(message)) return SendMessageW(GetParent(Window), message, wParam, lParam);
    // A panel without a caption leaves painting to DefWindowProcW, and the class brush fills its
    // background.
    if (message == WM_PAINT && !Caption.empty()) {
      OnPaint();
      return 0;
    }
    if (message == WM_SETFONT) {
      CaptionFont = reinterpret_cast<HFONT>(wParam);
      // The low word of lParam is WM_SETFONT's redraw flag.
      if (LOWORD(lParam)) InvalidateRect(Window, nullptr, TRUE);
      return 0;
    }
    if (message == WM_GETFONT) return reinterpret_cast<LRESULT>(CaptionFont);
    return DefWindowProcW(Window, message, wParam, lParam);
  }

  void OnPaint() {
    TPaint paint(Window);
    RECT client{};
    GetClientRect(Window, &client);
    TSelectObject font(paint.Dc(), CaptionFont);
    TEXTMETRICW metrics{};
    GetTextMetricsW(paint.Dc(), &metrics);
    RECT frame = client;
    // Starting the frame at half the text height makes its top edge run through the middle of the
    // caption; with tmHeight 16 the frame starts at y = 8.
    frame.top = metrics.tmHeight / 2;
    DrawEdge(paint.Dc(), &frame, EDGE_ETCHED, BF_RECT);
    SIZE size{};
    GetTextExtentPoint32W(paint.Dc(), Caption.data(), static_cast<int>(Caption.size()), &size);
    // The caption is drawn opaque in the face colour, which blanks the part of the etched line
    // behind it.
    SetBkColor(paint.Dc(), GetSysColor(COLOR_BTNFACE));
    SetTextColor(paint.Dc(), GetSysColor(COLOR_WINDOWTEXT));
    // The caption starts 8 pixels in from the left and is exactly as wide and tall as its measured
    // extent.
    RECT text{8, 0, 8 + size.cx, size.cy};
    ExtTextOutW(paint.Dc(), 8, 0, ETO_OPAQUE, &text, Caption.data(),
                static_cast<UINT>(Caption.size()), nullptr);
  }
};

// --- Splitter -----------------------------------------------------------------------------------

struct TSplitter;
// Points to the splitter that is being dragged, if any, so SplitterPreTranslate can cancel it on
// Escape: keyboard messages go to the focused window, not to the window that holds the capture.
TSplitter* dragging = nullptr;

struct TSplitter {
  HWND Window = nullptr;
  // The control whose width the drag sets; with none, a press does nothing.
  HWND Resized = nullptr;
  bool Dragging = false;
  int PressX = 0;      // the mouse at the press, in the parent's client coordinates
  int StartWidth = 0;  // the width of the resized control at the press
  // Computed once at the press from the parent's width and the DPI, then used to clamp every
  // proposed width.
  TSplitterLimits Limits;
  int BarX = 0;  // the left edge of the bar drawn now
  // DrawBar inverts pixels, so this flag records whether the bar is on the screen at the moment
  // and must be inverted again to erase it.
  bool BarShown = false;

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_PAINT: {
        TPaint paint(Window);
        RECT client{};
        GetClientRect(Window, &client);
        FillRect(paint.Dc(), &client, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(paint.Dc(), &client, BDR_RAISEDINNER, BF_RECT);
        return 0;
      }
      // Returning TRUE stops DefWindowProcW from resetting the cursor to the class's.
      case WM_SETCURSOR:
        SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
        return TRUE;
      case WM_LBUTTONDOWN:
        OnLButtonDown(GET_X_LPARAM(lParam));
        return 0;
      case WM_MOUSEMOVE:
        if (Dragging) OnMouseMove(GET_X_LPARAM(lParam));
        return 0;
      case WM_LBUTTONUP:
        if (Dragging) OnLButtonUp();
        return 0;
      case WM_CAPTURECHANGED:
        if (Dragging) Cancel();
        return 0;
      default:
        return DefWindowProcW(Window, message, wParam, lParam);
    }
  }

  // Mouse positions arrive in the splitter's client coordinates; mapping them to the parent's
  // keeps the arithmetic valid while the splitter itself stays put during the drag.
  int ParentX(int x) const {
    POINT point{x, 0};
    MapWindowPoints(Window, GetParent(Window), &point, 1);
    return point.x;
  }

  void OnLButtonDown(int x) {
    if (!Resized) return;
    RECT resized{};
    GetWindowRect(Resized, &resized);
    RECT client{};
    GetClientRect(GetParent(Window), &client);
    RECT own{};
    GetWindowRect(Window, &own);
    // Window rectangles are in screen coordinates, so only their widths are used here.
    StartWidth = resized.right - resized.left;
    // The second argument is the width of the resized control plus the splitter's own width.
    Limits = SplitterLimits(client.right, StartWidth + (own.right - own.left), StartWidth,
                            WindowDpi(Window));
    PressX = ParentX(x);
    Dragging = true;
    dragging = this;
    SetCapture(Window);
    // The bar's left edge in parent coordinates doubles as the proposed width, so the bar starts
    // over the right edge of the resized control, taken to begin at the parent's left edge.
    BarX = StartWidth;
    DrawBar();
  }

  // Example: StartWidth 200, press at parent x 205, mouse now at 245, giving 200 + 40 = 240 before
  // Limits.Clamp.
  int Proposed(int x) const { return Limits.Clamp(StartWidth + ParentX(x) - PressX); }

  void OnMouseMove(int x) {
    const int proposed = Proposed(x);
    // Skipping an unchanged position avoids two inversions that would only flicker.
    if (proposed == BarX && BarShown) return;
    // Inverting at the old BarX again restores those pixels before the bar moves.
    DrawBar();  // removes the old bar
    BarX = proposed;
    DrawBar();
  }

  void OnLButtonUp() {
    const int width = BarX;
    End();
    // The parent hears of the width only after End has erased the bar, so the second inversion
    // lands on the old layout and not on the pixels the parent redraws.
    SendMessageW(GetParent(Window), kSplitterMoved, static_cast<WPARAM>(width), 0);
  }

  void Cancel() { End(); }

  void End() {
    if (BarShown) DrawBar();
    // Dragging is cleared before ReleaseCapture, so the WM_CAPTURECHANGED that the release sends
    // does not re-enter Cancel.
    Dragging = false;
    if (dragging == this) dragging = nullptr;
    if (GetCapture() == Window) ReleaseCapture();
  }

  // Inverts the bar's rectangle on the parent, over its children; a second call removes it.
  void DrawBar() {
    HWND parent = GetParent(Window);
    RECT own{};
    GetWindowRect(Window, &own);
    // Mapping two POINTs converts the whole RECT from screen to parent client coordinates.
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&own), 2);
    // A DC of the parent that is clipped by siblings but not by children, so the bar also shows
    // over the parent's child controls.
    TWindowDC dc(parent,
                 GetDCEx(parent, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS | DCX_LOCKWINDOWUPDATE));
    // DSTINVERT applied twice restores the original pixels; only BarX is taken from the drag, the
    // top and height come from the splitter's own rectangle.
    PatBlt(dc.Get(), BarX, own.top, own.right - own.left, own.bottom - own.top, DSTINVERT);
    BarShown = !BarShown;
  }
};

// --- Scroll box and picture display -------------------------------------------------------------

// Where the picture stands in the box's content; its pixels are the picture's, unscaled.
constexpr int kImageMargin = Spec(TFormControl::imgIn).Rect.Left;

// Its single child window is the content; scroll positions move that child, and the box never
// draws it.
struct TScrollBox {
  HWND Window = nullptr;
  int Left = 0;  // scroll positions
  int Top = 0;

  // The first child window is taken as the content.
  HWND Content() const { return GetWindow(Window, GW_CHILD); }

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_SIZE:
        Update();
        return 0;
      case WM_HSCROLL:
        Scroll(SB_HORZ, LOWORD(wParam));
        return 0;
      case WM_VSCROLL:
        Scroll(SB_VERT, LOWORD(wParam));
        return 0;
      // One notch of 120 moves the view up by 40 pixels; SetScrollInfo keeps the position within
      // the range.
      case WM_MOUSEWHEEL: {
        SCROLLINFO info = ScrollInfo(SIF_POS);
        GetScrollInfo(Window, SB_VERT, &info);
        SetPosition(SB_VERT, info.nPos - GET_WHEEL_DELTA_WPARAM(wParam) / 3);
        return 0;
      }
      default:
        return DefWindowProcW(Window, message, wParam, lParam);
    }
  }

  // The range reaches the content's far edges; a bar shows only where that exceeds the view.
  void Update() {
    // Setting the scroll info can show or hide a bar, which resizes the client area and sends
    // WM_SIZE back into Update; the flag makes that nested call return at once.
    static bool updating = false;
    if (updating) return;
    updating = true;
    RECT content{};
    GetWindowRect(Content(), &content);
    // Only the leading margin is added, so the far edge of the content is the last pixel of the
    // range.
    const int width = kImageMargin + (content.right - content.left);
    const int height = kImageMargin + (content.bottom - content.top);
    // The first pass may add a bar that narrows the client area; the second pass sets the pages
    // again from the new size. Example: content width 300 plus a margin of 2 gives range 0..301,
    // so a client width of 250 gets a horizontal bar.
    for (int pass = 0; pass < 2; ++pass) {
      RECT client{};
      GetClientRect(Window, &client);
      SCROLLINFO horizontal{sizeof horizontal,
                            SIF_RANGE | SIF_PAGE,
                            0,
                            width - 1,
                            static_cast<UINT>(client.right),
                            0,
                            0};
      SetScrollInfo(Window, SB_HORZ, &horizontal, TRUE);
      SCROLLINFO vertical{sizeof vertical,
                          SIF_RANGE | SIF_PAGE,
                          0,
                          height - 1,
                          static_cast<UINT>(client.bottom),
                          0,
                          0};
      SetScrollInfo(Window, SB_VERT, &vertical, TRUE);
    }
    updating = false;
    // Placing after both passes uses the positions as SetScrollInfo clamped them to the new
    // ranges.
    Place();
  }

  void SetPosition(int bar, int pos) {
    SCROLLINFO info{sizeof info, SIF_POS, 0, 0, 0, pos, 0};
    // SetScrollInfo clamps pos to the range minus the page, so callers may pass values beyond
    // either end.
    SetScrollInfo(Window, bar, &info, TRUE);
    Place();
  }

  void Place() {
    SCROLLINFO info = ScrollInfo(SIF_POS);
    GetScrollInfo(Window, SB_HORZ, &info);
    Left = info.nPos;
    GetScrollInfo(Window, SB_VERT, &info);
    Top = info.nPos;
    // The content sits at the margin minus the scroll position; for example, Left 50 puts its left
    // edge 48 pixels left of the box when the margin is 2.
    SetWindowPos(Content(), nullptr, kImageMargin - Left, kImageMargin - Top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  void Scroll(int bar, int request) {
    SCROLLINFO info = ScrollInfo(SIF_ALL);
    GetScrollInfo(Window, bar, &info);
    // An arrow click scrolls 8 pixels; a request that moves nothing leaves the position as it is.
    if (const std::optional<int> pos = ScrolledPosition(info, request, 8)) SetPosition(bar, *pos);
  }
};

struct TImage {
  HWND Window = nullptr;
  // Not owned; CreateImage stores the address of the caller's picture.
  const TPicture* Picture = nullptr;
  int Width = 0;  // of the cached pixels
  int Height = 0;
  std::vector<std::uint32_t> Pixels;  // top row first, 0x00RRGGBB

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
      OnPaint();
      return 0;
    }
    return DefWindowProcW(Window, message, wParam, lParam);
  }

  // Rebuilds the cache from the picture; when the picture has no graphic, or one that is neither a
  // bitmap nor an icon with pixels, the cache stays empty and only the face colour is painted.
  void Refresh() {
    Pixels.clear();
    Width = Height = 0;
    const TGraphic* graphic = Picture ? Picture->Graphic() : nullptr;
    if (!graphic) return;
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // Each bitmap row is read as ARGB straight into its place in the buffer, starting at y times
    // Width.
    if (const TBitmap* bitmap = Picture->Bitmap()) {
      Width = bitmap->Width();
      Height = bitmap->Height();
      Pixels.resize(static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height));
      for (int y = 0; y < Height; ++y)
        bitmap->ReadRowArgb(
            y, std::span<std::uint32_t>(Pixels.data() + static_cast<std::size_t>(y) * Width,
                                        static_cast<std::size_t>(Width)));
    } else if (const auto* icon = dynamic_cast<const TIcon*>(graphic);
               icon && !icon->ImageArgb.empty()) {
      // Drawn over the box's face colour.
      Width = icon->ImageWidth;
      Height = icon->ImageHeight;
      Pixels.resize(icon->ImageArgb.size());
      // The 32-bit BI_RGB output in OnPaint ignores alpha, so icon pixels are blended here against
      // the face colour.
      const std::uint32_t back[3] = {GetRValue(face), GetGValue(face), GetBValue(face)};
      for (std::size_t i = 0; i < Pixels.size(); ++i) {
        const std::uint32_t argb = icon->ImageArgb[i];
        const std::uint32_t a = argb >> 24;
        const auto mix = [&](std::uint32_t c, std::uint32_t b) {
          // Example: a = 128, channel 255 over a background of 0 gives (255·128 + 0) / 255 = 128.
          return (c * a + b * (255 - a)) / 255;
        };
        Pixels[i] = mix((argb >> 16) & 0xFF, back[0]) << 16 |
                    mix((argb >> 8) & 0xFF, back[1]) << 8 | mix(argb & 0xFF, back[2]);
      }
    }
  }

  void OnPaint() {
    TPaint paint(Window);
    RECT client{};
    GetClientRect(Window, &client);
    // The whole client area is filled first, so any part beyond the picture shows the face colour.
    FillRect(paint.Dc(), &client, GetSysColorBrush(COLOR_BTNFACE));
    if (Pixels.empty()) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = Width;
    info.bmiHeader.biHeight = -Height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // The pixels are copied one to one at the top-left corner, with no scaling.
    SetDIBitsToDevice(paint.Dc(), 0, 0, static_cast<DWORD>(Width), static_cast<DWORD>(Height), 0, 0,
                      0, static_cast<UINT>(Height), Pixels.data(), &info, DIB_RGB_COLORS);
  }
};

}  // namespace

// Registers the four classes; a class that already exists is accepted, so calling this again does
// not throw.
void RegisterPanelClasses(HINSTANCE instance) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A system colour index plus one is the class brush convention for a system colour.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  const auto registerClass = [&wc](WNDPROC entry, const wchar_t* name) {
    wc.lpfnWndProc = entry;
    wc.lpszClassName = name;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      ThrowLastError("RegisterClassExW");
  };
  registerClass(WindowEntry<TPanel, &FromCreateParams<TPanel>>, kPanelClass);
  registerClass(WindowEntry<TSplitter, &FromCreateParams<TSplitter>>, kSplitterClass);
  registerClass(WindowEntry<TScrollBox, &FromCreateParams<TScrollBox>>, kScrollBoxClass);
  // The picture display's OnPaint fills its whole client area, so its class needs no background
  // brush.
  wc.hbrBackground = nullptr;
  registerClass(WindowEntry<TImage, &FromCreateParams<TImage>>, kImageClass);
}

// A null caption leaves Caption empty, and the panel then paints no frame.
HWND CreatePanel(HWND parent, int id, const wchar_t* caption, HFONT captionFont,
                 const TRect& rect) {
  auto state = std::make_unique<TPanel>();
  if (caption) state->Caption = caption;
  state->CaptionFont = captionFont;
  // WS_EX_CONTROLPARENT lets dialog navigation step into the panel's children.
  return CreateWith(std::move(state), WS_EX_CONTROLPARENT, kPanelClass,
                    WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, rect.Left, rect.Top,
                    rect.Width, rect.Height, parent, id);
}

HWND CreateSplitter(HWND parent, int id, HWND resized) {
  auto state = std::make_unique<TSplitter>();
  state->Resized = resized;
  // Created with zero size; the caller places it.
  return CreateWith(std::move(state), 0, kSplitterClass, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0,
                    0, 0, 0, parent, id);
}

bool SplitterPreTranslate(const MSG& msg) {
  // Consumes only Escape key-downs while a drag runs; every other message is left to the loop.
  if (!dragging || msg.message != WM_KEYDOWN || msg.wParam != VK_ESCAPE) return false;
  dragging->Cancel();
  return true;
}

// The content is expected as a child created afterwards; until its size is set, Update sees a zero
// size.
HWND CreateScrollBox(HWND parent, int id) {
  return CreateWith(std::make_unique<TScrollBox>(), WS_EX_CLIENTEDGE, kScrollBoxClass,
                    WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_HSCROLL | WS_VSCROLL, 0, 0, 0, 0,
                    parent, id);
}

// The content's window rectangle is read afresh on each call, so the caller resizes the content
// first.
void ScrollBoxContentChanged(HWND scrollBox) {
  if (auto* state = State<TScrollBox>(scrollBox)) state->Update();
}

// Placed at the content margin with zero size; the caller sizes it to the picture.
HWND CreateImage(HWND parent, int id, const TPicture& picture) {
  auto state = std::make_unique<TImage>();
  state->Picture = &picture;
  return CreateWith(std::move(state), 0, kImageClass, WS_CHILD | WS_VISIBLE, kImageMargin,
                    kImageMargin, 0, 0, parent, id);
}

// The repaint is asked for without erasing, because OnPaint fills everything itself.
void ImagePictureChanged(HWND image) {
  if (auto* state = State<TImage>(image)) {
    state->Refresh();
    InvalidateRect(image, nullptr, FALSE);
  }
}

}  // namespace karvelin::win32
