// Feeding the control: spectra and scope samples at the playback position.
#include "analysis/player_visualization.h"

#include <algorithm>
#include <stdexcept>

#include "analysis/log_scale.h"

namespace ZembraFunctions::player {

struct PlayerVisualization::LogSpectrum {
  explicit LogSpectrum(int sample_rate) : scale(sample_rate) {}
  SpectrumAnalyser analyser{LogScale::kWindow, LogScale::kFftSize};
  LogScale scale;
  std::vector<float> left = std::vector<float>(LogScale::kWindow), right = std::vector<float>(LogScale::kWindow);
  std::vector<float> powers = std::vector<float>(LogScale::kFftSize / 2);
};

static_assert(LogScale::kBins == PlayerVisualization::SPECTRUM_BINS, "the log scale fills the control's bins");

namespace {

// The frame after a spectrum window of `window` frames about the playback position.
std::int64_t WindowEnd(const SampleHistory& history, std::int64_t position, int window) {
  return std::max(position, std::min(position + window / 2, history.Written()));
}

}  // namespace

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

void PlayerVisualization::Scale(FrequencyScale scale, int sample_rate) {
  if (sample_rate < 2) throw std::invalid_argument("a sample rate is 2 Hz or more");
  // Only the scale in use has an analyser: planning an FFT takes about a millisecond.
  if (scale == FrequencyScale::Log) {
    log_ = std::make_unique<LogSpectrum>(sample_rate);
    linear_.reset();
  } else {
    log_.reset();
    if (!linear_) linear_ = std::make_unique<SpectrumAnalyser>();
  }
}

void PlayerVisualization::FeedSpectrum() {
  const std::int64_t position = position_();
  if (log_) {
    LogSpectrum& log = *log_;
    history_.Read(WindowEnd(history_, position, LogScale::kWindow) - LogScale::kWindow, log.left, log.right);
    log.analyser.Powers(log.left, log.powers);
    log.scale.Map(log.powers, left_bins_);
    log.analyser.Powers(log.right, log.powers);
    log.scale.Map(log.powers, right_bins_);
  } else {
    history_.Read(WindowEnd(history_, position, SpectrumAnalyser::kSize) - SpectrumAnalyser::kSize, left_samples_,
                  right_samples_);
    if (!linear_) linear_ = std::make_unique<SpectrumAnalyser>();
    linear_->Analyse(left_samples_, left_bins_);
    linear_->Analyse(right_samples_, right_bins_);
  }
  UpdateSpectrumData(left_bins_, right_bins_);
}

void PlayerVisualization::FeedScope() {
  const std::size_t width = static_cast<std::size_t>(Width());
  if (left_wave_.size() < width) {
    left_wave_.resize(width);
    right_wave_.resize(width);
  }
  const std::span<float> left(left_wave_.data(), width), right(right_wave_.data(), width);
  history_.Read(position_() - static_cast<std::int64_t>(width), left, right);
  UpdateScopeData(left, right);
}

}  // namespace ZembraFunctions::player
