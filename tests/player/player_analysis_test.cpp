// The player's side of the analysis: the sample history playback sends again from, which
// hands what it is given on to the view's analyser, and the view fed by that analyser.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include <ZembraFunctions/host/headless.h>
#include "analysis/player_visualization.h"
#include "analysis/sample_history.h"
#include "audio/audio_source.h"

namespace ZembraFunctions::player {
namespace {

constexpr int kRate = 48000;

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

TEST(SampleHistoryTest, TheTapCountsWhatIsAppendedAndSkippedAndHearsTheFrames) {
  analysis::Analyser analyser(kRate, 2);
  SampleHistory history(16, &analyser);
  std::vector<float> stereo;
  for (int n = 0; n < 40; ++n) stereo.insert(stereo.end(), {n / 100.0f, -n / 100.0f});
  history.Append(stereo);
  history.Skip(5);
  EXPECT_EQ(analyser.Pushed(), 45);
  EXPECT_EQ(analyser.Pushed(), history.Written());
  // The newest eight frames, as the scope sees them: five of silence after frames 37..39.
  std::vector<float> left(8), right(8);
  analyser.Scope(8, left, right);
  EXPECT_EQ(left, (std::vector<float>{0.37f, 0.38f, 0.39f, 0, 0, 0, 0, 0}));
  EXPECT_EQ(right[0], -0.37f);
}

// The player's view with its arrays open to the test.
class Observed : public PlayerVisualization {
 public:
  using PlayerVisualization::PlayerVisualization;
  using PlayerVisualization::spectrum_data;
  using PlayerVisualization::wave_data;
};

TEST(PlayerVisualizationTest, TheAnalyserFeedsBothViewsAtThePositionHeard) {
  ZembraFunctions::host::headless::MessageLoop loop;
  std::int64_t position = 0;
  analysis::Analyser analyser = MakeAnalyser("test", kRate, FrequencyScale::Log, [&] { return position; });
  Observed view(analyser);
  view.Fit(512, 100);
  view.Bands(512);
  // A 1 kHz tone on the left, silence on the right: the average of the two is -6 dB.
  std::vector<float> stereo;
  for (int n = 0; n < kRate; ++n) stereo.insert(stereo.end(), {static_cast<float>(std::sin(2 * std::numbers::pi * 1000.0 * n / kRate)), 0.0f});
  analyser.Push(stereo);
  position = kRate / 2;
  loop.Render(view);
  const int bin = static_cast<int>(analyser.Mapping().PixelOf(1000, 512, 512));
  EXPECT_NEAR(view.spectrum_data[0][bin], 1.0f - 20.0f * std::log10(0.5f) / -150.0f, 1e-3);
  view.VisualizationType(Observed::VisualizationTypes::SCOPE);
  loop.Render(view);
  ASSERT_TRUE(view.wave_data);
  EXPECT_EQ(view.wave_data->at(0)[511], stereo[2 * (kRate / 2 - 1)]) << "the last column is the frame before the position";
  view.Bands(128);
}

TEST(PlayerVisualizationTest, RatesTheAnalysisDoesNotTakeAreTold) {
  try {
    MakeAnalyser("low.wav", 4000, FrequencyScale::Log);
    FAIL() << "a 4 kHz analyser was made";
  } catch (const AudioError& error) {
    EXPECT_STREQ(error.what(), "low.wav: its sample rate, 4000 Hz, is outside the 8000 to 384000 Hz the view takes");
  }
}

}  // namespace
}  // namespace ZembraFunctions::player
