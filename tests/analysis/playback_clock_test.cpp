// The playback clock: the frame being heard from the sound thread's reports, moving on in
// real time between them, never going back, holding still while paused.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <random>
#include <thread>

#include <ZembraFunctions/analysis/playback_clock.h>

namespace ZembraFunctions::analysis {
namespace {

using namespace std::chrono_literals;
using Clock = PlaybackClock::Clock;

constexpr int kRate = 48000;  // 48 frames a millisecond
const Clock::time_point t0 = Clock::now();

TEST(PlaybackClockTest, SentMinusLatencyMovingOnInRealTimeUpToWhatWasSent) {
  PlaybackClock clock(kRate);
  EXPECT_EQ(clock.Position(t0), 0) << "nothing reported yet";
  clock.Report(48000, 100ms, t0);
  EXPECT_EQ(clock.LatencyFrames(), 4800);
  const struct {
    Clock::duration after;
    std::int64_t position;
  } cases[] = {{0ms, 43200}, {1ms, 43248}, {50ms, 45600}, {100ms, 48000}, {2s, 48000}, {100h, 48000}};
  for (const auto& c : cases) EXPECT_EQ(clock.Position(t0 + c.after), c.position) << (c.after / 1ms) << " ms on";
}

TEST(PlaybackClockTest, AReportThatPutsItBackHoldsItUntilTheSoundCatchesUp) {
  PlaybackClock clock(kRate);
  clock.Report(48000, 100ms, t0);
  EXPECT_EQ(clock.Position(t0 + 50ms), 45600);
  // The server has fallen behind: at 50 ms it says 110 ms are still to come of 48480.
  clock.Report(48480, 110ms, t0 + 50ms);
  EXPECT_EQ(clock.Position(t0 + 50ms), 45600) << "held, not moved back to 43200";
  EXPECT_EQ(clock.Position(t0 + 60ms), 45600);
  EXPECT_EQ(clock.Position(t0 + 110ms), 46080) << "running again once the report's position passes the held one";
}

TEST(PlaybackClockTest, PauseHoldsThePositionAndResumeRunsOnFromIt) {
  PlaybackClock clock(kRate);
  clock.Report(48000, 100ms, t0);
  EXPECT_EQ(clock.Pause(t0 + 10ms), 43680);
  EXPECT_TRUE(clock.Paused());
  clock.Report(96000, 100ms, t0 + 20ms);  // a write that was under way: ignored
  EXPECT_EQ(clock.Position(t0 + 5s), 43680);
  clock.Resume(t0 + 5s);
  EXPECT_FALSE(clock.Paused());
  EXPECT_EQ(clock.Position(t0 + 5s + 30ms), 43680) << "nothing new sent yet";
  // The flushed frames go out again from 43680: 4800 of them, heard 100 ms later.
  clock.Report(43680 + 4800, 100ms, t0 + 5s + 1ms);
  EXPECT_EQ(clock.Position(t0 + 5s + 51ms), 43680 + 2400);
}

TEST(PlaybackClockTest, TheClockItselfIsAPositionSource) {
  PlaybackClock clock(kRate);
  const std::function<std::int64_t()> position = std::ref(clock);
  clock.Report(48000, 0ms);
  EXPECT_EQ(position(), 48000);
  EXPECT_THROW(PlaybackClock(0), std::invalid_argument);
}

TEST(PlaybackClockTest, ReadersOnOtherThreadsSeeAPositionThatNeverGoesBack) {
  PlaybackClock clock(kRate);
  std::atomic<bool> done{false};
  std::jthread writer([&] {
    std::mt19937 random(1);
    std::uniform_int_distribution<int> jitter(40, 160);
    for (std::int64_t sent = 1024; !done; sent += 1024) {
      clock.Report(sent, std::chrono::milliseconds(jitter(random)), Clock::now());
      std::this_thread::sleep_for(1ms);
    }
  });
  std::int64_t last = 0;
  for (int i = 0; i < 2000; ++i) {
    const std::int64_t now = clock.Position(Clock::now());
    ASSERT_GE(now, last) << "read " << i;
    last = now;
  }
  done = true;
}

}  // namespace
}  // namespace ZembraFunctions::analysis
