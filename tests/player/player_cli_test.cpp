// zembra-player's command line on generated inputs: what plays, what is refused with a
// one-line error naming the file and the reason, and the exit codes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include <ZembraFunctions/version.h>

#include "backends/support/subprocess.h"
#include "command/messages.h"
#include "command/options.h"
#include "player_files.h"
#include "player_run.h"

namespace ZembraFunctions::player {
namespace {

using ZembraFunctions::testing::Finished;
using ZembraFunctions::testing::RunProgram;
using testing::FilesIn;
using testing::RunPlayer;
using testing::TempDir;
using testing::WriteBytes;
using testing::WriteTone;

// Counts newline characters, so "a\nb" gives 1 and an empty string 0. A check for exactly one line
// on stderr therefore also requires the message to end with its newline.
int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// GoogleTest builds a new fixture object for each TEST_F, so every test works through its own
// TempDir member and sets up all the files it needs itself.
class PlayerCliTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(PlayerCliTest, PlaysWhatLibsndfileReads) {
  struct Case {
    const char* name;
    int channels;
    int format;
  };
  // The rows vary the channel count (1, 2 and 6) as well as the container and sample encoding, so
  // a downmix fault and a decoding fault show up under different names.
  std::vector<Case> cases = {{"stereo.wav", 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                             {"mono.wav", 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                             {"six.wav", 6, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
                             {"stereo.flac", 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                             {"stereo.ogg", 2, SF_FORMAT_OGG | SF_FORMAT_VORBIS}};
  for (const Case& c : cases) {
    // sf_format_check judges the rate, channels and format together, so all three are filled in
    // before the call.
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = c.channels;
    info.format = c.format;
    if (!sf_format_check(&info)) continue;  // not built into this libsndfile
    const std::string file = WriteTone(dir_ / c.name, 0.3, c.channels, c.format);
    // Each case renders into a directory of its own. A shared one would mix the counts, and a
    // directory that already holds frames is refused without --replace.
    const std::string out = dir_ / (std::string(c.name) + "-frames");
    const Finished run = RunPlayer({"--render", out, file});
    EXPECT_EQ(run.exit_code, 0) << c.name << ": " << run.err;
    // At the default 10 frames a second, 0.3 s of sound makes 3 frames, each a file in the
    // directory.
    EXPECT_EQ(FilesIn(out).size(), 3u) << c.name;
  }
}

TEST_F(PlayerCliTest, RefusesBadInputsWithOneLineNamingTheFile) {
  const std::string tone = WriteTone(dir_ / "tone.wav", 0.2);
  std::filesystem::create_directory(dir_ / "a directory");
  WriteBytes(dir_ / "not a directory", "x");
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  // Opening for writing and closing at once leaves a valid WAV with no samples. That differs from
  // empty.wav, which has no bytes at all, and so it reaches a different refusal. The rate,
  // channels and format must be set first because libsndfile takes them from info when it writes.
  sf_close(sf_open((dir_ / "silent.wav").c_str(), SFM_WRITE, &info));  // a header, no frames
  struct Case {
    std::vector<std::string> args;
    std::string named;   // the file the line must name
    std::string reason;  // and a word of its reason
  };
  // The calls to WriteBytes run while the table is being built, so all of these files exist before
  // the first case starts. The rows with --render pass a good tone, which leaves the output path
  // as the only thing to refuse.
  const std::vector<Case> cases = {
      {{dir_ / "missing.wav"}, dir_ / "missing.wav", "No such file"},
      {{dir_ / "a directory"}, dir_ / "a directory", "directory"},
      {{WriteBytes(dir_ / "empty.wav", "")}, dir_ / "empty.wav", "empty"},
      {{WriteBytes(dir_ / "noise.wav", std::string(4000, '\x5a'))}, dir_ / "noise.wav", "format"},
      {{WriteBytes(dir_ / "words.flac", "this is not audio at all\n")}, dir_ / "words.flac", "format"},
      {{dir_ / "silent.wav"}, dir_ / "silent.wav", "no audio"},
      {{dir_ / "not a directory/x.wav"}, dir_ / "not a directory/x.wav", "Not a directory"},
      {{"--render", dir_ / "not a directory", tone}, dir_ / "not a directory", "not a directory"},
      {{"--render", dir_ / "not a directory/frames", tone}, dir_ / "not a directory/frames", "Not a directory"},
      {{"--render", dir_ / "no/such/parent", tone}, dir_ / "no/such/parent", "No such file"},
  };
  for (const Case& c : cases) {
    const Finished run = RunPlayer({c.args});
    // Only a label for failures: in the --render rows the last argument is the tone, while the
    // path that must appear in the message is c.named.
    const std::string where = c.args.back();
    EXPECT_EQ(run.exit_code, 1) << where << ": " << run.err;
    EXPECT_EQ(run.signal, 0) << where;
    EXPECT_EQ(Lines(run.err), 1) << where << ": " << run.err;
    // The ": " pins the end of the path. For "not a directory/frames", a message that named only
    // the parent would read "not a directory: " and would not match.
    EXPECT_NE(run.err.find(c.named + ": "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
  }
}

TEST_F(PlayerCliTest, RefusesWhatItCannotReadOrWriteForPermissions) {
  // Permission bits do not stop root, so neither refusal below would happen and the expectations
  // would fail.
  if (geteuid() == 0) GTEST_SKIP() << "root reads and writes regardless of permissions";
  const std::string locked = WriteTone(dir_ / "locked.wav", 0.2);
  // The mode is cleared only after the tone has been written, since creating the file needs write
  // access.
  chmod(locked.c_str(), 0);
  const Finished read = RunPlayer({locked});
  EXPECT_EQ(read.exit_code, 1);
  EXPECT_NE(read.err.find(locked + ": "), std::string::npos) << read.err;
  // Leaving out the first letter accepts both "Permission denied" and "permission denied".
  EXPECT_NE(read.err.find("ermission denied"), std::string::npos) << read.err;

  std::filesystem::create_directory(dir_ / "read-only");
  // 0555 keeps reading and searching but removes writing: the directory can be opened and listed,
  // yet no frame can be created in it. The tone goes into dir_ itself, which stays writable.
  chmod((dir_ / "read-only").c_str(), 0555);
  const Finished write = RunPlayer({"--render", dir_ / "read-only", WriteTone(dir_ / "tone.wav", 0.2)});
  EXPECT_EQ(write.exit_code, 1);
  EXPECT_NE(write.err.find("read-only: "), std::string::npos) << write.err;
}

TEST_F(PlayerCliTest, RefusesNonsenseOptionsWithExitCodeTwo) {
  // The rows cover missing values, values out of range, numbers with trailing characters ("64x",
  // "10.5"), an ambiguous abbreviation ("--f" fits --fps, --frames and --fg), a value given to a
  // flag ("--help=1"), and --replace where there is no frame directory to clear, either without
  // --render or with raw output to "-".
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},          {"--fps"},           {"--fps", "0"},         {"--fps", "ten"},
      {"--fps", "10.5"},    {"--size", "640"},   {"--size", "0x200"},    {"--size", "640x-1"},
      {"--bands", "100"},   {"--bands", "4"},    {"--mode", "bars"},     {"--fg", "reddish"},
      {"--bg", "#12345"},   {"--frames", "0"},   {"--render", ""},
      {"--bands=64x"},      {"-b"},              {"-x"},                 {"--f", "1"},
      {"--help=1"},         {"--fps="},          {"--replace", "a.wav"}, {"--render", "-", "--replace"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Finished run = RunPlayer(cases[i]);
    // Usage errors exit with 2, which keeps them apart from the 1 given for files that cannot be
    // read or written.
    EXPECT_EQ(run.exit_code, 2) << cases[i][0] << ": " << run.err;
    EXPECT_EQ(Lines(run.err), 1) << cases[i][0] << ": " << run.err;
    // rfind with position 0 can match only at the very start, so this tests for a prefix without
    // searching the rest of the text.
    EXPECT_EQ(run.err.rfind("zembra-player: ", 0), 0u) << run.err;
  }
}

TEST_F(PlayerCliTest, HelpDescribesTheOptionsAndExitCodes) {
  // "--he" is an abbreviation that only --help completes, and it has to behave exactly like the
  // full name.
  for (const char* form : {"--help", "-h", "--he"}) {
    const Finished run = RunPlayer({form});
    EXPECT_EQ(run.exit_code, 0) << form;
    // The last two entries are not options; they check that the help also covers the exit codes
    // and how the program answers a signal.
    for (const char* option : {"--render", "--fps", "--frames", "--mode", "--size", "--bands", "--fg", "--bg", "--silent",
                               "--replace", "--version", "Exit status", "SIGTERM"})
      EXPECT_NE(run.out.find(option), std::string::npos) << option;
  }
}

TEST_F(PlayerCliTest, VersionNamesTheLibraryLoaded) {
  for (const char* form : {"--version", "-V"}) {
    const Finished run = RunPlayer({form});
    EXPECT_EQ(run.exit_code, 0) << form;
    // The first version is a macro fixed when the test is compiled, the second comes from a
    // function called at run time. The whole of stdout is compared, so an extra line or a missing
    // final newline fails too.
    EXPECT_EQ(run.out, std::string("zembra-player ") + ZEMBRAFUNCTIONS_VERSION_STRING + "\nZembraFunctions library " +
                           ZembraFunctionsVersion() + " (loaded)\n");
  }
}

TEST_F(PlayerCliTest, HelpOrVersionThatCannotBeWrittenIsAnError) {
  for (const char* option : {"--help", "--version"}) {
    // Writes to /dev/full fail with ENOSPC. The arguments after the script become $0 and $1, so
    // the path needs no quoting inside it, and exec replaces the shell, so the exit code is the
    // player's own. Because stdout is buffered, the error may surface only at the flush, which the
    // player has to check as well.
    const Finished run = RunProgram({"sh", "-c", "exec \"$0\" \"$1\" > /dev/full", ZEMBRA_PLAYER_PATH, option});
    EXPECT_EQ(run.exit_code, 1) << option;
    EXPECT_EQ(run.err, "zembra-player: stdout: No space left on device\n") << option;
  }
}

// Paths and arguments are echoed with control bytes escaped: one line each, and nothing
// the terminal would act on.
TEST_F(PlayerCliTest, MessagesEscapeWhatTheyEcho) {
  // The name holds a real newline and real escape bytes, while shown holds their printed form: the
  // newline becomes the two characters \n and each escape byte the four characters \x1b. The
  // brackets and digits between them are printable and stay as they are.
  const std::string odd = "two\nlines \x1b[31mred\x1b[0m";
  const std::string shown = "two\\nlines \\x1b[31mred\\x1b[0m";
  std::filesystem::create_directory(dir_ / odd);
  // The division binds before the additions, so this is the path of the odd directory followed by
  // "/" and the file name. The one frame placed there is what makes the render below refuse the
  // directory.
  WriteBytes(dir_ / odd + "/" + "frame-000001.png", "old");
  WriteBytes(dir_ / (odd + ".wav"), std::string(4000, '\x5a'));
  const std::string tone = WriteTone(dir_ / "tone.wav", 0.2);
  // Each row reaches a different message: the .mp3 is never created, the .wav exists but is noise,
  // the directory already holds a frame, and the last two fail while options are parsed, hence
  // exit code 2.
  const struct {
    std::vector<std::string> args;
    int exit_code;
    std::string line;  // the whole of stderr
  } cases[] = {
      {{dir_ / (odd + ".mp3")}, 1, "zembra-player: " + dir_ / (shown + ".mp3") + ": No such file or directory\n"},
      {{dir_ / (odd + ".wav")}, 1, "zembra-player: " + dir_ / (shown + ".wav") + ": format not recognised\n"},
      {{"--render", dir_ / odd, tone}, 1,
       "zembra-player: " + dir_ / shown + ": already holds 1 frame (frame-000001.png); --replace removes them first\n"},
      {{"--mode", odd}, 2, "zembra-player: --mode wants spectrum, scope or nothing, not '" + shown + "'\n"},
      {{"--" + odd}, 2, "zembra-player: unknown option '--" + shown + "' (see --help)\n"},
  };
  for (const auto& c : cases) {
    const Finished run = RunPlayer(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_EQ(run.err, c.line);
  }
}

// zembra-player renders by itself and hands a window, a capture or GTK's theme over to the
// desktop program; without it those fail in one line and renders still work.
TEST_F(PlayerCliTest, WithoutTheDesktopProgramOnlyWhatNeedsItFails) {
  // The player looks for the desktop program relative to its own location. A copy in dir_/alone
  // looks in dir_/libexec/zembra-player, as the expected message below shows, and nothing has been
  // put there.
  const std::string alone = dir_ / "alone";
  std::filesystem::create_directory(alone);
  const std::string player = alone + "/zembra-player";
  std::filesystem::copy_file(ZEMBRA_PLAYER_PATH, player);
  const std::string tone = WriteTone(dir_ / "tone.wav", 0.3);
  const Finished render = RunProgram({player, "--render", "-", "--size", "8x4", tone}, testing::kNoDisplay);
  EXPECT_EQ(render.exit_code, 0) << render.err;
  // Raw output is bare RGBA with no header: 3 frames x 8 x 4 pixels x 4 bytes = 384 bytes.
  EXPECT_EQ(render.out.size(), 3u * 8 * 4 * 4) << "3 frames of 0.3 s at 10 a second";
  // The first row spells out its type because the element type of the list is deduced from it; a
  // bare braced list gives nothing to deduce from.
  for (const std::vector<std::string>& needs : {std::vector<std::string>{tone}, {"--capture", "--render", "-"},
                                                {"--theme", "system", "--render", "-", tone}}) {
    std::vector<std::string> args{player};
    args.insert(args.end(), needs.begin(), needs.end());
    const Finished run = RunProgram(args, testing::kNoDisplay);
    EXPECT_EQ(run.exit_code, 1) << ::testing::PrintToString(needs);
    EXPECT_EQ(run.err, "zembra-player: cannot start " + (dir_ / "libexec/zembra-player/zembra-player-desktop") +
                           " for the window, capture and GTK's theme: No such file or directory\n");
    // The failure must come before any output, so a reader of --render - never receives part of a
    // stream.
    EXPECT_EQ(run.out, "");
  }
}

TEST(PlayerMessagesTest, PrintableEscapesWhatATerminalActsOn) {
  // The texts are std::string because one contains a zero byte, which a plain literal would end
  // at; its length of 8 counts that byte. A backslash is doubled so that a name containing the
  // characters \x1b cannot be mistaken for an escaped byte. Well-formed UTF-8 passes through, but
  // truncated, overlong and surrogate sequences are escaped byte by byte, as are C1 controls. The
  // literal is split after \x9b because the hex escape would otherwise swallow the digits of
  // "31m".
  const struct {
    std::string text, shown;
  } cases[] = {
      {"plain name.wav", "plain name.wav"},
      {"tab\there\r", "tab\\there\\r"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"back\\slash", "back\\\\slash"},
      {"del\x7f", "del\\x7f"},
      {"\xc3\xa9t\xc3\xa9 \xe2\x99\xab \xf0\x9f\x8e\xb5", "\xc3\xa9t\xc3\xa9 \xe2\x99\xab \xf0\x9f\x8e\xb5"},  // UTF-8 stays
      {"csi\xc2\x9b" "31m", "csi\\xc2\\x9b31m"},  // U+009B, a C1 control
      {"latin1 \xe9t\xe9", "latin1 \\xe9t\\xe9"},
      {"cut \xe2\x99", "cut \\xe2\\x99"},
      {"overlong \xc0\xaf \xe0\x80\xaf", "overlong \\xc0\\xaf \\xe0\\x80\\xaf"},
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(Printable(c.text), c.shown);
}

TEST(PlayerOptionsTest, ParsesWhatItIsGiven) {
  // The list starts at the first option: ParseOptions is given no program name.
  const char* args[] = {"--render", "out", "--fps", "25", "--mode", "scope", "--size", "320x100",
                        "--bands", "32", "--fg", "#ff8000",   "--bg", "#00000080", "--frames", "7", "song.flac"};
  const Options o = ParseOptions(args);
  EXPECT_EQ(o.output, Output::Frames);
  EXPECT_EQ(o.directory, "out");
  EXPECT_EQ(o.fps, 25);
  EXPECT_EQ(o.mode, ZembraFunctions::Visualization::VisualizationTypes::SCOPE);
  EXPECT_EQ(o.width, 320);
  EXPECT_EQ(o.height, 100);
  EXPECT_EQ(o.bands, 32);
  EXPECT_EQ(o.fore, ZembraFunctions::host::Color::FromArgb(255, 255, 128, 0));
  // In the text the alpha comes last, in FromArgb first: the final 80 of #00000080 is hexadecimal
  // for 128.
  EXPECT_EQ(o.back, ZembraFunctions::host::Color::FromArgb(128, 0, 0, 0));
  EXPECT_EQ(o.frames, 7);
  EXPECT_EQ(o.paths, std::vector<std::string>{"song.flac"});
  const char* raw[] = {"--render", "-"};
  // A lone "-" after --render selects raw frames on stdout; any other value in these tests is
  // taken as a directory.
  EXPECT_EQ(ParseOptions(raw).output, Output::Raw);
  EXPECT_EQ(ParseOptions({}).output, Output::Window);
}

TEST(PlayerOptionsTest, TakesEachFormGetoptKnows) {
  using Args = std::vector<const char*>;
  // Each row checks only the fields its arguments set, and what names the form in a failure.
  const struct {
    Args args;
    std::function<bool(const Options&)> check;
    const char* what;
  } cases[] = {
      {{"--bands=64"}, [](const Options& o) { return o.bands == 64; }, "--name=value"},
      {{"-b", "64"}, [](const Options& o) { return o.bands == 64; }, "-x value"},
      {{"-b64"}, [](const Options& o) { return o.bands == 64; }, "-xvalue"},
      {{"--ban", "64"}, [](const Options& o) { return o.bands == 64; }, "an unambiguous abbreviation"},
      {{"-qr", "out", "-f25", "-n", "7", "-m", "scope", "-s", "320x100"},
       [](const Options& o) {
         // In "-qr", q takes no value, so r can follow in the same cluster and takes the next
         // argument, "out", as its directory.
         return o.silent && o.output == Output::Frames && o.directory == "out" && o.fps == 25 && o.frames == 7 &&
                o.mode == ZembraFunctions::Visualization::VisualizationTypes::SCOPE && o.width == 320 && o.height == 100;
       },
       "short options, grouped"},
      {{"song.flac", "--fps", "5"}, [](const Options& o) { return o.paths == std::vector<std::string>{"song.flac"} && o.fps == 5; }, "options after the file"},
      {{"--", "-song.flac"}, [](const Options& o) { return o.paths == std::vector<std::string>{"-song.flac"}; }, "a file after --"},
      {{"-"}, [](const Options& o) { return o.paths == std::vector<std::string>{"-"}; }, "- as a file"},
      {{"--render=out", "--replace"}, [](const Options& o) { return o.replace && o.directory == "out"; }, "--replace"},
      {{"-V"}, [](const Options& o) { return o.version; }, "-V"},
  };
  for (const auto& c : cases) EXPECT_TRUE(c.check(ParseOptions(c.args))) << c.what;
}

TEST(PlayerOptionsTest, ColoursAreHexOrNames) {
  using ZembraFunctions::host::Color;
  // Three digits are doubled one by one, so #f80 means ff, 88, 00, or 255, 136, 0. A fractional
  // alpha is scaled and rounded: 0.5 x 255 = 127.5 becomes 128.
  const struct {
    const char* text;
    Color color;
  } cases[] = {
      {"#ff8000", Color::FromArgb(255, 255, 128, 0)},   {"#00000080", Color::FromArgb(128, 0, 0, 0)},
      {"#f80", Color::FromArgb(255, 255, 136, 0)},      {"red", Color::FromArgb(255, 255, 0, 0)},
      {"rebeccapurple", Color::FromArgb(255, 102, 51, 153)}, {"DarkSlateGray", Color::FromArgb(255, 47, 79, 79)},
      {"rgba(255,0,0,0.5)", Color::FromArgb(128, 255, 0, 0)},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseColor(c.text), c.color) << c.text;
  // Five and seven digits fall between the accepted lengths, and "#1234567g" has the right length
  // but a character that is not hexadecimal.
  for (const char* bad : {"reddish", "#12345", "", "#1234567g", "#ff80001", "rgb(1,2)"}) {
    try {
      ParseColor(bad);
      // Reached only if nothing was thrown. The try block replaces EXPECT_THROW so that the
      // message can be compared as well; an exception of another type passes the handler and fails
      // the test.
      ADD_FAILURE() << "'" << bad << "' was taken";
    } catch (const UsageError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("a colour is #rrggbb, #rrggbbaa or a name such as red, not '") + bad + "'");
    }
  }
}

}  // namespace
}  // namespace ZembraFunctions::player
