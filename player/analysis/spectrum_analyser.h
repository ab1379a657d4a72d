// Magnitude spectra for the spectrum view: a real FFT over 1024 samples with a Hann window,
// or over a longer window zero-padded to a longer FFT for the log scale.
#pragma once

#include <cstddef>
#include <memory>
#include <span>

namespace ZembraFunctions::player {

// Holds its FFTW plan and buffers for its whole life; analysing allocates nothing.
// Not thread-safe: one analyser per thread.
class SpectrumAnalyser {
 public:
  static constexpr int kSize = 1024;
  static constexpr int kBins = 512;

  // A Hann window of window samples, zero-padded to fft_size points (a power of two, at
  // least window; 0 for window itself). Throws std::invalid_argument for sizes that do
  // not fit.
  explicit SpectrumAnalyser(int window = kSize, int fft_size = 0);
  ~SpectrumAnalyser();
  SpectrumAnalyser(const SpectrumAnalyser&) = delete;
  SpectrumAnalyser& operator=(const SpectrumAnalyser&) = delete;

  int Window() const { return window_; }
  // Bins delivered: fft_size / 2, from 0 Hz up to one bin short of Nyquist.
  int Bins() const { return bins_; }

  // Linear magnitudes of bins 0 .. Bins() - 1 of Window() samples, scaled so that a
  // full-scale sine centred on a bin gives 1.0 there. Throws std::invalid_argument for
  // other sizes.
  void Analyse(std::span<const float> samples, std::span<float> magnitudes);
  // The squares of Analyse's magnitudes, without the square roots: for a reader that takes
  // the roots of only the few values it keeps.
  void Powers(std::span<const float> samples, std::span<float> powers);

 private:
  // Throws std::invalid_argument for sizes other than Window() and Bins().
  void CheckSizes(std::span<const float> samples, std::size_t bins) const;
  // Windows the samples and transforms them into fftw_'s output, for a caller wanting
  // `bins` values; sizes checked.
  void Transform(std::span<const float> samples, std::size_t bins);

  struct Fftw;
  int window_, bins_;
  std::unique_ptr<Fftw> fftw_;
};

}  // namespace ZembraFunctions::player
