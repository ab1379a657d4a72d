// The Visualization in a GTK 4 window on a private Xvfb, driven with xdotool and checked on
// screenshots: spectrum bars, the scope after a left click, the band menu after a right
// click with "128 bands" checked, and 8 wide bands once "8 bands" is picked.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "gtk4_env.h"
#include <ZembraFunctions/visualization/visualization.h>

namespace ZembraFunctions::testing {
namespace {

constexpr int kWidth = 640, kHeight = 200;

// Fed from the derived class: a spectrum rising across the bins, so that every band has a
// height of its own, and a slow sine for the scope.
class FedView : public Visualization {
 public:
  FedView() {
    for (int i = 0; i < SPECTRUM_BINS; ++i) bins_[i] = 0.05f + 0.6f * static_cast<float>(i) / SPECTRUM_BINS;
    Start();
  }

 private:
  void FeedSpectrum() { UpdateSpectrumData(bins_, bins_); }
  void FeedScope() {
    wave_.resize(static_cast<std::size_t>(Width()));
    for (std::size_t x = 0; x < wave_.size(); ++x) wave_[x] = 0.5f * std::sin(static_cast<float>(x) / 40.0f);
    UpdateScopeData(wave_, wave_);
  }

  std::array<float, SPECTRUM_BINS> bins_{};
  std::vector<float> wave_;
  host::Subscription spectrum_ = SpectrumUpdateRequired.Subscribe({this, &FedView::FeedSpectrum});
  host::Subscription scope_ = ScopeUpdateRequired.Subscribe({this, &FedView::FeedScope});
};

bool Dark(Rgb c) { return c.r < 200 && c.g < 200 && c.b < 200; }

class Gtk4VisualizationTest : public Gtk4Test {
 protected:
  Gtk4VisualizationTest() {
    ShowInWindow(widget_.Widget(), kWidth, kHeight);
    origin_ = OnScreen(widget_.Widget(), 0, 0);
  }

  // Shaded pixels per column of the view.
  std::vector<int> DarkPerColumn(const Screenshot& shot) const {
    std::vector<int> counts(kWidth);
    for (int x = 0; x < kWidth; ++x)
      for (int y = 0; y < kHeight; ++y) counts[x] += Dark(At(shot, x, y));
    return counts;
  }
  Rgb At(const Screenshot& shot, int x, int y) const { return shot.At(origin_.first + x, origin_.second + y); }

  // Bars: most columns have a long run of shaded pixels.
  bool ShowsBars(const Screenshot& shot) const {
    std::vector<int> counts = DarkPerColumn(shot);
    std::nth_element(counts.begin(), counts.begin() + kWidth / 2, counts.end());
    return counts[kWidth / 2] >= 20;
  }
  // The scope: a dot or two per channel in nearly every column, never a bar.
  bool ShowsScope(const Screenshot& shot) const {
    const std::vector<int> counts = DarkPerColumn(shot);
    const auto dotted = std::count_if(counts.begin(), counts.end(), [](int n) { return n >= 1; });
    return *std::max_element(counts.begin(), counts.end()) <= 8 && dotted >= kWidth * 8 / 10;
  }
  // Each of the given number of bands is one bar: every row is constant within a band.
  bool ShowsBands(const Screenshot& shot, int bands) const {
    if (!ShowsBars(shot)) return false;
    const int width = kWidth / bands;
    for (int y = 0; y < kHeight; y += 5)
      for (int band = 0; band < bands; ++band)
        for (int x = 1; x < width - 1; ++x)
          if (!(At(shot, band * width + x, y) == At(shot, band * width + 1, y))) return false;
    return true;
  }

  // Shaded pixels left of an item's text, where its check mark goes.
  static int MarkInk(const Screenshot& shot, const PopoverItem& item) {
    GtkWidget* label = nullptr;
    for (GtkWidget* w = gtk_widget_get_first_child(item.button); w && !label; w = gtk_widget_get_next_sibling(w))
      if (GTK_IS_LABEL(w)) label = w;
    if (!label) return -1;
    const auto [x0, y0] = OnScreen(item.button, 0, 0);
    const auto [text_x, text_y] = OnScreen(label, 0, 0);
    const auto [x1, y1] = OnScreen(item.button, 0, gtk_widget_get_height(item.button));
    int ink = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < text_x; ++x) ink += Dark(shot.At(x, y));
    return ink;
  }

  FedView view_;
  host::gtk4::ControlWidget widget_{view_};
  std::pair<int, int> origin_;
};

TEST_F(Gtk4VisualizationTest, BarsThenScopeThenTheBandMenu) {
  ASSERT_TRUE(EventuallyShows("bars", [&](const Screenshot& s) { return ShowsBars(s) && !ShowsBands(s, 8); }));

  Click(widget_.Widget(), kWidth / 2, kHeight / 2, 1);
  ASSERT_TRUE(EventuallyShows("scope", [&](const Screenshot& s) { return ShowsScope(s); }));

  Click(widget_.Widget(), 40, 20, 3);
  ASSERT_TRUE(PumpUntil([&] {
    const auto items = PopoverItems(widget_.OpenMenu());
    return items.size() == 7 && gtk_widget_get_mapped(items.back().button);
  }));
  const std::vector<PopoverItem> items = PopoverItems(widget_.OpenMenu());
  const char* texts[] = {"8 bands", "16 bands", "32 bands", "64 bands", "128 bands", "256 bands", "512 bands"};
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].text, texts[i]);
    EXPECT_EQ(items[i].checked, i == 4) << texts[i];
  }
  // And on the screen: a mark beside "128 bands" alone.
  Screenshot shot;
  EXPECT_TRUE(EventuallyShows("menu", [&](const Screenshot& s) {
    for (std::size_t i = 0; i < items.size(); ++i)
      if ((MarkInk(s, items[i]) > 0) != (i == 4)) return false;
    return true;
  }, &shot));

  // Pick "8 bands", then step round to the spectrum again: scope, nothing, spectrum.
  Click(items[0].button, gtk_widget_get_width(items[0].button) / 2.0, gtk_widget_get_height(items[0].button) / 2.0, 1);
  ASSERT_TRUE(PumpUntil([&] { return widget_.OpenMenu() == nullptr; }));
  Click(widget_.Widget(), kWidth / 2, kHeight / 2, 1);
  Click(widget_.Widget(), kWidth / 2, kHeight / 2, 1);
  // At 8 bands each bar is 80 pixels wide.
  EXPECT_TRUE(EventuallyShows("8_bands", [&](const Screenshot& s) { return ShowsBands(s, 8); }));
}

}  // namespace
}  // namespace ZembraFunctions::testing
