// The player's view, connected to its analyser.
#include "analysis/player_visualization.h"

#include <string>
#include <utility>

namespace ZembraFunctions::player {

namespace {

// Ties a Visualization control to an analyser and hands size, colour and band settings on to it.
// Analysable and MakeAnalyser share one rate check, so a rate outside the limits ends in
// AudioError before an analyser is built. The control's connection is made at construction and
// lasts until its destructor has disposed the view.
void CheckRate(const std::string& name, int sample_rate) {
  if (sample_rate < analysis::kLowestRate || sample_rate > analysis::kHighestRate)
    throw AudioError(name, "its sample rate, " + std::to_string(sample_rate) + " Hz, is outside the " +
                               std::to_string(analysis::kLowestRate) + " to " + std::to_string(analysis::kHighestRate) +
                               " Hz the view takes");
}

}  // namespace

// The source must not be null. It is owned here during the check, so a throw destroys it.
std::unique_ptr<AudioSource> Analysable(std::unique_ptr<AudioSource> source) {
  CheckRate(source->Name(), source->SampleRate());
  return source;
}

analysis::Analyser MakeAnalyser(const std::string& name, int sample_rate, FrequencyScale scale,
                                analysis::Analyser::PositionSource position) {
  CheckRate(name, sample_rate);
  return analysis::Analyser(sample_rate, 2, scale, std::move(position));
}

PlayerVisualization::PlayerVisualization(analysis::Analyser& analyser, VisualizationTypes mode)
    : Visualization(mode), connection_(analyser.Connect(*this)) {}

// Members are destroyed after this body, so connection_ is still there during Dispose.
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
  // Set again after both colours, as in Fit, so the brush is rebuilt from the new pair.
  VisualizationType(VisualizationType());
}

void PlayerVisualization::Bands(int bands) { SpectrumBands(bands); }

}  // namespace ZembraFunctions::player
