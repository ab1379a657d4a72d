// zembra-player in a real window on a private Xvfb, driven with xdotool and checked on
// screenshots: spectrum bars, the scope after a left click, the band menu after a right
// click with "128 bands" checked, and 8 wide bands once "8 bands" is picked.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include "backends/support/xvfb.h"
#include "player_files.h"
#include "player_run.h"

namespace ZembraFunctions::player {
namespace {

using ZembraFunctions::testing::Child;
using ZembraFunctions::testing::Finished;
using ZembraFunctions::testing::Rgb;
using ZembraFunctions::testing::RunProgram;
using ZembraFunctions::testing::Screenshot;
using ZembraFunctions::testing::Xvfb;

constexpr int kWidth = 640, kHeight = 200;
const Rgb kBack{240, 240, 240};

struct Area {
  int x = 0, y = 0, width = 0, height = 0;
};

bool Dark(Rgb c) { return c.r < 200 && c.g < 200 && c.b < 200; }

// Pixels per column of the window that stand out from the background.
std::vector<int> DarkPerColumn(const Screenshot& shot, const Area& a) {
  std::vector<int> counts(a.width);
  for (int x = 0; x < a.width; ++x)
    for (int y = 0; y < a.height; ++y) counts[x] += Dark(shot.At(a.x + x, a.y + y));
  return counts;
}

int Median(std::vector<int> v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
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

class PlayerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<std::string> env = {"DISPLAY=" + x_.Display(), "WAYLAND_DISPLAY=", "GDK_BACKEND=x11", "NO_AT_BRIDGE=1",
                                          "GSETTINGS_BACKEND=memory", "GTK_THEME=Adwaita"};
    std::filesystem::create_directories(ZF_TEST_OUTPUT_DIR);
    // The plain theme: dark marks on light grey, which the checks below look for.
    player_ = std::make_unique<Child>(
        std::vector<std::string>{ZEMBRA_PLAYER_PATH, "--silent", "--size", "640x200", "--theme", "plain"}, env, -1,
        std::string(ZF_TEST_OUTPUT_DIR) + "/player_window_test.stderr");
    const Finished found = Xdotool({"search", "--sync", "--onlyvisible", "--name", "built-in signal - zembra-player"});
    ASSERT_EQ(found.exit_code, 0) << "no player window: " << found.err;
    window_ = found.out.substr(0, found.out.find('\n'));
    const Finished geometry = Xdotool({"getwindowgeometry", "--shell", window_});
    std::istringstream in(geometry.out);
    for (std::string line; std::getline(in, line);) {
      const std::string key = line.substr(0, line.find('=')), value = line.substr(line.find('=') + 1);
      if (key == "X") area_.x = std::stoi(value);
      if (key == "Y") area_.y = std::stoi(value);
      if (key == "WIDTH") area_.width = std::stoi(value);
      if (key == "HEIGHT") area_.height = std::stoi(value);
    }
    ASSERT_EQ(area_.width, kWidth);
    ASSERT_EQ(area_.height, kHeight);
  }

  Finished Xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return RunProgram(args, {"DISPLAY=" + x_.Display()}, std::chrono::seconds(30));
  }

  void ClickAt(int x, int y, int button) {
    const Finished clicked = Xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", std::to_string(button)});
    ASSERT_EQ(clicked.exit_code, 0) << clicked.err;
  }

