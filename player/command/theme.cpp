// The themes' colours, and the maths of how the view's gradient reads against them.
#include "command/theme.h"

#include <algorithm>
#include <cmath>

namespace ZembraFunctions::player {
namespace {

using ZembraFunctions::host::Color;

// Cyan on blue-black: over 11:1, and the gradient's white end shows against it.
constexpr ThemeColors kDark{Color::FromArgb(0x40, 0xe0, 0xff), Color::FromArgb(0x10, 0x14, 0x18)};
constexpr ThemeColors kPlain{Color::Black, Color::Control};

// Clamping before scaling keeps the result within 0 to 255, and rounding to nearest lets 1.0 reach
// 255.
int Channel(double value) { return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255)); }

// Undoes the sRGB transfer curve, with its straight segment near black, because luminance weights
// apply to linear light, not to stored channel values.
double Linear(std::uint8_t channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(Color c) { return 0.2126 * Linear(c.R) + 0.7152 * Linear(c.G) + 0.0722 * Linear(c.B); }

}  // namespace

std::optional<Theme> ThemeNamed(std::string_view name) {
  if (name == "dark") return Theme::Dark;
  if (name == "plain") return Theme::Plain;
  if (name == "system") return Theme::System;
  return std::nullopt;
}

ThemeColors FixedColors(Theme theme) { return theme == Theme::Plain ? kPlain : kDark; }

ThemeColors ToolkitColors(const double fore_rgba[4], const double back_rgba[4]) {
  const double a = std::clamp(back_rgba[3], 0.0, 1.0);
  // Blends in 0 to 1 units: a red of 1.0 at alpha 0.25 over Dark's 16 gives 63.75 + 12, stored as
  // 76.
  auto over = [a](double top, std::uint8_t under) { return std::clamp(top, 0.0, 1.0) * a + under / 255.0 * (1 - a); };
  const Color back = Color::FromArgb(Channel(over(back_rgba[0], kDark.back.R)), Channel(over(back_rgba[1], kDark.back.G)),
                                     Channel(over(back_rgba[2], kDark.back.B)));
  // FromArgb takes alpha first, while the toolkit's arrays hold it last, so index 3 leads here.
  const Color fore =
      Color::FromArgb(Channel(fore_rgba[3]), Channel(fore_rgba[0]), Channel(fore_rgba[1]), Channel(fore_rgba[2]));
  return {fore, back};
}

Color GradientOver(Color fore, Color back, double depth) {
  const double t = std::clamp(depth, 0.0, 1.0);
  const Color end = Color::Transparent;
  // Alpha fades along with the colour: opaque black at depth 0.5 has alpha 0.5 and channel 127.5,
  // so over a back channel of 240 it paints 63.75 + 120, rounded to 184.
  const double alpha = (fore.A + (end.A - fore.A) * t) / 255.0;
  auto channel = [&](std::uint8_t f, std::uint8_t e, std::uint8_t b) {
    return static_cast<int>(std::lround((f + (e - f) * t) * alpha + b * (1 - alpha)));
  };
  return Color::FromArgb(channel(fore.R, end.R, back.R), channel(fore.G, end.G, back.G), channel(fore.B, end.B, back.B));
}

double Contrast(Color a, Color b) {
  const double la = Luminance(a), lb = Luminance(b);
  // Putting the lighter colour on top makes the argument order irrelevant; the 0.05 terms keep
  // black from dividing by zero and give black on white 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace ZembraFunctions::player
