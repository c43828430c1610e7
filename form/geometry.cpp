/*
 * Places the main window centred on the screen but never above or left of it, and dialogs centred
 * horizontally with their top a third down the free height.
 */
#include "geometry.h"

#include <algorithm>

namespace karvelin {

TPoint WindowPosition(const TRect& screen, const TSize& outer) noexcept {
  // For example, a 1000-wide window on an 800-wide screen gives (800 - 1000) / 2 = -100, which
  // becomes 0.
  return {screen.Left + std::max(0, (screen.Width - outer.Width) / 2),
          screen.Top + std::max(0, (screen.Height - outer.Height) / 2)};
}

TPoint DialogPosition(const TRect& screen, const TRect& available, const TSize& dialog) noexcept {
  return {screen.Left + (screen.Width - dialog.Width) / 2,
          available.Top + (available.Height - dialog.Height) / 3};
}

}  // namespace karvelin
