// The player's frequency-to-bar mapping, as its analysis and the control's painter lay the
// bins out.
#include "axis/axis_mapping.h"

#include <cmath>

namespace ZembraFunctions::player {

AxisMapping PlayerMapping(FrequencyScale scale, int sample_rate) {
  constexpr int kBins = LogScale::kBins;
  AxisMapping mapping;
  // Where hz lies among the 512 bins, in bins from the bottom of bin 0.
  std::function<double(double)> bin_of;
  if (scale == FrequencyScale::Log) {
    const LogScale log(sample_rate);
    const double lowest = log.Edge(0), highest = log.Edge(kBins);
    mapping.lowest_hz = lowest;
    mapping.highest_hz = highest;
    bin_of = [=](double hz) { return kBins * std::log(hz / lowest) / std::log(highest / lowest); };
  } else {
    // Bin j of a 1024-point FFT is centred on j * rate / 1024.
    const double spacing = sample_rate / 1024.0;
    mapping.lowest_hz = 0;
    mapping.highest_hz = (kBins - 0.5) * spacing;
    bin_of = [=](double hz) { return hz / spacing + 0.5; };
  }
  mapping.x_of = [bin_of, lowest = mapping.lowest_hz, highest = mapping.highest_hz](double hz, int width,
                                                                                     int bands) -> std::optional<double> {
    if (!(hz >= lowest && hz <= highest) || width <= 0 || bands <= 0) return std::nullopt;
    const int band_width = std::max(1, static_cast<int>(std::ceil(static_cast<double>(width) / bands)));
    const double x = bin_of(hz) / (kBins / bands) * band_width;
    if (x >= std::min<double>(width, static_cast<double>(bands) * band_width)) return std::nullopt;
    return x;
  };
  return mapping;
}

}  // namespace ZembraFunctions::player
