// Desktop capture against a private PulseAudio daemon with a null sink: what the sink
// plays reaches the receiver, errors arrive as a status on the capture's thread, and a
// server that hangs or dies never holds the host.
#include <gtest/gtest.h>

#include <ZembraFunctions/analysis/analyser.h>
#include <ZembraFunctions/analysis/capture.h>
#include <ZembraFunctions/analysis/capture_c.h>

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

// Each test runs against a sound server of its own, which the fixture starts and makes known to
// this process. A test builds a Seen, hands its two callbacks to a Capture, waits until the state
// or level it needs has been told, and then checks. The callbacks run on another thread than the
// test, so what they record is kept under a mutex and waited for with a condition variable or by
// bounded polling. A Seen has to be declared before its Capture, so that it is destroyed after the
// last callback.
constexpr int kRate = 44100;

// With channels left at 0 the capture takes the source's own count, two for the sinks used here;
// an empty source stands for the default output's monitor.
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
  // The function returned holds a pointer to this object, not a copy, so the object must outlive
  // the capture that calls it.
  Capture::Receiver Receiver() {
    return [this](std::span<const float> frames) {
      std::lock_guard lock(mutex_);
      EXPECT_NE(std::this_thread::get_id(), test_thread_) << "frames delivered on the host's thread";
      // Samples stay interleaved and are never dropped, so the size divided by the channel count
      // is the number of frames so far.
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
    // Looks only at the newest state: one that was told and then followed by another does not
    // satisfy the wait, and the test fails at the timeout.
    return changed_.wait_for(lock, within, [&] { return !states_.empty() && states_.back() == state; });
  }
  // Waits until the loudest of the newest `frames` frames of channel 0 reaches level.
  bool WaitForLevel(int channels, std::size_t frames, float level, std::chrono::milliseconds within = 10s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, within, [&] {
      float loudest = 0;
      const std::size_t n = samples_.size() / static_cast<std::size_t>(channels);
      // The comparison keeps the unsigned subtraction from wrapping while few frames have come:
      // with 3000 of 4410 it starts at 0, with 10000 at 5590.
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
  // Taken when the object is built, so it has to be built on the test's own thread for the checks
  // in the callbacks to mean anything.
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
  // Zero counts as positive, so a sample that is exactly 0 does not add a crossing of its own.
  for (std::size_t i = 1; i < samples.size(); ++i) crossings += (samples[i - 1] < 0) != (samples[i] < 0);
  // A period has two crossings: 200 of them in 4410 samples give 100 periods in 0.1 s, so 1000 Hz.
  // One crossing more or less moves the result by 5 Hz. The samples must be at kRate.
  return crossings / 2.0 / (static_cast<double>(samples.size()) / kRate);
}

// Gives each test a fresh server, so a test may kill or freeze it, or load modules into it,
// without touching the next.
class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from here with server_ and env_ still null; the test body is then not run,
    // but TearDown is, and resetting a null pointer does nothing.
    if (const std::string missing = PulseServer::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    server_ = std::make_unique<PulseServer>();
    // The captures run in this process and need the server's environment here; the child players
    // get it as an argument instead.
    env_ = std::make_unique<PulseServer::InProcess>(server_->Env());
  }
  void TearDown() override { env_.reset(); }

  // The player runs beside the test, as its 30 seconds of tone outlast the waits. It belongs to
  // the fixture and is let go with it.
  void PlayTone(double hz) {
    paplay_ = std::make_unique<ZembraFunctions::testing::Child>(
        std::vector<std::string>{"paplay", std::string("--device=") + PulseServer::kSink, WriteSine(dir_ / "tone.wav", hz, 30)},
        server_->Env());
  }

  // Members are destroyed in reverse order: the player goes before the server it plays to, and the
  // directory with the tone's file goes last.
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
  // Settings are what is asked for, the rest what the status must then say. The same monitor
  // appears twice: only when it is reached as the default does the status name an output.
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
  // All three players start before the first case, so the cases, run one after another, share the
  // same 30 seconds of tone.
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
    // Recording can begin before the player is heard, so silence may come first. The tone peaks at
    // 0.5, and 0.4 is enough to tell that it has arrived.
    ASSERT_TRUE(seen.WaitForLevel(c.channels, 4410, 0.4f)) << "the tone was not captured; the server's log is "
                                                            << server_->Log();
    // A tenth of a second more, all of it the tone: its level and its pitch.
    const std::size_t loud = seen.Samples();
    // Waits at most 2 s for 4410 more frames, which is 8820 samples in stereo. The newest 4410
    // frames then all lie after the point where the tone was first seen.
    for (int i = 0; i < 100 && seen.Samples() < loud + 4410u * c.channels; ++i) std::this_thread::sleep_for(20ms);
    const std::vector<float> newest = seen.Newest(c.channels, 4410);
    EXPECT_NEAR(*std::max_element(newest.begin(), newest.end()), 0.5f, 0.01f) << "full scale is not 1.0";
    EXPECT_NEAR(ZeroCrossingHz(newest), 1000, 25);
    // Delivered counts frames and Samples counts single values, hence the factor.
    EXPECT_EQ(capture.Delivered() * c.channels, static_cast<std::int64_t>(seen.Samples()));
    // Connecting is never told to the callback; it is only seen by asking for the status.
    EXPECT_EQ(seen.States(), (std::vector<CaptureState>{CaptureState::Recording}));
  }
}

