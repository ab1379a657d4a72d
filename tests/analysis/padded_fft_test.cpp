// The padded transform against a double-precision one of the padded window: every bin of
// every size, in the vector loops and the plain ones, with an absolute floor that fits a
// display 150 dB deep, and the mirror image a loud bin must not leave at rate / 2 - f.
#include <gtest/gtest.h>

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "analysis/fftw_support.h"
#include "analysis/padded_fft.h"
#include "analysis/window.h"

namespace ZembraFunctions::analysis {
namespace {

// |X[k]|, k < window, of the weighted samples followed by window zeros, in double
// precision: a plain DFT for small windows, FFTW's double-precision real FFT for large ones.
std::vector<double> Reference(const std::vector<float>& samples, const std::vector<float>& weights) {
  const std::size_t window = samples.size(), size = 2 * window;
  std::vector<double> magnitudes(window);
  if (window <= 1024) {
    for (std::size_t k = 0; k < window; ++k) {
      std::complex<double> sum;
      for (std::size_t n = 0; n < window; ++n)
        sum += static_cast<double>(samples[n]) * weights[n] *
               std::polar(1.0, -2 * std::numbers::pi * static_cast<double>((n * k) % size) / static_cast<double>(size));
      magnitudes[k] = std::abs(sum);
    }
    return magnitudes;
  }
  std::vector<double> in(size, 0.0);
  std::vector<fftw_complex> out(window + 1);
  for (std::size_t n = 0; n < window; ++n) in[n] = static_cast<double>(samples[n]) * weights[n];
  fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(size), in.data(), out.data(), FFTW_ESTIMATE);
  fftw_execute(plan);
  fftw_destroy_plan(plan);
  for (std::size_t k = 0; k < window; ++k) magnitudes[k] = std::hypot(out[k][0], out[k][1]);
  return magnitudes;
}

double Decibels(double magnitude) { return 20 * std::log10(std::max(magnitude, 1e-300)); }

TEST(PaddedFftTest, EveryBinMatchesTheTransformOfThePaddedWindowInEitherLoop) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  // Even sizes below and above the sixteen pairs the vector loop wants, sizes that are no
  // power of two, and the analyser's window.
  for (const std::size_t window : {std::size_t{2}, std::size_t{6}, std::size_t{16}, std::size_t{64}, std::size_t{96}, std::size_t{1000}, std::size_t{1024}, static_cast<std::size_t>(kWindow)}) {
    // Weights of their own, not a window's shape, so a weight applied to the wrong sample
    // shows; scaled as the analyser's are, so that magnitudes are fractions of full scale.
    std::vector<float> samples(window), weights(window);
    for (std::size_t n = 0; n < window; ++n) {
      samples[n] = uniform(random) + (n % 5 == 0 ? 0.8f : 0.0f);
      weights[n] = (0.5f + 0.5f * uniform(random)) * 2.0f / static_cast<float>(window);
    }
    const std::vector<double> expected = Reference(samples, weights);
    std::vector<float> vector_powers(window, -1.0f), plain_powers(window, -1.0f);
    PaddedFft(weights, true).Powers(samples, vector_powers);
    PaddedFft(weights, false).Powers(samples, plain_powers);
    ASSERT_EQ(vector_powers, plain_powers) << "window " << window << ": the vector loop's bins differ from the plain loop's";
    for (std::size_t k = 0; k < window; ++k)
      ASSERT_NEAR(std::sqrt(plain_powers[k]), expected[k], 1e-7) << "window " << window << ", bin " << k;
  }
}

TEST(PaddedFftTest, ALoudToneLeavesNoImageAtItsMirror) {
  // A full-scale sine through the analyser's window, at frequencies low and high. Each bin's
  // magnitude must be within -140 dB (of full scale) of the reference, and within its own
  // single-precision rounding near the tone; reading as silence is within that where the
  // reference is below -140 dB, and allowed where the reference is below the rounding the
  // bin's mirror leaves, 120 dB under it.
  const std::vector<float> weights = WindowWeights();
  PaddedFft fft(weights);
  const int window = kWindow;
  for (const double cycles : {3.3, 41.0, 333.25, 1000.5, 2345.75, 4000.1, 4550.0}) {
    std::vector<float> samples(static_cast<std::size_t>(window));
    for (int n = 0; n < window; ++n) samples[n] = static_cast<float>(std::sin(2 * std::numbers::pi * cycles * n / window + 0.3));
    const std::vector<double> expected = Reference(samples, weights);
    std::vector<float> powers(static_cast<std::size_t>(window));
    fft.Powers(samples, powers);
    for (int k = 1; k < window; ++k) {
      const double got = std::sqrt(powers[k]), mirror = expected[window - k];
      if (got == 0 && Decibels(expected[k]) > -140) {
        ASSERT_LT(Decibels(expected[k]) - Decibels(mirror), -120) << cycles << " cycles, bin " << k << " read as silence";
      } else {
        ASSERT_LT(std::abs(got - expected[k]), 1e-7 + 1e-6 * expected[k])
            << cycles << " cycles, bin " << k << ": " << Decibels(got) << " dB against " << Decibels(expected[k]) << " dB";
      }
    }
  }
}

TEST(PaddedFftTest, TheWisdomItImportsCoversTheTransformsOfTheAnalysersWindow) {
  // The wisdom names AVX codelets of x86-64; elsewhere FFTW rightly ignores it.
#if defined(__x86_64__)
  if (!__builtin_cpu_supports("avx")) GTEST_SKIP() << "the wisdom is for processors with AVX";
  const PaddedFft fft(WindowWeights());  // imports it
  const int points = kWindow / 2;
  const fftw::Array<float> in = fftw::MakeArray<float>(2 * points), out = fftw::MakeArray<float>(2 * points);
  // Planned from wisdom alone, or not at all: a change to the problem the transform plans
  // (its size, flags or arrays) that the wisdom no longer matches fails here.
  fftw::Plan plan;
  {
    const std::lock_guard lock(fftw::PlannerMutex());
    plan = fftw::PlanPairs(points, in.get(), out.get(), FFTW_ESTIMATE | FFTW_WISDOM_ONLY);
  }
  EXPECT_TRUE(plan) << "regenerate analysis/fftw_wisdom.h (see there)";
#else
  GTEST_SKIP() << "the wisdom is for x86-64";
#endif
}

TEST(PaddedFftTest, RefusesWindowsOfOddOrTooFewSamples) {
  for (const std::size_t window : {0u, 1u, 3u, 1001u}) {
    const std::vector<float> weights(window, 1.0f);
    EXPECT_THROW(PaddedFft{weights}, std::invalid_argument) << window;
  }
}

}  // namespace
}  // namespace ZembraFunctions::analysis
