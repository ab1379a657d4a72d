// The spectrum pipeline: levels on the decibel scale, bands, silence, peaks and ticks.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "test_visualization.h"

namespace ZembraFunctions::testing {
namespace {

constexpr int kBins = Visualization::SPECTRUM_BINS;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Magnitudes passed to Feed or UpdateSpectrumData become bins and bands at once, while peaks wait
// until Tick moves the headless loop's clock past a 100 ms timer step. Tests read the three rows
// back through Bin, Band and Peak without painting.
class SpectrumTest : public ::testing::Test {
 protected:
  // Feeds the same spectrum to both channels.
  static void Feed(TestVisualization& control, const std::vector<float>& bins) {
    control.UpdateSpectrumData(bins, bins);
  }
  // Silence everywhere but the given bins.
  static std::vector<float> Spectrum(std::initializer_list<std::pair<int, float>> bins) {
    // Indexes must lie below kBins, since operator[] does not check them; if an index is given
    // twice, the later value wins. An empty list gives a silent frame.
    std::vector<float> s(kBins, 0.0f);
    for (auto [i, v] : bins) s[i] = v;
    return s;
  }
  void Tick(int ticks = 1) { loop.AdvanceClock(100 * ticks); }

  host::headless::MessageLoop loop;
  // Must stay declared after loop: members are destroyed in reverse order, and the guard's
  // destructor still clicks through the loop to put the shared band count back to 128.
  BandCountGuard guard{loop};
};

TEST_F(SpectrumTest, LevelsFollowTheDecibelScale) {
  struct Case {
    float magnitude, level, tolerance;
  };
  // The level is 1 + dB / 150, cut off at zero but not at the top. For 0.5, 20 × log10 gives about
  // -6.02 dB, hence 1 - 0.04014 = 0.95986; 3.0e-8 is about -150.5 dB, which would come out
  // negative and is held at 0.
  const Case cases[] = {
      {2.0f, 1.0401f, 1e-4f},  // about +6 dB, above the top
      {1.0f, 1.0f, 0.0f},      // 0 dB, exactly the top
      {0.5f, 0.95986f, 1e-4f},
      {0.1f, 0.866667f, 1e-5f},   // -20 dB
      {0.01f, 0.733333f, 1e-5f},  // -40 dB
      {0.001f, 0.6f, 1e-6f},      // -60 dB
      {1e-6f, 0.2f, 1e-6f},       // -120 dB
      {3.2e-8f, 0.00069f, 5e-5f},  // just above the floor
      {3.0e-8f, 0.0f, 0.0f},      // below -150 dB
      {1e-30f, 0.0f, 0.0f},
      {0.0f, 0.0f, 0.0f},
      {-0.5f, 0.0f, 0.0f},  // a negative magnitude counts as nothing
  };
  TestVisualization control;
  for (const Case& c : cases) {
    // A loud bin elsewhere keeps the frame from counting as silence.
    Feed(control, Spectrum({{0, 1.0f}, {100, c.magnitude}}));
    EXPECT_NEAR(control.Bin(100), c.level, c.tolerance) << "magnitude " << c.magnitude;
    EXPECT_GE(control.Bin(100), 0.0f) << "magnitude " << c.magnitude;
  }
}

TEST_F(SpectrumTest, ABinIsTheLevelOfBothChannelsAverage) {
  // The level of (left + right) / 2 worked out apart from the control: a sum, one channel
  // alone, or a sum in single precision (which overflows at the largest floats) reads else.
  auto level = [](double average) { return 1.0 - 20.0 * std::log10(average) / -150.0; };
  struct Case {
    float left, right;
    double expected;
  };
  const float big = std::numeric_limits<float>::max();
  const Case cases[] = {
      {1.0f, 0.0f, level(0.5)},     {0.0f, 1.0f, level(0.5)},   {0.25f, 0.75f, level(0.5)},
      {0.1f, 0.001f, level(0.0505)}, {big, big, level(big)},     {big, 0.0f, level(big / 2.0)},
  };
  for (const Case& c : cases) {
    TestVisualization control;
    std::vector<float> left(kBins, 0.0f), right(kBins, 0.0f);
    left[7] = c.left;
    right[7] = c.right;
    control.UpdateSpectrumData(left, right);
    EXPECT_NEAR(control.Bin(7), c.expected, 1e-5) << "left " << c.left << ", right " << c.right;
  }
  // The silence threshold applies to the average: 2e-4 and 0 average to 1e-4, not above it.
  TestVisualization control;
  std::vector<float> left(kBins, 0.0f), right(kBins, 0.0f);
  left[7] = 2e-4f;
  control.UpdateSpectrumData(left, right);
  EXPECT_EQ(control.Band(1), 0.0f) << "a frame whose averages stay at 1e-4 is silence";
}

TEST_F(SpectrumTest, LevelsAreStoredInSinglePrecisionAtEachStep) {
  // 20 × log10 rounded at every step gives these exact single-precision results.
  TestVisualization control;
  Feed(control, Spectrum({{0, 1.0f}, {1, 0.1f}, {2, 0.001f}, {3, 1e-6f}}));
  EXPECT_EQ(control.Bin(0), 1.0f);
  // The inner cast rounds the quotient to float before the subtraction, the outer one rounds the
  // difference. Keeping doubles until the end could change the last bit and fail these exact
  // comparisons.
  EXPECT_EQ(control.Bin(1), static_cast<float>(1.0 - static_cast<float>(-20.0 / -150.0)));
  EXPECT_EQ(control.Bin(2), static_cast<float>(1.0 - static_cast<float>(-60.0 / -150.0)));
  EXPECT_EQ(control.Bin(3), static_cast<float>(1.0 - static_cast<float>(-120.0 / -150.0)));
}

TEST_F(SpectrumTest, LevelsAcrossTheWholeFloatRangeAreTheDoublePrecisionLog10s) {
  // The level of every 4099th positive float pattern, against the steps above taken with
  // std::log10 in double precision; bin 0 stays loud so that no frame is silence.
  auto level = [](float x) {
    const float log = static_cast<float>(std::log10(static_cast<double>(x)));
    const float decibels = std::max(static_cast<float>(static_cast<double>(log) * 20.0), -150.0f);
    return static_cast<float>(1.0 - static_cast<double>(static_cast<float>(static_cast<double>(decibels) / -150.0)));
  };
  TestVisualization control;
  std::vector<float> bins(kBins, 0.0f);
  bins[0] = 1.0f;
  int filled = 1;
  auto check = [&] {
    Feed(control, bins);
    for (int i = 0; i < filled; ++i) ASSERT_EQ(control.Bin(i), level(bins[i])) << "magnitude " << bins[i];
    filled = 1;
  };
  for (std::uint32_t pattern = 1; pattern < 0x7f800000u; pattern += 4099) {
    bins[filled++] = std::bit_cast<float>(pattern);
    if (filled == kBins) check();
    if (::testing::Test::HasFatalFailure()) return;
  }
  check();
}

TEST_F(SpectrumTest, ABandTakesTheLoudestOfItsBins) {
  struct Case {
    int bands, loud_bin, band;
  };
  // A band covers kBins / bands adjacent bins: at 128 bands bin 13 falls in band 13 / 4 = 3 and
  // bin 16 opens band 4, while at 8 bands bin 100 falls in band 100 / 64 = 1.
  const Case cases[] = {{128, 13, 3}, {128, 12, 3}, {128, 15, 3}, {128, 16, 4}, {8, 100, 1}, {8, 511, 7}, {512, 300, 300}};
  for (const Case& c : cases) {
    TestVisualization control;
    PickBands(loop, control, c.bands);
    // A quieter bin in the same band: the band is their maximum, not their sum.
    auto s = Spectrum({{c.loud_bin, 1.0f}});
    // Flipping the lowest bit gives the other bin of an even-odd pair, such as 12 for 13, which
    // shares the band while bands hold two bins or more. At 512 bands it would light a second
    // band.
    if (c.bands < 512) s[c.loud_bin ^ 1] = 0.001f;
    Feed(control, s);
    for (int b = 0; b < kBins; ++b) {
      const float expected = b == c.band ? 1.0f : 0.0f;
      ASSERT_EQ(control.Band(b), expected) << c.bands << " bands, loud bin " << c.loud_bin << ", band " << b;
    }
  }
}

TEST_F(SpectrumTest, AtFiveHundredTwelveBandsEachBandIsItsBin) {
  TestVisualization control;
  PickBands(loop, control, 512);
  std::vector<float> s(kBins);
  // Bin i gets -(i % 150) dB, from 0 down to -149, so the levels stay above the -150 dB floor and
  // adjacent bins differ, which exposes a band read from the wrong bin.
  for (int i = 0; i < kBins; ++i) s[i] = std::pow(10.0f, -static_cast<float>(i % 150) / 20.0f);
  Feed(control, s);
  for (int i = 0; i < kBins; ++i) ASSERT_EQ(control.Band(i), control.Bin(i)) << "bin " << i;
}

TEST_F(SpectrumTest, SilentFramesLeaveBandsAtZeroAndBinsRaw) {
  struct Case {
    const char* name;
    std::vector<float> left, right;
  };
  std::vector<float> quiet(kBins, 0.0001f);
  std::vector<float> with_nan = Spectrum({{0, 1.0f}, {200, kNaN}});
  std::vector<float> negative(kBins, -1.0f);
  const Case cases[] = {
      {"all zero", std::vector<float>(kBins, 0.0f), std::vector<float>(kBins, 0.0f)},
      {"nothing above 0.0001", quiet, quiet},
      {"a NaN bin", with_nan, with_nan},
      {"all negative", negative, negative},
  };
  for (const Case& c : cases) {
    TestVisualization control;
    Feed(control, Spectrum({{3, 1.0f}}));  // bars up before the silent frame
    control.UpdateSpectrumData(c.left, c.right);
    for (int i = 0; i < kBins; ++i) {
      ASSERT_EQ(control.Band(i), 0.0f) << c.name << ", band " << i;
      // A silent frame skips the decibel step, so bins keep the plain channel average: 0.0001
      // stays 0.0001 instead of becoming a level of about 0.467.
      const float raw = static_cast<float>((double(c.left[i]) + double(c.right[i])) / 2.0);
      if (std::isnan(raw))
        ASSERT_TRUE(std::isnan(control.Bin(i))) << c.name << ", bin " << i;
      else
        ASSERT_EQ(control.Bin(i), raw) << c.name << ", bin " << i;
    }
  }
}

TEST_F(SpectrumTest, InfiniteMagnitudesGiveInfiniteLevels) {
  TestVisualization control;
  Feed(control, Spectrum({{4, kInf}}));
  EXPECT_EQ(control.Band(1), kInf);
  EXPECT_EQ(control.Band(0), 0.0f);
}

TEST_F(SpectrumTest, ShortArraysThrowAfterWritingTheBinsBefore) {
  TestVisualization control;
  Feed(control, std::vector<float>(kBins, 1.0f));
  const std::vector<float> full(kBins, 0.5f), shorter(100, 0.25f);
  EXPECT_THROW(control.UpdateSpectrumData(full, shorter), std::out_of_range);
  // The mean of 0.5 and 0.25 is 0.375, still a raw magnitude, because the read at index 100 throws
  // before levels are computed. A caller that catches the error is left with a half-updated row.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(control.Bin(i), 0.375f) << "bin " << i;
  for (int i = 0; i < 100; ++i) ASSERT_EQ(control.Band(i), 0.0f) << "band " << i;
  for (int i = 100; i < kBins; ++i) ASSERT_EQ(control.Bin(i), 1.0f) << "bin " << i << " changed";
  EXPECT_THROW(control.UpdateSpectrumData(std::vector<float>{}, full), std::out_of_range);
}

TEST_F(SpectrumTest, PeaksRiseAtATickAndSinkToZeroInAboutTwoHundredTicks) {
  TestVisualization control;
  control.Start();
  Feed(control, Spectrum({{12, 1.0f}}));
  EXPECT_EQ(control.Peak(3), 0.0f) << "peaks move only with ticks";
  Tick();
  EXPECT_EQ(control.Peak(3), 1.0f);
  EXPECT_TRUE(loop.IsInvalidated(control));

  Feed(control, Spectrum({}));  // silence: the bar drops at once, the peak sinks
  EXPECT_EQ(control.Band(3), 0.0f);
  Tick();
  EXPECT_EQ(control.Peak(3), static_cast<float>(1.0 - static_cast<double>(0.005f)));
  // Counting starts at 1 because the tick above was already the first sink. 1.0 / 0.005 is 200
  // steps, and the bounds below leave one step either way for accumulated rounding.
  int ticks = 1;
  while (control.Peak(3) > 0.0f && ticks < 1000) {
    Tick();
    ++ticks;
  }
  EXPECT_GE(ticks, 199);
  EXPECT_LE(ticks, 201);
  EXPECT_EQ(control.Peak(3), 0.0f) << "a peak never sinks below its band";
  Tick(10);
  EXPECT_EQ(control.Peak(3), 0.0f);
}

TEST_F(SpectrumTest, APeakRestsOnItsBarAndTicksRunInEveryMode) {
  TestVisualization control(Visualization::VisualizationTypes::NOTHING);
  control.Start();
  Feed(control, Spectrum({{12, 1.0f}}));
  Tick();
  Feed(control, Spectrum({{12, 0.001f}, {0, 1.0f}}));  // band 3 drops to 0.6
  // Sinking from 1.0 to 0.6 takes about 0.4 / 0.005 = 80 ticks; the remaining 120 show that the
  // peak then stays on its bar.
  Tick(200);
  EXPECT_EQ(control.Peak(3), control.Band(3));
  EXPECT_NEAR(control.Peak(3), 0.6f, 1e-6f);
}

TEST_F(SpectrumTest, TwoStartsRunTwoTimers) {
  TestVisualization control;
  control.Start();
  control.Start();
  Feed(control, Spectrum({{12, 1.0f}}));
  Tick();
  Feed(control, Spectrum({}));
  Tick();
  // Two sinks per 100 ms.
  const float once = static_cast<float>(1.0 - static_cast<double>(0.005f));
  EXPECT_EQ(control.Peak(3), static_cast<float>(static_cast<double>(once) - static_cast<double>(0.005f)));
}

TEST_F(SpectrumTest, TimersEndWithTheControl) {
  TestVisualization disposed;
  disposed.Start();
  Feed(disposed, Spectrum({{12, 1.0f}}));
  disposed.Dispose();
  Tick(5);
  EXPECT_EQ(disposed.Peak(3), 0.0f) << "a disposed control's timer ticked";
  EXPECT_FALSE(loop.IsInvalidated(disposed));
  disposed.Start();
  Tick(5);
  EXPECT_EQ(disposed.Peak(3), 0.0f) << "a disposed control started a timer";

  const std::size_t before = loop.RunningTimers();
  auto destroyed = std::make_unique<TestVisualization>();
  destroyed->Start();
  destroyed->Start();
  EXPECT_EQ(loop.RunningTimers(), before + 2);
  destroyed.reset();
  EXPECT_EQ(loop.RunningTimers(), before) << "a destroyed control's timers still run";
  Tick(5);  // and none ticks into freed memory (the ASan build reads the ticks)
}

TEST_F(SpectrumTest, ChangingTheBandCountKeepsPeaksByIndex) {
  TestVisualization control;
  control.Start();
  Feed(control, Spectrum({{4 * 5, 1.0f}}));  // band 5 at 128 bands
  Tick();
  PickBands(loop, control, 8);
  EXPECT_EQ(control.Peak(5), 1.0f);
  EXPECT_EQ(control.Band(5), 1.0f) << "the band row waits for the next input";
  Feed(control, Spectrum({{4 * 5, 1.0f}}));
  // With 8 bands a band spans 64 bins, so bin 20 now counts towards band 0 instead of band 5.
  EXPECT_EQ(control.Band(0), 1.0f);
  EXPECT_EQ(control.Band(5), 0.0f);
  Tick();
  // Only the first eight peaks move now.
  EXPECT_EQ(control.Peak(5), static_cast<float>(1.0 - static_cast<double>(0.005f)));
  Tick();
  EXPECT_EQ(control.Peak(0), 1.0f);
  Feed(control, Spectrum({}));
  PickBands(loop, control, 128);
  Tick(3);
  // Two sinks before the switch back and three after it leave about 0.975, below the 0.985 that
  // three sinks from 1.0 would give, so the peak went on from where it stood.
  EXPECT_LT(control.Peak(5), static_cast<float>(1.0 - 3 * 0.005));
}

}  // namespace
}  // namespace ZembraFunctions::testing
