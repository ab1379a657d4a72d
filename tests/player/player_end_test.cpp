// zembra-player's window on a private Xvfb at the end of its list and under the keys for
// its settings: the title says the list ended and the peaks sink into silence, n and p do
// what that title says, --loop plays the list again, --quit-at-end closes the window, and
// +, -, v, l, t and a change the view and are told in the title while changed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "backends/support/xvfb.h"
#include "player_desktop.h"
#include "player_files.h"
#include "player_run.h"

namespace ZembraFunctions::player {
namespace {

using namespace std::chrono_literals;
using ZembraFunctions::testing::Child;
using ZembraFunctions::testing::Finished;
using ZembraFunctions::testing::RunProgram;
using ZembraFunctions::testing::Xvfb;
using testing::TempDir;

class PlayerEndTest : public ::testing::Test {
 protected:
  void Start(std::vector<std::string> args) {
    const std::vector<std::string> env = {"DISPLAY=" + x_.Display(), "WAYLAND_DISPLAY=", "GDK_BACKEND=x11",
                                          "NO_AT_BRIDGE=1", "GSETTINGS_BACKEND=memory", "GTK_THEME=Adwaita"};
    args.insert(args.begin(), {ZEMBRA_PLAYER_PATH, "--silent", "--size", "320x100"});
    player_ = std::make_unique<Child>(args, env);
  }

  Finished Xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return RunProgram(args, {"DISPLAY=" + x_.Display()}, std::chrono::seconds(30));
  }

  // Whether the player's window comes to be titled title exactly.
  bool TitleBecomes(const std::string& title, std::chrono::milliseconds within = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    std::string last;
    do {
      const Finished found = Xdotool({"search", "--onlyvisible", "--name", "zembra-player"});
      if (found.exit_code == 0) {
        window_ = found.out.substr(0, found.out.find('\n'));
        last = Xdotool({"getwindowname", window_}).out;
        if (!last.empty() && last.back() == '\n') last.pop_back();
        if (last == title) return true;
      }
      std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < deadline && player_->Running());
    ADD_FAILURE() << "the window is not titled '" << title << "' but '" << last << "'"
                  << (player_->Running() ? "" : " (the player quit)");
    return false;
  }

  void Key(const std::string& key) {
    const Finished pressed = Xdotool({"windowfocus", "--sync", window_, "key", key});
    ASSERT_EQ(pressed.exit_code, 0) << pressed.err;
  }

  // The heights above the bottom edge of the window's pixels that are not the dark theme's
  // background, added up: peak lines sinking make it smaller.
  std::size_t LitHeight() {
    const ZembraFunctions::testing::Screenshot shot = x_.Capture();
    std::size_t lit = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 320; ++x) lit += !(shot.At(x, y) == ZembraFunctions::testing::Rgb{0x10, 0x14, 0x18}) * (100 - y);
    return lit;
  }

  std::string List(int files, double seconds) {
    std::filesystem::create_directories(dir_ / "list");
    for (int i = 1; i <= files; ++i) testing::WriteSine(dir_ / ("list/" + std::to_string(i) + ".wav"), 300.0 * i, seconds);
    return dir_ / "list";
  }

  Xvfb x_{640, 480};
  TempDir dir_;
  std::unique_ptr<Child> player_;
  std::string window_;
};

TEST_F(PlayerEndTest, TheEndIsToldAndSinksAndNAndPDoWhatTheTitleSays) {
  Start({List(2, 0.5)});
  ASSERT_TRUE(TitleBecomes("1.wav (1 of 2) - zembra-player"));
  const std::string ended = "end of the list - zembra-player - n plays it from the start, p the last file again";
  ASSERT_TRUE(TitleBecomes(ended));
  // The bars go at once; the peak lines sink after them until nothing is left.
  std::this_thread::sleep_for(300ms);
  const std::size_t sinking = LitHeight();
  EXPECT_GT(sinking, 0u) << "no peaks left to sink";
  std::this_thread::sleep_for(1500ms);
  EXPECT_LT(LitHeight(), sinking) << "the peaks do not sink";
  Key("p");
  ASSERT_TRUE(TitleBecomes("2.wav (2 of 2) - zembra-player"));
  ASSERT_TRUE(TitleBecomes(ended));
  Key("n");
  ASSERT_TRUE(TitleBecomes("1.wav (1 of 2) - zembra-player"));
  // n on the last file ends the list as its end does.
  Key("n");
  ASSERT_TRUE(TitleBecomes("2.wav (2 of 2) - zembra-player"));
  Key("n");
  ASSERT_TRUE(TitleBecomes(ended, 2s));
  EXPECT_TRUE(player_->Running()) << "the window closed at the end";
}

TEST_F(PlayerEndTest, LoopPlaysTheListAgainAndQuitAtEndClosesTheWindow) {
  Start({"--loop", List(2, 0.4)});
  ASSERT_TRUE(TitleBecomes("2.wav (2 of 2) - zembra-player"));
  ASSERT_TRUE(TitleBecomes("1.wav (1 of 2) - zembra-player")) << "the list does not start again";
  player_.reset();

  Start({"--quit-at-end", List(2, 0.4)});
  ASSERT_TRUE(TitleBecomes("2.wav (2 of 2) - zembra-player"));
  for (int i = 0; i < 60 && player_->Running(); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(player_->Running()) << "the window stays after the end";
}

TEST_F(PlayerEndTest, TheSettingsKeysChangeTheViewAndTheTitleTellsWhatChanged) {
  Start({testing::WriteSine(dir_ / "tone.wav", 1000, 30)});
  ASSERT_TRUE(TitleBecomes("tone.wav - zembra-player"));
  const struct {
    const char* key;
    const char* title;
  } cases[] = {
      {"minus", "tone.wav - zembra-player - 64 bands"},
      {"plus", "tone.wav - zembra-player"},
      {"plus", "tone.wav - zembra-player - 256 bands"},
      {"l", "tone.wav - zembra-player - 256 bands, linear scale"},
      {"t", "tone.wav - zembra-player - 256 bands, linear scale, plain theme"},
      {"a", "tone.wav - zembra-player - 256 bands, linear scale, plain theme, axis"},
      {"v", "tone.wav - zembra-player - 256 bands, scope, linear scale, plain theme, axis"},
      {"minus", "tone.wav - zembra-player - scope, linear scale, plain theme, axis"},
      {"l", "tone.wav - zembra-player - scope, plain theme, axis"},
      {"v", "tone.wav - zembra-player - no view, plain theme, axis"},
      {"v", "tone.wav - zembra-player - plain theme, axis"},
      {"t", "tone.wav - zembra-player - system theme, axis"},
      {"t", "tone.wav - zembra-player - axis"},
      {"a", "tone.wav - zembra-player"},
  };
  for (const auto& c : cases) {
    Key(c.key);
    ASSERT_TRUE(TitleBecomes(c.title, 3s)) << "after " << c.key;
  }
  // The view follows: the plain theme's light ground.
  Key("t");
  ASSERT_TRUE(TitleBecomes("tone.wav - zembra-player - plain theme", 3s));
  std::this_thread::sleep_for(300ms);
  const ZembraFunctions::testing::Screenshot shot = x_.Capture();
  EXPECT_EQ(shot.At(300, 5), (ZembraFunctions::testing::Rgb{240, 240, 240})) << "the plain theme is not shown";
}

}  // namespace
}  // namespace ZembraFunctions::player
