// The axis's mapping, as the analyser lays the spectrum over the bands the control draws.
#include "axis/axis_mapping.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace ZembraFunctions::player {

// Builds the mapping the axis asks for positions, with x_of holding its own copy of the analyser's
// frequency mapping, so it stays usable after this call.
AxisMapping PlayerMapping(analysis::FrequencyScale scale, int sample_rate) {
  const analysis::FrequencyMapping frequencies(scale, sample_rate);
  AxisMapping mapping;
  mapping.lowest_hz = frequencies.Lowest();
  mapping.highest_hz = frequencies.Highest();
  mapping.x_of = [frequencies](double hz, int width, int bands) -> std::optional<double> {
    // Negating the range test also turns away NaN, which compares false.
    if (!(hz >= frequencies.Lowest() && hz <= frequencies.Highest())) return std::nullopt;
    if (width <= 0 || bands <= 0 || bands > analysis::kBins || !std::has_single_bit(static_cast<unsigned>(bands)))
      return std::nullopt;
    const double x = frequencies.PixelOf(hz, width, bands);
    const analysis::BandLayout layout = analysis::LayoutOf(width, bands);
    // Past the drawn bands there is no bar: 500 wide with 480 drawn, x 490 gives nothing.
    if (!std::isfinite(x) || x >= std::min(width, layout.DrawnPixels())) return std::nullopt;
    return x;
  };
  return mapping;
}

}  // namespace ZembraFunctions::player
