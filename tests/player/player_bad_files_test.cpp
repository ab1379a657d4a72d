// Files whose header and audio disagree, rendered: the frames follow the audio a file
// really holds, whatever its header claims, and a file that ends early is reported the
// same way for every format (one line, exit 1) after the frames of the audio it has. A
// file the view cannot show is one line and skipped, wherever it stands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <iterator>
#include <set>
#include <sstream>

#include "backends/support/subprocess.h"
#include "player_files.h"
#include "player_run.h"

namespace ZembraFunctions::player {
namespace {

using ZembraFunctions::testing::Finished;
using testing::DecodableFrames;
using testing::FilesIn;
using testing::HeaderFrames;
using testing::RunPlayer;
using testing::TempDir;

constexpr std::int64_t kRate = 44100, kFps = 10;
constexpr std::int64_t kNoLength = std::numeric_limits<std::int64_t>::max();  // libsndfile's "unknown"

std::set<std::string> FrameNames(std::int64_t count) {
  std::set<std::string> names;
  for (std::int64_t n = 1; n <= count; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(n));
    names.insert(name);
  }
  return names;
}

// Frame n shows the audio up to n / fps seconds, and the last reaches the end.
std::int64_t FramesFor(std::int64_t audio_frames) { return (audio_frames * kFps + kRate - 1) / kRate; }

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

TEST(PlayerBadFilesTest, RendersTheAudioThereIsAndReportsAnEarlyEnd) {
  TempDir dir;
  constexpr double kSeconds = 1.05;  // 46305 frames, 11 frames at 10 fps
  const std::int64_t real = std::llround(kSeconds * kRate);
  struct Case {
    const char* name;
    std::function<std::string()> make;
    std::int64_t header;  // what the header claims, as libsndfile reads it
    bool ends_early;      // exit 1 and a line naming the file
    const char* reason;   // a part of that line's reason
  };
  const Case cases[] = {
      {"complete FLAC", [&] { return testing::WriteTone(dir / "whole.flac", kSeconds, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16); },
       real, false, ""},
      {"FLAC from a pipe, no length", [&] { return testing::WritePipedFlac(dir / "piped.flac", kSeconds); }, kNoLength,
       false, ""},
      {"FLAC claiming 2^36 - 1 samples",
       [&] {
         const std::string path = testing::WriteTone(dir / "long.flac", kSeconds, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
         return testing::SetFlacSampleCount(path, (std::uint64_t{1} << 36) - 1);
       },
       (std::int64_t{1} << 36) - 1, true, "ends after 1.05 s of the 1558264.78 s its header claims"},
      {"FLAC cut mid-stream",
       [&] {
         return testing::Truncate(testing::WriteTone(dir / "cut.flac", kSeconds, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16), 0.6);
       },
       real, true, "after "},
      // Long enough that audio pages survive the cut, not only the stream's headers.
      {"Ogg/Vorbis cut short", [&] { return testing::Truncate(testing::WriteOggenc(dir / "cut.ogg", 5.0), 0.5); },
       kNoLength, true, "cut short before the end of its Ogg stream"},
      // libsndfile trims a WAV's overlong data size to the file, as WAVs written to a pipe
      // need; it renders what it holds, like the FLAC from a pipe.
      {"WAV cut short", [&] { return testing::Truncate(testing::WriteTone(dir / "cut.wav", kSeconds), 0.6); }, -1, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = c.make();
    const std::int64_t audio = DecodableFrames(file);
    if (c.header >= 0) {
      ASSERT_EQ(HeaderFrames(file), c.header) << "the fixture is not what it claims to be";
    }
    if (c.ends_early) {
      ASSERT_LT(audio, HeaderFrames(file)) << "the fixture holds all its header claims";
      ASSERT_GT(audio, 0) << "the fixture lost all its audio";
    } else if (c.header != -1) {
      ASSERT_EQ(audio, real);
    }

    const std::string out = file + "-frames";
    const Finished run = RunPlayer({"--render", out, file}, testing::kNoDisplay, std::chrono::seconds(30));
    EXPECT_EQ(FilesIn(out), FrameNames(FramesFor(audio))) << run.err;
    if (!c.ends_early) {
      EXPECT_EQ(run.exit_code, 0) << run.err;
      EXPECT_EQ(run.err, "");
      continue;
    }
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_EQ(run.err.rfind("zembra-player: " + file + ": ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("rror : "), std::string::npos) << "libsndfile's own prefix stays: " << run.err;
  }
}

// MP3s that do not decode, or stop decoding partway, are told in one line each with the
// decoder's reason, and nothing of the decoder's own notes reaches the terminal.
TEST(PlayerBadFilesTest, AnUndecodableMp3IsOneLineWithTheDecodersReason) {
  TempDir dir;
  const std::string good = testing::WriteTone(dir / "good.mp3", 1.0, 2, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
  std::string noise(20000, '\0'), damaged = testing::ReadFile(good);
  std::uint32_t state = 1;
  for (char& c : noise) c = static_cast<char>((state = state * 1664525u + 1013904223u) >> 24);
  for (std::size_t i = damaged.size() * 3 / 10; i < damaged.size() * 6 / 10; ++i) damaged[i] = static_cast<char>(i * 37);
  // An ID3 tag, then no audio.
  const std::string tagged = std::string("ID3\x03\0\0\0\0\0\x10", 10) + std::string(16, '\0') + std::string(3000, '\x13');
  const struct {
    std::string path;
    const char* line;  // the reason told, or nothing for a file that plays
  } cases[] = {
      {good, nullptr},
      {testing::WriteBytes(dir / "noise.mp3", noise), "the MP3 decoder found no MPEG audio frames in it"},
      {testing::WriteBytes(dir / "tagged.mp3", tagged), "the MP3 decoder found no MPEG audio frames in it"},
      {testing::WriteBytes(dir / "damaged.mp3", damaged), "the MP3 decoder lost its way in damaged MPEG data after "},
  };
  std::vector<std::string> args = {"--render", dir / "frames"};
  for (const auto& c : cases) args.push_back(c.path);
  const Finished run = RunPlayer(args, testing::kNoDisplay, std::chrono::seconds(30));
  EXPECT_EQ(run.exit_code, 1) << run.err;
  std::istringstream lines(run.err);
  for (const auto& c : cases) {
    if (!c.line) continue;
    std::string line;
    ASSERT_TRUE(std::getline(lines, line)) << "nothing told of " << c.path << ":\n" << run.err;
    EXPECT_EQ(line.rfind("zembra-player: " + c.path + ": " + c.line, 0), 0u) << line;
  }
  std::string rest((std::istreambuf_iterator<char>(lines)), std::istreambuf_iterator<char>());
  EXPECT_EQ(rest, "") << "more than one line a bad file";
}

// libsndfile reads a WAV of 1 Hz, which the view cannot be set up for: whatever setting
// it up throws is one line naming the file, and the files around it play.
TEST(PlayerBadFilesTest, AFileTheViewCannotShowIsOneLineAndTheOthersPlay) {
  TempDir dir;
  std::filesystem::create_directories(dir / "list");
  const std::string slow = testing::WriteTone(dir / "list/0 slow.wav", 3.0, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1);
  const std::string a = testing::WriteTone(dir / "list/1 a.wav", 0.3), b = testing::WriteTone(dir / "list/2 b.wav", 0.3);
  const struct {
    const char* name;
    std::vector<std::string> paths;
    std::size_t frames;  // 3 for each file that plays
  } cases[] = {
      {"alone", {slow}, 0},
      {"first in a folder", {dir / "list"}, 6},
      {"between two files", {a, slow, b}, 6},
      {"last", {a, b, slow}, 6},
  };
  int i = 0;
  for (const auto& c : cases) {
    for (const bool raw : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (raw ? ", raw frames" : ", PNG frames"));
      const std::string out = dir / ("out" + std::to_string(i++));
      std::vector<std::string> args{"--render", raw ? "-" : out, "--size", "16x8"};
      args.insert(args.end(), c.paths.begin(), c.paths.end());
      const Finished run = RunPlayer(args);
      EXPECT_EQ(run.exit_code, 1) << "a file was skipped; " << run.err;
      EXPECT_EQ(Lines(run.err), 1) << run.err;
      EXPECT_EQ(run.err.rfind("zembra-player: " + slow + ": ", 0), 0u) << run.err;
      EXPECT_EQ(raw ? run.out.size() / (16 * 8 * 4) : testing::Snapshot(out).size(), c.frames) << run.err;
    }
  }
}

TEST(PlayerBadFilesTest, RawFramesOfAStreamWithoutLengthFollowItsAudio) {
  TempDir dir;
  const std::string file = testing::WritePipedFlac(dir / "piped.flac", 2.0);
  const Finished run = RunPlayer({"--render", "-", "--size", "16x8", file});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out.size(), 20u * 16 * 8 * 4);
}

TEST(PlayerBadFilesTest, WithoutADisplayAStreamWithoutLengthStillGivesItsFrames) {
  TempDir dir;
  const std::string file = testing::WritePipedFlac(dir / "piped.flac", 2.0);
  const Finished run = RunPlayer({file}, {"DISPLAY=", "WAYLAND_DISPLAY=", "TMPDIR=" + (dir / "")});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string where = run.out.substr(0, run.out.find('\n'));
  EXPECT_EQ(FilesIn(where), FrameNames(10));
  EXPECT_NE(run.err.find("10 frames of the piped.flac"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace ZembraFunctions::player
