// The spectrum's arithmetic: channel averaging, the 150 dB level scale, band maxima
// and peak decay. Values are stored in single precision and formed in double
// precision, rounded to single precision at exactly the steps below, so levels come
// out the same bit for bit on every machine.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <span>

namespace ZembraFunctions::spectrum {

inline constexpr int kBins = 512;
inline constexpr float kSilenceThreshold = 0.0001f;
inline constexpr float kPeakStep = 0.005f;
inline constexpr float kFloorDecibels = -150.0f;

inline float AverageOfChannels(float left, float right) {
  return static_cast<float>((static_cast<double>(left) + static_cast<double>(right)) / 2.0);
}

// The largest bin, never below 0; NaN if any bin is NaN.
inline float Loudest(std::span<const float> bins) {
  float loudest = 0.0f;
  for (float x : bins) {
    if (std::isnan(x)) return x;
    if (x > loudest) loudest = x;
  }
  return loudest;
}

// A frame whose loudest bin is not above the threshold (or is NaN) shows nothing.
inline bool IsSilence(float loudest) {
  return !(static_cast<double>(loudest) > static_cast<double>(kSilenceThreshold));
}

// log10(x) rounded to single precision, as std::log10 in double precision gives it, at about
// half its cost: ln(x) / ln(10) differs from std::log10 by a few units in the last place of
// a double (both are within two of the true value), which changes the rounding to single
// precision only where the value lies that close to halfway between two floats. There, and
// for 0, negative, infinite and NaN x, std::log10 decides.
inline float Log10ToFloat(float x) {
  const double d = static_cast<double>(x);
  if (d > 0.0 && d <= static_cast<double>(std::numeric_limits<float>::max())) {
    const double near = std::log(d) * 0.43429448190325182765;
    // The 29 bits a double has below a float's last place: 1 << 28 is halfway.
    const auto below = static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(near) & ((std::uint64_t{1} << 29) - 1));
    if (std::abs(below - (std::int64_t{1} << 28)) > 16) return static_cast<float>(near);
  }
  return static_cast<float>(std::log10(d));
}

// 1.0 (0 dB) maps to 1, -150 dB and below (and 0) to 0. A negative magnitude has no
// level in decibels; it counts as 0.
inline float LevelOfMagnitude(float x) {
  if (x < 0.0f) return 0.0f;
  const float log = Log10ToFloat(x);
  float decibels = static_cast<float>(static_cast<double>(log) * 10.0 * 2.0);
  if (decibels < kFloorDecibels) decibels = kFloorDecibels;
  const float fraction = static_cast<float>(static_cast<double>(decibels) / -150.0);
  return static_cast<float>(1.0 - static_cast<double>(fraction));
}

// Each of `bands` bands takes the loudest of its 512 / bands adjacent bins (and 0).
// `bands` divides 512.
inline void ReduceToBands(std::span<const float, kBins> levels, int bands, std::span<float, kBins> band_row) {
  if (bands >= kBins) {
    for (int b = 0; b < kBins; ++b) band_row[b] = levels[b];
    return;
  }
  const int width = kBins / bands;
  for (int b = 0; b < bands; ++b) {
    float band = band_row[b];
    for (int i = b * width; i < (b + 1) * width; ++i)
      if (levels[i] > band) band = levels[i];
    band_row[b] = band;
  }
}

// A peak marker sinks by one step per tick but never below its band.
inline float SinkPeak(float peak, float band) {
  const float sunk = static_cast<float>(static_cast<double>(peak) - static_cast<double>(kPeakStep));
  return sunk > band ? sunk : band;
}

}  // namespace ZembraFunctions::spectrum
