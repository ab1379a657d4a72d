// What the spectrum and scope painters draw, checked call by call and on real pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "test_visualization.h"

namespace ZembraFunctions::testing {
namespace {

using host::GraphicsCall;
using Kind = GraphicsCall::Kind;
using Mode = Visualization::VisualizationTypes;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class PainterTest : public ::testing::Test {
 protected:
  std::vector<GraphicsCall> Record(Visualization& control) { return RecordPaint(loop, control); }
  static std::vector<GraphicsCall> Only(const std::vector<GraphicsCall>& calls, Kind kind) {
    std::vector<GraphicsCall> out;
    for (const auto& c : calls)
      if (c.Type == kind) out.push_back(c);
    return out;
  }

  host::headless::MessageLoop loop;
  BandCountGuard guard{loop};
};

TEST_F(PainterTest, BandWidthsAndBandsDrawn) {
  struct Case {
    int width, bands, band_width, drawn;
  };
  const Case cases[] = {
      {150, 128, 2, 75}, {150, 8, 19, 8}, {640, 128, 5, 128}, {1000, 64, 16, 63}, {300, 512, 1, 300},
      {0, 128, 1, 0},    {1, 8, 1, 1},
  };
  for (const Case& c : cases) {
    TestVisualization control;
    control.Setup(c.width, 100);
    PickBands(loop, control, c.bands);
    const auto calls = Record(control);
    const auto fills = Only(calls, Kind::FillRectangle);
    const auto lines = Only(calls, Kind::DrawLine);
    SCOPED_TRACE(::testing::Message() << "width " << c.width << ", " << c.bands << " bands");
    ASSERT_EQ(fills.size(), static_cast<std::size_t>(c.drawn));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.drawn));
    for (int b = 0; b < c.drawn; ++b) {
      EXPECT_EQ(fills[b].Rect.X, static_cast<float>(b * c.band_width)) << "band " << b;
      EXPECT_EQ(fills[b].Rect.Width, static_cast<float>(c.band_width)) << "band " << b;
      EXPECT_EQ(lines[b].From.X, b * c.band_width) << "band " << b;
      EXPECT_EQ(lines[b].To.X, (b + 1) * c.band_width) << "band " << b;
    }
  }
}

TEST_F(PainterTest, SpectrumFrameAsksForDataThenDrawsBarAndPeakPerBand) {
  TestVisualization control;
  control.Setup(8, 100);
  PickBands(loop, control, 8);  // one pixel per band
  struct Band {
    float level, peak;
    float top, height;  // of the bar
    int line_y;
  };
  const Band bands[8] = {
      {0.0f, 0.0f, 100, 0, 100},                            // nothing, peak just below the area
      {1.0f, 1.0f, 0, 100, 0},                              // full height, peak on the top row
      {0.5f, 0.755f, 50, 50, 25},                           // truncated toward zero: 75.5 -> 75
      {0.999f, 0.0f, 1, 99, 100},                           // 99.9 -> 99
      {1.5f, 2.0f, -50, 150, -100},                         // above the top: cut off when drawn
      {kInf, kInf, 100.0f - 16777216.0f, 16777216.0f, 100 - 2147483647},  // saturated; bars kept exact in float
      {kNaN, -kInf, 100, 0, 2147483647},                    // NaN counts as 0; -inf saturates down
      {-0.25f, 0.0f, 125, -25, 100},                        // negative: a bar of negative height
  };
  int asked = 0;
  control.on_spectrum = [&](TestVisualization& c) {
    ++asked;
    for (int b = 0; b < 8; ++b) {
      c.spectrum_data[1][b] = bands[b].level;
      c.spectrum_data[2][b] = bands[b].peak;
    }
  };
  const auto calls = Record(control);
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(calls.size(), 1u + 2 * 8);
  EXPECT_EQ(calls[0].Type, Kind::SetSmoothingMode);
  EXPECT_EQ(calls[0].Smoothing, host::SmoothingMode::HighQuality);
  for (int b = 0; b < 8; ++b) {
    const GraphicsCall& fill = calls[1 + 2 * b];
    const GraphicsCall& line = calls[2 + 2 * b];
    ASSERT_EQ(fill.Type, Kind::FillRectangle) << "band " << b;
    ASSERT_EQ(line.Type, Kind::DrawLine) << "band " << b;
    EXPECT_EQ(fill.Rect, (host::RectangleF{static_cast<float>(b), bands[b].top, 1, bands[b].height})) << "band " << b;
    EXPECT_EQ(line.From, (host::Point{b, bands[b].line_y})) << "band " << b;
    EXPECT_EQ(line.To, (host::Point{b + 1, bands[b].line_y})) << "band " << b;
  }
}