  // Screenshots until one satisfies the check; the last one is saved if none did.
  bool Eventually(const std::string& what, const std::function<bool(const Screenshot&)>& check, Screenshot* last = nullptr) {
    Screenshot shot;
    for (int attempt = 0; attempt < 50; ++attempt) {
      shot = x_.Capture();
      if (check(shot)) {
        if (last) *last = std::move(shot);
        return true;
      }
      ASSERT_RUNNING();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << what << " not seen; screenshot in " << shot.Save("player_window_" + what);
    return false;
  }

  void ASSERT_RUNNING() { EXPECT_TRUE(player_->Running()) << "the player quit"; }

  Xvfb x_{1024, 768};
  std::unique_ptr<Child> player_;
  std::string window_;
  Area area_;
};

// The open menu: the white area, its items as bands of ink, and for each item the ink
// in its first cluster of columns, the check box, which a check mark fills.
struct MenuRows {
  std::vector<std::pair<int, int>> rows;  // first and last screen row of each item's ink
  std::vector<int> box_ink;
  int text_column = 0;  // right of every box
};

MenuRows FindMenu(const Screenshot& shot) {
  MenuRows m;
  int x0 = shot.width, y0 = shot.height, x1 = -1, y1 = -1;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      if (shot.At(x, y) == Rgb{255, 255, 255}) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
  if (x1 < 0) return m;
  auto ink_in_row = [&](int y) {
    for (int x = x0; x <= x1; ++x)
      if (Dark(shot.At(x, y))) return true;
    return false;
  };
  for (int y = y0; y <= y1; ++y) {
    if (!ink_in_row(y)) continue;
    if (m.rows.empty() || m.rows.back().second != y - 1) m.rows.push_back({y, y});
    m.rows.back().second = y;
  }
  for (const auto& [top, bottom] : m.rows) {
    auto column_has_ink = [&](int x) {
      for (int y = top; y <= bottom; ++y)
        if (Dark(shot.At(x, y))) return true;
      return false;
    };
    int x = x0;
    while (x <= x1 && !column_has_ink(x)) ++x;
    int ink = 0, gap = 0;
    for (; x <= x1 && gap < 3; ++x) {
      if (!column_has_ink(x)) {
        ++gap;
        continue;
      }
      gap = 0;
      for (int y = top; y <= bottom; ++y) ink += Dark(shot.At(x, y));
    }
    m.box_ink.push_back(ink);
    m.text_column = std::max(m.text_column, x);
  }
  return m;
}

TEST_F(PlayerWindowTest, BarsThenScopeThenTheBandMenu) {
  ASSERT_TRUE(Eventually("bars", [&](const Screenshot& s) { return ShowsBars(s, area_); }));

  ClickAt(area_.x + kWidth / 2, area_.y + kHeight / 2, 1);
  ASSERT_TRUE(Eventually("scope", [&](const Screenshot& s) { return ShowsScope(s, area_); }));

  ClickAt(area_.x + 40, area_.y + 20, 3);
  Screenshot shot;
  MenuRows menu;
  ASSERT_TRUE(Eventually("menu", [&](const Screenshot& s) {
    menu = FindMenu(s);
    return menu.rows.size() == 7;
  }, &shot)) << "menu rows: " << menu.rows.size();
  // An empty box has its outline only; the checked one has half as much ink again, or more.
  const int empty_box = *std::min_element(menu.box_ink.begin(), menu.box_ink.end());
  std::vector<int> marked;
  for (std::size_t i = 0; i < menu.box_ink.size(); ++i)
    if (menu.box_ink[i] > empty_box * 3 / 2) marked.push_back(static_cast<int>(i));
  EXPECT_EQ(marked, std::vector<int>{4}) << "the check mark is not on \"128 bands\" alone; screenshot in "
                                         << shot.Save("player_window_menu");

  // Pick "8 bands", then step round to the spectrum again: scope, nothing, spectrum.
  const auto [top, bottom] = menu.rows[0];
  ClickAt(menu.text_column + 10, (top + bottom) / 2, 1);
  ASSERT_TRUE(Eventually("menu closed", [&](const Screenshot& s) { return FindMenu(s).rows.empty(); }));
  ClickAt(area_.x + kWidth / 2, area_.y + kHeight / 2, 1);
  ClickAt(area_.x + kWidth / 2, area_.y + kHeight / 2, 1);
  // At 8 bands each bar is 80 pixels wide: every row is constant within each band.
  ASSERT_TRUE(Eventually("8 bands", [&](const Screenshot& s) {
    if (!ShowsBars(s, area_)) return false;
    for (int y = area_.y; y < area_.y + kHeight; y += 7)
      for (int band = 0; band < 8; ++band)
        for (int x = 1; x < 79; ++x)
          if (!(s.At(area_.x + band * 80 + x, y) == s.At(area_.x + band * 80 + 1, y))) return false;
    return true;
  }));
}

// A read error partway through a file: one line on stderr in the form --render uses,
// the window's title says so, and the window stays open.
TEST(PlayerWindowErrorTest, AReadErrorIsToldAndTheWindowStays) {
  Xvfb x(800, 600);
  testing::TempDir dir;
  const std::string file =
      testing::Truncate(testing::WriteTone(dir / "cut.flac", 1.0, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16), 0.5);
  std::filesystem::create_directories(ZF_TEST_OUTPUT_DIR);
  const std::string err = std::string(ZF_TEST_OUTPUT_DIR) + "/player_window_error_test.stderr";
  Child player({ZEMBRA_PLAYER_PATH, "--silent", file},
               {"DISPLAY=" + x.Display(), "WAYLAND_DISPLAY=", "GDK_BACKEND=x11", "NO_AT_BRIDGE=1",
                "GSETTINGS_BACKEND=memory", "GTK_THEME=Adwaita"},
               -1, err);
  const Finished found = RunProgram({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^cut\\.flac - zembra-player - stopped: "},
                                    {"DISPLAY=" + x.Display()}, std::chrono::seconds(30));
  ASSERT_EQ(found.exit_code, 0) << "no window title told of the error";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(player.Running()) << "the player quit";

  std::istringstream lines(testing::ReadFile(err));
  std::vector<std::string> ours;
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("zembra-player")) ours.push_back(line);
  ASSERT_EQ(ours.size(), 1u) << testing::ReadFile(err);
  EXPECT_EQ(ours[0].rfind("zembra-player: " + file + ": ", 0), 0u) << ours[0];
  EXPECT_NE(ours[0].find(" after 0."), std::string::npos) << ours[0];
  EXPECT_EQ(ours[0].find("rror : "), std::string::npos) << ours[0];
}

}  // namespace
}  // namespace ZembraFunctions::player
