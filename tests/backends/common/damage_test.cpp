// The tiles a frame's painting touches: every pixel a call may paint (anti-aliased edges and
// both ends of lines included, at the scale factor) lies in a touched tile, nothing outside
// the frame is touched, and every call reaches the Graphics underneath unchanged. From them,
// what a frame must clear and where two frames differ.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "common/damage.h"
#include <ZembraFunctions/host/toolkit.h>

namespace ZembraFunctions::host::pixel {
namespace {

using Tiles = std::set<std::pair<int, int>>;  // (column, row)

Tiles TouchedOf(const Damage& d) {
  Tiles t;
  for (int r = 0; r < d.Rows(); ++r)
    for (int c = 0; c < d.Columns(); ++c)
      if (d.Touched(c, r)) t.insert({c, r});
  return t;
}

// A 200 x 40 frame: columns of 64 (the last 8 wide), rows of 16 (the last 8 high).
constexpr int kWidth = 200, kHeight = 40;

TEST(DamageTest, TouchesTheTilesAPixelRangeCovers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* what;
    double x0, y0, x1, y1;
    Tiles tiles;
  } cases[] = {
      {"inside one tile", 1, 1, 10, 10, {{0, 0}}},
      {"up to a tile's edge, not past it", 0, 0, 64, 16, {{0, 0}}},
      {"one pixel past the edge", 0, 0, 65, 17, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
      {"a fraction past the edge", 63.5, 15.5, 64.25, 16.25, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
      {"the last, narrow tiles", 195, 35, 199, 39, {{3, 2}}},
      {"partly outside, clipped", -50, -50, 3, 3, {{0, 0}}},
      {"wholly outside", 300, 0, 400, 10, {}},
      {"empty", 10, 10, 10, 20, {}},
      {"not a number: everything", nan, 0, 10, 10,
       {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {0, 2}, {1, 2}, {2, 2}, {3, 2}}},
  };
  for (const auto& c : cases) {
    Damage d;
    d.Reset(kWidth, kHeight, Color::Black);
    d.Touch(c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(TouchedOf(d), c.tiles) << c.what;
  }
}

TEST(DamageTest, ResetForgetsAndComparesSizeAndBackground) {
  Damage a, b;
  a.Reset(kWidth, kHeight, Color::Black);
  a.Touch(0, 0, 10, 10);
  a.Reset(kWidth, kHeight, Color::Black);
  EXPECT_TRUE(TouchedOf(a).empty());
  b.Reset(kWidth, kHeight, Color::Black);
  EXPECT_TRUE(a.Comparable(b));
  b.Reset(kWidth, kHeight, Color::White);
  EXPECT_FALSE(a.Comparable(b)) << "another background differs where neither painted";
  b.Reset(kWidth - 1, kHeight, Color::Black);
  EXPECT_FALSE(a.Comparable(b));
}

TEST(DamageTest, TheGraphicsTouchesWhatItsCallsMayPaintAtTheScale) {
  const SolidBrush brush(Color::White);
  const Pen pen(Color::White);
  const struct {
    const char* what;
    int scale;
    void (*draw)(Graphics&, const Brush&, const Pen&);
    Tiles tiles;
  } cases[] = {
      // Two spare pixels around every shape cover anti-aliased edges.
      {"a fill well inside a tile", 1, [](Graphics& g, const Brush& b, const Pen&) { g.FillRectangle(b, 10, 4, 20, 8); },
       {{0, 0}}},
      {"a fill whose edge pixels may bleed over", 1,
       [](Graphics& g, const Brush& b, const Pen&) { g.FillRectangle(b, 10, 4, 52.5f, 8); }, {{0, 0}, {1, 0}}},
      {"a fill doubled", 2, [](Graphics& g, const Brush& b, const Pen&) { g.FillRectangle(b, 10, 4, 20, 8); },
       {{0, 0}, {0, 1}}},
      // Pixel 62 and its spare two reach column 1, pixel 61's would not.
      {"a line with its end pixel", 1, [](Graphics& g, const Brush&, const Pen& p) { g.DrawLine(p, 50, 0, 62, 0); },
       {{0, 0}, {1, 0}}},
      {"a line drawn backwards", 1, [](Graphics& g, const Brush&, const Pen& p) { g.DrawLine(p, 150, 30, 140, 20); },
       {{2, 1}, {2, 2}}},
      {"an empty fill", 1, [](Graphics& g, const Brush& b, const Pen&) { g.FillRectangle(b, 10, 10, 0, 5); }, {}},
  };
  for (const auto& c : cases) {
    Damage d;
    d.Reset(kWidth * c.scale, kHeight * c.scale, Color::Black);
    RecordingGraphics recorded;
    DamageGraphics tracked(recorded, d, c.scale);
    c.draw(tracked, brush, pen);
    EXPECT_EQ(TouchedOf(d), c.tiles) << c.what;
    EXPECT_EQ(recorded.Calls().size(), 1u) << c.what << ": the call did not reach the Graphics underneath";
  }
  // Smoothing passes through too.
  Damage d;
  d.Reset(kWidth, kHeight, Color::Black);
  RecordingGraphics recorded;
  DamageGraphics tracked(recorded, d, 1);
  tracked.SmoothingMode(SmoothingMode::HighQuality);
  EXPECT_EQ(recorded.SmoothingMode(), SmoothingMode::HighQuality);
  EXPECT_EQ(tracked.SmoothingMode(), SmoothingMode::HighQuality);
}

TEST(DamageTest, AddingTouchesWhatEitherTouched) {
  Damage a, b;
  a.Reset(kWidth, kHeight, Color::Black);
  b.Reset(kWidth, kHeight, Color::Black);
  a.Touch(1, 1, 2, 2);
  b.Touch(70, 20, 71, 21);
  a.Add(b);
  EXPECT_EQ(TouchedOf(a), (Tiles{{0, 0}, {1, 1}}));
  EXPECT_EQ(TouchedOf(b), (Tiles{{1, 1}})) << "the one added is left as it was";
}

TEST(DamageTest, TouchedBoxesJoinSideBySideTilesAndStopAtTheFrame) {
  Damage d;
  d.Reset(kWidth, kHeight, Color::Black);
  std::vector<char> scratch;
  std::vector<Box> boxes;
  TouchedBoxes(d, scratch, boxes);
  EXPECT_TRUE(boxes.empty());
  d.Touch(10, 2, 140, 4);    // columns 0-2 of row 0
  d.Touch(195, 2, 199, 4);   // column 3 of row 0, the narrow one
  d.Touch(70, 36, 80, 38);   // column 1 of row 2, the short one
  TouchedBoxes(d, scratch, boxes);
  EXPECT_EQ(boxes, (std::vector<Box>{{0, 0, 200, 16}, {64, 32, 128, 40}}));
}

// Two frames of a 200 x 40 background with some pixels painted, and their damage.
struct Frames {
  std::vector<std::uint32_t> now = std::vector<std::uint32_t>(kWidth * kHeight, 0xff000000),
                             then = std::vector<std::uint32_t>(kWidth * kHeight, 0xff000000);
  Damage now_damage, then_damage;
  std::vector<char> scratch;
  std::vector<Box> boxes;
  Frames() {
    now_damage.Reset(kWidth, kHeight, Color::Black);
    then_damage.Reset(kWidth, kHeight, Color::Black);
  }
  static void Paint(std::vector<std::uint32_t>& pixels, Damage& damage, int x, int y, std::uint32_t colour) {
    pixels[static_cast<std::size_t>(y) * kWidth + x] = colour;
    damage.Touch(x, y, x + 1, y + 1);
  }
  const std::vector<Box>& Changed(Box area = {0, 0, kWidth, kHeight}) {
    ChangedBoxes(now_damage, {reinterpret_cast<const unsigned char*>(now.data()), 4 * kWidth}, then_damage,
                 {reinterpret_cast<const unsigned char*>(then.data()), 4 * kWidth}, area, scratch, boxes);
    return boxes;
  }
};

TEST(DamageTest, ChangedBoxesAreTheTilesWhosePixelsDiffer) {
  Frames f;
  EXPECT_TRUE(f.Changed().empty()) << "two backgrounds";
  // Painted alike in both: touched, but the same.
  Frames::Paint(f.now, f.now_damage, 5, 5, 0xffff0000);
  Frames::Paint(f.then, f.then_damage, 5, 5, 0xffff0000);
  EXPECT_TRUE(f.Changed().empty());
  // Painted only before: that tile must go back to the background.
  Frames::Paint(f.then, f.then_damage, 100, 20, 0xff00ff00);
  EXPECT_EQ(f.Changed(), (std::vector<Box>{{64, 16, 128, 32}}));
  // Painted differently in the next tile: one run of two tiles.
  Frames::Paint(f.now, f.now_damage, 130, 31, 0xff0000ff);
  EXPECT_EQ(f.Changed(), (std::vector<Box>{{64, 16, 192, 32}}));
  // The last pixel of the frame, in its narrow, short tile.
  Frames::Paint(f.now, f.now_damage, 199, 39, 0xffffffff);
  EXPECT_EQ(f.Changed(), (std::vector<Box>{{64, 16, 192, 32}, {192, 32, 200, 40}}));
  // Only inside the area asked about, clipped to it.
  EXPECT_EQ(f.Changed({100, 20, 150, 200}), (std::vector<Box>{{100, 20, 150, 32}}));
  EXPECT_TRUE(f.Changed({0, 0, 60, 40}).empty());
}

}  // namespace
}  // namespace ZembraFunctions::host::pixel
