// The spectrum on a logarithmic frequency scale: 512 bins from about 20 Hz to the Nyquist
// frequency, taken from the magnitudes of one large FFT.
//
// The FFT: kWindow = 8192 samples (186 ms at 44.1 kHz) under a Hann window, zero-padded to
// kFftSize = 16384 points, so its magnitudes sample the windowed spectrum every
// rate / 16384 Hz (2.69 Hz at 44.1 kHz), twice as densely as the window resolves.
//
// The mapping: with lo = 20 Hz and hi = rate / 2, bin j covers the frequencies
//   [lo * (hi / lo)^(j / 512), lo * (hi / lo)^((j + 1) / 512)),
// 50.7 bins an octave at 44.1 kHz, from 0.28 Hz wide at the bottom to 300 Hz at the top.
// A bin's value is the peak of the spectrum over its frequencies: the FFT's magnitudes
// joined by a curve, a Catmull-Rom cubic through the logs of the four nearest magnitudes.
// Below about 200 Hz a bin is narrower than the FFT's spacing and holds only a piece of that
// curve, so neighbouring bins follow the spectrum's shape instead of repeating one
// magnitude, and a tone lands in the bin of its frequency. Magnitudes keep their scale: a
// full-scale sine gives 0.96 to 1.0 in its bin, depending on where it falls between the
// FFT's bins.
#pragma once

#include <array>
#include <span>
#include <vector>

namespace ZembraFunctions::player {

// How the spectrum's 512 bins spread over frequency: Linear is one 1024-point FFT's bins,
// 43 Hz apart at 44.1 kHz; Log is LogScale's bins from 20 Hz up.
enum class FrequencyScale { Log, Linear };

// Map allocates nothing but keeps scratch space: one LogScale per thread.
class LogScale {
 public:
  static constexpr int kBins = 512;
  static constexpr int kWindow = 8192;
  static constexpr int kFftSize = 16384;
  static constexpr double kLowestHz = 20.0;

  // For FFTs of fft_size points at sample_rate. Below 640 Hz the scale starts at a
  // sixteenth of the Nyquist frequency instead of 20 Hz. Throws std::invalid_argument for
  // a rate below 2 or an FFT shorter than 2 * kBins. Without `vectors`, the plain loops run
  // even where AVX2 would (for tests); the bins come out the same.
  LogScale(int sample_rate, int fft_size = kFftSize, bool vectors = true);

  // Edge(j) is where bin j starts and Edge(kBins) the Nyquist frequency, in Hz.
  double Edge(int j) const;
  // The bin that holds hz, or -1 outside [Edge(0), Edge(kBins)).
  int BinOf(double hz) const;
  double BinsPerOctave() const;

  // powers: the squared magnitudes of FFT bins 0 .. fft_size / 2 - 1 (SpectrumAnalyser's
  // Powers); bins: kBins magnitudes. Throws std::invalid_argument for other sizes.
  void Map(std::span<const float> powers, std::span<float> bins);

 private:
  double lowest_, highest_;
  int fft_bins_;
  bool avx2_ = false;
  // Each band is two stretches of the curve, each within one cubic piece: the piece its
  // lower edge cuts and the one its upper edge cuts (the same piece twice for a band inside
  // one). Everything Map reads is laid out by stretch or by point, so it runs as plain loops.
  std::vector<int> points_;       // the FFT bins the cubics read
  std::vector<int> first_point_;  // by stretch: where its piece's four points start in points_
  std::vector<float> from_, to_;                  // by stretch: where it starts and ends in its piece
  std::vector<std::array<int, 2>> inner_;         // by band: the FFT bins wholly inside it
  std::vector<int> narrow_, wide_;                // bands with fewer than eight of them, and the rest
  // Scratch: the points' logs, the stretches' pieces and highest values, the bands' largest
  // inner powers.
  std::vector<float> logs_, p0_, p1_, p2_, p3_, highest_value_, inner_largest_;
};

}  // namespace ZembraFunctions::player
