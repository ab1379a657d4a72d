// The player against a real sound server, a private PulseAudio daemon with a null sink:
// capturing what the sink plays, in process and from the command line, and playing into
// it with the position following what is heard, the server's latency taken off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "desktop/capture.h"
#include "desktop/playback.h"
#include "player_desktop.h"
#include "player_files.h"
#include "player_pulse_server.h"
#include "player_run.h"
#include <ZembraFunctions/analysis/analyser.h>

namespace ZembraFunctions::player {
namespace {

using namespace std::chrono_literals;
using testing::PulseServer;
using testing::RawFrame;
using testing::RunPlayer;
using testing::SplitFrames;
using testing::TempDir;
using testing::WriteSine;

constexpr int kRate = 44100;
// Centred in bin 40 of the linear scale's 512 (each 44100 / 1024 Hz wide), in the pieces
// of kPiece frames these tests read.
constexpr int kPiece = 1024;
constexpr double kToneHz = 40.5 * kRate / 1024;

// The log scale's bin of a frequency, for a 512-pixel control showing 512 bands.
int LogBin(double hz) {
  return static_cast<int>(analysis::FrequencyMapping(analysis::FrequencyScale::Log, kRate).PixelOf(hz, 512, 512));
}

// The bin of the loudest partial, or -1 for silence. Silence is judged on the whole block:
// two samples may both fall on the tone's zero crossings when the stream starts on a
// multiple of 128 frames from a block's edge.
int PeakBin(const std::vector<float>& samples) {
  if (std::none_of(samples.begin(), samples.end(), [](float s) { return std::abs(s) > 1e-3f; })) return -1;
  analysis::Analyser analyser(kRate, 1, analysis::FrequencyScale::Linear);
  analyser.Push(samples);
  std::vector<float> bins(analysis::kBins), unused(analysis::kBins);
  analyser.Spectrum(512, 512, bins, unused);
  return static_cast<int>(std::max_element(bins.begin(), bins.end()) - bins.begin());
}

class SoundServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = PulseServer::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    server_ = std::make_unique<PulseServer>();
  }

  // Plays a file into the null sink with paplay, in the background.
  std::unique_ptr<ZembraFunctions::testing::Child> Paplay(const std::string& file) {
    return std::make_unique<ZembraFunctions::testing::Child>(
        std::vector<std::string>{"paplay", std::string("--device=") + PulseServer::kSink, file}, server_->Env(), -1,
        std::string(ZF_TEST_OUTPUT_DIR) + "/paplay.stderr");
  }

  TempDir dir_;
  std::unique_ptr<PulseServer> server_;
};

TEST_F(SoundServerTest, CaptureFindsTheDefaultMonitorAndHearsWhatPlaysThere) {
  const auto env = server_->UseInThisProcess();
  const std::string monitor = std::string(PulseServer::kSink) + ".monitor";
  for (const std::string& source : {std::string(), monitor}) {
    LiveCapture capture(source);
    EXPECT_EQ(capture.SampleRate(), kRate);
    EXPECT_FALSE(capture.Frames()) << "a capture never ends";
    if (source.empty()) {
      EXPECT_NE(capture.Name().find("plays"), std::string::npos) << capture.Name();
    }
    const auto player = Paplay(WriteSine(dir_ / "tone.wav", kToneHz, 5));
    // Until paplay's stream is up the monitor hears silence; then the tone.
    std::vector<float> stereo(2 * kPiece), left(kPiece);
    int peak = -1;
    for (int attempt = 0; attempt < 40 && peak != 40; ++attempt) {
      ASSERT_EQ(capture.Read(stereo), static_cast<std::size_t>(kPiece));
      for (int i = 0; i < kPiece; ++i) left[i] = stereo[2 * i];
      peak = PeakBin(left);
    }
    EXPECT_EQ(peak, 40) << "the tone was not captured from '" << source << "'; the server's log is " << server_->Log();
  }
}

