// zembra-player's window on a private Xvfb, driven by keys with xdotool: space pauses, n and
// p step through the files, q quits, and the title names the file; a capture of a private
// sound server's null sink in the window; the window without any sound server; and the
// GTK theme's colours for --theme system.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <numbers>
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
using ZembraFunctions::testing::Child;
using ZembraFunctions::testing::Finished;
using ZembraFunctions::testing::RunProgram;
using ZembraFunctions::testing::Screenshot;
using ZembraFunctions::testing::Xvfb;
using testing::PulseServer;
using testing::TempDir;

// A tone gliding up and down over seconds, so that every frame of the view differs.
std::string WriteGlide(const std::string& path, double seconds) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) throw std::runtime_error(path + ": " + sf_strerror(nullptr));
  const auto frames = static_cast<sf_count_t>(seconds * info.samplerate);
  // Two interleaved samples for each frame: 20 seconds come to 882000 frames and so 1764000
  // floats, while sf_writef_float is told the frames.
  std::vector<float> samples(static_cast<std::size_t>(2 * frames));
  double phase = 0;
  for (sf_count_t n = 0; n < frames; ++n) {
    // The phase is summed step by step rather than computed as frequency times time, so the wave
    // stays continuous while its pitch changes. The pitch swings between 300 and 5300 Hz, as the
    // sine inside runs from -1 to 1, and one full swing takes 2 pi * 9000 frames, about 1.3
    // seconds.
    phase += 2 * std::numbers::pi * (300 + 2500 * (1 + std::sin(n / 9000.0))) / info.samplerate;
    samples[2 * n] = samples[2 * n + 1] = static_cast<float>(0.5 * std::sin(phase));
  }
  sf_writef_float(file, samples.data(), frames);
  sf_close(file);
  return path;
}

// Keeps the lines that begin with the player's own name, so that warnings GTK or other libraries
// write to the same stderr do not upset tests that count messages.
std::vector<std::string> OurLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("zembra-player")) lines.push_back(line);
  return lines;
}

// Runs one player at a time on a private display. TitleBecomes has to succeed before Key or View
// is used, because it is what finds the window they address; tests also use it to wait until a key
// has taken effect.
class PlayerKeysTest : public ::testing::Test {
 protected:
  void Start(std::vector<std::string> args, std::vector<std::string> env = {}) {
    // An empty WAYLAND_DISPLAY and the x11 backend keep GTK on the private Xvfb even when the
    // tests run inside a Wayland session; the settings in memory and the fixed theme keep the
    // user's desktop from changing the picture.
    env.insert(env.end(), {"DISPLAY=" + x_.Display(), "WAYLAND_DISPLAY=", "GDK_BACKEND=x11", "NO_AT_BRIDGE=1",
                           "GSETTINGS_BACKEND=memory", "GTK_THEME=Adwaita"});
    args.insert(args.begin(), ZEMBRA_PLAYER_PATH);
    std::filesystem::create_directories(ZF_TEST_OUTPUT_DIR);
    // Named after the running test, so each test reads its own messages; a test that calls Start
    // again uses the same name again.
    err_ = std::string(ZF_TEST_OUTPUT_DIR) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".stderr";
    player_ = std::make_unique<Child>(args, env, -1, err_);
  }

