// The player's Visualization: it answers the control's update events with the audio at
// the current playback position.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "analysis/log_scale.h"
#include "analysis/sample_history.h"
#include "analysis/spectrum_analyser.h"
#include <ZembraFunctions/visualization/visualization.h>

namespace ZembraFunctions::player {

class PlayerVisualization : public ZembraFunctions::Visualization {
 public:
  // position tells, when a frame is drawn, how many frames have been played (the frame
  // being heard). The scope shows the frames just before it; the spectrum's window is
  // centred on it where the history holds audio that far ahead, and otherwise ends at the
  // newest audio. Both must outlive the control. The spectrum starts out linear, its
  // analyser made at its first frame unless Scale comes first.
  PlayerVisualization(const SampleHistory& history, std::function<std::int64_t()> position,
                      VisualizationTypes mode = VisualizationTypes::SPECTRUM);
  // Disposes while the feeding members still exist.
  ~PlayerVisualization() override;

  using Visualization::Start;

  // Sets size and colours and rebuilds the view's brush for them.
  void Fit(int width, int height);
  void Colors(ZembraFunctions::host::Color fore, ZembraFunctions::host::Color back);

  // Sets the band count as the right-click menu would: for every control in the process.
  // Throws std::invalid_argument for a count the menu does not offer.
  void Bands(int bands);
  // The band count of every control in the process.
  static int BandCount() { return SpectrumBands(); }

  // Picks the spectrum's frequency scale for audio at sample_rate; Log builds its analyser
  // here, so no frame allocates. Call it on the control's thread. Throws
  // std::invalid_argument for a rate below 2.
  void Scale(FrequencyScale scale, int sample_rate);

 private:
  struct LogSpectrum;

  void FeedSpectrum();
  void FeedScope();

  const SampleHistory& history_;
  std::function<std::int64_t()> position_;
  std::unique_ptr<SpectrumAnalyser> linear_;  // only for the linear scale
  std::array<float, SpectrumAnalyser::kSize> left_samples_{}, right_samples_{};
  std::array<float, SPECTRUM_BINS> left_bins_{}, right_bins_{};
  std::unique_ptr<LogSpectrum> log_;  // only for the log scale
  std::vector<float> left_wave_, right_wave_;  // grow with the width only
  UpdateHandler spectrum_handler_{this, &PlayerVisualization::FeedSpectrum};
  UpdateHandler scope_handler_{this, &PlayerVisualization::FeedScope};
};

}  // namespace ZembraFunctions::player
