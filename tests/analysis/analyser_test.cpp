// The analyser's intake and frames: sample formats, how channels fold, the rates it takes,
// reformatting, the frame heard, the scope's columns, and the layout and frequency mapping
// it shares with the control's painter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include <ZembraFunctions/analysis/analyser.h>
#include <ZembraFunctions/host/headless.h>
#include <ZembraFunctions/host/recording_graphics.h>

namespace ZembraFunctions::analysis {
namespace {

constexpr int kRate = 44100;

double Decibels(double magnitude) { return 20 * std::log10(std::max(magnitude, 1e-300)); }

std::vector<float> Spectrum(Analyser& analyser, int width = 512, int bands = 512) {
  std::vector<float> left(kBins), right(kBins);
  analyser.Spectrum(width, bands, left, right);
  return left;
}

// The frames just before the one heard, left then right.
std::pair<std::vector<float>, std::vector<float>> Scope(Analyser& analyser, int width) {
  std::vector<float> left(static_cast<std::size_t>(width)), right(static_cast<std::size_t>(width));
  analyser.Scope(width, left, right);
  return {left, right};
}

TEST(AnalyserTest, FloatAnd16And32BitSamplesOfOneSineReadAlike) {
  // A half-scale 1 kHz sine in each format; the integer forms scaled by 32768 and 2^31.
  const int frames = 2 * kRate;
  std::vector<float> f32(frames);
  std::vector<std::int16_t> s16(frames);
  std::vector<std::int32_t> s32(frames);
  for (int n = 0; n < frames; ++n) {
    const double v = 0.5 * std::sin(2 * std::numbers::pi * 1000.0 * n / kRate);
    f32[n] = static_cast<float>(v);
    s16[n] = static_cast<std::int16_t>(std::lround(v * 32768));
    s32[n] = static_cast<std::int32_t>(std::lround(v * 2147483648.0));
  }
  Analyser a(kRate, 1), b(kRate, 1), c(kRate, 1);
  a.Push(f32);
  b.Push(s16);
  c.Push(s32);
  const int bin = static_cast<int>(a.Mapping().PixelOf(1000, 512, 512));
  const std::vector<float> fa = Spectrum(a), fb = Spectrum(b), fc = Spectrum(c);
  EXPECT_NEAR(Decibels(fa[bin]), Decibels(0.5), 0.1);
  EXPECT_NEAR(Decibels(fb[bin]), Decibels(fa[bin]), 1e-3) << "16-bit";
  EXPECT_NEAR(Decibels(fc[bin]), Decibels(fa[bin]), 1e-5) << "32-bit";
  // The integers' full scale: the most negative value is -1.0 exactly.
  const std::int16_t low16 = -32768;
  const std::int32_t low32 = INT32_MIN;
  b.Push(&low16, 1);
  c.Push(&low32, 1);
  EXPECT_EQ(Scope(b, 1).first[0], -1.0f);
  EXPECT_EQ(Scope(c, 1).first[0], -1.0f);
}

TEST(AnalyserTest, ChannelsFoldToLeftAndRightByTheDownmixRule) {
  // One frame whose channels hold 1, 2, 4, 8, ... (distinct powers of two, so each
  // channel's part in a row shows); the scope's one column gives the folded frame.
  constexpr float g = 0.70710678f, h = 0.5f;
  const struct {
    int channels;
    float left, right;
  } cases[] = {
      {1, 1, 1},
      {2, 1, 2},
      {3, 1 + g * 4, 2 + g * 4},                                // L R C
      {4, 1 + g * 4, 2 + g * 8},                                // L R SL SR
      {5, 1 + g * (4 + 8), 2 + g * (4 + 16)},                   // L R C SL SR
      {6, 1 + g * (4 + 16), 2 + g * (4 + 32)},                  // L R C LFE SL SR
      {7, 1 + g * (4 + 32) + h * 16, 2 + g * (4 + 64) + h * 16},  // L R C LFE BC SL SR
      {8, 1 + g * (4 + 16 + 64), 2 + g * (4 + 32 + 128)},       // L R C LFE BL BR SL SR
  };
  for (const auto& c : cases) {
    Analyser analyser(kRate, c.channels);
    std::vector<float> frame;
    for (int i = 0; i < c.channels; ++i) frame.push_back(static_cast<float>(1 << i));
    analyser.Push(frame);
    const auto [left, right] = Scope(analyser, 1);
    EXPECT_FLOAT_EQ(left[0], c.left) << c.channels << " channels";
    EXPECT_FLOAT_EQ(right[0], c.right) << c.channels << " channels";
  }
}

TEST(AnalyserTest, RatesAndChannelCountsOutOfRangeAreRefused) {
  for (const int rate : {0, 7999, 384001, -44100}) EXPECT_THROW(Analyser(rate, 2), std::invalid_argument) << rate;
  for (const int channels : {0, 9, -1}) EXPECT_THROW(Analyser(kRate, channels), std::invalid_argument) << channels;
  EXPECT_THROW(Analyser(kRate, 2, static_cast<FrequencyScale>(7)), std::invalid_argument);
  EXPECT_NO_THROW(Analyser(8000, 8));
  EXPECT_NO_THROW(Analyser(384000, 1));
  Analyser analyser(kRate, 2);
  EXPECT_THROW(analyser.Reformat(400, 2), std::invalid_argument);
  EXPECT_THROW(analyser.Scale(static_cast<FrequencyScale>(-1)), std::invalid_argument);
  EXPECT_EQ(analyser.SampleRate(), kRate) << "a refused reformat leaves the analyser as it was";
  EXPECT_EQ(analyser.Channels(), 2);
}

TEST(AnalyserTest, ReformattingForgetsTheAudioAndCountsFromZero) {
  Analyser analyser(kRate, 2);
  const std::vector<float> stereo(2000, 0.25f);
  analyser.Push(stereo);
  EXPECT_EQ(analyser.Pushed(), 1000);
  analyser.Reformat(96000, 1);
  EXPECT_EQ(analyser.Pushed(), 0);
  EXPECT_EQ(analyser.SampleRate(), 96000);
  EXPECT_EQ(analyser.Channels(), 1);
  EXPECT_EQ(Scope(analyser, 4).first, std::vector<float>(4, 0.0f)) << "the old audio is gone";
  analyser.Push(stereo);
  EXPECT_EQ(analyser.Pushed(), 2000) << "one channel to a frame now";
  for (const float bin : Spectrum(analyser)) ASSERT_GE(bin, 0.0f);
  analyser.Reformat(96000, 1);
  EXPECT_EQ(analyser.Pushed(), 0) << "the same format again starts over too";
}

TEST(AnalyserTest, PushesOfNothingAndSilenceCountAsTheyShould) {
  Analyser analyser(kRate, 2);
  analyser.Push(static_cast<const float*>(nullptr), 100);
  analyser.Push(std::span<const float>());
  const std::vector<float> three_and_a_half{1, 1, 1, 1, 1, 1, 1};
  analyser.Push(three_and_a_half);
  EXPECT_EQ(analyser.Pushed(), 3) << "a partial frame at the end is left out";
  analyser.PushSilence(5);
  analyser.PushSilence(-5);
  EXPECT_EQ(analyser.Pushed(), 8);
  EXPECT_EQ(Scope(analyser, 6).first, (std::vector<float>{1, 0, 0, 0, 0, 0}));
  // Far more silence than the ring holds only moves the count on.
  analyser.PushSilence(std::int64_t{1} << 40);
  EXPECT_EQ(analyser.Pushed(), 8 + (std::int64_t{1} << 40));
  EXPECT_EQ(Scope(analyser, 2).first, (std::vector<float>{0, 0}));
}

TEST(AnalyserTest, TheScopeShowsTheFramesJustBeforeThePositionHeard) {
  std::int64_t position = 300;
  Analyser analyser(kRate, 2, FrequencyScale::Log, [&] { return position; });
  std::vector<float> stereo;
  for (int n = 0; n < 1000; ++n) stereo.insert(stereo.end(), {n / 1000.0f, -n / 1000.0f});
  analyser.Push(stereo);
  EXPECT_EQ(analyser.Position(), 300);
  const auto [left, right] = Scope(analyser, 100);
  for (int x = 0; x < 100; ++x) {
    ASSERT_FLOAT_EQ(left[x], (200 + x) / 1000.0f) << "column " << x;
    ASSERT_FLOAT_EQ(right[x], -(200 + x) / 1000.0f) << "column " << x;
  }
  // Before the first frame and beyond the newest there is silence; without a source the
  // newest frame pushed is the one heard.
  position = 50;
  EXPECT_EQ(Scope(analyser, 100).first[49], 0.0f);
  EXPECT_EQ(Scope(analyser, 100).first[50], 0.0f);
  EXPECT_FLOAT_EQ(Scope(analyser, 100).first[51], 1 / 1000.0f);
  analyser.Position({});
  EXPECT_EQ(analyser.Position(), 1000);
  EXPECT_FLOAT_EQ(Scope(analyser, 100).first[99], 999 / 1000.0f);
  std::vector<float> narrow(99), wide(100);
  EXPECT_THROW(analyser.Scope(100, narrow, wide), std::invalid_argument);
  EXPECT_THROW(analyser.Scope(-1, wide, wide), std::invalid_argument);
}

class WindowPlacementTest : public ::testing::Test {
 protected:
  // 440 Hz until frame 30000, 3000 Hz after, up to `total`.
  void Play(std::int64_t total) {
    std::vector<float> mono;
    for (std::int64_t n = 0; n < total; ++n) {
      const double hz = n < 30000 ? 440 : 3000;
      mono.push_back(static_cast<float>(std::sin(2 * std::numbers::pi * hz * static_cast<double>(n) / kRate)));
    }
    analyser_.Push(mono);
  }
  float At(const std::vector<float>& bins, double hz) const {
    return bins[static_cast<std::size_t>(analyser_.Mapping().PixelOf(hz, 512, 512))];
  }