TEST_F(SoundServerTest, UnknownSourcesAndMissingServersAreOneLine) {
  {
    const auto env = server_->UseInThisProcess();
    try {
      LiveCapture capture("no_such_source");
      ADD_FAILURE() << "found a source that does not exist";
    } catch (const AudioError& e) {
      EXPECT_STREQ(e.what(), "capture: the sound server has no source named 'no_such_source'");
    }
  }
  TempDir nowhere;
  const PulseServer::InProcess env({"PULSE_SERVER=unix:" + (nowhere / "native"), "PULSE_CLIENTCONFIG=" + (nowhere / "none")});
  try {
    LiveCapture capture("");
    ADD_FAILURE() << "captured without a server";
  } catch (const AudioError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("capture: no sound server (", 0), 0u) << e.what();
  }
  // Playback finds out in the background and goes on the wall clock.
  std::unique_ptr<AudioSource> tone = OpenAudioFile(WriteSine(dir_ / "tone.wav", kToneHz, 3));
  SampleHistory history;
  Playback playback(*tone, history, false);
  for (int i = 0; i < 200 && playback.SilentBecause().empty(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(playback.SilentBecause().rfind("no sound server (", 0), 0u) << playback.SilentBecause();
  playback.Position();
  std::this_thread::sleep_for(200ms);
  EXPECT_GT(playback.Position(), kRate / 10) << "the wall clock does not run";
}

TEST_F(SoundServerTest, TheCapturesHistoryFillsInRealTimeAndHoldsStillWhilePaused) {
  const auto env = server_->UseInThisProcess();
  LiveCapture capture("");
  const SampleHistory& history = capture.History();
  // An idle null sink finishes the long block it is rendering before the monitor speaks.
  for (int i = 0; i < 50 && history.Written() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::int64_t started = history.Written();
  ASSERT_GT(started, 0) << "nothing recorded in 5 s";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::int64_t half_a_second = history.Written() - started;
  EXPECT_GT(half_a_second, kRate / 4);
  EXPECT_LT(half_a_second, kRate);
  capture.Pause(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::int64_t paused_at = history.Written();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(history.Written(), paused_at);
  capture.Pause(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_GT(history.Written(), paused_at + kRate / 10);
  EXPECT_EQ(capture.StoppedBecause(), "");
}

// The captured level: the loudest sample of the left channel in the next `frames`.
float CapturedLevel(AudioSource& capture, std::size_t frames) {
  std::vector<float> stereo(2 * frames);
  capture.Read(stereo);
  float level = 0;
  for (std::size_t i = 0; i < frames; ++i) level = std::max(level, std::abs(stereo[2 * i]));
  return level;
}

TEST_F(SoundServerTest, PlaybackSoundsInTheSinkAndItsPositionIsWhatIsHeard) {
  const auto env = server_->UseInThisProcess();
  std::unique_ptr<AudioSource> capture = std::make_unique<LiveCapture>("");
  // Wait out the idle sink's long block, so the monitor speaks in 10 ms pieces.
  CapturedLevel(*capture, 441);

  std::unique_ptr<AudioSource> tone = OpenAudioFile(WriteSine(dir_ / "tone.wav", kToneHz, 3));
  SampleHistory history;
  Playback playback(*tone, history, false);
  ASSERT_EQ(playback.SilentBecause(), "");
  std::vector<float> stereo(2 * kPiece), left(kPiece);
  int peak = -1;
  for (int attempt = 0; attempt < 100 && peak != 40; ++attempt) {
    capture->Read(stereo);
    for (int i = 0; i < kPiece; ++i) left[i] = stereo[2 * i];
    peak = PeakBin(left);
  }
  ASSERT_EQ(peak, 40) << "the tone did not reach the sink";

  // The latency the server reports is taken off what has been handed over: the history
  // runs that far ahead of the position, give or take a block being written.
  std::int64_t last = playback.Position();
  const auto started = std::chrono::steady_clock::now();
  const std::int64_t at_start = last;
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(5ms);
    const std::int64_t now = playback.Position();
    ASSERT_GE(now, last) << "the position went back";
    last = now;
  }
  const std::int64_t latency = playback.LatencyFrames();
  EXPECT_GT(latency, kRate / 100) << "no latency was read";
  EXPECT_LT(latency, kRate) << "latency beyond a second";
  EXPECT_NEAR(static_cast<double>(history.Written() - playback.Position()), static_cast<double>(latency), 2048 + kRate / 50.0);
  // And it moves on in real time.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_NEAR((last - at_start) / seconds, kRate, kRate * 0.15);
}

TEST_F(SoundServerTest, PauseSilencesTheSinkAndResumesWhereItStopped) {
  const auto env = server_->UseInThisProcess();
  std::unique_ptr<AudioSource> capture = std::make_unique<LiveCapture>("");
  CapturedLevel(*capture, 441);
  std::unique_ptr<AudioSource> tone = OpenAudioFile(WriteSine(dir_ / "tone.wav", kToneHz, 1.5));
  SampleHistory history;
  Playback playback(*tone, history, false);
  ASSERT_EQ(playback.SilentBecause(), "");
  float level = 0;
  for (int i = 0; i < 200 && level < 0.4f; ++i) level = CapturedLevel(*capture, 441);
  ASSERT_GT(level, 0.4f) << "the tone did not start";

  // Reading on keeps the capture's own buffer short, so what it reads is what sounds now.
  for (int i = 0; i < 20; ++i) CapturedLevel(*capture, 441);
  playback.Pause(true);
  const std::int64_t held = playback.Position();
  // The sink falls silent within the sound thread's block and the sink's latency.
  int pieces = 0;
  while (pieces < 100 && CapturedLevel(*capture, 441) > 0.01f) ++pieces;
  EXPECT_LT(pieces, 25) << "still sounding 250 ms after the pause";
  float paused_level = 0;
  for (int i = 0; i < 30; ++i) paused_level = std::max(paused_level, CapturedLevel(*capture, 441));
  EXPECT_LT(paused_level, 0.01f) << "sounding again while paused";
  EXPECT_EQ(playback.Position(), held);
  EXPECT_FALSE(playback.Finished());

  const auto resumed = std::chrono::steady_clock::now();
  playback.Pause(false);
  level = 0;
  for (int i = 0; i < 100 && level < 0.4f; ++i) level = CapturedLevel(*capture, 441);
  EXPECT_GT(level, 0.4f) << "the tone did not come back";
  // Nothing was skipped: what was left at the pause takes as long again to be heard.
  while (!playback.Finished() && std::chrono::steady_clock::now() - resumed < 5s) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(playback.Finished());
  const double rest = std::chrono::duration<double>(std::chrono::steady_clock::now() - resumed).count();
  EXPECT_NEAR(rest, (1.5 * kRate - static_cast<double>(held)) / kRate, 0.25);
  EXPECT_EQ(history.Written(), static_cast<std::int64_t>(1.5 * kRate)) << "the history holds the file once";
}

// A stopped server answers nothing: playback neither starts nor stops waiting for it, and
// pausing asks it nothing that must be answered.
TEST_F(SoundServerTest, AFrozenServerNeverHoldsThePlaybacksCaller) {
  const auto env = server_->UseInThisProcess();
  std::unique_ptr<AudioSource> tone = OpenAudioFile(WriteSine(dir_ / "tone.wav", kToneHz, 30));
  SampleHistory history;
  auto within = [](auto what) {
    const auto started = std::chrono::steady_clock::now();
    what();
    return std::chrono::steady_clock::now() - started < 1s;
  };
  {
    auto playback = std::make_unique<Playback>(*tone, history, false);
    for (int i = 0; i < 200 && playback->LatencyFrames() == 0; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_GT(playback->LatencyFrames(), 0) << "not playing";
    const auto frozen = server_->Freeze();
    // The server's buffer runs dry; the sound thread then waits on it for ever.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(within([&] { playback->Pause(true); })) << "pausing waited for the server";
    EXPECT_TRUE(within([&] { playback->Pause(false); })) << "resuming waited for the server";
    EXPECT_TRUE(within([&] { playback.reset(); })) << "stopping waited for the server";
  }
  const auto frozen = server_->Freeze();
  history.Reset();
  for (int i = 0; i < 3; ++i) {
    std::unique_ptr<Playback> playback;
    EXPECT_TRUE(within([&] { playback = std::make_unique<Playback>(*tone, history, false); }))
        << "starting waited for the server";
    EXPECT_EQ(playback->Position(), 0);
    EXPECT_EQ(playback->SilentBecause(), "") << "still trying the server";
    EXPECT_TRUE(within([&] { playback.reset(); })) << "stopping waited for the server";
  }
}

class CaptureCommandTest : public SoundServerTest {
 protected:
  void SetUp() override {
    SoundServerTest::SetUp();
    if (IsSkipped()) return;
    paplay_ = Paplay(WriteSine(dir_ / "tone.wav", kToneHz, 30));
    // Until paplay's stream is connected the monitor has nothing of the tone.
    for (int i = 0; i < 100 && server_->Pactl({"list", "short", "sink-inputs"}).out.empty(); ++i)
      std::this_thread::sleep_for(50ms);
  }

  std::unique_ptr<ZembraFunctions::testing::Child> paplay_;
};

TEST_F(CaptureCommandTest, ARenderOfTheMonitorShowsTheTonesPeakAtItsBin) {
  const struct {
    std::vector<std::string> args;
    int column;
  } cases[] = {
      {{"--capture", "--scale", "linear"}, 40},
      {{"--capture", "--scale", "log"}, LogBin(kToneHz)},
      {{std::string("--capture=") + PulseServer::kSink + ".monitor", "--scale", "linear"}, 40},
      {{"--capture", std::string(PulseServer::kSink) + ".monitor", "--scale", "linear"}, 40},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"--render", "-", "--frames", "8", "--size", "512x300", "--bands", "512", "--theme", "plain"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<std::string> env = server_->Env();
    env.insert(env.end(), {"DISPLAY=", "WAYLAND_DISPLAY="});
    const auto started = std::chrono::steady_clock::now();
    const auto run = RunPlayer(args, env);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_GT(std::chrono::steady_clock::now() - started, 600ms) << "8 frames of a capture take 0.8 s of sound";
    const std::vector<RawFrame> frames = SplitFrames(run.out, 512, 300);
    ASSERT_EQ(frames.size(), 8u);
    EXPECT_EQ(frames.back().TallestColumn(0xf0f0f0), c.column) << ::testing::PrintToString(c.args);
  }
}

TEST_F(CaptureCommandTest, WithoutFramesARenderRunsUntilInterrupted) {
  const auto env = server_->UseInThisProcess();
  const std::string out = dir_ / "frames";
  testing::PlayerProcess player({"--capture", "--render", out, "--size", "64x32"}, dir_ / "player");
  // The first frame waits for the monitor's first piece; from then on, ten a second.
  auto count = [&] {
    std::error_code missing;
    return std::filesystem::exists(out, missing) ? testing::FilesIn(out).size() : 0;
  };
  for (int i = 0; i < 100 && count() == 0; ++i) std::this_thread::sleep_for(50ms);
  const std::size_t first = count();
  ASSERT_GT(first, 0u) << "no frame in 5 s; " << testing::ReadFile(dir_ / "player.err");
  std::this_thread::sleep_for(1s);
  player.Signal(SIGINT);
  ZembraFunctions::testing::Finished finished;
  ASSERT_TRUE(player.Wait(10s, finished)) << "a capture render did not stop on SIGINT";
  EXPECT_EQ(finished.signal, SIGINT) << testing::ReadFile(dir_ / "player.err");
  const std::set<std::string> frames = testing::FilesIn(out);
  EXPECT_GE(frames.size(), first + 7) << "ten frames a second of sound; " << testing::ReadFile(dir_ / "player.err");
  EXPECT_LE(frames.size(), first + 13) << "faster than the sound comes";
  for (const std::string& name : frames) EXPECT_EQ(name.rfind("frame-", 0), 0u) << name << " left behind";
}

TEST_F(CaptureCommandTest, StopSignalsEndARenderWhileTheServerIsFrozen) {
  const auto env = server_->UseInThisProcess();
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    const std::string out = dir_ / ("frames-" + std::to_string(signal));
    testing::PlayerProcess player({"--capture", "--render", out, "--size", "64x32"}, dir_ / "player");
    for (int i = 0; i < 100 && (!std::filesystem::exists(out) || testing::FilesIn(out).empty()); ++i)
      std::this_thread::sleep_for(50ms);
    ASSERT_FALSE(testing::FilesIn(out).empty()) << "no frame in 5 s; " << testing::ReadFile(dir_ / "player.err");
    const auto frozen = server_->Freeze();
    // Long enough for what the capture had to run out, so the render waits on the server.
    std::this_thread::sleep_for(300ms);
    player.Signal(signal);
    ZembraFunctions::testing::Finished finished;
    ASSERT_TRUE(player.Wait(2s, finished)) << "the render waited for the frozen server";
    EXPECT_EQ(finished.signal, signal) << testing::ReadFile(dir_ / "player.err");
    for (const std::string& name : testing::FilesIn(out)) EXPECT_EQ(name.rfind("frame-", 0), 0u) << name << " left behind";
  }
}

TEST_F(CaptureCommandTest, NoSuchSourceOrNoServerIsOneLineAndExitOne) {
  std::vector<std::string> env = server_->Env();
  env.insert(env.end(), {"DISPLAY=", "WAYLAND_DISPLAY="});
  const auto unknown = RunPlayer({"--capture=nope", "--render", "-"}, env);
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_EQ(unknown.err, "zembra-player: capture: the sound server has no source named 'nope'\n");
  TempDir nowhere;
  const auto none = RunPlayer({"--capture", "--render", "-"},
                              {"PULSE_SERVER=unix:" + (nowhere / "native"), "DISPLAY=", "WAYLAND_DISPLAY="});
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_EQ(none.err.rfind("zembra-player: capture: no sound server (", 0), 0u) << none.err;
  const auto files = RunPlayer({"--capture", "a.wav", "b.wav"}, env);
  EXPECT_EQ(files.exit_code, 2);
  EXPECT_EQ(files.err, "zembra-player: --capture shows what the desktop plays; it takes no files ('a.wav')\n");
}

}  // namespace
}  // namespace ZembraFunctions::player
