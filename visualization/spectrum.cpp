// The spectrum pipeline: magnitudes in, band levels out, and the tick that lets peaks sink.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "spectrum_math.h"
#include <ZembraFunctions/visualization/visualization.h>

// Plain loops compiled for AVX2 as well as the baseline, the copy picked when the library
// is loaded; not under ThreadSanitizer, whose runtime is not up when the pick is made.
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define ZF_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZF_AVX2_CLONES
#endif

namespace ZembraFunctions {
namespace {

constexpr int kBins = Visualization::SPECTRUM_BINS;

// LevelOfMagnitude of each magnitude, without a branch so that it runs as vector code:
// log10 from the float's exponent and mantissa (ln m = 2 atanh((m - 1) / (m + 1)) for m
// within sqrt(1/2) .. sqrt(2), a series good to a quarter of a double's last place), which
// lies within a few units in the last place of a double of std::log10, and then the steps
// of LevelOfMagnitude. `exact` is set where that is not enough to be sure of the float
// std::log10 rounds to (within 16 units of halfway between two floats), and for zero,
// negative, subnormal, infinite and NaN magnitudes; there the caller takes LevelOfMagnitude.
// (Every float has been checked to come out as LevelOfMagnitude gives it.) The file is
// compiled without trapping maths, which lets the selects below be vector code and changes
// no value.
ZF_AVX2_CLONES void Levels(const float* magnitudes, float* levels, std::int32_t* exact) {
  constexpr double kLn2High = 6.93147180369123816490e-01, kLn2Low = 1.90821492927058770002e-10;
  constexpr double kInverseLn10 = 0.43429448190325182765;
  for (int i = 0; i < kBins; ++i) {
    const auto bits = std::bit_cast<std::uint32_t>(magnitudes[i]);
    const bool normal = (bits >= 0x00800000u) & (bits < 0x7f800000u);
    // x = m 2^e, m in [1, 2), then in [sqrt(1/2), sqrt(2)): 0x3504f4 is the first
    // mantissa above sqrt(2).
    const bool high = (bits & 0x007fffffu) >= 0x003504f4u;
    const double m = std::bit_cast<double>(std::uint64_t{bits & 0x007fffffu} << 29 | 0x3ff0000000000000u) * (high ? 0.5 : 1.0);
    const double e = static_cast<double>(static_cast<std::int32_t>(bits >> 23) - 127) + (high ? 1.0 : 0.0);
    const double s = (m - 1.0) / (m + 1.0), z = s * s;
    const double series =
        2.0 + z * (2.0 / 3 + z * (2.0 / 5 + z * (2.0 / 7 + z * (2.0 / 9 + z * (2.0 / 11 + z * (2.0 / 13 + z * (2.0 / 15 + z * (2.0 / 17 + z * (2.0 / 19)))))))));
    const double log10 = (e * kLn2High + (s * series + e * kLn2Low)) * kInverseLn10;
    // The 29 bits a double has below a float's last place: 1 << 28 is halfway.
    const auto below = static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(log10) & ((std::uint64_t{1} << 29) - 1));
    const std::int64_t off = below - (std::int64_t{1} << 28);
    exact[i] = ((!normal) | ((off >= -16) & (off <= 16))) ? 1 : 0;
    const auto log = static_cast<float>(log10);
    const float decibels = std::max(static_cast<float>(static_cast<double>(log) * 10.0 * 2.0), spectrum::kFloorDecibels);
    const auto fraction = static_cast<float>(static_cast<double>(decibels) / -150.0);
    levels[i] = static_cast<float>(1.0 - static_cast<double>(fraction));
  }
}

float Magnitude(std::span<const float> data, int bin) {
  if (static_cast<std::size_t>(bin) >= data.size())
    throw std::out_of_range("spectrum data has " + std::to_string(data.size()) + " bins, " +
                            std::to_string(Visualization::SPECTRUM_BINS) + " are needed");
  return data[bin];
}

}  // namespace

void Visualization::UpdateSpectrumData(std::span<const float> left_data, std::span<const float> right_data) {
  auto& bins = spectrum_data[0];
  auto& bands = spectrum_data[1];
  // Up to the shorter array's end in one plain loop; a short array then throws at its end,
  // as bin by bin it would, with the bins before it written.
  const int whole = static_cast<int>(std::min({left_data.size(), right_data.size(), std::size_t{SPECTRUM_BINS}}));
  for (int i = 0; i < whole; ++i) {
    bins[i] = spectrum::AverageOfChannels(left_data[i], right_data[i]);
    bands[i] = 0.0f;
  }
  for (int i = whole; i < SPECTRUM_BINS; ++i) {
    const float left = Magnitude(left_data, i);
    const float right = Magnitude(right_data, i);
    bins[i] = spectrum::AverageOfChannels(left, right);
    bands[i] = 0.0f;
  }
  UpdateSpectrumBands();
}

void Visualization::UpdateSpectrumBands() {
  auto& bins = spectrum_data[0];
  // Silence keeps the raw averages in the bin row and leaves every band at 0.
  if (spectrum::IsSilence(spectrum::Loudest(bins))) return;
  float levels[kBins];
  std::int32_t exact[kBins];
  Levels(bins.data(), levels, exact);
  for (int i = 0; i < kBins; ++i) bins[i] = exact[i] ? spectrum::LevelOfMagnitude(bins[i]) : levels[i];
  spectrum::ReduceToBands(bins, SPECTRUM_BANDS, spectrum_data[1]);
}

void Visualization::Start() {
  if (IsDisposed()) return;
  auto timer = std::make_unique<host::Timer>();
  timer->Interval(100);
  timer->Tick += {this, &Visualization::RefreshVisualization};
  timers_.push_back(std::move(timer));
  timers_.back()->Start();
}

void Visualization::RefreshVisualization(host::Timer& /*sender*/, const host::EventArgs& /*e*/) {
  Invalidate();
  for (int b = 0; b < SPECTRUM_BANDS; ++b) spectrum_data[2][b] = spectrum::SinkPeak(spectrum_data[2][b], spectrum_data[1][b]);
}

}  // namespace ZembraFunctions