  std::int64_t position_ = 0;
  Analyser analyser_{kRate, 1, FrequencyScale::Log, [this] { return position_; }};
};

TEST_F(WindowPlacementTest, TheWindowIsCentredOnTheFrameHeardWhenTheAudioIsThere) {
  // Heard at 30000 + 2500 with audio pushed well beyond: a window centred there holds far
  // more of the new tone; one ending at the position would hold mostly the old.
  Play(60000);
  position_ = 32500;
  const std::vector<float> bins = Spectrum(analyser_);
  EXPECT_GT(At(bins, 3000), At(bins, 440));
}

TEST_F(WindowPlacementTest, WithNothingPushedBeyondThePositionTheWindowEndsThere) {
  Play(32500);
  position_ = 32500;
  const std::vector<float> bins = Spectrum(analyser_);
  EXPECT_LT(At(bins, 3000), At(bins, 440));
}

TEST(AnalyserTest, AWindowMovedOnReadsAsAFreshAnalysersWould) {
  // One analyser follows a position that moves on by hops, jumps back, and runs ahead of
  // what was pushed (so its window holds frames pushed only later); at each step its
  // spectrum must be the one an analyser made just then, holding the same audio, gives.
  std::vector<float> stereo;
  for (int n = 0; n < 3 * kRate; ++n) {
    const double t = static_cast<double>(n) / kRate;
    stereo.insert(stereo.end(), {static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * (300 + 200 * t) * t)),
                                 static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 2000 * t))});
  }
  std::int64_t position = 0, pushed = 0;
  Analyser moving(kRate, 2, FrequencyScale::Log, [&] { return position; });
  const struct {
    std::int64_t push_to, position;
  } steps[] = {{20000, 21000}, {22000, 24000}, {30000, 24500}, {30000, 10000}, {30000, 14410}, {30000, 18820}, {30000, 23230}, {40000, 23231}, {40000, 5000},
               {40000, 9410}, {45000, 44000}, {50000, 44000}, {60000, 48410}, {60000, 52820}};
  for (const auto& step : steps) {
    moving.Push(stereo.data() + 2 * pushed, static_cast<std::size_t>(step.push_to - pushed));
    pushed = step.push_to;
    position = step.position;
    Analyser fresh(kRate, 2, FrequencyScale::Log, [&] { return position; });
    fresh.Push(stereo.data(), static_cast<std::size_t>(pushed));
    std::vector<float> a(kBins), b(kBins), c(kBins), d(kBins);
    moving.Spectrum(640, 128, a, b);
    fresh.Spectrum(640, 128, c, d);
    ASSERT_EQ(a, c) << "left, heard at " << step.position << " with " << step.push_to << " pushed";
    ASSERT_EQ(b, d) << "right, heard at " << step.position << " with " << step.push_to << " pushed";
  }
}

