// The pixel mask a kept frame is repainted through, against a plain grid of booleans: boxes
// across word and tile edges, an area away from the origin, queries partly outside it, and a
// mask reset and used again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "host/pixels/mask.h"
#include "host/pixels/pixel_fill.h"

namespace ZembraFunctions::host::pixel {
namespace {

class Grid {
 public:
  explicit Grid(const Bounds& area)
      : area_(area), set_(static_cast<std::size_t>((area.x1 - area.x0) * (area.y1 - area.y0))) {}
  void Add(int x0, int y0, int x1, int y1) {
    for (int y = std::max(y0, area_.y0); y < std::min(y1, area_.y1); ++y)
      for (int x = std::max(x0, area_.x0); x < std::min(x1, area_.x1); ++x) set_[Index(x, y)] = true;
  }
  bool Test(int x, int y) const {
    return x >= area_.x0 && x < area_.x1 && y >= area_.y0 && y < area_.y1 && set_[Index(x, y)];
  }

 private:
  std::size_t Index(int x, int y) const {
    return static_cast<std::size_t>((y - area_.y0) * (area_.x1 - area_.x0) + (x - area_.x0));
  }
  Bounds area_;
  std::vector<bool> set_;
};

// The stretches of row y inside [x0, x1) as the grid holds them.
std::vector<std::pair<int, int>> Stretches(const Grid& grid, int y, int x0, int x1) {
  std::vector<std::pair<int, int>> out;
  for (int x = x0; x < x1; ++x) {
    if (!grid.Test(x, y)) continue;
    if (!out.empty() && out.back().second == x)
      ++out.back().second;
    else
      out.emplace_back(x, x + 1);
  }
  return out;
}

struct Case {
  const char* name;
  Bounds area;
  int boxes;
  int widest, tallest;
};

class PixelMaskTest : public testing::TestWithParam<Case> {};

TEST_P(PixelMaskTest, AnswersAsAGridOfItsPixels) {
  const Case& c = GetParam();
  std::mt19937 random(7);
  Mask mask;
  // Twice over one mask: the second round starts from a reset that keeps the storage.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    mask.Reset(c.area);
    Grid grid(c.area);
    const int w = c.area.x1 - c.area.x0, h = c.area.y1 - c.area.y0;
    auto coordinate = [&](int low, int size) { return low - 3 + static_cast<int>(random() % (size + 6)); };
    for (int i = 0; i < c.boxes; ++i) {
      const int x = coordinate(c.area.x0, w), y = coordinate(c.area.y0, h);
      const int bw = 1 + static_cast<int>(random() % c.widest), bh = 1 + static_cast<int>(random() % c.tallest);
      mask.Add(x, y, x + bw, y + bh);
      grid.Add(x, y, x + bw, y + bh);
    }
    for (int y = c.area.y0 - 1; y <= c.area.y1; ++y)
      for (int x = c.area.x0 - 1; x <= c.area.x1; ++x) ASSERT_EQ(mask.Test(x, y), grid.Test(x, y)) << x << "," << y;

    // The added boxes cover the set pixels and nothing else.
    if (mask.Listed()) {
      Grid listed(c.area);
      for (const Bounds& b : mask.Added()) listed.Add(b.x0, b.y0, b.x1, b.y1);
      for (int y = c.area.y0; y < c.area.y1; ++y)
        for (int x = c.area.x0; x < c.area.x1; ++x) ASSERT_EQ(listed.Test(x, y), grid.Test(x, y)) << x << "," << y;
    }

    // Rectangles of every width up to a few words, anywhere, some partly outside.
    for (int q = 0; q < 300; ++q) {
      const int x0 = coordinate(c.area.x0, w), y0 = coordinate(c.area.y0, h);
      const int x1 = x0 + 1 + static_cast<int>(random() % 200), y1 = y0 + 1 + static_cast<int>(random() % 40);
      bool any = false;
      std::vector<std::vector<std::pair<int, int>>> expected(static_cast<std::size_t>(y1 - y0));
      for (int y = y0; y < y1; ++y) {
        expected[static_cast<std::size_t>(y - y0)] = Stretches(grid, y, x0, x1);
        any = any || !expected[static_cast<std::size_t>(y - y0)].empty();
      }
      EXPECT_EQ(mask.Any(x0, y0, x1, y1), any);

      std::vector<std::vector<std::pair<int, int>>> in(expected.size());
      mask.ForEachRunIn(x0, y0, x1, y1, [&](int y, int a, int b) {
        ASSERT_TRUE(y >= y0 && y < y1);
        in[static_cast<std::size_t>(y - y0)].emplace_back(a, b);
      });
      // Stretches may come split at word edges; joined they must be the grid's.
      for (auto& row : in) {
        std::vector<std::pair<int, int>> joined;
        for (const auto& s : row) {
          if (!joined.empty() && joined.back().second == s.first)
            joined.back().second = s.second;
          else
            joined.push_back(s);
        }
        row = joined;
      }
      EXPECT_EQ(in, expected) << "ForEachRunIn " << x0 << "," << y0 << " " << x1 << "," << y1;

      for (int y = y0; y < y1; ++y) {
        std::vector<std::pair<int, int>> row;
        mask.ForEachRun(y, x0, x1, [&](int a, int b) { row.emplace_back(a, b); });
        EXPECT_EQ(row, expected[static_cast<std::size_t>(y - y0)]) << "ForEachRun row " << y;
      }

      int top = y0, bottom = y1;
      if (mask.Narrow(x0, top, x1, bottom)) {
        for (int y = y0; y < y1; ++y) {
          if (y < top || y >= bottom) {
            EXPECT_TRUE(expected[static_cast<std::size_t>(y - y0)].empty()) << y;
          }
        }
      } else {
        EXPECT_FALSE(any);
      }
    }

    // Boxes tile exactly the set pixels inside the area.
    std::vector<Bounds> boxes;
    mask.Boxes(c.area, boxes);
    Grid tiled(c.area);
    for (const Bounds& b : boxes) {
      for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) ASSERT_FALSE(tiled.Test(x, y)) << "overlap at " << x << "," << y;
      tiled.Add(b.x0, b.y0, b.x1, b.y1);
    }
    for (int y = c.area.y0; y < c.area.y1; ++y)
      for (int x = c.area.x0; x < c.area.x1; ++x) ASSERT_EQ(tiled.Test(x, y), grid.Test(x, y)) << x << "," << y;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PixelMaskTest,
    testing::Values(Case{"Bars", {0, 0, 640, 200}, 60, 18, 60}, Case{"Dots", {0, 0, 640, 200}, 900, 1, 2},
                    Case{"AwayFromTheOrigin", {37, 11, 301, 150}, 120, 70, 12},
                    Case{"WideBoxes", {5, 3, 1000, 90}, 25, 400, 9}, Case{"OneWordWide", {70, 0, 110, 64}, 40, 9, 20},
                    Case{"Crowded", {0, 0, 200, 130}, 3000, 6, 6}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Clearing through a mask sets exactly its pixels, whether it clears the boxes it keeps or,
// with too many to keep, the stretches of its rows.
TEST(PixelMask, ClearSetsExactlyTheMasksPixels) {
  for (const int boxes : {50, 40000}) {
    SCOPED_TRACE(boxes);
    const Bounds area{3, 2, 403, 402};
    Mask mask;
    mask.Reset(area);
    Grid grid(area);
    std::mt19937 random(11);
    for (int i = 0; i < boxes; ++i) {
      const int x = static_cast<int>(random() % 410), y = static_cast<int>(random() % 410);
      const int w = boxes > 1000 ? 1 : 1 + static_cast<int>(random() % 30), h = 1 + static_cast<int>(random() % 3);
      mask.Add(x, y, x + w, y + h);
      grid.Add(x, y, x + w, y + h);
    }
    EXPECT_EQ(mask.Listed(), boxes < 1000);
    EXPECT_EQ(mask.Added().empty(), boxes > 1000);
    std::vector<std::uint32_t> pixels(410 * 410, 0x11223344u);
    Target target{pixels.data(), 410, area.x0, area.y0, area.x1, area.y1, &mask};
    Clear(target, 0xff000000u);
    for (int y = 0; y < 410; ++y)
      for (int x = 0; x < 410; ++x)
        ASSERT_EQ(pixels[static_cast<std::size_t>(y * 410 + x)], grid.Test(x, y) ? 0xff000000u : 0x11223344u)
            << x << "," << y;
  }
}

}  // namespace
}  // namespace ZembraFunctions::host::pixel
