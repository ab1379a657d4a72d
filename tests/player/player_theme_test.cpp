// Themes: their names, the toolkit's colours made usable, and the maths behind the default:
// the spectrum's gradient fades towards transparent white, so on light grey low bars vanish
// and on a dark ground they stay.
#include <gtest/gtest.h>

#include "command/theme.h"

namespace ZembraFunctions::player {
namespace {

using ZembraFunctions::host::Color;

TEST(ThemeTest, NamesAndTheirColours) {
  EXPECT_EQ(ThemeNamed("dark"), Theme::Dark);
  EXPECT_EQ(ThemeNamed("plain"), Theme::Plain);
  EXPECT_EQ(ThemeNamed("system"), Theme::System);
  EXPECT_EQ(ThemeNamed("Dark"), std::nullopt);
  EXPECT_EQ(ThemeNamed(""), std::nullopt);
  EXPECT_EQ(FixedColors(Theme::Plain), (ThemeColors{Color::Black, Color::Control})) << "the control's own defaults";
  EXPECT_EQ(FixedColors(Theme::System), FixedColors(Theme::Dark));
}

TEST(ThemeTest, TheGradientMatchesWhatTheControlPaints) {
  // Pixels of a full bar read off a 100-pixel-high render with the plain theme, at the
  // centres of rows 16, 48, 72, 80 and 96: darkest at the top, at the bottom lighter than
  // the background itself.
  const struct {
    double depth;
    int grey;
  } plain[] = {{0.0, 0}, {0.165, 75}, {0.485, 181}, {0.725, 225}, {0.805, 233}, {0.965, 241}};
  for (const auto& p : plain) {
    const Color c = GradientOver(Color::Black, Color::Control, p.depth);
    EXPECT_NEAR(c.R, p.grey, 1) << "at " << p.depth;
    EXPECT_EQ(c.R, c.G);
    EXPECT_EQ(c.G, c.B);
  }
  EXPECT_EQ(GradientOver(Color::FromArgb(10, 200, 30), Color::Control, 0.0), Color::FromArgb(10, 200, 30));
  EXPECT_EQ(GradientOver(Color::FromArgb(10, 200, 30), Color::FromArgb(1, 2, 3), 1.0), Color::FromArgb(1, 2, 3));
}

TEST(ThemeTest, TheDefaultKeepsLowBarsVisibleWherePlainLosesThem) {
  // The bottom tenth of the view is all a quiet band shows.
  auto low_bar = [](ThemeColors t) { return Contrast(GradientOver(t.fore, t.back, 0.9), t.back); };
  const ThemeColors dark = FixedColors(Theme::Dark), plain = FixedColors(Theme::Plain);
  EXPECT_LT(low_bar(plain), 1.02) << "the reason for another default";
  EXPECT_GT(low_bar(dark), 1.25);
  EXPECT_GT(Contrast(dark.fore, dark.back), 7.0) << "the scope's dots and the bars' tops";
  EXPECT_NEAR(Contrast(Color::Black, Color::White), 21.0, 1e-9);
  EXPECT_DOUBLE_EQ(Contrast(Color::Control, Color::Control), 1.0);
}

TEST(ThemeTest, ToolkitColoursAreRoundedAndTheBackgroundMadeOpaque) {
  const double fore[4] = {0.18, 0.204, 0.212, 1.0}, back[4] = {0.965, 0.961, 0.957, 1.0};
  EXPECT_EQ(ToolkitColors(fore, back), (ThemeColors{Color::FromArgb(46, 52, 54), Color::FromArgb(246, 245, 244)}));
  // Half-transparent white over the dark theme's ground; the foreground keeps its alpha.
  const double see_through[4] = {1, 1, 1, 0.5}, faded_fore[4] = {1, 0, 0, 0.5};
  const ThemeColors t = ToolkitColors(faded_fore, see_through);
  EXPECT_EQ(t.fore, Color::FromArgb(128, 255, 0, 0));
  const Color dark = FixedColors(Theme::Dark).back;
  EXPECT_EQ(t.back, Color::FromArgb((255 + dark.R + 1) / 2, (255 + dark.G + 1) / 2, (255 + dark.B + 1) / 2));
  const double out_of_range[4] = {2, -1, 0.5, 3};
  EXPECT_EQ(ToolkitColors(out_of_range, out_of_range).back, Color::FromArgb(255, 0, 128));
}

}  // namespace
}  // namespace ZembraFunctions::player
