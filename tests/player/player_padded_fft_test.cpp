// The padded transform against the plain one it stands for: every bin of every size, in the
// vector loops and the plain ones.
#include <gtest/gtest.h>

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "analysis/padded_fft.h"

namespace ZembraFunctions::player {
namespace {

// |X[k]|^2, k < window, of the weighted samples followed by window zeros: a plain DFT in
// double precision for small windows, FFTW's real FFT of the padded input for large ones.
std::vector<double> Reference(const std::vector<float>& samples, const std::vector<float>& weights) {
  const std::size_t window = samples.size(), size = 2 * window;
  std::vector<double> powers(window);
  if (window <= 1024) {
    for (std::size_t k = 0; k < window; ++k) {
      std::complex<double> sum;
      for (std::size_t n = 0; n < window; ++n)
        sum += static_cast<double>(samples[n]) * weights[n] *
               std::polar(1.0, -2 * std::numbers::pi * static_cast<double>((n * k) % size) / static_cast<double>(size));
      powers[k] = std::norm(sum);
    }
    return powers;
  }
  std::vector<float> in(size, 0.0f);
  std::vector<fftwf_complex> out(window + 1);
  for (std::size_t n = 0; n < window; ++n) in[n] = samples[n] * weights[n];
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(static_cast<int>(size), in.data(), out.data(), FFTW_ESTIMATE);
  fftwf_execute(plan);
  fftwf_destroy_plan(plan);
  for (std::size_t k = 0; k < window; ++k) powers[k] = double{out[k][0]} * out[k][0] + double{out[k][1]} * out[k][1];
  return powers;
}

TEST(PaddedFftTest, EveryBinMatchesTheTransformOfThePaddedWindow) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  // Sizes below and above the sixteen pairs the vector loop wants, and the log scale's window.
  for (const std::size_t window : {2u, 4u, 8u, 16u, 64u, 1024u, 8192u}) {
    // Weights of their own, not a window's shape, so a weight applied to the wrong sample shows.
    std::vector<float> samples(window), weights(window);
    for (std::size_t n = 0; n < window; ++n) {
      samples[n] = uniform(random) + (n % 5 == 0 ? 0.8f : 0.0f);
      weights[n] = 0.5f + 0.5f * uniform(random);
    }
    const std::vector<double> expected = Reference(samples, weights);
    const double loudest = *std::max_element(expected.begin(), expected.end());
    for (const bool vectors : {true, false}) {
      PaddedFft fft(weights, vectors);
      std::vector<float> powers(window, -1.0f);
      fft.Powers(samples, powers);
      for (std::size_t k = 0; k < window; ++k)
        ASSERT_NEAR(powers[k], expected[k], 2e-6 * loudest) << "window " << window << ", bin " << k << (vectors ? "" : ", plain");
    }
  }
}

TEST(PaddedFftTest, RefusesWindowsThatAreNotPowersOfTwo) {
  for (const std::size_t window : {0u, 1u, 3u, 12u, 1000u}) {
    const std::vector<float> weights(window, 1.0f);
    EXPECT_THROW(PaddedFft{weights}, std::invalid_argument) << window;
  }
}

}  // namespace
}  // namespace ZembraFunctions::player
