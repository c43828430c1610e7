#pragma once

// The scroll bar arithmetic that the picture's scroll box and the output area share.

#include <windows.h>

#include <optional>

namespace karvelin::win32 {

inline SCROLLINFO ScrollInfo(UINT mask) noexcept {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = mask;
  return info;
}

// Where a WM_HSCROLL/WM_VSCROLL request moves a bar that `info` (SIF_ALL) describes: `line`
// units for an arrow, a page for a click beside the thumb. None for a request that moves nothing
// (SB_ENDSCROLL). The caller clamps the result to the range.
inline std::optional<int> ScrolledPosition(const SCROLLINFO& info, int request, int line) noexcept {
  const int page = info.nPage > 0 ? static_cast<int>(info.nPage) : 1;
  switch (request) {
    case SB_LINEUP:
      return info.nPos - line;
    case SB_LINEDOWN:
      return info.nPos + line;
    case SB_PAGEUP:
      return info.nPos - page;
    case SB_PAGEDOWN:
      return info.nPos + page;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      return info.nTrackPos;
    case SB_TOP:
      return info.nMin;
    case SB_BOTTOM:
      return info.nMax;
    default:
      return std::nullopt;
  }
}

}  // namespace karvelin::win32
