// Where the player's audio comes from: files through libsndfile, channel mapping,
// skipping, and the built-in signal.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include <sndfile.h>

#include "audio/audio_source.h"
#include "audio/builtin_signal.h"
#include "desktop/playback.h"
#include "player_files.h"
#include "analysis/sample_history.h"

namespace ZembraFunctions::player {
namespace {

using testing::TempDir;
using testing::WriteTone;

// WriteTone puts 0.5 * sin(2 pi * 220 * (channel + 2) * n / 44100) on each channel.
float Tone(int channel, std::int64_t n) {
  // Channel 0 is a 440 Hz tone and channel 1 a 660 Hz one, so a swapped or doubled channel gives
  // values that do not match. The phase is worked out in double and narrowed to float last, which
  // keeps it exact enough at later frames.
  return static_cast<float>(0.5 * std::sin(2 * 3.141592653589793 * 220.0 * (channel + 2) * double(n) / 44100));
}

// Mono must play its one channel on both sides. With two or six channels, the right side must
// carry the file's second channel and nothing mixed in from the rest.
TEST(AudioSourceTest, MapsChannelsToStereo) {
  TempDir dir;
  const struct {
    int channels;
    int right_from;  // the file's channel the right side plays
  } cases[] = {{1, 0}, {2, 1}, {6, 1}};
  for (const auto& c : cases) {
    auto source = OpenAudioFile(WriteTone(dir / ("tone" + std::to_string(c.channels) + ".wav"), 0.1, c.channels,
                                          SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    EXPECT_EQ(source->SampleRate(), 44100);
    EXPECT_EQ(source->Frames(), 4410);
    // Read fills interleaved left and right samples but counts in frames, so room for 200 floats
    // gives 100.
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
  // The position is 1001 after the skip of 1000 and the read of one frame. A skip of 10000
  // therefore stops at the end and returns the 3409 frames it really passed, and the next read
  // gives 0.
  EXPECT_EQ(source->Skip(10000), 4410 - 1001);
  EXPECT_EQ(source->Read(stereo), 0u);
}

TEST(AudioSourceTest, SixteenBitSamplesReadAsLibsndfileScalesThem) {
  // Every short from the most negative to the most positive, in containers of both byte
  // orders and a compressed one, each read back as libsndfile's own float reading gives it.
  TempDir dir;
  const struct {
    const char* name;
    int format, channels;
  } cases[] = {{"le.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2},
               {"be.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2},
               {"mono.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1},
               {"three.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3}};
  for (const auto& c : cases) {
    const std::string path = dir / c.name;
    {
      SF_INFO info{};
      info.samplerate = 44100;
      info.channels = c.channels;
      info.format = c.format;
      SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
      ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
      std::vector<short> samples;
      // The counter is an int, so stepping beyond 32767 ends the loop instead of wrapping. Steps
      // of 7 from -32768 land last on 32766, which is why the largest short is added on its own
      // below.
      for (int v = std::numeric_limits<short>::min(); v <= std::numeric_limits<short>::max(); v += 7) samples.push_back(static_cast<short>(v));
      samples.push_back(std::numeric_limits<short>::max());
      // Samples are written as whole frames, so a remainder is dropped. There are 9364 samples:
      // none are left over at one or two channels, while three channels keep 9363 of them, or 3121
      // frames.
      samples.resize(samples.size() - samples.size() % static_cast<std::size_t>(c.channels));
      sf_writef_short(file, samples.data(), static_cast<sf_count_t>(samples.size() / static_cast<std::size_t>(c.channels)));
      // The file has to be closed before it is opened again below, since closing flushes the audio
      // and completes the header.
      sf_close(file);
    }
    // libsndfile wants the format field zero when it opens a file for reading, hence the fresh,
    // zeroed info.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> expected(static_cast<std::size_t>(info.frames * info.channels));
    ASSERT_EQ(sf_readf_float(file, expected.data(), info.frames), info.frames);
    sf_close(file);
    auto source = OpenAudioFile(path);
    // 777 divides none of the frame counts here, so the last block that holds audio is a short
    // one. For 4682 frames that is six full reads, then one of 20.
    std::vector<float> stereo(2 * 777);
    std::size_t frame = 0;
    while (const std::size_t got = source->Read(stereo)) {
      for (std::size_t i = 0; i < got; ++i, ++frame) {
        const float* in = &expected[frame * static_cast<std::size_t>(c.channels)];
        // The comparison is exact, not approximate: the source must scale a 16-bit sample to the
        // very float libsndfile gives.
        ASSERT_EQ(stereo[2 * i], in[0]) << c.name << ", frame " << frame;
        ASSERT_EQ(stereo[2 * i + 1], in[c.channels == 1 ? 0 : 1]) << c.name << ", frame " << frame;
      }
    }
    // The loop checks just the frames it was handed, so a source that stopped early would pass
    // without this count.
    EXPECT_EQ(frame, static_cast<std::size_t>(info.frames)) << c.name;
  }
}

// Reads a source to its end; returns the frames and what was thrown there, if anything.
std::pair<std::int64_t, std::string> ReadToTheEnd(AudioSource& source) {
  // The count lives outside the try block, so frames delivered before an error are still reported
  // along with its message. A read of 0 frames is the ordinary end and leaves the message empty.
  std::vector<float> block(2 * 1000);
  std::int64_t frames = 0;
  try {
    while (const std::size_t got = source.Read(block)) frames += static_cast<std::int64_t>(got);
  } catch (const AudioError& e) {
    return {frames, e.what()};
  }
  return {frames, ""};
}

TEST(AudioSourceTest, ReadsToTheRealEndWhateverTheHeaderSays) {
  TempDir dir;
  const std::string flac = WriteTone(dir / "tone.flac", 0.5, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  // The header is made to claim 2^35 frames, which at 44100 Hz is the 779132.39 s expected in the
  // message below, while the audio is 22050 frames, or 0.50 s.
  const std::string long_flac = testing::SetFlacSampleCount(
      WriteTone(dir / "long.flac", 0.5, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16), std::uint64_t{1} << 35);
  const std::string cut_flac = testing::Truncate(WriteTone(dir / "cut.flac", 0.5, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16), 0.5);
  const std::string cut_ogg = testing::Truncate(testing::WriteOggenc(dir / "cut.ogg", 5.0), 0.5);
  const struct {
    std::string path;
    std::optional<std::int64_t> header;
    std::int64_t frames;
    std::string error;  // the start of what is thrown at the end
  } cases[] = {
      {flac, 22050, 22050, ""},
      {testing::WritePipedFlac(dir / "piped.flac", 0.5), kUnknownLength, 22050, ""},
      {long_flac, std::int64_t{1} << 35, 22050, long_flac + ": ends after 0.50 s of the 779132.39 s its header claims"},
      {cut_flac, 22050, testing::DecodableFrames(cut_flac), cut_flac + ": "},
      {cut_ogg, kUnknownLength, testing::DecodableFrames(cut_ogg), cut_ogg + ": ends after "},
  };
  // For the cut files the expected count comes from decoding them, because a cut at a byte
  // position does not tell which frame is the last to survive.
  for (const auto& c : cases) {
    auto source = OpenAudioFile(c.path);
    EXPECT_EQ(source->Frames(), c.header) << c.path;
    const auto [frames, error] = ReadToTheEnd(*source);
    EXPECT_EQ(frames, c.frames) << c.path;
    if (c.error.empty()) {
      EXPECT_EQ(error, "") << c.path;
    } else {
      // rfind with position 0 matches at the very start or not at all, so this asks whether the
      // message begins with the expected text.
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
      std::vector<float> more(2);
      // Once the early end has been thrown, a further read must throw again. Returning 0 would
      // look like a normal end to a caller that retries.
      EXPECT_THROW(source->Read(more), AudioError) << "the fault stays";
    }
  }
}

TEST(AudioSourceTest, SkipsPastWhereAHeaderClaimsTooMuch) {
  TempDir dir;
  auto piped = OpenAudioFile(testing::WritePipedFlac(dir / "piped.flac", 0.5));
  auto claims = OpenAudioFile(testing::SetFlacSampleCount(
      WriteTone(dir / "long.flac", 0.5, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16), std::uint64_t{1} << 35));
  // A skip well inside the audio has to land exactly, even when the header gives no length or a
  // false one. The tolerance leaves room for 16-bit samples, whose steps are about 0.00003.
  for (AudioSource* source : {piped.get(), claims.get()}) {
    std::vector<float> stereo(2);
    ASSERT_EQ(source->Skip(1000), 1000);
    ASSERT_EQ(source->Read(stereo), 1u);
    EXPECT_NEAR(stereo[0], Tone(0, 1000), 1e-4) << source->Name();
  }
  // A seek past the real end fails inside libsndfile; the source reads on to find it.
  EXPECT_EQ(piped->Skip(1000000), 22050 - 1001);
  std::vector<float> more(2);
  EXPECT_EQ(piped->Read(more), 0u);
  try {
    // The same skip that merely comes up short on the piped file throws here, because this header
    // promised more frames than were found.
    claims->Skip(1000000);
    ADD_FAILURE() << "the early end went unnoticed";
  } catch (const AudioError& e) {
    EXPECT_NE(std::string(e.what()).find("ends after 0.50 s"), std::string::npos) << e.what();
  }
}

// Silence at any rate, up to a number of frames; then the end, or a read error.
class FakeSource final : public AudioSource {
 public:
  FakeSource(int rate, std::int64_t frames, bool fails) : rate_(rate), frames_(frames), fails_(fails) {}
  int SampleRate() const override { return rate_; }
  std::optional<std::int64_t> Frames() const override { return frames_; }
  const std::string& Name() const override { return name_; }
  std::size_t Read(std::span<float> stereo) override {
    // The smaller of the room in the buffer and the frames left, compared in 64 bits so that a
    // huge length is not cut down.
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(stereo.size() / 2), frames_ - at_));
    std::fill_n(stereo.begin(), 2 * n, 0.0f);
    at_ += static_cast<std::int64_t>(n);
    // The error comes on the read after the last frame, not together with it, so a caller gets all
    // the frames first. Later reads throw again, as the position no longer moves.
    if (n == 0 && fails_) throw AudioError(name_, "broken");
    return n;
  }
  // Skipping stops at the end and never throws, even on a source set to fail; the error shows up
  // on a read.
  std::int64_t Skip(std::int64_t frames) override {
    const std::int64_t n = std::min(frames, frames_ - at_);
    at_ += n;
    return n;
  }

 private:
  int rate_;
  std::int64_t frames_, at_ = 0;
  bool fails_;
  std::string name_ = "fake.wav";
};

TEST(AudioSourceTest, AFileThatDoesNotOpenIsToldWhyAsTheDecoderSawIt) {
  const struct {
    int error;
    const char* message;
    const char* log;
    const char* reason;
  } cases[] = {
      // libsndfile's own words for an MP3 its decoder found nothing in.
      {7, "File does not exist or is not a regular file (possibly a pipe?).",
       "File : x.mp3\nLength : 20000\nCannot get MPEG decoder configuration: No error... (code 0)\n",
       "the MP3 decoder found no MPEG audio frames in it"},
      {SF_ERR_UNRECOGNISED_FORMAT, "Format not recognised.", "File : x.wav\nError : psf_fread returned short count.\n",
       "format not recognised"},
      // The file is known to be there: the message that says otherwise gives way to the log.
      {7, "File does not exist or is not a regular file (possibly a pipe?).", "File : x.au\nLength : 9\nBad header.\n",
       "libsndfile cannot decode it (bad header)"},
      {7, "File does not exist or is not a regular file (possibly a pipe?).", "", "libsndfile cannot decode it"},
      {SF_ERR_MALFORMED_FILE, "Error : bad chunk.", "", "bad chunk"},
  };
  // Reasons start in lower case, with no final stop and no "Error : " prefix, so they read on
  // after a file's name. "Error : bad chunk." becomes "bad chunk".
  for (const auto& c : cases) EXPECT_EQ(WhyNotOpened(c.error, c.message, c.log), c.reason) << c.message << " / " << c.log;
}

TEST(PlaybackTest, ThePositionKeepsCountingAtRatesNearTwoToThe31) {
  // Multiplying nanoseconds by this rate leaves the 64-bit range early: 5 s is 5e9 * 2147483647,
  // about 1.07e19, against a limit of 9.22e18. The later times go far beyond that.
  constexpr int kRate = std::numeric_limits<int>::max();
  FakeSource source(kRate, kUnknownLength, false);
  SampleHistory history;
  const auto start = std::chrono::steady_clock::now();
  auto now = start;
  // The clock captures the variable by reference, so assigning to it moves time for the playback
  // and the test never has to wait.
  Playback playback(source, history, true, [&] { return now; });
  for (const std::int64_t seconds : {1, 5, 60, 3600, 86400}) {
    now = start + std::chrono::seconds(seconds);
    EXPECT_EQ(playback.Position(), seconds * kRate) << seconds << " s";
  }
  EXPECT_EQ(history.Written(), std::int64_t{86400} * kRate);
}

// The source runs dry after 1000 frames, about 23 ms. The position must still follow the clock to
// 44100 and 88200, while the history stays at the 1000 frames that were really read.
TEST(PlaybackTest, AReadErrorIsKeptAndTheClockRunsOn) {
  FakeSource source(44100, 1000, true);
  SampleHistory history;
  const auto start = std::chrono::steady_clock::now();
  auto now = start;
  Playback playback(source, history, true, [&] { return now; });
  EXPECT_FALSE(playback.Failure());
  now = start + std::chrono::seconds(1);
  EXPECT_EQ(playback.Position(), 44100);
  ASSERT_TRUE(playback.Failure());
  EXPECT_EQ(std::string(playback.Failure()->what()), "fake.wav: broken");
  EXPECT_EQ(playback.Failure()->Reason(), "broken");
  now = start + std::chrono::seconds(2);
  EXPECT_EQ(playback.Position(), 88200);
  EXPECT_EQ(history.Written(), 1000);
}

TEST(BuiltinSignalTest, LoopsWithDifferentChannels) {
  auto source = BuiltinSignal();
  EXPECT_FALSE(source->Frames());
  const std::size_t loop = 44100 * kBuiltinSignalSeconds;
  std::vector<float> first(2 * 1000), again(2 * 1000);
  ASSERT_EQ(source->Read(first), 1000u);
  // With the 1000 frames already read, this skip brings the position to exactly one loop after the
  // start.
  source->Skip(static_cast<std::int64_t>(loop) - 1000);
  ASSERT_EQ(source->Read(again), 1000u);
  EXPECT_EQ(first, again) << "one loop on, the signal starts over";
  double difference = 0, level = 0;
  for (std::size_t n = 0; n < 1000; ++n) {
    difference += std::abs(first[2 * n] - first[2 * n + 1]);
    level = std::max<double>(level, std::abs(first[2 * n]));
  }
  // The differences are summed over 1000 frames, so the sides must differ by more than 0.01 on
  // average.
  EXPECT_GT(difference, 10.0) << "left and right carry the same";
  EXPECT_GT(level, 0.1);
  EXPECT_LE(level, 1.0);
}

TEST(BuiltinSignalTest, AFrameIsTheSameHoweverItIsReachedAndTheLoopHasNoSeam) {
  const std::size_t loop = 44100 * kBuiltinSignalSeconds;
  auto straight = BuiltinSignal();
  std::vector<float> all(2 * 5000);
  ASSERT_EQ(straight->Read(all), 5000u);
  // Skips to the middle of a block, reads in odd pieces.
  auto skipping = BuiltinSignal();
  skipping->Skip(1500);
  std::vector<float> piece(2 * 777), joined;
  // Four pieces of 777 frames cover frames 1500 to 4607, which stays within the 5000 read straight
  // through.
  for (int i = 0; i < 4; ++i) {
    skipping->Read(piece);
    joined.insert(joined.end(), piece.begin(), piece.end());
  }
  EXPECT_TRUE(std::equal(joined.begin(), joined.end(), all.begin() + 2 * 1500)) << "a skip changes what follows";

  // Across the end of the loop the signal moves on as it does anywhere else.
  auto wrapping = BuiltinSignal();
  wrapping->Skip(static_cast<std::int64_t>(loop) - 100);
  std::vector<float> seam(2 * 200);
  ASSERT_EQ(wrapping->Read(seam), 200u);
  // Offset 200 in the samples is frame 100, the first of the next loop; the 100 frames from there
  // must equal the signal's opening.
  EXPECT_TRUE(std::equal(seam.begin() + 200, seam.end(), all.begin())) << "the next loop starts elsewhere";
  double step_at_seam = 0, largest_step = 0;
  // On the left channel, the step into frame 100 crosses the seam and is kept apart. The other
  // steps show how far the signal normally moves between neighbours, which is the measure for the
  // seam.
  for (std::size_t n = 1; n < 200; ++n) {
    const double step = std::abs(seam[2 * n] - seam[2 * (n - 1)]);
    (n == 100 ? step_at_seam : largest_step) = std::max(n == 100 ? step_at_seam : largest_step, step);
  }
  EXPECT_LE(step_at_seam, largest_step * 1.5) << "the sweep jumps where one loop joins the next";
}

TEST(SampleHistoryTest, SkippedFramesReadAsSilenceAndTheRestStays) {
  SampleHistory history(8);
  std::vector<float> stereo;
  // Values start at 1 so that a stored sample cannot be mistaken for the zeros of silence.
  for (int n = 1; n <= 8; ++n) stereo.insert(stereo.end(), {float(n), float(n)});
  history.Append(stereo);  // frames 0..7 hold 1..8
  history.Skip(3);         // frames 8..10
  EXPECT_EQ(history.Written(), 11);
  std::vector<float> left(8), right(8);
  // After 11 frames a ring of 8 still holds frames 3 to 10, so this reads all of it: 4 to 8 as
  // appended, then the three skipped frames, which must have replaced the old 1, 2 and 3.
  history.Read(3, left, right);
  EXPECT_EQ(left, (std::vector<float>{4, 5, 6, 7, 8, 0, 0, 0}));
}

}  // namespace
}  // namespace ZembraFunctions::player
