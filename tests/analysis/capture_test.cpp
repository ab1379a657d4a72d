// Desktop capture against a private PulseAudio daemon with a null sink: what the sink
// plays reaches the receiver, errors arrive as a status on the capture's thread, and a
// server that hangs or dies never holds the host.
#include <gtest/gtest.h>

#include <ZembraFunctions/analysis/capture.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

#include "tests/player/player_desktop.h"
#include "tests/player/player_pulse_server.h"

namespace ZembraFunctions::analysis {
namespace {

using namespace std::chrono_literals;
using ZembraFunctions::player::testing::PulseServer;
using ZembraFunctions::player::testing::TempDir;
using ZembraFunctions::player::testing::WriteSine;

constexpr int kRate = 44100;

CaptureSettings Settings(std::string source, int channels = 0, std::chrono::milliseconds timeout = 5s) {
  CaptureSettings settings;
  settings.source = std::move(source);
  settings.channels = channels;
  settings.timeout = timeout;
  return settings;
}

// What a receiver and a status callback saw, for a test to wait on.
class Seen {
 public:
  Capture::Receiver Receiver() {
    return [this](std::span<const float> frames) {
      std::lock_guard lock(mutex_);
      EXPECT_NE(std::this_thread::get_id(), test_thread_) << "frames delivered on the host's thread";
      samples_.insert(samples_.end(), frames.begin(), frames.end());
      changed_.notify_all();
    };
  }
  Capture::StatusChanged Changed() {
    return [this](const CaptureStatus& status) {
      std::lock_guard lock(mutex_);
      EXPECT_NE(std::this_thread::get_id(), test_thread_) << "status told on the host's thread";
      states_.push_back(status.state);
      last_ = status;
      changed_.notify_all();
    };
  }

  // Waits until the callback told the state (false after a few seconds).
  bool WaitFor(CaptureState state, std::chrono::milliseconds within = 10s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, within, [&] { return !states_.empty() && states_.back() == state; });
  }
  // Waits until the loudest of the newest `frames` frames of channel 0 reaches level.
  bool WaitForLevel(int channels, std::size_t frames, float level, std::chrono::milliseconds within = 10s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, within, [&] {
      float loudest = 0;
      const std::size_t n = samples_.size() / static_cast<std::size_t>(channels);
      for (std::size_t i = n > frames ? n - frames : 0; i < n; ++i)
        loudest = std::max(loudest, std::abs(samples_[i * static_cast<std::size_t>(channels)]));
      return loudest >= level;
    });
  }

  std::vector<CaptureState> States() {
    std::lock_guard lock(mutex_);
    return states_;
  }
  CaptureStatus Last() {
    std::lock_guard lock(mutex_);
    return last_;
  }
  std::size_t Samples() {
    std::lock_guard lock(mutex_);
    return samples_.size();
  }
  // The newest `frames` frames of channel 0.
  std::vector<float> Newest(int channels, std::size_t frames) {
    std::lock_guard lock(mutex_);
    std::vector<float> out;
    const std::size_t n = samples_.size() / static_cast<std::size_t>(channels);
    for (std::size_t i = n > frames ? n - frames : 0; i < n; ++i) out.push_back(samples_[i * static_cast<std::size_t>(channels)]);
    return out;
  }

 private:
  const std::thread::id test_thread_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<float> samples_;
  std::vector<CaptureState> states_;
  CaptureStatus last_;
};

// The tone's frequency from its zero crossings.
double ZeroCrossingHz(const std::vector<float>& samples) {
  int crossings = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) crossings += (samples[i - 1] < 0) != (samples[i] < 0);
  return crossings / 2.0 / (static_cast<double>(samples.size()) / kRate);
}

