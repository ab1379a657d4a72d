// Geometry of the painters: band widths, level-to-pixel heights and scope rows.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace ZembraFunctions::painting {

// Truncates toward zero, saturating at the ends of the 32-bit range; NaN becomes 0.
inline std::int32_t TruncateToInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

inline std::int32_t SaturateToInt32(std::int64_t v) {
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// Bands are rounded up to whole pixels and at least one pixel wide.
inline std::int32_t BandWidth(int width, int bands) {
  const double w = std::ceil(static_cast<double>(static_cast<float>(width)) /
                             static_cast<double>(static_cast<float>(bands)));
  const std::int32_t pixels = TruncateToInt32(w);
  return pixels < 1 ? 1 : pixels;
}

// How many pixels a level (a fraction of the height) reaches up from the bottom edge.
inline std::int32_t LevelInPixels(float level, int height) {
  return TruncateToInt32(static_cast<double>(level) * height);
}

// Rectangles carry single-precision coordinates: past 2^24 a bar's top and height no
// longer add up to its bottom edge and the bar would vanish. Any bar that tall is cut
// off at the top edge anyway, so it is drawn 2^24 pixels tall.
inline constexpr std::int32_t kTallestBar = 1 << 24;
inline std::int32_t DrawableBar(std::int32_t bar) {
  return bar > kTallestBar ? kTallestBar : (bar < -kTallestBar ? -kTallestBar : bar);
}

// The row of a scope dot: -1 lands just above the top edge, +1 on the bottom row.
inline float ScopeRow(float sample, int height) {
  return static_cast<float>((static_cast<double>(sample) + 1.0) / 2.0 * height - 1.0);
}

}  // namespace ZembraFunctions::painting
