#include <array>
#include <cstdint>

#include "pixel_form.h"

namespace karvelin {
namespace {

constexpr TColor Rgb(std::uint32_t red, std::uint32_t green, std::uint32_t blue) noexcept {
  return static_cast<TColor>(red | (green << 8) | (blue << 16));
}

// The classic "Windows Standard" scheme, by system colour index.
constexpr std::array<TColor, 31> kClassicScheme = {
    Rgb(192, 192, 192),  //  0 scroll bar
    Rgb(0, 128, 128),    //  1 desktop background
    Rgb(0, 0, 128),      //  2 active caption
    Rgb(128, 128, 128),  //  3 inactive caption
    Rgb(192, 192, 192),  //  4 menu
    Rgb(255, 255, 255),  //  5 window
    Rgb(0, 0, 0),        //  6 window frame
    Rgb(0, 0, 0),        //  7 menu text
    Rgb(0, 0, 0),        //  8 window text
    Rgb(255, 255, 255),  //  9 caption text
    Rgb(192, 192, 192),  // 10 active border
    Rgb(192, 192, 192),  // 11 inactive border
    Rgb(128, 128, 128),  // 12 application workspace
    Rgb(0, 0, 128),      // 13 highlight
    Rgb(255, 255, 255),  // 14 highlight text
    Rgb(192, 192, 192),  // 15 button face
    Rgb(128, 128, 128),  // 16 button shadow
    Rgb(128, 128, 128),  // 17 grey text
    Rgb(0, 0, 0),        // 18 button text
    Rgb(192, 192, 192),  // 19 inactive caption text
    Rgb(255, 255, 255),  // 20 button highlight
    Rgb(0, 0, 0),        // 21 3D dark shadow
    Rgb(192, 192, 192),  // 22 3D light
    Rgb(0, 0, 0),        // 23 tooltip text
    Rgb(255, 255, 225),  // 24 tooltip background
    Rgb(181, 181, 181),  // 25 alternate button face
    Rgb(0, 0, 255),      // 26 hot-tracked item
    Rgb(16, 132, 208),   // 27 active caption gradient
    Rgb(181, 181, 181),  // 28 inactive caption gradient
    Rgb(0, 0, 128),      // 29 menu highlight
    Rgb(192, 192, 192),  // 30 menu bar
};

TSystemColorScheme currentScheme = &ClassicSystemColor;

}  // namespace

TColor ClassicSystemColor(std::uint8_t index) noexcept {
  return index < kClassicScheme.size() ? kClassicScheme[index] : 0;
}

void SetSystemColorScheme(TSystemColorScheme scheme) noexcept {
  currentScheme = scheme != nullptr ? scheme : &ClassicSystemColor;
}

TColor ResolveSystemColor(TColor color) noexcept {
  if (color >= 0) return color;
  return currentScheme(static_cast<std::uint8_t>(color & 0xFF));
}

}  // namespace karvelin