class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = PulseServer::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    server_ = std::make_unique<PulseServer>();
    env_ = std::make_unique<PulseServer::InProcess>(server_->Env());
  }
  void TearDown() override { env_.reset(); }

  void PlayTone(double hz) {
    paplay_ = std::make_unique<ZembraFunctions::testing::Child>(
        std::vector<std::string>{"paplay", std::string("--device=") + PulseServer::kSink, WriteSine(dir_ / "tone.wav", hz, 30)},
        server_->Env());
  }

  TempDir dir_;
  std::unique_ptr<PulseServer> server_;
  std::unique_ptr<PulseServer::InProcess> env_;
  std::unique_ptr<ZembraFunctions::testing::Child> paplay_;
};

TEST_F(CaptureTest, RecordsWhatTheSinkPlaysFromItsMonitorOrASourceNamed) {
  // Sinks of each sample format the capture takes as it is, each playing the tone.
  for (const char* format : {"s32le", "float32le"}) {
    const auto loaded = server_->Pactl({"load-module", "module-null-sink", std::string("sink_name=zf_") + format,
                                        std::string("format=") + format, "rate=44100"});
    ASSERT_EQ(loaded.exit_code, 0) << loaded.err;
  }
  const std::string monitor = std::string(PulseServer::kSink) + ".monitor";
  const struct {
    const char* what;
    CaptureSettings settings;
    std::string source;
    int channels;
    bool monitors_output;
  } cases[] = {
      {"the default output's monitor", Settings(""), monitor, 2, true},
      {"the monitor by name", Settings(monitor), monitor, 2, false},
      {"mixed to one channel", Settings("", 1), monitor, 1, true},
      {"32-bit samples", Settings("zf_s32le.monitor"), "zf_s32le.monitor", 2, false},
      {"float samples", Settings("zf_float32le.monitor"), "zf_float32le.monitor", 2, false},
  };
  const std::string tone = WriteSine(dir_ / "tone.wav", 1000, 30);
  std::vector<std::unique_ptr<ZembraFunctions::testing::Child>> players;
  for (const std::string& sink : {std::string(PulseServer::kSink), std::string("zf_s32le"), std::string("zf_float32le")})
    players.push_back(std::make_unique<ZembraFunctions::testing::Child>(
        std::vector<std::string>{"paplay", "--device=" + sink, tone}, server_->Env()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Seen seen;
    Capture capture(seen.Receiver(), c.settings, seen.Changed());
    ASSERT_TRUE(seen.WaitFor(CaptureState::Recording)) << capture.Status().error;
    const CaptureStatus status = capture.Status();
    EXPECT_EQ(status.source, c.source);
    EXPECT_EQ(status.sample_rate, kRate);
    EXPECT_EQ(status.channels, c.channels);
    EXPECT_EQ(status.output.empty(), !c.monitors_output) << status.output;
    EXPECT_FALSE(status.description.empty());
    ASSERT_TRUE(seen.WaitForLevel(c.channels, 4410, 0.4f)) << "the tone was not captured; the server's log is "
                                                            << server_->Log();
    // A tenth of a second more, all of it the tone: its level and its pitch.
    const std::size_t loud = seen.Samples();
    for (int i = 0; i < 100 && seen.Samples() < loud + 4410u * c.channels; ++i) std::this_thread::sleep_for(20ms);
    const std::vector<float> newest = seen.Newest(c.channels, 4410);
    EXPECT_NEAR(*std::max_element(newest.begin(), newest.end()), 0.5f, 0.01f) << "full scale is not 1.0";
    EXPECT_NEAR(ZeroCrossingHz(newest), 1000, 25);
    EXPECT_EQ(capture.Delivered() * c.channels, static_cast<std::int64_t>(seen.Samples()));
    EXPECT_EQ(seen.States(), (std::vector<CaptureState>{CaptureState::Recording}));
  }
}

TEST_F(CaptureTest, WhilePausedNothingIsDelivered) {
  Seen seen;
  Capture capture(seen.Receiver(), {}, seen.Changed());
  ASSERT_TRUE(seen.WaitFor(CaptureState::Recording));
  capture.Pause(true);
  EXPECT_TRUE(capture.Paused());
  std::this_thread::sleep_for(50ms);
  const std::int64_t held = capture.Delivered();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(capture.Delivered(), held);
  capture.Pause(false);
  for (int i = 0; i < 100 && capture.Delivered() < held + kRate / 10; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_GE(capture.Delivered(), held + kRate / 10) << "nothing delivered after resuming";
}

TEST_F(CaptureTest, FailuresAreAStatusToldOnTheCapturesThread) {
  TempDir nowhere;
  const struct {
    const char* what;
    std::string source;
    std::vector<std::string> env;
    std::string error;  // its start
  } cases[] = {
      {"no such source", "no_such_source", {}, "the sound server has no source named 'no_such_source'"},
      {"no server", "", {"PULSE_SERVER=unix:" + (nowhere / "native")}, "no sound server ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const PulseServer::InProcess env(c.env);
    Seen seen;
    Capture capture(seen.Receiver(), Settings(c.source), seen.Changed());
    ASSERT_TRUE(seen.WaitFor(CaptureState::Failed));
    EXPECT_EQ(seen.Last().error.rfind(c.error, 0), 0u) << seen.Last().error;
    EXPECT_EQ(capture.Status().error, seen.Last().error);
    EXPECT_EQ(seen.States(), (std::vector<CaptureState>{CaptureState::Failed}));
  }
}

TEST_F(CaptureTest, AReceiverThatThrowsEndsTheRecordingWithItsMessage) {
  Seen seen;
  Capture capture([](std::span<const float>) { throw std::runtime_error("the host's receiver broke"); }, {}, seen.Changed());
  ASSERT_TRUE(seen.WaitFor(CaptureState::Failed));
  EXPECT_EQ(capture.Status().error, "the host's receiver broke");
}

TEST_F(CaptureTest, AServerThatDiesIsToldAsRecordingStopped) {
  Seen seen;
  Capture capture(seen.Receiver(), {}, seen.Changed());
  ASSERT_TRUE(seen.WaitFor(CaptureState::Recording));
  server_->Kill();
  ASSERT_TRUE(seen.WaitFor(CaptureState::Failed));
  EXPECT_EQ(seen.Last().error.rfind("recording stopped: ", 0), 0u) << seen.Last().error;
}

// A stopped server answers nothing: the capture gives up in its own time and the host is
// never held, neither while it connects nor while it records.
TEST_F(CaptureTest, AFrozenServerNeverHoldsTheHost) {
  {
    Seen seen;
    auto capture = std::make_unique<Capture>(seen.Receiver(), CaptureSettings{}, seen.Changed());
    ASSERT_TRUE(seen.WaitFor(CaptureState::Recording));
    const auto frozen = server_->Freeze();
    std::this_thread::sleep_for(100ms);
    const auto asked = std::chrono::steady_clock::now();
    capture.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s) << "destroying the capture waited for the server";
    const std::size_t after = seen.Samples();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(seen.Samples(), after) << "a frame after the destructor returned";
  }
  {
    const auto frozen = server_->Freeze();
    Seen seen;
    const auto asked = std::chrono::steady_clock::now();
    Capture capture(seen.Receiver(), Settings("", 0, 300ms), seen.Changed());
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s) << "the constructor waited for the server";
    EXPECT_EQ(capture.Status().state, CaptureState::Connecting);
    ASSERT_TRUE(seen.WaitFor(CaptureState::Failed));
    EXPECT_EQ(capture.Status().error, "the sound server did not answer in time");
  }
  {
    // Destroyed while it still waits for the frozen server to answer.
    const auto frozen = server_->Freeze();
    Seen seen;
    auto capture = std::make_unique<Capture>(seen.Receiver(), CaptureSettings{}, seen.Changed());
    std::this_thread::sleep_for(100ms);
    const auto asked = std::chrono::steady_clock::now();
    capture.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s) << "destroying the capture waited for the server";
  }
}

}  // namespace
}  // namespace ZembraFunctions::analysis
