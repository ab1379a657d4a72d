// The control as the examples feed it: a Visualization derived class that answers each
// frame's update event from the generated signal (example_signal.h), so the examples need no
// audio file and no FFT library.
#pragma once

#include <ZembraFunctions/visualization/visualization.h>

#include <array>
#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

#include "example_signal.h"

namespace ZembraFunctions::examples {

class ExampleView : public ZembraFunctions::Visualization {
 public:
  static constexpr int kRate = 44100;
  static constexpr int kWindow = 1024;

  ExampleView() {
    SpectrumUpdateRequired += {this, &ExampleView::FeedSpectrum};
    ScopeUpdateRequired += {this, &ExampleView::FeedScope};
    for (int i = 0; i < kWindow; ++i) hann_[i] = 0.5 * (1 - std::cos(2 * std::numbers::pi * i / kWindow));
    ForeColor(ZembraFunctions::host::Color::FromArgb(255, 64, 200, 255));
    BackColor(ZembraFunctions::host::Color::FromArgb(255, 16, 16, 24));
  }

  // Starts the 100 ms tick (repaints, sinking peaks); Start itself is for derived classes.
  void Run() { Start(); }

  // Sets the spectrum's gradient up again for the control's size; call after a resize.
  void Refit() { VisualizationType(VisualizationType()); }

  // The stereo sample at time t seconds.
  static std::array<double, 2> Signal(double t) { return examples::Signal(t); }

 private:
  double Now() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

  void FeedSpectrum() {
    const double end = Now();
    for (int i = 0; i < kWindow; ++i) {
      const auto s = Signal(end - double(kWindow - i) / kRate);
      samples_[0][i] = s[0] * hann_[i];
      samples_[1][i] = s[1] * hann_[i];
    }
    // A plain DFT of 512 bins: fine for an example, and no library to link.
    for (int c = 0; c < 2; ++c)
      for (int k = 0; k < SPECTRUM_BINS; ++k) {
        double re = 0, im = 0;
        const double step = 2 * std::numbers::pi * k / kWindow;
        for (int i = 0; i < kWindow; ++i) {
          re += samples_[c][i] * std::cos(step * i);
          im -= samples_[c][i] * std::sin(step * i);
        }
        bins_[c][k] = static_cast<float>(4.0 / kWindow * std::hypot(re, im));
      }
    UpdateSpectrumData(bins_[0], bins_[1]);
  }

  void FeedScope() {
    const auto width = static_cast<std::size_t>(Width());
    wave_[0].resize(width);
    wave_[1].resize(width);
    const double end = Now();
    for (std::size_t x = 0; x < width; ++x) {
      const auto s = Signal(end - double(width - x) / kRate);
      wave_[0][x] = static_cast<float>(s[0]);
      wave_[1][x] = static_cast<float>(s[1]);
    }
    UpdateScopeData(wave_[0], wave_[1]);
  }

  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::array<double, kWindow> hann_{};
  std::array<std::array<double, kWindow>, 2> samples_{};
  std::array<std::array<float, SPECTRUM_BINS>, 2> bins_{};
  std::array<std::vector<float>, 2> wave_;
};

}  // namespace ZembraFunctions::examples
