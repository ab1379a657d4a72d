// The spectrum pipeline: magnitudes in, band levels out, and the tick that lets peaks sink.
#include <stdexcept>
#include <string>

#include "spectrum_math.h"
#include <ZembraFunctions/visualization/visualization.h>

namespace ZembraFunctions {
namespace {

float Magnitude(std::span<const float> data, int bin) {
  if (static_cast<std::size_t>(bin) >= data.size())
    throw std::out_of_range("spectrum data has " + std::to_string(data.size()) + " bins, " +
                            std::to_string(Visualization::SPECTRUM_BINS) + " are needed");
  return data[bin];
}

}  // namespace

void Visualization::UpdateSpectrumData(std::span<const float> left_data, std::span<const float> right_data) {
  auto& bins = spectrum_data[0];
  auto& bands = spectrum_data[1];
  for (int i = 0; i < SPECTRUM_BINS; ++i) {
    const float left = Magnitude(left_data, i);
    const float right = Magnitude(right_data, i);
    bins[i] = spectrum::AverageOfChannels(left, right);
    bands[i] = 0.0f;
  }
  UpdateSpectrumBands();
}

void Visualization::UpdateSpectrumBands() {
  auto& bins = spectrum_data[0];
  // Silence keeps the raw averages in the bin row and leaves every band at 0.
  if (spectrum::IsSilence(spectrum::Loudest(bins))) return;
  for (float& bin : bins) bin = spectrum::LevelOfMagnitude(bin);
  spectrum::ReduceToBands(bins, SPECTRUM_BANDS, spectrum_data[1]);
}

void Visualization::Start() {
  if (IsDisposed()) return;
  auto timer = std::make_unique<host::Timer>();
  timer->Interval(100);
  timer->Tick += {this, &Visualization::RefreshVisualization};
  timers_.push_back(std::move(timer));
  timers_.back()->Start();
}

void Visualization::RefreshVisualization(host::Timer& /*sender*/, const host::EventArgs& /*e*/) {
  Invalidate();
  for (int b = 0; b < SPECTRUM_BANDS; ++b) spectrum_data[2][b] = spectrum::SinkPeak(spectrum_data[2][b], spectrum_data[1][b]);
}

}  // namespace ZembraFunctions