TEST_F(PainterTest, WithoutAnAnswerBarsShowTheLastData) {
  TestVisualization control;
  control.Setup(8, 10);
  PickBands(loop, control, 8);
  control.spectrum_data[1][2] = 0.5f;
  const auto first = Only(Record(control), Kind::FillRectangle);
  const auto second = Only(Record(control), Kind::FillRectangle);
  EXPECT_EQ(first[2].Rect, second[2].Rect);
  EXPECT_EQ(second[2].Rect.Height, 5.0f);
}

TEST_F(PainterTest, ScopeDrawsLeftThenRightOneDotPerColumn) {
  TestVisualization control(Mode::SCOPE);
  control.Setup(4, 100);
  const std::vector<float> left{-1.0f, 0.0f, 1.0f, 0.5f};
  const std::vector<float> right{kNaN, -0.5f, kInf, 0.25f};
  int asked = 0;
  control.on_scope = [&](TestVisualization& c) {
    ++asked;
    c.UpdateScopeData(left, right);
  };
  const auto calls = Record(control);
  EXPECT_EQ(asked, 1);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].Smoothing, host::SmoothingMode::HighQuality);
  const auto fills = Only(calls, Kind::FillRectangle);
  // Non-finite samples draw no dot.
  const std::vector<host::RectangleF> expected{
      {0, -1, 1, 1}, {1, 49, 1, 1}, {2, 99, 1, 1}, {3, 74, 1, 1}, {1, 24, 1, 1}, {3, 61.5f, 1, 1},
  };
  ASSERT_EQ(fills.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(fills[i].Rect, expected[i]) << "dot " << i;
}

TEST_F(PainterTest, ScopeDrawsOnlyTheColumnsItHas) {
  TestVisualization control(Mode::SCOPE);
  control.Setup(6, 10);
  EXPECT_TRUE(Only(Record(control), Kind::FillRectangle).empty()) << "no samples yet";
  const std::vector<float> samples(6, 0.0f);
  control.UpdateScopeData(samples, samples);
  control.Setup(10, 10);  // grew; the host does not answer
  const auto fills = Only(Record(control), Kind::FillRectangle);
  EXPECT_EQ(fills.size(), 12u);
  for (const auto& f : fills) EXPECT_LT(f.Rect.X, 6.0f);
  control.Setup(0, 10);
  EXPECT_TRUE(Only(Record(control), Kind::FillRectangle).empty()) << "width 0 draws nothing";
}

