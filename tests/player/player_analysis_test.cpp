// The player's analysis: the FFT analyser's scale, the sample history, and how the
// player's Visualization feeds the control from the playback position.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include <ZembraFunctions/host/headless.h>
#include "analysis/player_visualization.h"
#include "analysis/sample_history.h"
#include "analysis/spectrum_analyser.h"

namespace ZembraFunctions::player {
namespace {

constexpr int kN = SpectrumAnalyser::kSize;

// A sine of the given amplitude with exactly `bin` cycles in 1024 samples.
std::vector<float> Sine(double bin, double amplitude = 1.0, int count = kN) {
  std::vector<float> samples(count);
  for (int i = 0; i < count; ++i) samples[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * bin * i / kN));
  return samples;
}

std::vector<float> Analyse(const std::vector<float>& samples) {
  SpectrumAnalyser analyser;
  std::vector<float> bins(SpectrumAnalyser::kBins);
  analyser.Analyse(samples, bins);
  return bins;
}

TEST(SpectrumAnalyserTest, AFullScaleSineCentredOnABinGivesOneThere) {
  // From bin 2 up: a sine at bin 1 cancels itself out in bin 0.
  for (int k : {2, 3, 10, 100, 255, 400, 510}) {
    const std::vector<float> bins = Analyse(Sine(k));
    const auto peak = std::max_element(bins.begin(), bins.end()) - bins.begin();
    EXPECT_EQ(peak, k);
    EXPECT_NEAR(bins[k], 1.0f, 1e-4) << "bin " << k;
    // The Hann window's main lobe: half on each neighbour, nothing beyond.
    EXPECT_NEAR(bins[k - 1], 0.5f, 1e-4) << "bin " << k;
    EXPECT_NEAR(bins[k + 1], 0.5f, 1e-4) << "bin " << k;
    if (k + 3 < SpectrumAnalyser::kBins) {
      EXPECT_LT(bins[k + 3], 1e-4) << "bin " << k;
    }
  }
}

TEST(SpectrumAnalyserTest, MagnitudeIsLinearInAmplitude) {
  EXPECT_NEAR(Analyse(Sine(50, 0.1))[50], 0.1f, 1e-5);
  EXPECT_NEAR(Analyse(Sine(50, 0.001))[50], 0.001f, 1e-7);
}

TEST(SpectrumAnalyserTest, SilenceGivesZeroEverywhere) {
  for (float bin : Analyse(std::vector<float>(kN, 0.0f))) EXPECT_EQ(bin, 0.0f);
}

TEST(SpectrumAnalyserTest, RefusesOtherSizes) {
  SpectrumAnalyser analyser;
  std::vector<float> samples(kN), bins(SpectrumAnalyser::kBins), short_samples(kN - 1), long_bins(513);
  EXPECT_THROW(analyser.Analyse(short_samples, bins), std::invalid_argument);
  EXPECT_THROW(analyser.Analyse(samples, long_bins), std::invalid_argument);
}

TEST(SampleHistoryTest, ReadsWhatWasWrittenAndSilenceAroundIt) {
  SampleHistory history(8);
  std::vector<float> stereo;
  for (int n = 0; n < 12; ++n) stereo.insert(stereo.end(), {float(n), float(-n)});
  history.Append(std::span(stereo).first(10));  // frames 0..4
  history.Append(std::span(stereo).subspan(10));  // frames 5..11: 0..3 are overwritten
  EXPECT_EQ(history.Written(), 12);
  std::vector<float> left(10), right(10);
  history.Read(2, left, right);  // frames 2..11
  const std::vector<float> expected_left{0, 0, 4, 5, 6, 7, 8, 9, 10, 11};
  EXPECT_EQ(left, expected_left);
  for (std::size_t i = 0; i < left.size(); ++i) EXPECT_EQ(right[i], -left[i]) << "frame " << i + 2;
  history.Read(10, left, right);  // frames 10..19: 12.. are not written yet
  EXPECT_EQ(left[1], 11);
  EXPECT_EQ(left[2], 0);
  history.Read(-5, left, right);
  EXPECT_EQ(left[0], 0);
}

TEST(SampleHistoryTest, AnAppendLongerThanTheRingKeepsTheNewestFrames) {
  SampleHistory history(4);
  std::vector<float> stereo;
  for (int n = 0; n < 10; ++n) stereo.insert(stereo.end(), {float(n), 0});
  history.Append(stereo);
  EXPECT_EQ(history.Written(), 10);
  std::vector<float> left(4), right(4);
  history.Read(6, left, right);
  EXPECT_EQ(left, (std::vector<float>{6, 7, 8, 9}));
}

// The player's view with its arrays open to the test.
class Observed : public PlayerVisualization {
 public:
  using PlayerVisualization::PlayerVisualization;
  using PlayerVisualization::spectrum_data;
  using PlayerVisualization::wave_data;
};

class PlayerVisualizationTest : public ::testing::Test {
 protected:
  // Frames 0 .. count-1 into the history, from per-channel generators.
  template <typename L, typename R>
  void Play(int count, L left, R right) {
    std::vector<float> stereo;
    for (int n = 0; n < count; ++n) stereo.insert(stereo.end(), {left(n), right(n)});
    history_.Append(stereo);
    position_ = count;
  }

