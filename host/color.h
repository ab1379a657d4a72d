// Colours as 8-bit ARGB values, not premultiplied.
#pragma once

#include "cxx_standard.h"

#include <cstdint>

namespace ZembraFunctions::host {

// Plain value built by FromArgb and compared channel by channel. A default Color is all zeros, so
// it differs from Transparent, whose R, G and B are 255.
struct Color {
  std::uint8_t A = 0, R = 0, G = 0, B = 0;

  // Channels are narrowed without a range check: 256 becomes 0 and -1 becomes 255.
  static constexpr Color FromArgb(int a, int r, int g, int b) {
    return Color{static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                 static_cast<std::uint8_t>(b)};
  }
  static constexpr Color FromArgb(int r, int g, int b) { return FromArgb(255, r, g, b); }

  friend constexpr bool operator==(Color, Color) = default;

  // Defined below the struct, since Color is still incomplete inside its own body.
  static const Color Transparent;
  static const Color Black;
  static const Color White;
  static const Color Control;  // the default background of a control
};

inline constexpr Color Color::Transparent = Color::FromArgb(0, 255, 255, 255);
inline constexpr Color Color::Black = Color::FromArgb(0, 0, 0);
inline constexpr Color Color::White = Color::FromArgb(255, 255, 255);
inline constexpr Color Color::Control = Color::FromArgb(240, 240, 240);

}  // namespace ZembraFunctions::host
