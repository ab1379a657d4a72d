// Files whose header and audio disagree, rendered: the frames follow the audio a file
// really holds, whatever its header claims, and a file that ends early is reported the
// same way for every format (one line, exit 1) after the frames of the audio it has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <set>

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
