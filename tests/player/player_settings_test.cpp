// The settings file: its lines as the long options they stand for, the command line
// winning over them, and a line the player cannot take stopping it before it starts with
// one line naming the file, the line and the key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "command/options.h"
#include "player_files.h"
#include "player_run.h"

namespace ZembraFunctions::player {
namespace {

using ZembraFunctions::testing::Finished;
using testing::RunPlayer;
using testing::TempDir;
using Mode = ZembraFunctions::Visualization::VisualizationTypes;

// Each test gets its own XDG_CONFIG_HOME inside a fresh temporary directory, so the default
// settings file is the one the test writes and not that of whoever runs it. Parse checks the
// options in this process, while the last test runs the real program against the same file.
class PlayerSettingsTest : public ::testing::Test {
 protected:
  // The final 1 overwrites a value already in the environment. setenv copies its strings, so the
  // temporary path may go afterwards.
  void SetUp() override { setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1); }
  void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

  // Writes the default settings file.
  void Settings(const std::string& text) {
    // Directories that already exist are no error here, so a test can call this again to replace
    // the text, as the last test does.
    std::filesystem::create_directories(dir_ / "config/zembra-player");
    testing::WriteBytes(dir_ / "config/zembra-player/config", text);
  }
  // The arguments hold no program name: an empty list means that nothing was given on the command
  // line.
  Options Parse(std::vector<const char*> args) { return ParseCommandLine(args); }

  TempDir dir_;
};

TEST_F(PlayerSettingsTest, EveryLongOptionIsAKeyAndTheCommandLineWins) {
  // The text mixes a comment, an indented key, a blank line, '=' with and without spaces, and
  // several spellings of yes and no.
  Settings(
      "# the view\n"
      "  size = 320x100\n"
      "bands=64\n"
      "\n"
      "mode = scope\n"
      "scale = linear\n"
      "theme = plain\n"
      "fg = #102030\n"
      "axis = yes\n"
      "loop = on\n"
      "quit-at-end = 0\n"
      "silent = true\n"
      "fps = 25\n"
      "match = *.wav\n"
      "match = *.flac\n");
  const Options file = Parse({});
  EXPECT_EQ(file.width, 320);
  EXPECT_EQ(file.height, 100);
  EXPECT_EQ(file.bands, 64);
  EXPECT_EQ(file.mode, Mode::SCOPE);
  EXPECT_EQ(file.scale, FrequencyScale::Linear);
  EXPECT_EQ(file.theme, Theme::Plain);
  // An assertion, because the next line dereferences the colour.
  ASSERT_TRUE(file.fore);
  EXPECT_EQ(file.fore->R, 0x10);
  EXPECT_TRUE(file.axis);
  EXPECT_TRUE(file.loop);
  EXPECT_FALSE(file.quit_at_end);
  EXPECT_TRUE(file.silent);
  EXPECT_EQ(file.fps, 25);
  // A repeated match adds to the list, in the file's order.
  EXPECT_EQ(file.patterns, (std::vector<std::string>{"*.wav", "*.flac"}));

  const Options both = Parse({"-b", "16", "--mode=spectrum", "--match", "*.ogg", "--size", "64x32"});
  EXPECT_EQ(both.bands, 16);
  EXPECT_EQ(both.mode, Mode::SPECTRUM);
  // One --match drops both of the file's patterns; lists are replaced, not joined.
  EXPECT_EQ(both.patterns, (std::vector<std::string>{"*.ogg"}));
  EXPECT_EQ(both.width, 64);
  EXPECT_EQ(both.scale, FrequencyScale::Linear) << "what the command line leaves is the file's";
}

TEST_F(PlayerSettingsTest, ANamedFileReplacesTheDefaultOneAndALineItCannotTakeNamesFileLineAndKey) {
  Settings("bands = 64\n");
  // Kept in a variable so that the pointer handed to Parse stays valid during the call.
  const std::string named = testing::WriteBytes(dir_ / "mine.conf", "bands = 32\n");
  EXPECT_EQ(Parse({"--config", named.c_str()}).bands, 32);
  EXPECT_EQ(Parse({}).bands, 64);

  const struct {
    const char* text;
    const char* message;  // after "FILE:"
  } cases[] = {
      {"size = 320x100\nbands = 63\n", "2: bands: --bands wants 8, 16, 32, 64, 128, 256 or 512, not '63'"},
      {"\n# fine\nbands 64\n", "3: 'bands 64' is not key = value"},
      {"colour = red\n", "1: unknown key 'colour' (the keys are the long options; see --help)"},
      {"sil = yes\n", "1: unknown key 'sil' (the keys are the long options; see --help)"},
      {"axis = maybe\n", "1: axis wants yes or no, not 'maybe'"},
      {"mode = scope\nmode = spectrum\n", "2: mode is set twice, on line 1 and here"},
      {"config = other\n", "1: config cannot be set in a settings file"},
      {"help = yes\n", "1: help cannot be set in a settings file"},
      {"fg = no-such-colour\n", "1: fg: a colour is #rrggbb, #rrggbbaa or a name such as red, not 'no-such-colour'"},
  };
  for (const auto& c : cases) {
    const std::string path = testing::WriteBytes(dir_ / "broken.conf", c.text);
    try {
      Parse({"--config", path.c_str()});
      ADD_FAILURE() << c.text << " was taken";
    } catch (const UsageError& e) {
      EXPECT_EQ(std::string(e.what()), path + ":" + c.message);
    }
  }
  try {
    Parse({"--config", (dir_ / "missing.conf").c_str()});
    ADD_FAILURE() << "a missing --config file was taken";
  } catch (const UsageError& e) {
    // No line number follows the path, since no line was ever read.
    EXPECT_EQ(std::string(e.what()), dir_ / "missing.conf" + ": the settings file cannot be read: No such file or directory");
  }
}

TEST_F(PlayerSettingsTest, ThePlayerDoesNotStartOnABrokenFile) {
  Settings("size = 32x16\nbands = 63\n");
  const std::string tone = testing::WriteTone(dir_ / "tone.wav", 0.5);
  const Finished broken = RunPlayer({"--render", "-", tone}, {"DISPLAY=", "WAYLAND_DISPLAY="});
  EXPECT_EQ(broken.exit_code, 2);
  // With "-" the frames go to standard output, so empty output means that not even one was
  // written.
  EXPECT_EQ(broken.out, "") << "it started";
  EXPECT_EQ(broken.err, "zembra-player: " + dir_ / "config/zembra-player/config" +
                            ":2: bands: --bands wants 8, 16, 32, 64, 128, 256 or 512, not '63'\n");
  // The window too: the desktop program is not reached.
  const Finished window = RunPlayer({tone}, {"DISPLAY=:0"});
  EXPECT_EQ(window.exit_code, 2) << window.err;
  Settings("size = 32x16\n");
  const Finished fine = RunPlayer({"--render", "-", "--frames", "1", tone}, {"DISPLAY=", "WAYLAND_DISPLAY="});
  EXPECT_EQ(fine.exit_code, 0) << fine.err;
  // One frame of four bytes a pixel, 32 * 16 * 4 = 2048 bytes. No --size was given, so these
  // dimensions can only come from the settings file.
  EXPECT_EQ(fine.out.size(), 32u * 16 * 4) << "the file's size is not the frame's";
}

}  // namespace
}  // namespace ZembraFunctions::player
