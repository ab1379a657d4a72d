// The frequency axis: a tone's bar stands under the label of its frequency in a render with
// --axis (the label's place from the axis's layout, the bar from the frame's pixels), on
// both frequency scales, and the mapping leaves out what the drawn bars do not reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "axis/axis.h"
#include "axis/axis_mapping.h"
#include "player_desktop.h"
#include "player_files.h"
#include "player_run.h"

namespace ZembraFunctions::player {
namespace {

using ZembraFunctions::testing::Finished;
using testing::RunPlayer;
using testing::TempDir;
using analysis::FrequencyScale;

constexpr std::uint32_t kDarkBack = 0x101418;

TEST(PlayerAxisTest, AToneStandsUnderTheLabelOfItsFrequency) {
  TempDir dir;
  constexpr int kWidth = 640, kHeight = 200, kBands = 128;
  const struct {
    double hz;
    const char* label;
    FrequencyScale scale;
    const char* scale_name;
  } cases[] = {
      {1000, "1k", FrequencyScale::Log, "log"},
      {200, "200", FrequencyScale::Log, "log"},
      {10000, "10k", FrequencyScale::Log, "log"},
      {10000, "10k", FrequencyScale::Linear, "linear"},
  };
  Axis axis;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " Hz, " + c.scale_name);
    const std::string tone = testing::WriteSine(dir / ("tone-" + std::to_string(int(c.hz)) + ".wav"), c.hz, 1.0);
    const Finished run = RunPlayer({"--axis", "--render", "-", "--frames", "6", "--scale", c.scale_name, "--bands",
                                    std::to_string(kBands), "--size", "640x200", tone});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const testing::RawFrame frame = testing::SplitFrames(run.out, kWidth, kHeight).back();

    const int view_width = kWidth - axis.Left(), view_height = kHeight - axis.Bottom();
    const std::vector<AxisLabel> labels =
        axis.FrequencyLabels(PlayerMapping(c.scale, 44100), view_width, kBands);
    const auto label = std::find_if(labels.begin(), labels.end(), [&](const AxisLabel& l) { return l.text == c.label; });
    ASSERT_NE(label, labels.end()) << "no label " << c.label;

    // The bar: the view's column with the most ink.
    int bar = axis.Left(), most = -1;
    for (int x = axis.Left(); x < kWidth; ++x) {
      int ink = 0;
      for (int y = 0; y < view_height; ++y) ink += frame.At(x, y) != kDarkBack;
      if (ink > most) bar = x, most = ink;
    }
    EXPECT_GT(most, view_height / 2) << "the tone's bar is low";
    EXPECT_GE(bar, label->x) << "the bar at x = " << bar << " is left of the label, " << label->x << " to "
                             << label->x + label->width;
    EXPECT_LE(bar, label->x + label->width) << "the bar at x = " << bar << " is right of the label, " << label->x
                                            << " to " << label->x + label->width;
    // The label is drawn where the layout puts it: ink in its box, below the view.
    int ink = 0;
    for (int y = view_height; y < kHeight; ++y)
      for (int x = static_cast<int>(label->x); x < static_cast<int>(label->x + label->width); ++x) ink += frame.At(x, y) != kDarkBack;
    EXPECT_GT(ink, 10) << "no label drawn under the bar";
  }
}

TEST(PlayerAxisTest, TheMappingSpansTheBarsDrawnAndNothingBeyond) {
  const AxisMapping log = PlayerMapping(FrequencyScale::Log, 44100);
  // 1000 px at 64 bands: bars 16 px wide, 63 of them drawn; the scale ends with the last one.
  ASSERT_TRUE(log.x_of(20000, 1000, 64));
  EXPECT_LT(*log.x_of(20000, 1000, 64), 1000);
  ASSERT_TRUE(log.x_of(15000, 700, 128));
  EXPECT_FALSE(log.x_of(log.highest_hz * 0.999999, 1000, 64)) << "in the clipped part of the last bar";
  // 1024 px at 64 bands: all 64 drawn, the top of the scale at the right edge.
  ASSERT_TRUE(log.x_of(log.highest_hz * 0.999999, 1024, 64));
  EXPECT_NEAR(*log.x_of(log.highest_hz * 0.999999, 1024, 64), 1024, 0.01);
  // 700 px at 128 bands: 117 bars of 6 px, the last one clipped at the edge.
  EXPECT_FALSE(log.x_of(log.highest_hz * 0.999999, 700, 128)) << "in the clipped part of the last bar";
  EXPECT_FALSE(log.x_of(10, 640, 128)) << "below the scale";
  EXPECT_FALSE(log.x_of(1000, 640, 100)) << "no such band count";
  EXPECT_NEAR(*log.x_of(log.lowest_hz, 640, 128), 0, 1e-9);
  // A frequency a quarter of the way up the scale: band 32 of 128, at 5 px a band.
  const double quarter = log.lowest_hz * std::pow(log.highest_hz / log.lowest_hz, 0.25);
  EXPECT_NEAR(*log.x_of(quarter, 640, 128), 160, 1e-6);
  const AxisMapping linear = PlayerMapping(FrequencyScale::Linear, 44100);
  // The linear bins are 44100 / 1024 Hz wide from 0 Hz: bin 64 starts band 16.
  EXPECT_NEAR(*linear.x_of(64 * 44100 / 1024.0, 640, 128), 16 * 5, 1e-6);
}

}  // namespace
}  // namespace ZembraFunctions::player
