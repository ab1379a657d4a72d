// The player as a desktop visualiser, driven from its command line with no display:
// frequency scales, themes, and folders played in order with only the matching files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>

#include <ZembraFunctions/analysis/analyser.h>
#include "command/options.h"
#include "player_desktop.h"
#include "player_files.h"
#include "player_run.h"

namespace ZembraFunctions::player {
namespace {

using testing::FilesIn;
using testing::RawFrame;
using testing::RunPlayer;
using testing::SplitFrames;
using testing::TempDir;
using testing::WriteBytes;
using testing::WriteSine;

// Must equal the rate WriteSine puts in its files, since the bin widths and tone frequencies here
// are worked out from it.
constexpr int kRate = 44100;
// The plain theme's background as RawFrame::At packs it, 0xRRGGBB without alpha. Counting ink
// against it is meaningful only for runs with --theme plain and no --bg.
constexpr std::uint32_t kPlainBack = 0xf0f0f0;
// Linear bin 40 of 1024 points; log bin 325 (of 325.7).
// Centred in bin 40 of the linear scale's 512, each 44100 / 1024 Hz wide.
constexpr double kToneHz = 40.5 * kRate / 1024;

// A final newline adds no empty entry, so one complete message gives a size of 1, while a blank
// line in the middle does count.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(PlayerDesktopOptionsTest, ParsesPathsCaptureScaleThemeAndPatterns) {
  using Args = std::vector<const char*>;
  using Paths = std::vector<std::string>;
  // One loose argument becomes the capture source, whether it stands before or after --capture.
  // Two of them, or one beside --capture=mic, are refused further down, and the message quotes the
  // first file.
  const struct {
    Args args;
    std::function<bool(const Options&)> check;
    const char* what;
  } cases[] = {
      {{},
       [](const Options& o) {
         // The two colours stay unset here instead of holding the dark theme's values, which lets
         // a later step tell an explicit --fg or --bg from a default.
         return o.paths.empty() && !o.capture && o.scale == FrequencyScale::Log && o.theme == Theme::Dark && !o.fore && !o.back;
       },
       "the defaults"},
      {{"a.wav", "music", "--fps", "5", "b.flac"}, [](const Options& o) { return o.paths == Paths{"a.wav", "music", "b.flac"}; },
       "paths in order, options among them"},
      {{"--capture"}, [](const Options& o) { return o.capture == "" && o.paths.empty(); }, "the default monitor"},
      {{"--capture=mic"}, [](const Options& o) { return o.capture == "mic"; }, "--capture=SOURCE"},
      {{"--capture", "mic"}, [](const Options& o) { return o.capture == "mic" && o.paths.empty(); }, "--capture SOURCE"},
      {{"mic", "--cap"}, [](const Options& o) { return o.capture == "mic"; }, "the source before, abbreviated"},
      {{"--scale", "linear"}, [](const Options& o) { return o.scale == FrequencyScale::Linear; }, "--scale linear"},
      {{"--sc=log"}, [](const Options& o) { return o.scale == FrequencyScale::Log; }, "--sc=log"},
      {{"--theme", "plain", "--fg", "red"},
       [](const Options& o) {
         // Only the foreground was given, so the background must remain unset and be left to the
         // theme.
         return o.theme == Theme::Plain && o.fore == ZembraFunctions::host::Color::FromArgb(255, 0, 0) && !o.back;
       },
       "a theme and a colour over it"},
      {{"--theme=system"}, [](const Options& o) { return o.theme == Theme::System; }, "--theme=system"},
      {{"--match", "*.wav", "--match=*.flac", "dir"},
       [](const Options& o) { return o.patterns == Paths{"*.wav", "*.flac"} && o.paths == Paths{"dir"}; }, "--match, repeated"},
  };
  for (const auto& c : cases) EXPECT_TRUE(c.check(ParseOptions(c.args))) << c.what;
  // Values are case-sensitive ("Log" is refused), and an ambiguous abbreviation lists its
  // candidates.
  const struct {
    Args args;
    const char* message;
  } refused[] = {
      {{"--capture", "a.wav", "b.wav"}, "--capture shows what the desktop plays; it takes no files ('a.wav')"},
      {{"--capture=mic", "a.wav"}, "--capture shows what the desktop plays; it takes no files ('a.wav')"},
      {{"--match="}, "--match needs a pattern, such as '*.wav'"},
      {{"--scale", "Log"}, "--scale wants log or linear, not 'Log'"},
      {{"--theme"}, "--theme needs a value"},
      {{"--m", "x"}, "'--m' could be --mode or --match"},
  };
  for (const auto& r : refused) {
    try {
      ParseOptions(r.args);
      ADD_FAILURE() << r.message << ": taken";
    } catch (const UsageError& e) {
      // Compares the text of the exception alone; the "zembra-player: " prefix seen on stderr is
      // not part of it.
      EXPECT_STREQ(e.what(), r.message);
    }
  }
}

TEST(PlayerScaleTest, ATonesBarStandsAtItsLinearOrItsLogBin) {
  TempDir dir;
  const std::string tone = WriteSine(dir / "tone.wav", kToneHz, 1.0);
  // kToneHz is about 1744 Hz. The linear scale puts it at 1744 / 43.07 = 40.5, so bin 40. The log
  // scale runs from 20 Hz to 22050 Hz: 512 x ln(87.2) / ln(1102.5) is about 326.6, so bin 326. The
  // row without arguments shows that log is the default.
  const struct {
    std::vector<std::string> scale;
    int column;
  } cases[] = {{{"--scale", "linear"}, 40},
               {{"--scale", "log"}, 326},
               {{}, 326}};
  // Written out rather than taken from the analyser's mapping, so a slip in it shows.
  ASSERT_EQ(static_cast<int>(512 * std::log(kToneHz / 20) / std::log(kRate / 2.0 / 20)), 326);
  for (const auto& c : cases) {
    // With 512 bands across 512 pixels each band is one pixel wide, so a column number is also a
    // bin number.
    std::vector<std::string> args{"--render", "-", "--size", "512x300", "--bands", "512", "--theme", "plain", tone};
    args.insert(args.begin(), c.scale.begin(), c.scale.end());
    const auto run = RunPlayer(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The frames point into run.out without copying it, so run has to outlive them and stay
    // unmodified.
    const std::vector<RawFrame> frames = SplitFrames(run.out, 512, 300);
    // One second at 10 frames a second. This is an ASSERT because frames[5] is read next and would
    // be out of range in a shorter list.
    ASSERT_EQ(frames.size(), 10u);
    // Frame 5 lies in the middle of the tone, away from its start and end. A frame with no bars at
    // all would report column 0, which no row expects.
    EXPECT_EQ(frames[5].TallestColumn(kPlainBack), c.column) << (c.scale.empty() ? "default" : c.scale[1]);
  }
  const auto bad = RunPlayer({"--scale", "mel", tone});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_EQ(bad.err, "zembra-player: --scale wants log or linear, not 'mel'\n");
}

TEST(PlayerThemeTest, ThemesSetTheColoursAndFgAndBgOverrideThem) {
  TempDir dir;
  // Silence in the scope: a row of foreground dots across the middle, background elsewhere.
  const std::string silence = WriteSine(dir / "silence.wav", 0.0, 0.5);
  // The last row puts --bg before --theme: a theme named later must not overwrite a colour already
  // given.
  const struct {
    std::vector<std::string> args;
    std::uint32_t fore, back;
  } cases[] = {
      {{}, 0x40e0ff, 0x101418},
      {{"--theme", "dark"}, 0x40e0ff, 0x101418},
      {{"--theme", "plain"}, 0x000000, 0xf0f0f0},
      {{"--theme", "dark", "--fg", "#ff0000"}, 0xff0000, 0x101418},
      {{"--bg", "#203040", "--theme", "plain"}, 0x000000, 0x203040},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"--render", "-", "--frames", "1", "--size", "64x32", "--mode", "scope", silence};
    // The row's options go in front of the common ones, ahead of the file, and an empty row leaves
    // the defaults in force.
    args.insert(args.begin(), c.args.begin(), c.args.end());
    const auto run = RunPlayer(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<RawFrame> frames = SplitFrames(run.out, 64, 32);
    ASSERT_EQ(frames.size(), 1u);
    const RawFrame& f = frames[0];
    EXPECT_EQ(f.At(10, 2), c.back) << ::testing::PrintToString(c.args);
    // Exactly one pixel of the column may differ from the background. Without this check the loop
    // below would also pass on an empty picture, as it compares only pixels that differ.
    EXPECT_EQ(f.Ink(10, c.back), 1) << ::testing::PrintToString(c.args);
    for (int y = 0; y < f.height; ++y) {
      if (f.At(10, y) != c.back) {
        EXPECT_EQ(f.At(10, y), c.fore) << ::testing::PrintToString(c.args);
      }
    }
  }
  const auto bad = RunPlayer({"--theme", "neon", silence});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_EQ(bad.err, "zembra-player: --theme wants dark, plain or system, not 'neon'\n");
  // The GTK theme needs a display to be asked; without one the default stands in.
  const auto system =
      RunPlayer({"--theme", "system", "--render", "-", "--frames", "1", "--size", "64x32", "--mode", "nothing", silence});
  // Without a display the theme falls back to dark and the run succeeds, with only a notice on
  // stderr.
  ASSERT_EQ(system.exit_code, 0) << system.err;
  // Mode nothing draws no foreground, so any pixel, here the corner, shows the theme's background.
  EXPECT_EQ(SplitFrames(system.out, 64, 32)[0].At(0, 0), 0x101418u);
  EXPECT_EQ(system.err, "zembra-player: --theme system asks GTK, which needs a display; using dark\n");
}

// Each file a tone in a band of its own: with 8 bands over 512 linear bins, band b holds
// bins 64b .. 64b + 63, so bin 64b + 32 is the middle of band b.
double BandTone(int band) { return (64.0 * band + 32) * kRate / 1024; }

// Expects a frame at least 64 pixels wide, drawn with 8 bands in the plain theme: band b covers
// columns 8b to 8b + 7, whose ink is summed. Equal sums go to the lower band, and a blank frame
// gives 0, not -1, because 0 already beats the starting value.
int LoudestBand(const RawFrame& f) {
  int best = -1, best_ink = -1;
  for (int band = 0; band < 8; ++band) {
    int ink = 0;
    for (int x = band * 8; x < band * 8 + 8; ++x) ink += f.Ink(x, kPlainBack);
    if (ink > best_ink) best = band, best_ink = ink;
  }
  return best;
}

// The digit in each tone's name is also the band it sounds in, so LoudestBand tells from the
// pixels alone which file was playing.
class PlayerFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folders must exist before anything is written into them. b is created before a, and "2
    // two" is written before "1 one", so playing in creation order would not pass for playing in
    // sorted order.
    for (const char* folder : {"music/b", "music/a", "music/.cache"}) std::filesystem::create_directories(dir_ / folder);
    // Half a second each: five frames at 10 frames a second.
    WriteSine(dir_ / "music/2 two.flac", BandTone(2), 0.5, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    WriteSine(dir_ / "music/1 one.wav", BandTone(1), 0.5);
    WriteSine(dir_ / "music/a/3 three.wav", BandTone(3), 0.5);
    WriteSine(dir_ / "music/b/4 four.wav", BandTone(4), 0.5);
    // Audio the patterns must keep out: other names, and a hidden folder.
    WriteSine(dir_ / "music/5 five.wav.bak", BandTone(5), 0.5);
    WriteSine(dir_ / "music/6 six.txt", BandTone(6), 0.5);
    // The name matches *.wav, so only the rule about hidden folders can keep it out.
    WriteSine(dir_ / "music/.cache/7 seven.wav", BandTone(7), 0.5);
    // Matching, and not audio: reported and skipped.
    WriteBytes(dir_ / "music/a/0 broken.wav", "RIFF and nothing else");
  }

  TempDir dir_;
};

// A skipped file makes the exit status 1, as a copy that skips one does; the rest play.
TEST_F(PlayerFoldersTest, AFolderPlaysItsMatchingFilesInOrderAndSkipsOneThatCannotBeRead) {
  const auto run = RunPlayer({"--render", "-", "--size", "64x40", "--bands", "8", "--scale", "linear", "--theme", "plain",
                              "--match", "*.wav", "--match", "*.flac", dir_ / "music"});
  EXPECT_EQ(run.exit_code, 1) << "a file was skipped; " << run.err;
  const std::vector<std::string> errors = Lines(run.err);
  ASSERT_EQ(errors.size(), 1u) << run.err;
  // Checks that the line begins with the full path and a colon; the reason after it is left open.
  EXPECT_EQ(errors[0].rfind("zembra-player: " + (dir_ / "music/a/0 broken.wav") + ": ", 0), 0u) << errors[0];
  const std::vector<RawFrame> frames = SplitFrames(run.out, 64, 40);
  ASSERT_EQ(frames.size(), 20u) << "four files of five frames";
  // "1 one.wav", "2 two.flac", then folder a, then folder b; the middle frame of each.
  const int expected[] = {1, 2, 3, 4};
  // Each file fills five frames, so file * 5 + 2 picks frames 2, 7, 12 and 17, the middle of each,
  // away from the joins where one tone gives way to the next.
  for (int file = 0; file < 4; ++file) EXPECT_EQ(LoudestBand(frames[file * 5 + 2]), expected[file]) << "file " << file;
}

TEST_F(PlayerFoldersTest, FilesAndFoldersPlayInTheOrderGivenWithTheDefaultPatterns) {
  // The arguments are deliberately not in sorted order: b, then a single file, then a. Sorting the
  // whole list would give bands 6, 3, 4 or another order than the one expected.
  const auto run = RunPlayer({"--render", "-", "--size", "64x40", "--bands", "8", "--scale", "linear", "--theme", "plain",
                              dir_ / "music/b", dir_ / "music/6 six.txt", dir_ / "music/a"});
  EXPECT_EQ(run.exit_code, 1) << run.err;
  const std::vector<RawFrame> frames = SplitFrames(run.out, 64, 40);
  ASSERT_EQ(frames.size(), 15u) << run.err;
  // A file named plays whatever its name; "0 broken.wav" is reported and skipped.
  const int expected[] = {4, 6, 3};
  for (int file = 0; file < 3; ++file) EXPECT_EQ(LoudestBand(frames[file * 5 + 2]), expected[file]) << "file " << file;
  EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
}

// A folder whose files the list holds already (named twice, or under one named before)
// adds nothing and is no error.
TEST_F(PlayerFoldersTest, AFolderNamedAgainPlaysOnceAndIsNoError) {
  // The second pair names a folder and then one inside it, so the repeat has to be recognised by
  // file and not just by comparing the arguments.
  for (const std::vector<std::string>& folders :
       {std::vector<std::string>{dir_ / "music/b", dir_ / "music/b"}, {dir_ / "music", dir_ / "music/b"}}) {
    std::vector<std::string> args{"--render", "-", "--size", "64x40", "--match", "4 four.wav"};
    args.insert(args.end(), folders.begin(), folders.end());
    const auto run = RunPlayer(args);
    EXPECT_EQ(run.exit_code, 0) << folders[0] << ": " << run.err;
    // An empty stderr shows that the repeated folder is not reported as having nothing to play.
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(SplitFrames(run.out, 64, 40).size(), 5u) << "the one file once";
  }
}

TEST_F(PlayerFoldersTest, FilesContinueOneSequenceAndFramesCountsTheWhole) {
  const std::string out = dir_ / "frames";
  const auto run = RunPlayer({"--render", out, "--size", "32x16", dir_ / "music/1 one.wav", dir_ / "music/a/3 three.wav"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::set<std::string> expected;
  // The second file must start at frame-000006.png; restarting at 1 would overwrite the first
  // file's frames and leave five names instead of ten.
  for (int n = 1; n <= 10; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", n);
    expected.insert(name);
  }
  EXPECT_EQ(FilesIn(out), expected) << "two files of five frames, numbered on";
  // Seven is more than the five frames of one file, so the limit has to carry over into the
  // second: 5 + 2.
  const auto some = RunPlayer({"--render", "-", "--size", "32x16", "--frames", "7", dir_ / "music"});
  EXPECT_EQ(SplitFrames(some.out, 32, 16).size(), 7u) << "--frames counts the whole sequence";
}

TEST_F(PlayerFoldersTest, NothingToPlayIsAnError) {
  // The folder does contain audio, but the pattern matches none of it, which must be reported like
  // a folder without any.
  const auto none = RunPlayer({"--render", "-", "--match", "*.xyz", dir_ / "music"});
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_EQ(none.err, "zembra-player: " + (dir_ / "music") + ": a directory with no audio files to play in it\n");
  EXPECT_TRUE(none.out.empty());
  const auto broken = RunPlayer({"--render", "-", dir_ / "music/a/0 broken.wav"});
  EXPECT_EQ(broken.exit_code, 1);
  // The skipped file has already been reported, so ending with nothing played must not add a
  // second message.
  EXPECT_EQ(Lines(broken.err).size(), 1u) << "the file's line alone: " << broken.err;
  EXPECT_TRUE(broken.out.empty());
}

}  // namespace
}  // namespace ZembraFunctions::player
