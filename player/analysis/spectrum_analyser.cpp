// The analyser on FFTW's single-precision real FFT, or for a window padded to twice its
// length on PaddedFft, which leaves the padding out.
#include "analysis/spectrum_analyser.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "analysis/avx2_clones.h"
#include "analysis/fftw_support.h"
#include "analysis/padded_fft.h"

namespace ZembraFunctions::player {
namespace {

// The loops round the transform, cloned for AVX2, where GCC's vectors are twice as wide.
ZEMBRA_PLAYER_AVX2_CLONES void Windowed(const float* samples, const float* window, float* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = samples[i] * window[i];
}

ZEMBRA_PLAYER_AVX2_CLONES void PowersOf(const fftwf_complex* bins, float* out, int n) {
  for (int k = 0; k < n; ++k) out[k] = bins[k][0] * bins[k][0] + bins[k][1] * bins[k][1];
}

ZEMBRA_PLAYER_AVX2_CLONES void RootsInPlace(float* values, int n) {
  for (int k = 0; k < n; ++k) values[k] = std::sqrt(values[k]);
}

ZEMBRA_PLAYER_AVX2_CLONES void MagnitudesOf(const fftwf_complex* bins, float* out, int n) {
  for (int k = 0; k < n; ++k) out[k] = std::sqrt(bins[k][0] * bins[k][0] + bins[k][1] * bins[k][1]);
}

}  // namespace

struct SpectrumAnalyser::Fftw {
  std::vector<float> hann;  // for FFTW's real FFT; PaddedFft keeps its own
  // Padded to twice the window: the transform that leaves the zeros out.
  std::unique_ptr<PaddedFft> padded;
  // Otherwise FFTW's real FFT.
  fftw::Array<float> input;
  fftw::Array<fftwf_complex> output;
  fftw::Plan plan;
};

SpectrumAnalyser::SpectrumAnalyser(int window, int fft_size) : window_(window) {
  if (fft_size == 0) fft_size = window;
  if (window < 2 || fft_size < window || (fft_size & (fft_size - 1)) || fft_size > (1 << 24))
    throw std::invalid_argument("the analyser wants a window of 2 samples or more and a power-of-two FFT at least as long");
  bins_ = fft_size / 2;
  fftw_ = std::make_unique<Fftw>();
  // The periodic Hann window sums to window / 2, so a sine of amplitude A centred on a bin
  // comes out with magnitude A * window / 4; the factor folds that back to A.
  const double scale = 4.0 / window;
  std::vector<float> hann(static_cast<std::size_t>(window));
  for (int i = 0; i < window; ++i)
    hann[static_cast<std::size_t>(i)] = static_cast<float>(scale * 0.5 * (1.0 - std::cos(2 * std::numbers::pi * i / window)));
  if (fft_size == 2 * window) {
    fftw_->padded = std::make_unique<PaddedFft>(hann);  // which keeps its own copy
    return;
  }
  fftw_->hann = std::move(hann);
  fftw_->input = fftw::MakeArray<float>(static_cast<std::size_t>(fft_size));
  fftw_->output = fftw::MakeArray<fftwf_complex>(static_cast<std::size_t>(fft_size) / 2 + 1);
  {
    const std::lock_guard lock(fftw::PlannerMutex());
    // The zero padding is written once, so the plan must leave its input alone.
    fftw_->plan.reset(fftwf_plan_dft_r2c_1d(fft_size, fftw_->input.get(), fftw_->output.get(),
                                            FFTW_ESTIMATE | FFTW_PRESERVE_INPUT));
  }
  if (!fftw_->plan) throw std::runtime_error("FFTW could not plan a " + std::to_string(fft_size) + "-point FFT");
  std::fill_n(fftw_->input.get(), fft_size, 0.0f);
}

SpectrumAnalyser::~SpectrumAnalyser() = default;

void SpectrumAnalyser::CheckSizes(std::span<const float> samples, std::size_t bins) const {
  if (samples.size() != static_cast<std::size_t>(window_) || bins != static_cast<std::size_t>(bins_))
    throw std::invalid_argument("the analyser takes " + std::to_string(window_) + " samples and gives " + std::to_string(bins_) +
                                " bins");
}

void SpectrumAnalyser::Transform(std::span<const float> samples, std::size_t bins) {
  CheckSizes(samples, bins);
  Windowed(samples.data(), fftw_->hann.data(), fftw_->input.get(), window_);
  fftwf_execute(fftw_->plan.get());
}

void SpectrumAnalyser::Analyse(std::span<const float> samples, std::span<float> magnitudes) {
  if (fftw_->padded) {
    Powers(samples, magnitudes);
    RootsInPlace(magnitudes.data(), bins_);
    return;
  }
  Transform(samples, magnitudes.size());
  MagnitudesOf(fftw_->output.get(), magnitudes.data(), bins_);
}

void SpectrumAnalyser::Powers(std::span<const float> samples, std::span<float> powers) {
  if (fftw_->padded) {
    CheckSizes(samples, powers.size());
    fftw_->padded->Powers(samples, powers);
    return;
  }
  Transform(samples, powers.size());
  PowersOf(fftw_->output.get(), powers.data(), bins_);
}

}  // namespace ZembraFunctions::player