  Finished Xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return RunProgram(args, {"DISPLAY=" + x_.Display()}, std::chrono::seconds(30));
  }

  // The player's window title once it matches the pattern (xdotool's regular expression).
  bool TitleBecomes(const std::string& pattern, std::chrono::milliseconds within = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    // The search runs at least once, however short the time allowed. The deadline is looked at
    // only between searches, and a player that has quit ends the wait early.
    do {
      const Finished found = Xdotool({"search", "--onlyvisible", "--name", pattern});
      if (found.exit_code == 0) {
        // xdotool prints one window id to a line and the first is taken; without a newline find
        // gives npos and substr keeps the whole text.
        window_ = found.out.substr(0, found.out.find('\n'));
        return true;
      }
      std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < deadline && player_->Running());
    // Searches again by the bare program name, so that the failure can tell which title the window
    // has instead.
    const Finished any = Xdotool({"search", "--onlyvisible", "--name", "zembra-player"});
    std::string titles;
    if (any.exit_code == 0)
      titles = Xdotool({"getwindowname", any.out.substr(0, any.out.find('\n'))}).out;
    ADD_FAILURE() << "no window titled /" << pattern << "/; the player's window is titled: " << titles
                  << (player_->Running() ? "" : " (the player quit)");
    return false;
  }

  void Key(const std::string& key) {
    // Waits for the focus before sending the key, which would otherwise go to whatever had the
    // focus. A failed assertion here returns from Key alone; the test itself goes on to its next
    // check.
    const Finished pressed = Xdotool({"windowfocus", "--sync", window_, "key", key});
    ASSERT_EQ(pressed.exit_code, 0) << pressed.err;
  }

  // The view's pixels: the window's area of the screen.
  std::vector<std::uint8_t> View() {
    const Finished geometry = Xdotool({"getwindowgeometry", "--shell", window_});
    int x = 0, y = 0, w = 0, h = 0;
    std::istringstream in(geometry.out);
    for (std::string line; std::getline(in, line);) {
      // The geometry comes as NAME=value lines; names other than the four below are passed over.
      const std::string key = line.substr(0, line.find('=')), value = line.substr(line.find('=') + 1);
      if (key == "X") x = std::stoi(value);
      if (key == "Y") y = std::stoi(value);
      if (key == "WIDTH") w = std::stoi(value);
      if (key == "HEIGHT") h = std::stoi(value);
    }
    const Screenshot shot = x_.Capture();
    std::vector<std::uint8_t> pixels;
    // Cut off at the right and bottom edges of the capture, so a window reaching past the screen
    // is not read beyond the picture.
    for (int row = y; row < std::min(y + h, shot.height); ++row)
      for (int col = x; col < std::min(x + w, shot.width); ++col) {
        const auto c = shot.At(col, row);
        for (const int channel : {c.r, c.g, c.b}) pixels.push_back(static_cast<std::uint8_t>(channel));
      }
    return pixels;
  }

  // Pixels of the view that are not the dark theme's background.
  std::size_t Lit() {
    const std::vector<std::uint8_t> v = View();
    std::size_t lit = 0;
    // View gives three bytes a pixel, so i steps from red to red, and a pixel counts once when any
    // of its channels differs from the background.
    for (std::size_t i = 0; i + 2 < v.size(); i += 3) lit += !(v[i] == 0x10 && v[i + 1] == 0x14 && v[i + 2] == 0x18);
    return lit;
  }

  // Members are destroyed in reverse order, so the player goes before the files and the display it
  // uses.
  Xvfb x_{1024, 768};
  TempDir dir_;
  std::unique_ptr<Child> player_;
  std::string window_, err_;
};

TEST_F(PlayerKeysTest, SpacePausesNAndPStepQQuitsAndTheTitleNamesTheFile) {
  std::filesystem::create_directories(dir_ / "list");
  // Twenty seconds each, so that no file ends by itself and moves the title on while the keys are
  // being tried.
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) WriteGlide(dir_ / ("list/" + std::string(name)), 20);
  // The scope, which holds still entirely; paused bars would still let their peaks sink.
  Start({"--silent", "--size", "640x200", "--mode", "scope", dir_ / "list"});
  // The closing $ matters: without it a title ending in " - paused" would match as well, and the
  // check after resuming would pass before the key had done anything.
  ASSERT_TRUE(TitleBecomes("^a\\.wav \\(1 of 3\\) - zembra-player$"));
  Key("n");
  ASSERT_TRUE(TitleBecomes("^b\\.wav \\(2 of 3\\) - zembra-player$"));
  Key("n");
  ASSERT_TRUE(TitleBecomes("^c\\.wav \\(3 of 3\\) - zembra-player$"));
  Key("p");
  ASSERT_TRUE(TitleBecomes("^b\\.wav \\(2 of 3\\) - zembra-player$"));

  // The picture moves while playing and holds while paused.
  std::this_thread::sleep_for(300ms);
  const std::vector<std::uint8_t> before = View();
  std::this_thread::sleep_for(400ms);
  EXPECT_NE(View(), before) << "the view does not move while playing";
  Key("space");
  ASSERT_TRUE(TitleBecomes("^b\\.wav \\(2 of 3\\) - zembra-player - paused$"));
  // Gives a frame already on its way when the title changed time to appear, so that the held
  // picture is the final one.
  std::this_thread::sleep_for(300ms);
  const std::vector<std::uint8_t> held = View();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(View(), held) << "the view moves while paused";
  Key("space");
  ASSERT_TRUE(TitleBecomes("^b\\.wav \\(2 of 3\\) - zembra-player$"));
  std::this_thread::sleep_for(400ms);
  EXPECT_NE(View(), held) << "the view does not move after resuming";

  Key("q");
  // Up to 100 waits of 50 ms, five seconds in all, and no longer than the player needs.
  for (int i = 0; i < 100 && player_->Running(); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(player_->Running()) << "q did not quit";
  EXPECT_TRUE(OurLines(testing::ReadFile(err_)).empty()) << testing::ReadFile(err_);
}

