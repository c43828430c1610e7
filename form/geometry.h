#pragma once

// Plain screen geometry for the form's placement rules, in pixels, y growing downwards.

namespace karvelin {

struct TPoint {
  int X = 0;
  int Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TSize {
  int Width = 0;
  int Height = 0;
  friend bool operator==(const TSize&, const TSize&) = default;
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  friend bool operator==(const TRect&, const TRect&) = default;
};

// Where the main window stands when first shown: its outer size (frame included) centred on the
// screen `screen`, each coordinate at least the screen's own top-left corner.
TPoint WindowPosition(const TRect& screen, const TSize& outer) noexcept;

// Where a dialog of outer size `dialog` stands: horizontally centred on the whole screen `screen`,
// its top edge at a third of the height left free (`available`, the screen without task bars and
// docks). Quotients are truncated toward zero, so a dialog larger than the screen stands partly
// off it.
TPoint DialogPosition(const TRect& screen, const TRect& available, const TSize& dialog) noexcept;

}  // namespace karvelin
