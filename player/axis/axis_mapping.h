// Where the spectrum shows a frequency: the x, in the control's pixels, of a frequency's
// place among the bars the control draws at its width and band count. The frequency axis
// is drawn against this small interface, so it follows whichever mapping feeds the bars:
// the player's own today, the analysis library's FrequencyMapping (its PixelOf) once the
// player's analysis is that library's.
#pragma once

#include <functional>
#include <optional>

#include "analysis/log_scale.h"

namespace ZembraFunctions::player {

struct AxisMapping {
  double lowest_hz = 0, highest_hz = 0;  // the scale's range
  // The x where the bars show hz (fractional: the bar holding hz spans the pixel it falls
  // in), or nothing for a frequency outside the range or beyond the bars drawn.
  std::function<std::optional<double>(double hz, int width, int bands)> x_of;
};

// The mapping of the player's own analysis today: the 512 bins of the scale (LogScale's,
// or a 1024-point FFT's) reduced to bands of 512 / bands bins each, band b drawn from
// x = b * ceil(width / bands) for as long as that lies inside the width.
AxisMapping PlayerMapping(FrequencyScale scale, int sample_rate);

}  // namespace ZembraFunctions::player
