// Feeding the control: spectra and scope samples at the playback position.
#include "player_visualization.h"

namespace zembra_player {

// Supplies the control with spectrum and scope data that match what is being heard. The
// constructor hooks two handlers to the control's update events; FeedSpectrum and FeedScope each
// read the stretch of history that ends at position_() and pass it on to the control. Fit and
// Colors finish by setting the mode to its present value, so that what depends on it is set up
// anew.
PlayerVisualization::PlayerVisualization(const SampleHistory& history, std::function<std::int64_t()> position,
                                         VisualizationTypes mode)
    : Visualization(mode), history_(history), position_(std::move(position)) {
  SpectrumUpdateRequired += spectrum_handler_;
  ScopeUpdateRequired += scope_handler_;
}

PlayerVisualization::~PlayerVisualization() { Dispose(); }

void PlayerVisualization::Fit(int width, int height) {
  Width(width);
  Height(height);
  // The spectrum's gradient is built for the size the control has when its mode is set.
  VisualizationType(VisualizationType());
}

void PlayerVisualization::Colors(ZembraFunctions::host::Color fore, ZembraFunctions::host::Color back) {
  ForeColor(fore);
  BackColor(back);
  VisualizationType(VisualizationType());
}

void PlayerVisualization::Bands(int bands) { SpectrumBands(bands); }

void PlayerVisualization::FeedSpectrum() {
  // position_() runs before Read starts, which matters on the wall clock, where that very call
  // decodes the newest frames into the history. Early on, the start passed here is negative.
  history_.Read(position_() - SpectrumAnalyser::kSize, left_samples_, right_samples_);
  analyser_.Analyse(left_samples_, left_bins_);
  analyser_.Analyse(right_samples_, right_bins_);
  UpdateSpectrumData(left_bins_, right_bins_);
}

void PlayerVisualization::FeedScope() {
  const std::size_t width = static_cast<std::size_t>(Width());
  // The buffers only grow; the spans below cut them to the present width.
  if (left_wave_.size() < width) {
    left_wave_.resize(width);
    right_wave_.resize(width);
  }
  const std::span<float> left(left_wave_.data(), width), right(right_wave_.data(), width);
  history_.Read(position_() - static_cast<std::int64_t>(width), left, right);
  UpdateScopeData(left, right);
}

}  // namespace zembra_player
