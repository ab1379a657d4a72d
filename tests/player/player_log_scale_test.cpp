// The log frequency scale: where its bins lie, where tones land in it, that the narrow low
// bins follow the spectrum instead of repeating one FFT bin, and how the player's view
// feeds the control with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include <ZembraFunctions/host/headless.h>
#include "analysis/log_scale.h"
#include "analysis/player_visualization.h"
#include "analysis/sample_history.h"
#include "analysis/spectrum_analyser.h"
#include "analysis/vector_math.h"

namespace ZembraFunctions::player {
namespace {

constexpr int kRate = 44100;

struct Tone {
  double hz, amplitude;
};

std::vector<float> Tones(std::initializer_list<Tone> tones, int count = LogScale::kWindow, int rate = kRate) {
  std::vector<float> samples(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    for (const Tone& t : tones)
      samples[i] += static_cast<float>(t.amplitude * std::sin(2 * std::numbers::pi * t.hz * i / rate + 0.7));
  return samples;
}

std::vector<float> LogBins(const std::vector<float>& samples, int rate = kRate) {
  SpectrumAnalyser analyser(LogScale::kWindow, LogScale::kFftSize);
  LogScale scale(rate);
  std::vector<float> powers(LogScale::kFftSize / 2), bins(LogScale::kBins);
  analyser.Powers(samples, powers);
  scale.Map(powers, bins);
  return bins;
}

int Peak(const std::vector<float>& bins, int from = 0, int to = LogScale::kBins) {
  return static_cast<int>(std::max_element(bins.begin() + from, bins.begin() + to) - bins.begin());
}

// Written out here rather than taken from LogScale, so a slip in its formula shows.
double BinPosition(double hz, int rate) { return LogScale::kBins * std::log(hz / 20.0) / std::log(rate / 2.0 / 20.0); }

TEST(LogScaleTest, EdgesRunGeometricallyFromTwentyHertzToNyquist) {
  for (const int rate : {44100, 48000, 96000}) {
    const LogScale scale(rate);
    EXPECT_DOUBLE_EQ(scale.Edge(0), 20.0);
    EXPECT_DOUBLE_EQ(scale.Edge(LogScale::kBins), rate / 2.0);
    const double ratio = std::pow(rate / 2.0 / 20.0, 1.0 / LogScale::kBins);
    for (int j = 0; j < LogScale::kBins; ++j) {
      ASSERT_NEAR(scale.Edge(j + 1) / scale.Edge(j), ratio, 1e-9) << rate << " Hz, bin " << j;
      ASSERT_EQ(scale.BinOf(scale.Edge(j)), j) << rate << " Hz";
      ASSERT_EQ(scale.BinOf(std::nextafter(scale.Edge(j + 1), 0.0)), j) << rate << " Hz";
    }
    EXPECT_EQ(scale.BinOf(19.99), -1);
    EXPECT_EQ(scale.BinOf(rate / 2.0), -1);
    EXPECT_NEAR(scale.BinsPerOctave(), LogScale::kBins / std::log2(rate / 40.0), 1e-9);
  }
  // A rate too low for 20 Hz to be far below Nyquist starts at a sixteenth of it.
  EXPECT_DOUBLE_EQ(LogScale(400).Edge(0), 12.5);
}

TEST(LogScaleTest, ASineLandsInTheBinOfItsFrequencyAtFullLevel) {
  const struct {
    int rate;
    double hz;
  } cases[] = {{44100, 25},   {44100, 32},   {44100, 47},    {44100, 62},    {44100, 97},   {44100, 150},
               {44100, 450},  {44100, 1020}, {44100, 3500},  {44100, 10000}, {44100, 18000}, {48000, 30},
               {48000, 82.5}, {48000, 200},  {48000, 13000}, {96000, 40},    {96000, 39000}};
  for (const auto& c : cases) {
    const double at = BinPosition(c.hz, c.rate);
    const int expected = static_cast<int>(at);
    // A tone right on an edge may go either way; the table keeps clear of them.
    ASSERT_GT(at - expected, 0.15) << c.hz << " Hz is too near an edge for this table";
    ASSERT_LT(at - expected, 0.85) << c.hz << " Hz is too near an edge for this table";
    const std::vector<float> bins = LogBins(Tones({{c.hz, 1.0}}, LogScale::kWindow, c.rate), c.rate);
    EXPECT_EQ(Peak(bins), expected) << c.hz << " Hz at " << c.rate << " Hz";
    EXPECT_GT(bins[expected], 0.95f) << c.hz << " Hz at " << c.rate << " Hz";
    EXPECT_LT(bins[expected], 1.01f) << c.hz << " Hz at " << c.rate << " Hz";
  }
}

TEST(LogScaleTest, AnOctaveIsTheSameNumberOfBinsEverywhere) {
  const LogScale scale(kRate);
  for (const double low : {55.0, 110.0, 440.0, 1500.0, 7000.0}) {
    const std::vector<float> bins = LogBins(Tones({{low, 0.5}, {2 * low, 0.5}}));
    const int first = Peak(bins, 0, scale.BinOf(low * std::sqrt(2.0)));
    const int second = Peak(bins, scale.BinOf(low * std::sqrt(2.0)), LogScale::kBins);
    EXPECT_NEAR(second - first, scale.BinsPerOctave(), 1.0) << low << " and " << 2 * low << " Hz";
    EXPECT_NEAR(scale.BinsPerOctave(), 50.66, 0.01);
    EXPECT_GT(bins[first], 0.45f);
    EXPECT_GT(bins[second], 0.45f);
  }
}

TEST(LogScaleTest, NarrowLowBinsFollowTheSpectrumRatherThanRepeatOneFftBin) {
  // At 40 Hz five bins share one FFT bin's width; were they copies, neighbours would be
  // equal. Up and down the flanks of a 40 Hz tone each bin must differ from the next.
  const LogScale scale(kRate);
  const std::vector<float> bins = LogBins(Tones({{40, 1.0}}));
  const int peak = Peak(bins);
  const int foot = scale.BinOf(40 - 7), top = scale.BinOf(40 + 7);  // inside the Hann window's main lobe
  ASSERT_GT(peak - foot, 10);
  for (int j = foot; j < peak; ++j) EXPECT_LT(bins[j], bins[j + 1]) << "bins " << j << " and " << j + 1;
  for (int j = peak; j < top; ++j) EXPECT_GT(bins[j], bins[j + 1]) << "bins " << j << " and " << j + 1;
}

TEST(LogScaleTest, TheVectorLoopsGiveThePlainLoopsBins) {
  // Spectra with a single loud FFT bin at every offset into the low bands, and random ones,
  // at rates whose bands lie differently on the FFT's bins: a narrow band's maximum taken
  // over one value too many or too few shows.
  std::mt19937 random(3);
  std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
  for (const int rate : {22050, 44100, 96000}) {
    LogScale vectors(rate), plain(rate, LogScale::kFftSize, false);
    std::vector<float> powers(LogScale::kFftSize / 2), a(LogScale::kBins), b(LogScale::kBins);
    for (int round = 0; round < 400; ++round) {
      if (round < 300) {
        std::fill(powers.begin(), powers.end(), 1e-6f);
        powers[static_cast<std::size_t>(round * 7 % 2000)] = 1.0f;
      } else {
        for (float& p : powers) p = uniform(random) * uniform(random);
      }
      vectors.Map(powers, a);
      plain.Map(powers, b);
      ASSERT_EQ(a, b) << rate << " Hz, round " << round;
    }
  }
}

TEST(LogScaleTest, SilenceIsZeroAndWrongSizesAreRefused) {
  for (const float bin : LogBins(std::vector<float>(LogScale::kWindow))) ASSERT_EQ(bin, 0.0f);
  LogScale scale(kRate);
  std::vector<float> powers(LogScale::kFftSize / 2), bins(LogScale::kBins), short_bins(LogScale::kBins - 1),
      long_powers(LogScale::kFftSize / 2 + 1);
  EXPECT_THROW(scale.Map(powers, short_bins), std::invalid_argument);
  EXPECT_THROW(scale.Map(long_powers, bins), std::invalid_argument);
  EXPECT_THROW(LogScale(1), std::invalid_argument);
  EXPECT_THROW(LogScale(kRate, 512), std::invalid_argument);
}

TEST(SpectrumAnalyserTest, ZeroPaddingKeepsTheScaleAndRefusesBadSizes) {
  SpectrumAnalyser analyser(LogScale::kWindow, LogScale::kFftSize);
  EXPECT_EQ(analyser.Window(), LogScale::kWindow);
  EXPECT_EQ(analyser.Bins(), LogScale::kFftSize / 2);
  // 100 cycles in the window fall on FFT bin 200 of the padded transform.
  std::vector<float> magnitudes(LogScale::kFftSize / 2);
  analyser.Analyse(Tones({{100.0 * kRate / LogScale::kWindow, 1.0}}), magnitudes);
  EXPECT_NEAR(magnitudes[200], 1.0f, 1e-3);
  EXPECT_EQ(std::max_element(magnitudes.begin(), magnitudes.end()) - magnitudes.begin(), 200);
  EXPECT_THROW(SpectrumAnalyser(1024, 1000), std::invalid_argument);
  EXPECT_THROW(SpectrumAnalyser(2048, 1024), std::invalid_argument);
}

TEST(VectorMathTest, EveryValueOfEveryLengthIsTransformed) {
  // Lengths round the vector widths, so each tail path runs; each value differs, so a value
  // left alone or taken from a neighbour shows.
  for (std::size_t n = 0; n <= 21; ++n) {
    std::vector<float> values(n), logs(n), exps(n);
    for (std::size_t i = 0; i < n; ++i) values[i] = 1e-12f * std::pow(3.7f, static_cast<float>(i + 7));
    logs = values;
    LogsInPlace(logs);
    for (std::size_t i = 0; i < n; ++i) ASSERT_NEAR(logs[i], std::log(values[i]), 1e-5f * std::abs(std::log(values[i]))) << n;
    for (std::size_t i = 0; i < n; ++i) exps[i] = logs[i];
    ExpsInPlace(exps);
    for (std::size_t i = 0; i < n; ++i) ASSERT_NEAR(exps[i], values[i], 1e-5f * values[i]) << n;
  }
}

// The player's view with its arrays open to the test.
class Observed : public PlayerVisualization {
 public:
  using PlayerVisualization::PlayerVisualization;
  using PlayerVisualization::spectrum_data;
};

class LogViewTest : public ::testing::Test {
 protected:
  // A tone for `first` frames, then another tone up to `total`.
  void Play(double first_hz, std::int64_t first, double then_hz, std::int64_t total) {
    std::vector<float> stereo;
    for (std::int64_t n = 0; n < total; ++n) {
      const double hz = n < first ? first_hz : then_hz;
      const float v = static_cast<float>(std::sin(2 * std::numbers::pi * hz * static_cast<double>(n) / kRate));
      stereo.insert(stereo.end(), {v, v});
    }
    history_.Append(stereo);
  }

  ZembraFunctions::host::headless::MessageLoop loop_;
  SampleHistory history_;
  std::int64_t position_ = 0;
};

TEST_F(LogViewTest, TheControlGetsLogBinsAtItsLevels) {
  Observed view(history_, [this] { return position_; });
  view.Fit(512, 100);
  view.Bands(512);
  view.Scale(FrequencyScale::Log, kRate);
  Play(1020, LogScale::kWindow, 1020, LogScale::kWindow);
  position_ = LogScale::kWindow;
  loop_.Render(view);
  const int bin = LogScale(kRate).BinOf(1020);
  EXPECT_NEAR(view.spectrum_data[0][bin], 1.0f, 2e-3);
  EXPECT_EQ(std::max_element(view.spectrum_data[0].begin(), view.spectrum_data[0].end()) - view.spectrum_data[0].begin(), bin);
  // Back to linear: 1020 Hz is linear bin 23.7 of 1024 points.
  view.Scale(FrequencyScale::Linear, kRate);
  loop_.Render(view);
  EXPECT_EQ(std::max_element(view.spectrum_data[0].begin(), view.spectrum_data[0].end()) - view.spectrum_data[0].begin(), 24);
  view.Bands(128);
}

TEST_F(LogViewTest, TheWindowIsCentredOnTheFrameBeingHeardWhenTheAudioIsThere) {
  // 440 Hz until frame 20000, 3000 Hz after. Heard at 20000 + 2000, with audio written to
  // 40000: a centred 8192-frame window holds three quarters of the new tone; one ending at
  // the position would hold mostly the old.
  Observed view(history_, [this] { return position_; });
  view.Fit(512, 100);
  view.Bands(512);
  view.Scale(FrequencyScale::Log, kRate);
  Play(440, 20000, 3000, 40000);
  position_ = 22000;
  loop_.Render(view);
  const LogScale scale(kRate);
  EXPECT_GT(view.spectrum_data[0][scale.BinOf(3000)], view.spectrum_data[0][scale.BinOf(440)]);
  view.Bands(128);
}

TEST_F(LogViewTest, WithNothingWrittenBeyondThePositionTheWindowEndsThere) {
  Observed view(history_, [this] { return position_; });
  view.Fit(512, 100);
  view.Bands(512);
  view.Scale(FrequencyScale::Log, kRate);
  Play(440, 20000, 3000, 22000);
  position_ = 22000;
  loop_.Render(view);
  const LogScale scale(kRate);
  EXPECT_LT(view.spectrum_data[0][scale.BinOf(3000)], view.spectrum_data[0][scale.BinOf(440)]);
  view.Bands(128);
}

}  // namespace
}  // namespace ZembraFunctions::player