TEST(AnalyserTest, TheSpectrumFillsOnlyTheBinsThatReachADrawnBand) {
  Analyser analyser(kRate, 2);
  const std::vector<float> noise(2 * 20000, 0.3f);
  analyser.Push(noise);
  std::vector<float> left(kBins, -1.0f), right(kBins, -1.0f);
  analyser.Spectrum(700, 128, left, right);  // 117 bands of 4 bins are drawn
  for (int j = 468; j < kBins; ++j) ASSERT_EQ(left[j], 0.0f) << "bin " << j;
  for (int j = 0; j < 468; ++j) ASSERT_GE(left[j], 0.0f) << "bin " << j;
  analyser.Spectrum(0, 128, left, right);
  for (const float bin : left) ASSERT_EQ(bin, 0.0f);
  std::vector<float> short_row(kBins - 1);
  EXPECT_THROW(analyser.Spectrum(700, 128, short_row, right), std::invalid_argument);
  EXPECT_THROW(analyser.Spectrum(700, 100, left, right), std::invalid_argument);
  EXPECT_THROW(analyser.Spectrum(-1, 128, left, right), std::invalid_argument);
}

// Sets the band count every control shows for the test, and puts it back.
struct Bands : Visualization::Feeder {
  explicit Bands(int bands) { SpectrumBands(bands); }
  ~Bands() { SpectrumBands(128); }
};

