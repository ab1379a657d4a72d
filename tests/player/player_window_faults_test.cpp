// zembra-player's window on a private Xvfb meeting files it cannot show and audio that breaks
// off: each is one line on stderr, a file the view cannot show is skipped wherever it is
// reached (by a key or at the end of the file before), the window goes on, and the exit
// status follows the rule a render follows.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <sstream>
#include <thread>

#include "backends/support/xvfb.h"
#include "player_desktop.h"
#include "player_files.h"
#include "player_pulse_server.h"
#include "player_run.h"

namespace ZembraFunctions::player {
namespace {

using namespace std::chrono_literals;
using ZembraFunctions::testing::Finished;
using ZembraFunctions::testing::RunProgram;
using ZembraFunctions::testing::Xvfb;
using testing::PulseServer;
using testing::TempDir;

std::vector<std::string> OurLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("zembra-player")) lines.push_back(line);
  return lines;
}

class PlayerWindowFaultsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // A player left running by a failed check goes with its window.
    if (run_.valid() && !Ended()) Xdotool({"search", "--name", "zembra-player", "windowkill"});
  }

  // Starts the player; Quit or Ended give how it ended.
  void Start(std::vector<std::string> args, std::vector<std::string> env = {}) {
    env.insert(env.end(), {"DISPLAY=" + x_.Display(), "WAYLAND_DISPLAY=", "GDK_BACKEND=x11", "NO_AT_BRIDGE=1",
                           "GSETTINGS_BACKEND=memory", "GTK_THEME=Adwaita"});
    args.insert(args.begin(), ZEMBRA_PLAYER_PATH);
    run_ = std::async(std::launch::async, [args, env] { return RunProgram(args, env, std::chrono::seconds(60)); });
  }

  bool Ended(std::chrono::milliseconds wait = 0ms) { return run_.wait_for(wait) == std::future_status::ready; }

  Finished Xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return RunProgram(args, {"DISPLAY=" + x_.Display()}, std::chrono::seconds(30));
  }

  // The player's window once its title matches the pattern (xdotool's regular expression).
  bool TitleBecomes(const std::string& pattern) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    do {
      const Finished found = Xdotool({"search", "--onlyvisible", "--name", pattern});
      if (found.exit_code == 0) {
        window_ = found.out.substr(0, found.out.find('\n'));
        return true;
      }
    } while (std::chrono::steady_clock::now() < deadline && !Ended(50ms));
    ADD_FAILURE() << "no window titled /" << pattern << "/" << (Ended() ? " (the player quit)" : "");
    return false;
  }

  void Key(const std::string& key) {
    const Finished pressed = Xdotool({"windowfocus", "--sync", window_, "key", key});
    ASSERT_EQ(pressed.exit_code, 0) << pressed.err;
  }

  // q, and how the player ended.
  Finished Quit() {
    Key("q");
    if (!Ended(10s)) ADD_FAILURE() << "q did not end the player";
    return run_.get();
  }

  Xvfb x_{1024, 768};
  TempDir dir_;
  std::future<Finished> run_;
  std::string window_;
};

