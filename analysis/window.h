// The window the spectrum is taken through, and the length of audio it covers.
//
// Hann's window (sin^2) has sidelobes that fall 18 dB an octave: over 8192 samples at
// 48 kHz they are still at -131 dB 600 Hz from a full-scale tone (-134 dB over 9216), which
// shows on a display 150 dB deep. sin^2.5's fall 21 dB an octave, to -152 dB there over 9216
// samples; its main lobe, 2.16 bins wide at half height against Hann's 2.00, is as narrow in
// hertz over 9216 samples as Hann's over 8532, and its half-height length in time is 4170
// samples (Hann's over 8192: 4096).
#pragma once

#include <cmath>
#include <numbers>
#include <vector>

namespace ZembraFunctions::analysis {

inline constexpr int kWindow = 9216;
inline constexpr double kWindowPower = 2.5;

// The window's weights, scaled so that a sine of amplitude A centred on a transform bin
// comes out with magnitude A: its spectrum peaks at half the weights' sum.
inline std::vector<float> WindowWeights(int length = kWindow) {
  static_assert(kWindowPower == 2.5, "the shape below is sin^2.5");
  // The window is even about its middle, so half of it is worked out and mirrored, each
  // weight as sin^2 sqrt(sin), cheaper than pow and as close.
  const auto size = static_cast<std::size_t>(length);
  std::vector<double> shape(size);
  for (std::size_t n = 0; n < size && n <= size / 2; ++n) {
    const double s = std::sin(std::numbers::pi * static_cast<double>(n) / length);
    shape[n] = s * s * std::sqrt(s);
    if (n > 0) shape[size - n] = shape[n];
  }
  double sum = 0;
  for (const double v : shape) sum += v;
  std::vector<float> weights(shape.size());
  for (std::size_t n = 0; n < shape.size(); ++n) weights[n] = static_cast<float>(2.0 * shape[n] / sum);
  return weights;
}

}  // namespace ZembraFunctions::analysis
