#pragma once

// The window's containers and its two drawn controls: the panel (plain, or framed with a bold
// caption as the option box), the splitter with its inverted drag bar, the scroll box and the
// picture display. Each is a window class of the program's own with its state behind
// GWLP_USERDATA.

#include <windows.h>

#include <cstdint>
#include <vector>

#include "geometry.h"
#include "handles.h"

namespace karvelin {
class TPicture;
}

namespace karvelin::win32 {

// Sent by the splitter to its parent when a drag ends: wParam is the new width of the control
// on its left.
inline constexpr UINT kSplitterMoved = WM_APP + 1;

void RegisterPanelClasses(HINSTANCE instance);

// A panel forwards its children's notifications to its own parent. With a caption it draws an
// etched frame and the caption in `captionFont`.
// WM_SETFONT sets the caption's font.
HWND CreatePanel(HWND parent, int id, const wchar_t* caption, HFONT captionFont, const TRect& rect);

// The splitter: a drag with the left button resizes the control left of it, within the form's
// limits (fixed at the press), shown meanwhile by an inverted bar; Escape ends the drag without
// a change.
HWND CreateSplitter(HWND parent, int id, HWND resized);
// Ends a running drag when the message is Escape. Called by the message loop.
bool SplitterPreTranslate(const MSG& msg);

// The scroll box: its content (the picture display) at (2, 2), scroll bars as it needs them.
HWND CreateScrollBox(HWND parent, int id);
// Takes the content's new size and shows the scroll bars it needs.
void ScrollBoxContentChanged(HWND scrollBox);

// The picture display: draws the picture's graphic at its top-left corner, unscaled; the size of
// the window is the caller's.
HWND CreateImage(HWND parent, int id, const TPicture& picture);
// The picture or its pixels changed: the display draws them from now on.
void ImagePictureChanged(HWND image);

}  // namespace karvelin::win32