  ZembraFunctions::host::headless::MessageLoop loop_;
  SampleHistory history_;
  std::int64_t position_ = 0;
};

TEST_F(PlayerVisualizationTest, TheSpectrumShowsBothChannelsAtTheControlsScale) {
  Observed view(history_, [this] { return position_; });
  view.Fit(512, 100);
  view.Bands(512);
  // Before the window's 1024 frames: anything else, which must not show.
  const std::vector<float> left = Sine(20), right = Sine(60);
  Play(
      3 * kN, [&](int n) { return n < 2 * kN ? 0.3f : left[n - 2 * kN]; },
      [&](int n) { return n < 2 * kN ? 0.3f : right[n - 2 * kN]; });
  loop_.Render(view);
  // Each channel's sine averages with the other's silence to 0.5: about -6 dB.
  const float half = 1.0f - 20.0f * std::log10(0.5f) / -150.0f;
  EXPECT_NEAR(view.spectrum_data[0][20], half, 1e-3) << "left channel";
  EXPECT_NEAR(view.spectrum_data[0][60], half, 1e-3) << "right channel";
  EXPECT_NEAR(view.spectrum_data[1][20], half, 1e-3) << "band of the left sine";
  EXPECT_LT(view.spectrum_data[0][40], 0.5f) << "between the two";
  view.Bands(128);
}

TEST_F(PlayerVisualizationTest, AFullScaleSineReachesLevelOne) {
  Observed view(history_, [this] { return position_; });
  view.Fit(512, 100);
  view.Bands(512);
  const std::vector<float> sine = Sine(100);
  Play(kN, [&](int n) { return sine[n]; }, [&](int n) { return sine[n]; });
  loop_.Render(view);
  EXPECT_NEAR(view.spectrum_data[0][100], 1.0f, 1e-3);
  view.Bands(128);
}

TEST_F(PlayerVisualizationTest, SilenceLeavesEveryBandAtZero) {
  Observed view(history_, [this] { return position_; });
  Play(kN, [](int) { return 0.0f; }, [](int) { return 0.0f; });
  loop_.Render(view);
  for (float band : view.spectrum_data[1]) ASSERT_EQ(band, 0.0f);
}

TEST_F(PlayerVisualizationTest, TheScopeGetsTheLastFramesOnePerColumn) {
  Observed view(history_, [this] { return position_; }, Observed::VisualizationTypes::SCOPE);
  view.Fit(100, 50);
  Play(300, [](int n) { return n / 1000.0f; }, [](int n) { return -n / 1000.0f; });
  loop_.Render(view);
  ASSERT_TRUE(view.wave_data);
  const auto& [left, right] = *view.wave_data;
  ASSERT_EQ(left.size(), 100u);
  for (int x = 0; x < 100; ++x) {
    ASSERT_FLOAT_EQ(left[x], (200 + x) / 1000.0f) << "column " << x;
    ASSERT_FLOAT_EQ(right[x], -(200 + x) / 1000.0f) << "column " << x;
  }
  // A wider view asks for more frames.
  view.Fit(250, 50);
  loop_.Render(view);
  EXPECT_EQ(view.wave_data->at(0).size(), 250u);
  EXPECT_FLOAT_EQ(view.wave_data->at(0)[0], 50 / 1000.0f);
}

TEST_F(PlayerVisualizationTest, BandsTakesOnlyWhatTheMenuOffers) {
  Observed view(history_, [this] { return position_; });
  EXPECT_THROW(view.Bands(100), std::invalid_argument);
  EXPECT_NO_THROW(view.Bands(128));
}

}  // namespace
}  // namespace ZembraFunctions::player
