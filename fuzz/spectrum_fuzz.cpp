// Feeds raw bytes as float magnitudes (or scope samples) to a fresh control, paints it
// headless and lets its peaks sink, then checks that every level is one the decibel scale
// can produce: at least 0, at most the level of the largest float, or +inf for a +inf bin.
//
// Input: byte 0 picks the band count (index into 8..512); byte 1 holds the number of
// ticks (bits 0-1), the view (bit 2: scope) and short arrays (bit 3); byte 2 the size
// (width bits 0-2, height bits 3-4); the rest are native-endian floats. Full-length arrays repeat the floats as needed,
// left and right taking alternate values; short arrays split them in two.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include <ZembraFunctions/host/headless.h>
#include <ZembraFunctions/visualization/visualization.h>

namespace zf = ZembraFunctions;
using Mode = zf::Visualization::VisualizationTypes;

namespace {

constexpr int kBins = zf::Visualization::SPECTRUM_BINS;
// 20 * log10(FLT_MAX) is about 770.6 dB, so no finite magnitude reaches past this level.
const double kHighestFiniteLevel = 1.0 + 20.0 * std::log10(std::numeric_limits<float>::max()) / 150.0 + 1e-6;

[[noreturn]] void Fail(const char* what, int index, float value) {
  std::fprintf(stderr, "spectrum_fuzz: %s (index %d, value %a)\n", what, index, value);
  std::abort();
}

bool IsLevel(float level) {
  return level == std::numeric_limits<float>::infinity() || (level >= 0.0f && level <= kHighestFiniteLevel);
}

class FuzzedVisualization final : public zf::Visualization {
 public:
  using Visualization::spectrum_data;
  using Visualization::Start;
  using Visualization::wave_data;

  std::vector<float> left, right;

  FuzzedVisualization() {
    SpectrumUpdateRequired += feed_spectrum_;
    ScopeUpdateRequired += feed_scope_;
  }

 private:
  UpdateHandler feed_spectrum_{[this] { UpdateSpectrumData(left, right); }};
  UpdateHandler feed_scope_{[this] { UpdateScopeData(left, right); }};
};

zf::host::headless::MessageLoop& Loop() {
  static zf::host::headless::MessageLoop loop;
  return loop;
}

void PickBands(FuzzedVisualization& control, int index) {
  Loop().Click(control, zf::host::MouseButtons::Right, 0, 0);
  Loop().PickMenuItem(static_cast<std::size_t>(index));
}

// Renders a frame; short arrays must throw std::out_of_range and nothing else may throw.
void Render(FuzzedVisualization& control, bool is_short) {
  try {
    Loop().Render(control);
  } catch (const std::out_of_range&) {
    if (!is_short) Fail("out_of_range for full-length arrays", -1, 0.0f);
    return;
  }
  if (is_short) Fail("short arrays did not throw", -1, 0.0f);
}

void CheckSpectrum(const FuzzedVisualization& control, int bands, bool fed_in_full) {
  const auto& bins = control.spectrum_data[0];
  const auto& band_row = control.spectrum_data[1];
  const auto& peaks = control.spectrum_data[2];
  bool silent = true;
  if (fed_in_full) {
    // Recompute the averages to tell a silent frame (NaN included) from one that has levels.
    float loudest = 0.0f;
    bool has_nan = false;
    for (int i = 0; i < kBins; ++i) {
      const float average =
          static_cast<float>((static_cast<double>(control.left[i]) + static_cast<double>(control.right[i])) / 2.0);
      has_nan |= std::isnan(average);
      if (average > loudest) loudest = average;
    }
    silent = has_nan || !(static_cast<double>(loudest) > static_cast<double>(0.0001f));
    if (!silent) {
      for (int i = 0; i < kBins; ++i)
        if (!IsLevel(bins[i])) Fail("a bin level is off the scale", i, bins[i]);
      const int width = kBins / bands;
      for (int b = 0; b < bands; ++b) {
        float loudest_bin = 0.0f;
        for (int i = b * width; i < (b + 1) * width; ++i) loudest_bin = std::fmax(loudest_bin, bins[i]);
        if (band_row[b] != loudest_bin) Fail("a band is not the loudest of its bins", b, band_row[b]);
      }
    }
  }
  for (int b = 0; b < kBins; ++b) {
    if (!IsLevel(band_row[b])) Fail("a band level is off the scale", b, band_row[b]);
    if (fed_in_full && silent && band_row[b] != 0.0f) Fail("a silent frame has a band above 0", b, band_row[b]);
    if (b >= bands && band_row[b] != 0.0f) Fail("a band beyond the band count is not 0", b, band_row[b]);
    if (!IsLevel(peaks[b])) Fail("a peak level is off the scale", b, peaks[b]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int band_index = data[0] % 7;
  const int bands = 8 << band_index;
  const int ticks = data[1] & 3;
  const bool scope = data[1] & 4;
  const bool is_short = data[1] & 8;
  static constexpr int kWidths[] = {64, 0, 1, 7, 150, 300, 640, 1000};
  static constexpr int kHeights[] = {24, 1, 0, 5};
  const int width = kWidths[data[2] & 7], height = kHeights[(data[2] >> 3) & 3];

  std::vector<float> floats((size - 3) / sizeof(float));
  if (!floats.empty()) std::memcpy(floats.data(), data + 3, floats.size() * sizeof(float));

  FuzzedVisualization control;
  control.Width(width);
  control.Height(height);
  control.VisualizationType(scope ? Mode::SCOPE : Mode::SPECTRUM);
  PickBands(control, band_index);

  const std::size_t needed = scope ? static_cast<std::size_t>(width) : static_cast<std::size_t>(kBins);
  if (is_short) {
    const std::size_t half = floats.size() / 2;
    control.left.assign(floats.begin(), floats.begin() + static_cast<std::ptrdiff_t>(std::min(half, needed)));
    control.right.assign(floats.begin() + static_cast<std::ptrdiff_t>(half),
                         floats.begin() + static_cast<std::ptrdiff_t>(half + std::min(half, needed)));
  } else {
    control.left.resize(needed);
    control.right.resize(needed);
    for (std::size_t i = 0; i < needed && !floats.empty(); ++i) {
      control.left[i] = floats[(2 * i) % floats.size()];
      control.right[i] = floats[(2 * i + 1) % floats.size()];
    }
  }
  const bool actually_short = control.left.size() < needed || control.right.size() < needed;

  control.Start();
  Render(control, actually_short);
  if (scope) {
    if (!actually_short && (!control.wave_data || (*control.wave_data)[0].size() != needed))
      Fail("wave_data does not have one sample per column", width, 0.0f);
  } else {
    CheckSpectrum(control, bands, !actually_short);
  }
  // The ticks lower the peaks (and raise them to their bands); the next frame paints them.
  Loop().AdvanceClock(100 * ticks);
  try {
    Loop().RunPendingRepaints();
  } catch (const std::out_of_range&) {
    if (!actually_short) Fail("out_of_range for full-length arrays", -1, 0.0f);
  }
  if (!scope) CheckSpectrum(control, bands, false);
  for (int b = 0; b < bands && !scope && ticks > 0; ++b)
    if (!(control.spectrum_data[2][b] >= control.spectrum_data[1][b])) Fail("a peak is below its band", b, 0.0f);

  PickBands(control, 4);  // back to 128 bands, shared by every control
  return 0;
}
