// The power spectrum of a window of samples zero-padded to twice its length, without
// transforming the zeros. FFTW treats a padded input as any other; here the padding's half of
// the work is left out: the window read as complex pairs gives the even bins of a half-length
// complex FFT, the same pairs turned by a twiddle give its odd bins, and the real spectrum
// comes out of the two. Two complex FFTs of a quarter of the padded length cost little more
// than half of one real FFT of the whole.
#pragma once

#include <memory>
#include <span>

namespace ZembraFunctions::analysis {

// Holds its FFTW plans and buffers for its whole life; Powers allocates nothing.
// Not thread-safe: one per thread.
class PaddedFft {
 public:
  // For windows of `weights.size()` samples (an even number, 2 or more), each multiplied by
  // its weight. Without `vectors`, the plain loops run even where AVX2 would (for tests).
  // Throws std::invalid_argument for other sizes.
  explicit PaddedFft(std::span<const float> weights, bool vectors = true);
  ~PaddedFft();
  PaddedFft(const PaddedFft&) = delete;
  PaddedFft& operator=(const PaddedFft&) = delete;

  // |X[k]|^2 for k = 0 .. window - 1, X the FFT of the weighted samples followed by window
  // zeros: the bins below Nyquist of the padded transform. Sizes are the caller's to check.
  void Powers(std::span<const float> samples, std::span<float> powers);

 private:
  struct Fftw;
  std::unique_ptr<Fftw> fftw_;
};

}  // namespace ZembraFunctions::analysis