TEST_F(CaptureTest, WhilePausedNothingIsDelivered) {
  Seen seen;
  Capture capture(seen.Receiver(), {}, seen.Changed());
  ASSERT_TRUE(seen.WaitFor(CaptureState::Recording));
  capture.Pause(true);
  EXPECT_TRUE(capture.Paused());
  // Gives a block already on its way when Pause was called time to arrive before the count is
  // taken.
  std::this_thread::sleep_for(50ms);
  const std::int64_t held = capture.Delivered();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(capture.Delivered(), held);
  capture.Pause(false);
  // No tone is needed here: the monitor of an idle sink delivers silence, which counts as frames.
  // A tenth of a second, 4410 frames, shows that delivery is back.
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
    // Lives for one pass of the loop, on top of the fixture's environment. The first case adds
    // nothing and so still reaches the fixture's server; the second points to a socket that does
    // not exist.
    const PulseServer::InProcess env(c.env);
    Seen seen;
    Capture capture(seen.Receiver(), Settings(c.source), seen.Changed());
    ASSERT_TRUE(seen.WaitFor(CaptureState::Failed));
    // A search from the end that may only match at position 0 tests whether the text starts with
    // the expected words; what follows them is left open.
    EXPECT_EQ(seen.Last().error.rfind(c.error, 0), 0u) << seen.Last().error;
    EXPECT_EQ(capture.Status().error, seen.Last().error);
    EXPECT_EQ(seen.States(), (std::vector<CaptureState>{CaptureState::Failed}));
  }
}

TEST_F(CaptureTest, AReceiverThatThrowsEndsTheRecordingWithItsMessage) {
  Seen seen;
  // The exception is thrown on the capture's thread, where it would end the process if nothing
  // caught it. It has to come back as the status's error, with its text unchanged.
  Capture capture([](std::span<const float>) { throw std::runtime_error("the host's receiver broke"); }, {}, seen.Changed());
  ASSERT_TRUE(seen.WaitFor(CaptureState::Failed));
  EXPECT_EQ(capture.Status().error, "the host's receiver broke");
}

TEST_F(CaptureTest, AServerThatDiesIsToldAsRecordingStopped) {
  Seen seen;
  Capture capture(seen.Receiver(), {}, seen.Changed());
  ASSERT_TRUE(seen.WaitFor(CaptureState::Recording));
  server_->Kill();
  // Recording was told before, so this wait ends only when the newer state has replaced it.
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
    // Lets what was already in flight settle, so that the capture is destroyed while the server is
    // silent.
    std::this_thread::sleep_for(100ms);
    const auto asked = std::chrono::steady_clock::now();
    capture.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s) << "destroying the capture waited for the server";
    const std::size_t after = seen.Samples();
    std::this_thread::sleep_for(50ms);
    // Once the destructor has returned the receiver must not be called again, as a host may free
    // what it uses right after.
    EXPECT_EQ(seen.Samples(), after) << "a frame after the destructor returned";
  }
  {
    // Declared first in this block and the next, so it outlives the capture, which is therefore
    // also destroyed with the server frozen.
    const auto frozen = server_->Freeze();
    Seen seen;
    const auto asked = std::chrono::steady_clock::now();
    Capture capture(seen.Receiver(), Settings("", 0, 300ms), seen.Changed());
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s) << "the constructor waited for the server";
    // The timeout of 300 ms is short enough to wait out, yet leaves room to see the state before
    // the capture gives up.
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

// The loudest sample of the analyser's scope, the newest `width` frames of its left row.
float ScopeLevel(Analyser& analyser, int width) {
  // Scope fills both rows, so the right one is needed even though only the left is read.
  std::vector<float> left(static_cast<std::size_t>(width)), right(static_cast<std::size_t>(width));
  analyser.Scope(width, left, right);
  float level = 0;
  for (const float s : left) level = std::max(level, std::abs(s));
  return level;
}