TEST_F(PainterTest, ShortScopeArraysThrowAfterWritingWhatCameBefore) {
  TestVisualization control(Mode::SCOPE);
  control.Setup(5, 10);
  const std::vector<float> full{0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
  const std::vector<float> shorter{0.9f, 0.8f};
  EXPECT_THROW(control.UpdateScopeData(full, shorter), std::out_of_range);
  ASSERT_TRUE(control.wave_data);
  EXPECT_EQ((*control.wave_data)[0], (std::vector<float>{0.1f, 0.2f, 0.3f, 0.0f, 0.0f}));
  EXPECT_EQ((*control.wave_data)[1], (std::vector<float>{0.9f, 0.8f, 0.0f, 0.0f, 0.0f}));
  EXPECT_THROW(control.UpdateScopeData(shorter, full), std::out_of_range);
  EXPECT_EQ((*control.wave_data)[0], (std::vector<float>{0.9f, 0.8f, 0.0f, 0.0f, 0.0f}));
  EXPECT_EQ((*control.wave_data)[1], (std::vector<float>{0.1f, 0.2f, 0.0f, 0.0f, 0.0f}));
}

// Real pixels, through Cairo. The gradient ends in transparent white, so its bottom rows
// vanish on a light background; these frames are painted on black.
class PixelTest : public PainterTest {
 protected:
  static bool IsBackground(host::Color c) { return c == host::Color::Black; }
};

TEST_F(PixelTest, FullBarTallBarAndPeakOnTheTopRow) {
  TestVisualization control;
  control.BackColor(host::Color::Black);
  control.Setup(16, 40, host::Color::FromArgb(0, 0, 255));
  PickBands(loop, control, 8);  // 2 px per band
  control.spectrum_data[1][0] = 1.0f;   // full height
  control.spectrum_data[2][0] = 1.0f;
  control.spectrum_data[1][1] = 0.25f;  // 10 px
  control.spectrum_data[2][2] = 1.0f;   // a peak alone, on the top row
  const host::Image& frame = loop.Render(control);

  // Band 0 covers its two columns from the top row to the bottom row.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_FALSE(IsBackground(frame.Pixel(x, y))) << "bar 0 misses (" << x << "," << y << ")";
  // The gradient is strong at the top of the area and faint near the bottom.
  EXPECT_GT(frame.Pixel(0, 1).B, 220) << "the top of a full bar is near the fore colour";
  EXPECT_LT(frame.Pixel(0, 1).R, 40) << "the top of a full bar is near the fore colour";
  EXPECT_LT(frame.Pixel(0, 39).B, 20) << "the bottom of a bar is near transparent";
  // Band 1 is 10 px tall, drawn in the faint end of the gradient.
  EXPECT_TRUE(IsBackground(frame.Pixel(2, 29))) << "bar 1 is too tall";
  EXPECT_FALSE(IsBackground(frame.Pixel(2, 30))) << "bar 1 is too short";
  EXPECT_LT(frame.Pixel(3, 30).B, 100) << "a short bar shows the faint end of the gradient";
  // Band 2: a one-pixel peak line on row 0 and nothing below it.
  EXPECT_EQ(frame.Pixel(4, 0), host::Color::FromArgb(0, 0, 255)) << "peak 2 is not on the top row";
  EXPECT_TRUE(IsBackground(frame.Pixel(4, 1))) << "peak 2 is thicker than one pixel";
  // Peaks at level 0 lie just below the area: band 3 is background to the bottom row
  // (but for its first column, where the peak line of band 2 ends).
  for (int y = 0; y < 40; ++y) EXPECT_TRUE(IsBackground(frame.Pixel(7, y))) << "band 3 drew on row " << y;
}

TEST_F(PixelTest, HugeLevelsAreClippedNotWrapped) {
  TestVisualization control;
  control.BackColor(host::Color::Black);
  control.Setup(16, 40, host::Color::White);
  PickBands(loop, control, 8);
  control.spectrum_data[1][0] = kInf;
  control.spectrum_data[1][1] = 1e30f;
  control.spectrum_data[2][2] = 1e30f;
  const host::Image& frame = loop.Render(control);
  for (int y = 0; y < 40; ++y) {
    EXPECT_FALSE(IsBackground(frame.Pixel(0, y))) << "an infinite bar misses row " << y;
    EXPECT_FALSE(IsBackground(frame.Pixel(2, y))) << "a huge bar misses row " << y;
    EXPECT_TRUE(IsBackground(frame.Pixel(4, y))) << "a peak far above the area drew on row " << y;
  }
}

TEST_F(PixelTest, ScopeSamplesLandOnTheirRows) {
  TestVisualization control(Mode::SCOPE);
  control.Setup(3, 20, host::Color::White);
  const std::vector<float> left{0.0f, 1.0f, -1.0f};
  const std::vector<float> right{0.0f, 1.0f, -1.0f};
  control.on_scope = [&](TestVisualization& c) { c.UpdateScopeData(left, right); };
  control.BackColor(host::Color::Black);
  const host::Image& frame = loop.Render(control);
  auto painted_rows = [&](int x) {
    std::vector<int> rows;
    for (int y = 0; y < 20; ++y)
      if (!IsBackground(frame.Pixel(x, y))) rows.push_back(y);
    return rows;
  };
  EXPECT_EQ(painted_rows(0), std::vector<int>{9}) << "0 lands on row Height/2 - 1";
  EXPECT_EQ(painted_rows(1), std::vector<int>{19}) << "+1 lands on the bottom row";
  EXPECT_EQ(painted_rows(2), std::vector<int>{}) << "-1 lands above the top edge";
  EXPECT_EQ(frame.Pixel(0, 9), host::Color::White);
}


// The host's update handler may dispose or destroy the control inside its painter: the
// painter then stops, drawing nothing more (the ASan build checks that it reads nothing freed).
TEST_F(PainterTest, AnUpdateHandlerThatEndsTheControlEndsItsFrame) {
  for (Mode mode : {Mode::SPECTRUM, Mode::SCOPE})
    for (bool destroy : {false, true}) {
      auto control = std::make_unique<TestVisualization>(mode);
      control->Setup(64, 40);
      TestVisualization* painted = control.get();
      bool ended = false;
      const Visualization::UpdateHandler end([&] {
        ended = true;
        if (destroy)
          control.reset();
        else
          control->Dispose();
      });
      auto& update = mode == Mode::SPECTRUM ? control->SpectrumUpdateRequired : control->ScopeUpdateRequired;
      update += end;
      host::RecordingGraphics graphics;
      loop.Paint(*painted, graphics);
      SCOPED_TRACE(::testing::Message() << (mode == Mode::SPECTRUM ? "spectrum" : "scope") << (destroy ? ", destroyed" : ", disposed"));
      EXPECT_TRUE(ended);
      EXPECT_TRUE(graphics.Calls().empty()) << "drew " << graphics.Calls().size() << " calls after the control ended";
    }
}

}  // namespace
}  // namespace ZembraFunctions::testing
