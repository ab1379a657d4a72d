// Where the player's audio comes from: files through libsndfile, channel mapping,
// skipping, and the built-in signal.
#include <gtest/gtest.h>

#include <cmath>

#include "audio_source.h"
#include "builtin_signal.h"
#include "player_files.h"
#include "sample_history.h"

namespace zembra_player {
namespace {

using testing::TempDir;
using testing::WriteTone;

// WriteTone puts 0.5 * sin(2 pi * 220 * (channel + 2) * n / 44100) on each channel.
float Tone(int channel, std::int64_t n) {
  // The same expression as the writer's, computed in double and narrowed to float at the end, so
  // the comparisons need only a few units of rounding slack. Channel 0 is 440 Hz and channel 1 is
  // 660 Hz.
  return static_cast<float>(0.5 * std::sin(2 * 3.141592653589793 * 220.0 * (channel + 2) * double(n) / 44100));
}

TEST(AudioSourceTest, MapsChannelsToStereo) {
  TempDir dir;
  // Mono plays on both sides, stereo maps straight across, and of six channels only the first two
  // are expected.
  const struct {
    int channels;
    int right_from;  // the file's channel the right side plays
  } cases[] = {{1, 0}, {2, 1}, {6, 1}};
  for (const auto& c : cases) {
    // Float samples avoid the rounding of a 16-bit file, which would be too coarse for the float
    // comparisons below.
    auto source = OpenAudioFile(WriteTone(dir / ("tone" + std::to_string(c.channels) + ".wav"), 0.1, c.channels,
                                          SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    EXPECT_EQ(source->SampleRate(), 44100);
    EXPECT_EQ(source->Frames(), 4410);
    // The buffer is interleaved, so 200 floats hold 100 frames, and Read counts frames.
    std::vector<float> stereo(2 * 100);
    ASSERT_EQ(source->Read(stereo), 100u);
    for (int n = 0; n < 100; ++n) {
      ASSERT_FLOAT_EQ(stereo[2 * n], Tone(0, n)) << c.channels << " channels, frame " << n;
      ASSERT_FLOAT_EQ(stereo[2 * n + 1], Tone(c.right_from, n)) << c.channels << " channels, frame " << n;
    }
  }
}

TEST(AudioSourceTest, SkipsAndEnds) {
  TempDir dir;
  auto source = OpenAudioFile(WriteTone(dir / "tone.wav", 0.1, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
  EXPECT_EQ(source->Skip(1000), 1000);
  std::vector<float> stereo(2);
  ASSERT_EQ(source->Read(stereo), 1u);
  EXPECT_FLOAT_EQ(stereo[0], Tone(0, 1000));
  // After 1000 frames skipped and 1 read, 3409 of the 4410 remain. Skip reports what it really
  // passed over, not the 10000 asked for.
  EXPECT_EQ(source->Skip(10000), 4410 - 1001);
  EXPECT_EQ(source->Read(stereo), 0u);
}

TEST(BuiltinSignalTest, LoopsWithDifferentChannels) {
  auto source = BuiltinSignal();
  EXPECT_FALSE(source->Frames());
  const std::size_t loop = 44100 * kBuiltinSignalSeconds;
  std::vector<float> first(2 * 1000), again(2 * 1000);
  ASSERT_EQ(source->Read(first), 1000u);
  // 1000 frames are already consumed, so this lands exactly on the first frame of the next round.
  source->Skip(static_cast<std::int64_t>(loop) - 1000);
  ASSERT_EQ(source->Read(again), 1000u);
  EXPECT_EQ(first, again) << "one loop on, the signal starts over";
  double difference = 0, level = 0;
  for (std::size_t n = 0; n < 1000; ++n) {
    difference += std::abs(first[2 * n] - first[2 * n + 1]);
    level = std::max<double>(level, std::abs(first[2 * n]));
  }
  // The sum runs over 1000 frames, so the limit of 10 means an average difference of 0.01 per
  // frame.
  EXPECT_GT(difference, 10.0) << "left and right carry the same";
  EXPECT_GT(level, 0.1);
  EXPECT_LE(level, 1.0);
}

TEST(SampleHistoryTest, SkippedFramesReadAsSilenceAndTheRestStays) {
  SampleHistory history(8);
  std::vector<float> stereo;
  for (int n = 1; n <= 8; ++n) stereo.insert(stereo.end(), {float(n), float(n)});
  history.Append(stereo);  // frames 0..7 hold 1..8
  history.Skip(3);         // frames 8..10
  EXPECT_EQ(history.Written(), 11);
  std::vector<float> left(8), right(8);
  // The window is frames 3 to 10: the first five still hold 4 to 8, and the three skipped ones
  // must read as zero.
  history.Read(3, left, right);
  EXPECT_EQ(left, (std::vector<float>{4, 5, 6, 7, 8, 0, 0, 0}));
}

}  // namespace
}  // namespace zembra_player
