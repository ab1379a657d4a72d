// The player against a real sound server, a private PulseAudio daemon with a null sink:
// capturing what the sink plays, and playing into it with the picture following what is
// heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "capture.h"
#include "player_desktop.h"
#include "player_files.h"
#include "player_pulse_server.h"
#include "sound_server.h"
#include "spectrum_analyser.h"

namespace zembra_player {
namespace {

using testing::PulseServer;
using testing::TempDir;
using testing::WriteSine;

// The rate the generated tone is based on and the one the capture target must report; the frame
// counts below are worked out from it as well.
constexpr int kRate = 44100;
// Centred on bin 40 of the analyser's 1024 points.
constexpr double kToneHz = 40.0 * kRate / SpectrumAnalyser::kSize;

// Returns the index of the strongest bin, the lowest one on a tie. The test tone, 40 * 44100 /
// 1024 or about 1723 Hz, should therefore give 40.
int PeakBin(const std::vector<float>& samples) {
  SpectrumAnalyser analyser;
  std::vector<float> bins(SpectrumAnalyser::kBins);
  analyser.Analyse(samples, bins);
  return static_cast<int>(std::max_element(bins.begin(), bins.end()) - bins.begin());
}

class SoundServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skips when something the server needs is missing, with the reason as the message. server_
    // then stays null, which is harmless because the test body does not run.
    if (const std::string missing = PulseServer::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    server_ = std::make_unique<PulseServer>();
  }

  // Plays a file into the null sink with paplay, in the background.
  std::unique_ptr<ZembraFunctions::testing::Child> Paplay(const std::string& file) {
    // The sink is named outright, so playback does not depend on which sink is the default. The
    // caller owns the child.
    return std::make_unique<ZembraFunctions::testing::Child>(
        std::vector<std::string>{"paplay", std::string("--device=") + PulseServer::kSink, file}, server_->Env(), -1,
        std::string(ZF_TEST_OUTPUT_DIR) + "/paplay.stderr");
  }

  // Declared before server_ and so destroyed after it.
  TempDir dir_;
  std::unique_ptr<PulseServer> server_;
};

TEST_F(SoundServerTest, CaptureFindsTheDefaultMonitorAndHearsWhatPlaysThere) {
  const auto env = server_->UseInThisProcess();
  EXPECT_EQ(WhyNoSoundServer(), "");
  const CaptureTarget target = FindCaptureTarget();
  EXPECT_EQ(target.source, std::string(PulseServer::kSink) + ".monitor");
  EXPECT_EQ(target.sample_rate, kRate);
  EXPECT_NE(target.description.find("plays"), std::string::npos) << target.description;
  // Passing the name just found back in must lead to the same source, so the automatic and the
  // named lookup agree.
  EXPECT_EQ(FindCaptureTarget(target.source).source, target.source) << "a source found by name";

  std::unique_ptr<AudioSource> capture = OpenCapture(target);
  EXPECT_FALSE(capture->Frames()) << "a capture never ends";
  // The capture is opened before playback starts, and the tone's 5 s outlast the 40 blocks read
  // below, which hold about 0.93 s of sound.
  const auto player = Paplay(WriteSine(dir_ / "tone.wav", kToneHz, 5));
  // Until paplay's stream is up the monitor hears silence; then the tone.
  std::vector<float> stereo(2 * SpectrumAnalyser::kSize), left(SpectrumAnalyser::kSize);
  int peak = -1;
  for (int attempt = 0; attempt < 40 && peak != 40; ++attempt) {
    // A short read ends the test here, so the analysis below always works on a full block.
    ASSERT_EQ(capture->Read(stereo), static_cast<std::size_t>(SpectrumAnalyser::kSize));
    for (int i = 0; i < SpectrumAnalyser::kSize; ++i) left[i] = stereo[2 * i];
    // Two samples tell silence from sound. They are 100 frames apart, 3.9 periods of the tone, so
    // if one falls on a zero crossing the other does not. A silent block gives -1 and the loop
    // goes on.
    peak = std::abs(left[0]) + std::abs(left[100]) > 0 ? PeakBin(left) : -1;
  }
  EXPECT_EQ(peak, 40) << "the tone was not captured; the server's log is " << server_->Log();
}

TEST_F(SoundServerTest, UnknownSourcesAndMissingServersAreOneLine) {
  {
    const auto env = server_->UseInThisProcess();
    try {
      // Must throw; reaching the next statement is the failure.
      FindCaptureTarget("no_such_source");
      ADD_FAILURE() << "found a source that does not exist";
    } catch (const AudioError& e) {
      EXPECT_STREQ(e.what(), "capture: the sound server has no source named 'no_such_source'");
    }
  }
  TempDir nowhere;
  // The directory is empty, so neither the socket nor the client configuration named here exists.
  // The lookup has to fail although the fixture's own server is still up.
  const PulseServer::InProcess env({"PULSE_SERVER=unix:" + (nowhere / "native"), "PULSE_CLIENTCONFIG=" + (nowhere / "none")});
  // Only the opening words are compared, up to the bracket, leaving the reason that follows free
  // to vary.
  EXPECT_NE(WhyNoSoundServer().find("no sound server ("), std::string::npos) << WhyNoSoundServer();
  EXPECT_THROW(FindCaptureTarget(), AudioError);
}

TEST_F(SoundServerTest, TheRecorderFillsTheHistoryInRealTimeAndHoldsStillWhilePaused) {
  const auto env = server_->UseInThisProcess();
  std::unique_ptr<AudioSource> capture = OpenCapture(FindCaptureTarget());
  SampleHistory history;
  // Works on the capture and the history by reference, so it is declared after both and destroyed
  // before them.
  Recorder recorder(*capture, history);
  // An idle null sink finishes the long block it is rendering before the monitor speaks.
  for (int i = 0; i < 50 && recorder.Position() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::int64_t started = recorder.Position();
  ASSERT_GT(started, 0) << "nothing recorded in 5 s";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::int64_t half_a_second = recorder.Position() - started;
  // Half a second is 22050 frames. The limits of 11025 and 44100 leave room for uneven block
  // delivery and scheduling, yet still catch a recorder that stalls or runs at twice the speed.
  EXPECT_GT(half_a_second, kRate / 4);
  EXPECT_LT(half_a_second, kRate);
  recorder.Pause(true);
  // Gives a block already under way time to land before the paused position is noted; otherwise it
  // could arrive later and look like recording during the pause.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::int64_t paused_at = recorder.Position();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(recorder.Position(), paused_at);
  recorder.Pause(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // 300 ms would bring 13230 frames, and asking for more than 4410 allows for a slow restart.
  EXPECT_GT(recorder.Position(), paused_at + kRate / 10);
  EXPECT_FALSE(recorder.Stopped()) << recorder.StoppedBecause();
}

}  // namespace
}  // namespace zembra_player
