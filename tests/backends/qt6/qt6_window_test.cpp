// A Visualization in a Qt window on a private Xvfb, driven with xdotool and checked on
// screenshots: spectrum bars, the scope after a left click, the band menu after a right
// click with "128 bands" checked, and 8 wide bands once "8 bands" is picked. Then the
// example program the same way, as a user starts it.
#include <QMenu>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>
#include <thread>

#include "test_visualization.h"
#include "qt6_env.h"

namespace ZembraFunctions::testing {
namespace {

const auto* const screen = ::testing::AddGlobalTestEnvironment(new QtOnXvfb);

using host::qt::ControlWidget;
using Mode = Visualization::VisualizationTypes;

constexpr int kWidth = 640, kHeight = 200;

// A part of the screen.
struct Area {
  int x = 0, y = 0, width = 0, height = 0;
};

bool Dark(Rgb c) { return c.r < 200 && c.g < 200 && c.b < 200; }

// Pixels per column of the area that stand out from the control's light background.
std::vector<int> DarkPerColumn(const Screenshot& shot, const Area& a) {
  std::vector<int> counts(static_cast<std::size_t>(a.width));
  for (int x = 0; x < a.width; ++x)
    for (int y = 0; y < a.height; ++y) counts[static_cast<std::size_t>(x)] += Dark(shot.At(a.x + x, a.y + y));
  return counts;
}

int Median(std::vector<int> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// Bars: most columns have a long run of shaded pixels.
bool ShowsBars(const Screenshot& shot, const Area& a) { return Median(DarkPerColumn(shot, a)) >= 20; }

// The scope: a dot or two per channel in nearly every column, never a bar.
bool ShowsScope(const Screenshot& shot, const Area& a) {
  const std::vector<int> counts = DarkPerColumn(shot, a);
  const auto dotted = std::count_if(counts.begin(), counts.end(), [](int n) { return n >= 1; });
  return *std::max_element(counts.begin(), counts.end()) <= 8 && dotted >= a.width * 8 / 10;
}

// Every band of the given width is one flat colour along each row looked at.
bool BandsAre(const Screenshot& s, const Area& a, int band_width) {
  for (int y = a.y; y < a.y + a.height; y += 7)
    for (int band = 0; band < a.width / band_width; ++band)
      for (int x = 1; x < band_width - 1; ++x)
        if (!(s.At(a.x + band * band_width + x, y) == s.At(a.x + band * band_width + 1, y))) return false;
  return true;
}

class QtWindowTest : public QtTest {
 protected:
  // Screenshots until one satisfies the check; the last one is saved if none did.
  bool Eventually(const std::string& what, const std::function<bool(const Screenshot&)>& check, Screenshot* last = nullptr) {
    Screenshot shot;
    const bool seen = PumpUntil([&] {
      shot = TestServer().Capture();
      return check(shot);
    });
    if (!seen) ADD_FAILURE() << what << " not seen; screenshot in " << shot.Save("qt_window_" + what);
    if (last) *last = std::move(shot);
    return seen;
  }
};

TEST_F(QtWindowTest, BarsThenScopeThenTheBandMenu) {
  TestVisualization control;
  control.on_spectrum = [](TestVisualization& c) {
    std::vector<float> bins(Visualization::SPECTRUM_BINS, 0.5f);
    c.UpdateSpectrumData(bins, bins);
  };
  control.on_scope = [](TestVisualization& c) {
    std::vector<float> wave(static_cast<std::size_t>(c.Width()));
    for (std::size_t x = 0; x < wave.size(); ++x) wave[x] = 0.8f * static_cast<float>(std::sin(x * 0.05));
    c.UpdateScopeData(wave, wave);
  };
  Owned<ControlWidget> widget(control);
  const host::Subscription refit = widget->SizeChanged.Subscribe(
      host::Delegate<void(host::UserControl&)>([&](host::UserControl&) { control.VisualizationType(control.VisualizationType()); }));
  ShowInWindow(widget.get(), kWidth, kHeight);
  control.Start();
  const QPoint origin = OnScreen(widget.get(), 0, 0);
  const Area area{origin.x(), origin.y(), kWidth, kHeight};

  ASSERT_TRUE(Eventually("bars", [&](const Screenshot& s) { return ShowsBars(s, area); }));

  Click(widget.get(), kWidth / 2, kHeight / 2, 1);
  ASSERT_TRUE(Eventually("scope", [&](const Screenshot& s) { return ShowsScope(s, area); }));

  Click(widget.get(), 40, 20, 3);
  ASSERT_TRUE(PumpUntil([&] { return widget->OpenMenu() && widget->OpenMenu()->windowHandle()->isExposed(); }))
      << "no menu showed";
  QMenu& menu = *widget->OpenMenu();
  const auto actions = menu.actions();
  ASSERT_EQ(actions.size(), 7);
  for (int i = 0; i < actions.size(); ++i) {
    EXPECT_EQ(actions[i]->text().toStdString(), std::to_string(8 << i) + " bands");
    EXPECT_EQ(actions[i]->isChecked(), i == 4) << actions[i]->text().toStdString();
  }
  // On the screen, the check mark is on "128 bands": ink in the indicator column of its row
  // and of no other. Fusion draws an empty box in grey, too light to count.
  std::vector<int> marked;
  Screenshot shot;
  ASSERT_TRUE(Eventually("menu", [&](const Screenshot& s) {
    marked.clear();
    for (int i = 0; i < actions.size(); ++i) {
      const QRect row = menu.actionGeometry(actions[i]);
      const QPoint at = OnScreen(&menu, row.x(), row.y());
      int ink = 0;
      for (int y = 0; y < row.height(); ++y)
        for (int x = 0; x < 26; ++x) {
          const Rgb c = s.At(at.x() + x, at.y() + y);
          ink += c.r < 100 && c.g < 100 && c.b < 100;
        }
      if (ink >= 6) marked.push_back(i);
    }
    return !marked.empty();
  }, &shot));
  EXPECT_EQ(marked, std::vector<int>{4}) << "the check mark is not on \"128 bands\" alone; screenshot in "
                                         << shot.Save("qt_window_menu");

  // Pick "8 bands", then step round to the spectrum again: scope, nothing, spectrum.
  const QRect first = menu.actionGeometry(actions[0]);
  Click(&menu, first.center().x(), first.center().y(), 1);
  ASSERT_TRUE(PumpUntil([&] { return !widget->OpenMenu() && TestVisualization::SpectrumBands() == 8; }))
      << "the pick did not reach the control, or the menu stayed";
  Click(widget.get(), kWidth / 2, kHeight / 2, 1);
  ASSERT_TRUE(PumpUntil([&] { return control.VisualizationType() == Mode::NOTHING; }));
  Click(widget.get(), kWidth / 2, kHeight / 2, 1);
  ASSERT_TRUE(PumpUntil([&] { return control.VisualizationType() == Mode::SPECTRUM; }));
  // At 8 bands each bar is 80 pixels wide: every row is constant within each band.
  EXPECT_TRUE(Eventually("8 bands", [&](const Screenshot& s) { return ShowsBars(s, area) && BandsAre(s, area, 80); }));
  TestVisualization::SpectrumBands(128);
}

#ifdef ZF_QT_EXAMPLE
// The example as a user starts it: a window of bars, which follow a resize.
TEST_F(QtWindowTest, TheExampleShowsBarsAndFollowsAResize) {
  const std::string display = "DISPLAY=" + TestServer().Display();
  Child example({ZF_QT_EXAMPLE}, {display, "QT_QPA_PLATFORM=xcb"}, -1, std::string(ZF_TEST_OUTPUT_DIR) + "/qt_example.stderr");
  auto xdotool = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return RunProgram(args, {display}, std::chrono::seconds(30));
  };
  const Finished found = xdotool({"search", "--sync", "--onlyvisible", "--name", "ZembraFunctions Qt 6 example"});
  ASSERT_EQ(found.exit_code, 0) << "no example window: " << found.err;
  const std::string window = found.out.substr(0, found.out.find('\n'));
  auto geometry = [&] {
    Area a;
    std::istringstream in(xdotool({"getwindowgeometry", "--shell", window}).out);
    for (std::string line; std::getline(in, line);) {
      const std::string key = line.substr(0, line.find('=')), value = line.substr(line.find('=') + 1);
      if (key == "X") a.x = std::stoi(value);
      if (key == "Y") a.y = std::stoi(value);
      if (key == "WIDTH") a.width = std::stoi(value);
      if (key == "HEIGHT") a.height = std::stoi(value);
    }
    return a;
  };
  // The example's colours: a dark background, bright bars.
  const Rgb back{16, 16, 24};
  auto bright_columns = [](const Screenshot& s, const Area& a) {
    int columns = 0;
    for (int x = 0; x < a.width; ++x)
      for (int y = 0; y < a.height; ++y)
        if (s.At(a.x + x, a.y + y).b > 120) {
          ++columns;
          break;
        }
    return columns;
  };
  Area a = geometry();
  ASSERT_EQ(a.width, 640);
  ASSERT_EQ(a.height, 200);
  EXPECT_TRUE(Eventually("example bars", [&](const Screenshot& s) { return bright_columns(s, a) >= 100; }));

  ASSERT_EQ(xdotool({"windowsize", window, "900", "300"}).exit_code, 0);
  ASSERT_TRUE(PumpUntil([&] {
    a = geometry();
    return a.width == 900 && a.height == 300;
  }));
  // Painted to the new edges: the frame's background reaches the far corner.
  EXPECT_TRUE(Eventually("example resized", [&](const Screenshot& s) {
    return s.At(a.x + a.width - 2, a.y + 1) == back && bright_columns(s, a) >= 100;
  }));
  EXPECT_TRUE(example.Running()) << "the example quit";
}
#endif

}  // namespace
}  // namespace ZembraFunctions::testing