TEST_F(PlayerKeysTest, TheNextFileFollowsWhenOneEndsAndABadOneIsSkipped) {
  std::filesystem::create_directories(dir_ / "list");
  // Half a second, so the list moves on without a key.
  WriteGlide(dir_ / "list/1.wav", 0.5);
  testing::WriteBytes(dir_ / "list/2.wav", "not audio");
  WriteGlide(dir_ / "list/3.wav", 20);
  Start({"--silent", dir_ / "list"});
  ASSERT_TRUE(TitleBecomes("^1\\.wav \\(1 of 3\\) - zembra-player$"));
  // The unreadable file is skipped but keeps its place in the count: the next title says 3 of 3,
  // not 2 of 2.
  ASSERT_TRUE(TitleBecomes("^3\\.wav \\(3 of 3\\) - zembra-player$"));
  const std::vector<std::string> lines = OurLines(testing::ReadFile(err_));
  ASSERT_EQ(lines.size(), 1u) << testing::ReadFile(err_);
  // rfind with position 0 can match only at the start, so the line has to begin with the program's
  // name and the path of the bad file.
  EXPECT_EQ(lines[0].rfind("zembra-player: " + (dir_ / "list/2.wav") + ": ", 0), 0u) << lines[0];
}

TEST_F(PlayerKeysTest, WithoutASoundServerItPlaysOnTheWallClockAndSaysSoOnce) {
  TempDir nowhere;
  // The directory holds nothing but this file, so the socket named below does not exist, and
  // autospawn = no stops the client library from starting a server of its own.
  testing::WriteBytes(nowhere / "client.conf", "autospawn = no\n");
  // Started without --silent, unlike the tests above, so that the player does look for a sound
  // server.
  Start({"--size", "640x200", WriteGlide(dir_ / "glide.wav", 20)},
        {"PULSE_SERVER=unix:" + (nowhere / "native"), "PULSE_CLIENTCONFIG=" + (nowhere / "client.conf")});
  ASSERT_TRUE(TitleBecomes("^glide\\.wav - zembra-player$"));
  std::this_thread::sleep_for(500ms);
  // The view has 640 * 200 = 128000 pixels, so this asks for less than one in a hundred to be lit.
  EXPECT_GT(Lit(), 1000u) << "no bars";
  const std::vector<std::string> lines = OurLines(testing::ReadFile(err_));
  ASSERT_EQ(lines.size(), 1u) << testing::ReadFile(err_);
  EXPECT_EQ(lines[0].rfind("zembra-player: no sound server (", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("; playing silently on the wall clock"), std::string::npos) << lines[0];
}

TEST_F(PlayerKeysTest, TheWindowShowsWhatTheDesktopPlays) {
  if (const std::string missing = PulseServer::Missing(); !missing.empty()) GTEST_SKIP() << missing;
  PulseServer server;
  // Declared after the server and so destroyed before it. The tone lasts 30 seconds to outlive the
  // waits below.
  Child paplay({"paplay", std::string("--device=") + PulseServer::kSink, testing::WriteSine(dir_ / "tone.wav", 1000, 30)},
               server.Env());
  Start({"--capture", "--size", "640x200"}, server.Env());
  ASSERT_TRUE(TitleBecomes("^what .* plays - zembra-player$"));
  bool bars = false;
  // Capturing takes a while to deliver sound, so the view is looked at up to 50 times, 100 ms
  // apart, until more than 2000 pixels are lit.
  for (int i = 0; i < 50 && !bars; ++i) {
    bars = Lit() > 2000;
    if (!bars) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(bars) << "the tone does not show";
  Key("space");
  ASSERT_TRUE(TitleBecomes("^what .* plays - zembra-player - paused$"));
  EXPECT_TRUE(OurLines(testing::ReadFile(err_)).empty()) << testing::ReadFile(err_);
  player_.reset();  // before its sound server goes
}

// A stopped sound server answers nothing: keys are still answered at once, whether the
// window plays files through it or shows what it captures.
TEST_F(PlayerKeysTest, AFrozenSoundServerNeverHoldsTheWindow) {
  if (const std::string missing = PulseServer::Missing(); !missing.empty()) GTEST_SKIP() << missing;
  std::filesystem::create_directories(dir_ / "list");
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) WriteGlide(dir_ / ("list/" + std::string(name)), 20);
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string title;
    std::vector<std::pair<std::string, std::string>> keys;  // a key and the title it brings
  } cases[] = {
      {"files", {"--size", "640x200", dir_ / "list"}, "^a\\.wav \\(1 of 3\\) - zembra-player$",
       {{"n", "^b\\.wav \\(2 of 3\\) - zembra-player$"},
        {"n", "^c\\.wav \\(3 of 3\\) - zembra-player$"},
        {"p", "^b\\.wav \\(2 of 3\\) - zembra-player$"},
        {"space", "^b\\.wav \\(2 of 3\\) - zembra-player - paused$"},
        {"space", "^b\\.wav \\(2 of 3\\) - zembra-player$"}}},
      {"capture", {"--capture", "--size", "640x200"}, "^what .* plays - zembra-player$",
       {{"space", "^what .* plays - zembra-player - paused$"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new server for each case, so the second does not start on one that was frozen.
    PulseServer server;
    Start(c.args, server.Env());
    ASSERT_TRUE(TitleBecomes(c.title));
    std::this_thread::sleep_for(500ms);  // playing or recording by now
    // Kept in a variable so that it lives to the end of the round, past the check that q quits; it
    // is then destroyed before the server, which was declared earlier.
    const auto frozen = server.Freeze();
    std::this_thread::sleep_for(300ms);  // what the server held has run out
    for (const auto& [key, title] : c.keys) {
      Key(key);
      // One second instead of the usual ten: a window that waited for the server before answering
      // would fail here.
      ASSERT_TRUE(TitleBecomes(title, 1s)) << "'" << key << "' was not answered while the server was frozen";
    }
    Key("q");
    for (int i = 0; i < 20 && player_->Running(); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(player_->Running()) << "q did not end the process while the server was frozen";
    // The fixture's player would outlive this round's server, so it is let go here first.
    player_.reset();
  }
}

TEST_F(PlayerKeysTest, TheSystemThemeIsTheGtkThemesForegroundAndBackground) {
  // A sine of 0 Hz is zero at every sample, which makes this half a second of silence.
  const std::string silence = testing::WriteSine(dir_ / "silence.wav", 0.0, 0.5);
  const struct {
    const char* gtk_theme;
    std::uint32_t fore, back;
  } cases[] = {{"Adwaita", 0x2e3436, 0xf6f5f4}, {"Adwaita:dark", 0xeeeeec, 0x353535}};
  for (const auto& c : cases) {
    // Renders a single 16x8 frame to stdout instead of opening the view in a window; the display
    // is still passed, since the colours come from GTK.
    const Finished run = testing::RunPlayer(
        {"--theme", "system", "--render", "-", "--frames", "1", "--size", "16x8", "--mode", "scope", silence},
        {"DISPLAY=" + x_.Display(), "WAYLAND_DISPLAY=", "GDK_BACKEND=x11", "NO_AT_BRIDGE=1", "GSETTINGS_BACKEND=memory",
         std::string("GTK_THEME=") + c.gtk_theme});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const testing::RawFrame frame = testing::SplitFrames(run.out, 16, 8)[0];
    // Silence draws the scope in the middle, so the top row shows the bare background.
    EXPECT_EQ(frame.At(3, 0), c.back) << c.gtk_theme;
    ASSERT_EQ(frame.Ink(3, c.back), 1) << c.gtk_theme << ": the scope's dot of silence";
    // Finds the dot by its colour rather than by a fixed row, so the test does not depend on how
    // the middle of eight rows is rounded.
    for (int y = 0; y < frame.height; ++y) {
      if (frame.At(3, y) != c.back) {
        EXPECT_EQ(frame.At(3, y), c.fore) << c.gtk_theme;
      }
    }
    // The whole of stderr has to be empty here, not just the player's own lines, so a warning from
    // GTK fails this test too.
    EXPECT_EQ(run.err, "") << c.gtk_theme;
  }
}

}  // namespace
}  // namespace ZembraFunctions::player