// A file of 1 Hz (libsndfile reads it; the view cannot be set up for it) is one line and
// skipped, reached by n, by p, at the end of the file before, or first; q then exits 1, as
// a render of the same list does.
TEST_F(PlayerWindowFaultsTest, AFileTheViewCannotShowIsOneLineAndSkippedWhereverItIsReached) {
  std::filesystem::create_directories(dir_ / "list");
  const std::string slow = testing::WriteTone(dir_ / "slow.wav", 3.0, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1);
  const std::string a = testing::WriteTone(dir_ / "a.wav", 20), b = testing::WriteTone(dir_ / "b.wav", 20);
  const std::string brief = testing::WriteTone(dir_ / "brief.wav", 0.5);
  struct Step {
    std::string key;    // pressed first, if any
    std::string title;  // then awaited
  };
  const struct {
    const char* name;
    std::vector<std::string> files;
    std::vector<Step> steps;
  } cases[] = {
      {"n onto it, and p back over it",
       {a, slow, b},
       {{"", "^a\\.wav \\(1 of 3\\) - zembra-player$"},
        {"n", "^b\\.wav \\(3 of 3\\) - zembra-player$"},
        {"p", "^a\\.wav \\(1 of 3\\) - zembra-player$"}}},
      {"at the end of the file before", {brief, slow, b}, {{"", "^b\\.wav \\(3 of 3\\) - zembra-player$"}}},
      {"first", {slow, b}, {{"", "^b\\.wav \\(2 of 2\\) - zembra-player$"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"--silent"};
    args.insert(args.end(), c.files.begin(), c.files.end());
    Start(args);
    for (const Step& step : c.steps) {
      if (!step.key.empty()) Key(step.key);
      ASSERT_TRUE(TitleBecomes(step.title));
    }
    std::this_thread::sleep_for(200ms);
    ASSERT_FALSE(Ended()) << "the player quit";
    const Finished run = Quit();
    EXPECT_EQ(run.exit_code, 1) << "a file was skipped; " << run.err;
    const std::vector<std::string> lines = OurLines(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_EQ(lines[0].rfind("zembra-player: " + slow + ": ", 0), 0u) << lines[0];

    std::vector<std::string> render{"--render", "-", "--size", "8x4"};
    render.insert(render.end(), c.files.begin(), c.files.end());
    EXPECT_EQ(testing::RunPlayer(render).exit_code, 1) << "a render of the list";
  }
  // Alone, nothing plays: the line, and no window.
  Start({"--silent", slow});
  ASSERT_TRUE(Ended(30s));
  const Finished alone = run_.get();
  EXPECT_EQ(alone.exit_code, 1);
  EXPECT_EQ(OurLines(alone.err).size(), 1u) << alone.err;
}

// The exit status is the render's: 0 when everything played as it should, 1 once a file
// ended early (a read error), whether the window or a render met it.
TEST_F(PlayerWindowFaultsTest, TheExitStatusIsTheRendersForTheSameFiles) {
  const std::string whole = testing::WriteTone(dir_ / "whole.flac", 20, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  const std::string cut =
      testing::Truncate(testing::WriteTone(dir_ / "cut.flac", 1.0, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16), 0.5);
  const struct {
    std::string file, title;
    int exit_code;
  } cases[] = {
      {whole, "^whole\\.flac - zembra-player$", 0},
      {cut, "^cut\\.flac - zembra-player - stopped: ", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Start({"--silent", c.file});
    ASSERT_TRUE(TitleBecomes(c.title));
    const Finished window = Quit();
    EXPECT_EQ(window.exit_code, c.exit_code) << window.err;
    const Finished render = testing::RunPlayer({"--render", "-", "--size", "8x4", c.file});
    EXPECT_EQ(render.exit_code, c.exit_code) << render.err;
  }
}

// A capture whose sound server goes away is told, and the window then exits 1, as a render
// of it does.
TEST_F(PlayerWindowFaultsTest, ACaptureWhoseServerWentAwayExitsOne) {
  if (const std::string missing = PulseServer::Missing(); !missing.empty()) GTEST_SKIP() << missing;
  auto server = std::make_unique<PulseServer>();
  Start({"--capture", "--size", "320x100"}, server->Env());
  ASSERT_TRUE(TitleBecomes("^what .* plays - zembra-player$"));
  server->Pactl({"exit"});
  ASSERT_TRUE(TitleBecomes("^what .* plays - zembra-player - stopped: "));
  const Finished window = Quit();
  EXPECT_EQ(window.exit_code, 1) << window.err;
  EXPECT_EQ(OurLines(window.err).size(), 1u) << window.err;
}

}  // namespace
}  // namespace ZembraFunctions::player
