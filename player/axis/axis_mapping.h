// Where the spectrum shows a frequency: the x, in the control's pixels, of a frequency's
// place among the bars the control draws at its width and band count. The frequency axis
// is drawn against this small interface, so it follows whichever mapping feeds the bars.
#pragma once

#include <functional>
#include <optional>

#include <ZembraFunctions/analysis/analyser.h>

namespace ZembraFunctions::player {

struct AxisMapping {
  double lowest_hz = 0, highest_hz = 0;  // the scale's range
  // The x where the bars show hz (fractional: the bar holding hz spans the pixel it falls
  // in), or nothing for a frequency outside the range or beyond the bars drawn.
  std::function<std::optional<double>(double hz, int width, int bands)> x_of;
};

// The analysis library's mapping of the scale at sample_rate, on the bands the control
// draws. Throws std::invalid_argument for a rate the analysis does not take.
AxisMapping PlayerMapping(analysis::FrequencyScale scale, int sample_rate);

}  // namespace ZembraFunctions::player