TEST(LayoutTest, TheLayoutIsThePaintersAtEveryWidthAndBandCount) {
  // The painter's rectangles, counted and measured, against LayoutOf.
  host::headless::MessageLoop loop;
  for (const int count : {8, 16, 32, 64, 128, 256, 512}) {
    const Bands bands(count);
    for (const int width : {0, 1, 2, 7, 100, 150, 511, 512, 513, 640, 700, 1000, 1920, 5000}) {
      Visualization control;
      control.Width(width);
      control.Height(10);
      control.VisualizationType(control.VisualizationType());
      host::RecordingGraphics graphics;
      loop.Paint(control, graphics);
      std::vector<host::RectangleF> bars;
      for (const host::GraphicsCall& call : graphics.Calls())
        if (call.Type == host::GraphicsCall::Kind::FillRectangle) bars.push_back(call.Rect);
      const BandLayout layout = LayoutOf(width, count);
      ASSERT_EQ(static_cast<int>(bars.size()), layout.drawn_bands) << width << " pixels, " << count << " bands";
      ASSERT_EQ(layout.bins_per_band, 512 / count);
      if (!bars.empty()) {
        ASSERT_EQ(bars.back().Width, layout.band_width) << width << " pixels, " << count << " bands";
        ASSERT_EQ(bars.back().X + bars.back().Width, layout.DrawnPixels()) << width << " pixels, " << count << " bands";
      }
    }
  }
  EXPECT_THROW(LayoutOf(-1, 128), std::invalid_argument);
  for (const int bands : {0, 3, 100, 1024}) EXPECT_THROW(LayoutOf(640, bands), std::invalid_argument) << bands;
}

TEST(MappingTest, BandEdgesFallOnTheScalesFrequenciesAndPixelsRoundTrip) {
  for (const FrequencyScale scale : {FrequencyScale::Log, FrequencyScale::Linear})
    for (const int rate : {8000, 44100, 48000, 384000}) {
      const FrequencyMapping mapping(scale, rate);
      EXPECT_EQ(mapping.Lowest(), scale == FrequencyScale::Log ? 20.0 : 0.0);
      EXPECT_EQ(mapping.Highest(), rate / 2.0);
      // 700 pixels, 128 bands: 117 bands of 6 pixels span 702 pixels and 468 bins.
      const BandLayout layout = LayoutOf(700, 128);
      for (int b = 0; b <= layout.drawn_bands; ++b) {
        const double hz = mapping.FrequencyAt(b * layout.band_width, 700, 128);
        ASSERT_NEAR(hz, mapping.Edge(b * layout.bins_per_band, layout.DrawnBins()), 1e-9 * rate) << "band edge " << b;
        ASSERT_NEAR(mapping.PixelOf(hz, 700, 128), b * layout.band_width, 1e-9) << "band edge " << b;
      }
      EXPECT_DOUBLE_EQ(mapping.FrequencyAt(0, 700, 128), mapping.Lowest());
      EXPECT_DOUBLE_EQ(mapping.FrequencyAt(702, 700, 128), mapping.Highest());
      if (scale == FrequencyScale::Log) {
        // Each bin the same ratio wide.
        const double ratio = std::pow(rate / 2.0 / 20.0, 1.0 / kBins);
        for (int j = 0; j < kBins; ++j) ASSERT_NEAR(mapping.Edge(j + 1, kBins) / mapping.Edge(j, kBins), ratio, 1e-9);
        EXPECT_TRUE(std::isnan(mapping.PixelOf(0, 700, 128)));
      } else {
        EXPECT_DOUBLE_EQ(mapping.Edge(256, kBins), rate / 4.0);
      }
      EXPECT_TRUE(std::isnan(mapping.FrequencyAt(0, 0, 128))) << "no band is drawn at width 0";
    }
  EXPECT_THROW(FrequencyMapping(FrequencyScale::Log, 4000), std::invalid_argument);
}

}  // namespace
}  // namespace ZembraFunctions::analysis
