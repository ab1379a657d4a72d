// Colours as 8-bit ARGB values, not premultiplied.
#pragma once

#include "cxx_standard.h"
#include <ZembraFunctions/push_macros.h>

#include <cstdint>

namespace ZembraFunctions::host {

/// A colour: alpha, red, green and blue, 0 to 255 each, not premultiplied.
struct Color {
  /// Alpha (0 transparent, 255 opaque), red, green and blue.
  ///@{
  std::uint8_t A = 0;
  std::uint8_t R = 0;
  std::uint8_t G = 0;
  std::uint8_t B = 0;
  ///@}

  /// The colour of the four channels, each taken modulo 256.
  static constexpr Color FromArgb(int a, int r, int g, int b) {
    return Color{static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                 static_cast<std::uint8_t>(b)};
  }
  /// An opaque colour.
  static constexpr Color FromArgb(int r, int g, int b) { return FromArgb(255, r, g, b); }

  /// Equal when all four channels are.
  friend constexpr bool operator==(Color, Color) = default;

  static const Color Transparent;  ///< Alpha 0, red, green and blue 255.
  static const Color Black;        ///< Opaque black.
  static const Color White;        ///< Opaque white.
  static const Color Control;      ///< Opaque (240, 240, 240), the default background of a control.
};

inline constexpr Color Color::Transparent = Color::FromArgb(0, 255, 255, 255);
inline constexpr Color Color::Black = Color::FromArgb(0, 0, 0);
inline constexpr Color Color::White = Color::FromArgb(255, 255, 255);
inline constexpr Color Color::Control = Color::FromArgb(240, 240, 240);

}  // namespace ZembraFunctions::host

#include <ZembraFunctions/pop_macros.h>
