// Magnitude spectra for the spectrum view: a real FFT over 1024 samples with a Hann window.
#pragma once

#include <memory>
#include <span>

namespace zembra_player {

// Holds its FFTW plan and buffers for its whole life; analysing allocates nothing.
// Not thread-safe: one analyser per thread.
class SpectrumAnalyser {
 public:
  static constexpr int kSize = 1024;
  static constexpr int kBins = 512;

  SpectrumAnalyser();
  ~SpectrumAnalyser();
  SpectrumAnalyser(const SpectrumAnalyser&) = delete;
  SpectrumAnalyser& operator=(const SpectrumAnalyser&) = delete;

  // Linear magnitudes of bins 0 .. 511 of kSize samples, scaled so that a full-scale sine
  // centred on a bin gives 1.0 there. Throws std::invalid_argument for other sizes.
  void Analyse(std::span<const float> samples, std::span<float> magnitudes);

 private:
  struct Fftw;
  std::unique_ptr<Fftw> fftw_;
};

}  // namespace zembra_player
