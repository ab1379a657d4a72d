// Colour schemes for the view (--theme), and the colour maths that picks and checks them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <ZembraFunctions/host/color.h>

namespace ZembraFunctions::player {

enum class Theme {
  Dark,    // the default: bright bars on a dark ground, low bars stay visible
  Plain,   // the control's own defaults, black on light grey
  System,  // the GTK theme's foreground and background
};

struct ThemeColors {
  ZembraFunctions::host::Color fore, back;
  friend bool operator==(const ThemeColors&, const ThemeColors&) = default;
};

// "dark", "plain" or "system"; nothing for any other name.
std::optional<Theme> ThemeNamed(std::string_view name);
inline constexpr std::string_view kThemeNames = "dark, plain or system";

// The colours of Dark and Plain. System has none of its own; it gives Dark's.
ThemeColors FixedColors(Theme theme);

// A toolkit's foreground and background, channels from 0 to 1 as GTK hands them out. The
// background is made opaque over Dark's (the view paints it opaque, and a translucent
// window background would show that anyway); the foreground keeps its alpha.
ThemeColors ToolkitColors(const double fore_rgba[4], const double back_rgba[4]);

// What the spectrum paints at `depth` (0 at the top of the view, 1 at the bottom) over an
// opaque back: the control's gradient runs from fore at the top to transparent white at
// the bottom, interpolated without premultiplying, so lower down the bar both fades and
// turns white. Over light grey it all but vanishes; over a dark ground it stays visible.
ZembraFunctions::host::Color GradientOver(ZembraFunctions::host::Color fore, ZembraFunctions::host::Color back, double depth);

// The contrast ratio of two opaque colours by their relative luminance, 1 (none) to 21.
double Contrast(ZembraFunctions::host::Color a, ZembraFunctions::host::Color b);

}  // namespace ZembraFunctions::player