TEST_F(CaptureTest, PushesIntoAnAnalyserInTheAnalysersFormat) {
  PlayTone(1000);
  // Not the sink's rate nor its channels: the server converts to the analyser's.
  Analyser analyser(48000, 1);
  Seen seen;
  // The two channels asked for here give way to the analyser's one, as the status below shows.
  Capture capture(analyser, Settings("", 2), seen.Changed());
  ASSERT_TRUE(seen.WaitFor(CaptureState::Recording)) << capture.Status().error;
  EXPECT_EQ(capture.Status().sample_rate, 48000);
  EXPECT_EQ(capture.Status().channels, 1);
  float level = 0;
  for (int i = 0; i < 250 && level < 0.4f; ++i) {
    std::this_thread::sleep_for(20ms);
    // 480 frames at 48000 Hz are 10 ms, ten whole periods of the tone, so the peak is in view
    // wherever the window falls.
    level = ScopeLevel(analyser, 480);
  }
  EXPECT_NEAR(level, 0.5f, 0.02f) << "the tone did not reach the analyser";
  EXPECT_EQ(analyser.Pushed(), capture.Delivered());
}

// The C interface: the capture keeps its analyser alive, and what it tells is what the C++
// one does.
TEST_F(CaptureTest, TheCInterfaceCapturesIntoAnAnalyserItHoldsAReferenceTo) {
  PlayTone(1000);
  struct Told {
    std::mutex mutex;
    std::vector<zf_capture_state> states;
  } told;
  // A lambda that captures nothing converts to the plain function pointer the C interface takes;
  // what it needs comes through the data pointer, so told must outlive the capture.
  const zf_capture_state_func changed = [](zf_capture_state state, void* data) {
    auto* t = static_cast<Told*>(data);
    std::lock_guard lock(t->mutex);
    t->states.push_back(state);
  };
  zf_analyser* analyser = zf_analyser_new(44100, 2);
  ASSERT_NE(analyser, nullptr);
  zf_capture* capture = zf_capture_new(nullptr, analyser, changed, &told);
  ASSERT_NE(capture, nullptr);
  // From here on the pointer is valid only while the capture lives, and it is not used after
  // zf_capture_free below.
  zf_analyser_unref(analyser);  // the capture's reference keeps it
  // Polls for up to 5 s until 8820 frames, a fifth of a second, are in the analyser.
  for (int i = 0; i < 500 && zf_analyser_pushed(analyser) < 44100 / 5; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(zf_capture_get_state(capture), ZF_CAPTURE_RECORDING);
  EXPECT_EQ(zf_capture_sample_rate(capture), 44100);
  EXPECT_GE(zf_analyser_pushed(analyser), 44100 / 5) << "nothing pushed";
  EXPECT_GE(zf_capture_delivered(capture), zf_analyser_pushed(analyser) - 1);
  // Filled beforehand, so the empty string checked below must have been written by the call.
  char error[8] = "x";
  EXPECT_EQ(zf_capture_get_error(capture, error, sizeof error), 0u);
  EXPECT_STREQ(error, "");
  zf_capture_free(capture);
  {
    std::lock_guard lock(told.mutex);
    EXPECT_EQ(told.states, (std::vector<zf_capture_state>{ZF_CAPTURE_RECORDING}));
  }

  zf_analyser* other = zf_analyser_new(44100, 2);
  zf_capture* missing = zf_capture_new("no_such_source", other, nullptr, nullptr);
  for (int i = 0; i < 500 && zf_capture_get_state(missing) == ZF_CAPTURE_CONNECTING; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(zf_capture_get_state(missing), ZF_CAPTURE_FAILED);
  const std::string whole = "the sound server has no source named 'no_such_source'";
  // Room for ten characters and the terminator. The call returns the length of the whole message,
  // so a result of 11 or more tells that the text was cut.
  char cut[11];
  EXPECT_EQ(zf_capture_get_error(missing, cut, sizeof cut), whole.size()) << "the whole length";
  EXPECT_EQ(std::string(cut), whole.substr(0, 10)) << "cut to the buffer, terminated";
  // A null buffer of size 0 asks for the length alone, so a caller can allocate one byte more than
  // that and call again.
  EXPECT_EQ(zf_capture_get_error(missing, nullptr, 0), whole.size());
  zf_capture_free(missing);
  zf_analyser_unref(other);

  EXPECT_EQ(zf_capture_new(nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(zf_capture_get_state(nullptr), ZF_CAPTURE_FAILED);
  EXPECT_EQ(zf_capture_delivered(nullptr), -1);
  zf_capture_free(nullptr);
}

}  // namespace
}  // namespace ZembraFunctions::analysis
