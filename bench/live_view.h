// What the backends' live drivers share: the control fed from a derived class with a cheap
// generated signal, so what bench/backend_live_cpu.sh counts is the frames, not the feeding,
// and their command line.
#pragma once

#include <ZembraFunctions/visualization/visualization.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace ZembraFunctions::bench {

namespace zf = ZembraFunctions;
using Mode = zf::Visualization::VisualizationTypes;

// Three drifting peaks over a noise floor for the spectrum, two tones for the scope; each
// frame advances the phase by a tenth of a second.
class LiveView : public zf::Visualization {
 public:
  explicit LiveView(Mode mode) : Visualization(mode) {}
  void Run() { Start(); }
  void Refit() { VisualizationType(VisualizationType()); }

 private:
  void FeedSpectrum() {
    t_ += 0.1;
    const double centres[] = {40 + 30 * std::sin(t_), 160 + 60 * std::sin(0.7 * t_), 330 + 90 * std::sin(0.3 * t_)};
    for (int k = 0; k < SPECTRUM_BINS; ++k) {
      double v = 0.002;
      for (double c : centres) v += 0.5 / (1 + (k - c) * (k - c) / 16);
      bins_[k] = static_cast<float>(v);
    }
    UpdateSpectrumData(bins_, bins_);
  }

  void FeedScope() {
    t_ += 0.1;
    const auto width = static_cast<std::size_t>(Width());
    for (auto& w : wave_) w.resize(width);
    for (std::size_t x = 0; x < width; ++x) {
      const double s = static_cast<double>(x) / 44100 + t_;
      wave_[0][x] = static_cast<float>(0.6 * std::sin(2 * std::numbers::pi * 220 * s));
      wave_[1][x] = static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 330 * s + 1));
    }
    UpdateScopeData(wave_[0], wave_[1]);
  }

  double t_ = 0;
  std::array<float, SPECTRUM_BINS> bins_{};
  std::array<std::vector<float>, 2> wave_;
  zf::host::Subscription spectrum_ = SpectrumUpdateRequired.Subscribe({this, &LiveView::FeedSpectrum});
  zf::host::Subscription scope_ = ScopeUpdateRequired.Subscribe({this, &LiveView::FeedScope});
};

struct LiveOptions {
  Mode mode = Mode::SPECTRUM;
  int width = 640, height = 200;
};

// [--view spectrum|scope] [--size WIDTHxHEIGHT]; false, with the usage on stderr, for anything else.
inline bool ParseLiveOptions(int argc, char** argv, LiveOptions& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i], value = argv[i + 1];
    if (option == "--view" && (value == "spectrum" || value == "scope")) {
      options.mode = value == "scope" ? Mode::SCOPE : Mode::SPECTRUM;
    } else if (!(option == "--size" && std::sscanf(value.c_str(), "%dx%d", &options.width, &options.height) == 2 &&
                 options.width > 0 && options.height > 0)) {
      std::fprintf(stderr, "usage: %s [--view spectrum|scope] [--size WIDTHxHEIGHT]\n", argv[0]);
      return false;
    }
  }
  return true;
}

}  // namespace ZembraFunctions::bench
