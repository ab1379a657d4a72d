// The analyser on FFTW's single-precision real FFT.
#include "spectrum_analyser.h"

#include <fftw3.h>

#include <cmath>
#include <mutex>
#include <numbers>
#include <stdexcept>

namespace zembra_player {
namespace {

struct FftwFree {
  void operator()(void* p) const { fftwf_free(p); }
};
struct PlanDestroy {
  void operator()(fftwf_plan_s* plan) const { fftwf_destroy_plan(plan); }
};

template <typename T>
std::unique_ptr<T[], FftwFree> FftwArray(std::size_t n) {
  auto* p = static_cast<T*>(fftwf_malloc(sizeof(T) * n));
  if (!p) throw std::bad_alloc();
  return std::unique_ptr<T[], FftwFree>(p);
}

// FFTW's planner is not thread-safe.
std::mutex planner_mutex;

}  // namespace

struct SpectrumAnalyser::Fftw {
  std::unique_ptr<float[], FftwFree> input = FftwArray<float>(kSize);
  std::unique_ptr<fftwf_complex[], FftwFree> output = FftwArray<fftwf_complex>(kSize / 2 + 1);
  std::unique_ptr<fftwf_plan_s, PlanDestroy> plan;
  float window[kSize];
};

SpectrumAnalyser::SpectrumAnalyser() : fftw_(std::make_unique<Fftw>()) {
  {
    std::lock_guard lock(planner_mutex);
    fftw_->plan.reset(fftwf_plan_dft_r2c_1d(kSize, fftw_->input.get(), fftw_->output.get(), FFTW_ESTIMATE));
  }
  if (!fftw_->plan) throw std::runtime_error("FFTW could not plan a 1024-point FFT");
  // The periodic Hann window sums to kSize / 2, so a sine of amplitude A centred on a bin
  // comes out with magnitude A * kSize / 4; the factor folds that back to A.
  const double scale = 4.0 / kSize;
  for (int i = 0; i < kSize; ++i)
    fftw_->window[i] = static_cast<float>(scale * 0.5 * (1.0 - std::cos(2 * std::numbers::pi * i / kSize)));
}

SpectrumAnalyser::~SpectrumAnalyser() = default;

void SpectrumAnalyser::Analyse(std::span<const float> samples, std::span<float> magnitudes) {
  if (samples.size() != kSize || magnitudes.size() != kBins)
    throw std::invalid_argument("the analyser takes 1024 samples and gives 512 bins");
  float* in = fftw_->input.get();
  for (int i = 0; i < kSize; ++i) in[i] = samples[i] * fftw_->window[i];
  fftwf_execute(fftw_->plan.get());
  const fftwf_complex* out = fftw_->output.get();
  for (int k = 0; k < kBins; ++k) magnitudes[k] = std::sqrt(out[k][0] * out[k][0] + out[k][1] * out[k][1]);
}

}  // namespace zembra_player
