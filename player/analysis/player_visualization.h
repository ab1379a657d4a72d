// The player's Visualization: a control fed by the analysis library's analyser, with the
// size, colour and band settings the player's options and window set.
#pragma once

#include <memory>
#include <string>

#include <ZembraFunctions/analysis/analyser.h>
#include <ZembraFunctions/visualization/visualization.h>

#include "audio/audio_source.h"

namespace ZembraFunctions::player {

using analysis::FrequencyScale;

// The source, if the analysis takes its sample rate; throws AudioError, naming it, otherwise.
std::unique_ptr<AudioSource> Analysable(std::unique_ptr<AudioSource> source);

// A stereo analyser for audio at sample_rate on that scale, heard at `position`. Throws
// AudioError, naming `name`, for a rate the analysis does not take.
analysis::Analyser MakeAnalyser(const std::string& name, int sample_rate, FrequencyScale scale,
                                analysis::Analyser::PositionSource position = {});

class PlayerVisualization : public ZembraFunctions::Visualization {
 public:
  // Fed by analyser at every frame until the control is destroyed; the analyser must
  // outlive it.
  explicit PlayerVisualization(analysis::Analyser& analyser, VisualizationTypes mode = VisualizationTypes::SPECTRUM);
  // Disposes while the connection still exists.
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

 private:
  analysis::Connection connection_;
};

}  // namespace ZembraFunctions::player
