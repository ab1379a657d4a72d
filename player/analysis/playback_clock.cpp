// Interpolating the server's reports into a steady position.
#include "analysis/playback_clock.h"

#include <algorithm>

namespace ZembraFunctions::player {

// Estimates the frame being heard by running on from the last report at the sample rate. Report
// and Resume set the starting point, Position and Pause read it through PositionLocked, and one
// mutex guards the shared state. given_ keeps the highest position handed out, so the result never
// steps backwards.
PlaybackClock::PlaybackClock(int sample_rate) : rate_(sample_rate) {}

void PlaybackClock::Report(std::int64_t sent, std::chrono::microseconds latency, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (paused_) return;
  sent_ = sent;
  // Microseconds become frames: 20000 at 44100 Hz gives 882.
  latency_ = std::max<std::int64_t>(0, latency.count()) * rate_ / 1000000;
  stamp_ = now;
  reported_ = true;
}

std::int64_t PlaybackClock::Position(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  return PositionLocked(now);
}

std::int64_t PlaybackClock::PositionLocked(Clock::time_point now) {
  if (paused_ || !reported_) return given_;
  const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(now - stamp_, Clock::duration::zero()));
  const std::int64_t heard = sent_ - latency_ + since.count() * rate_ / 1000000000;
  given_ = std::max(given_, std::min(heard, sent_));
  return given_;
}

std::int64_t PlaybackClock::Pause(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  // Taken before paused_ is set, after which PositionLocked only repeats given_.
  const std::int64_t at = PositionLocked(now);
  paused_ = true;
  return at;
}

void PlaybackClock::Resume(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (!paused_) return;
  paused_ = false;
  // With sent_ also the cap in PositionLocked, the position holds here until the next report
  // raises it.
  sent_ = given_;
  latency_ = 0;
  stamp_ = now;
  reported_ = true;
}

bool PlaybackClock::Paused() const {
  std::lock_guard lock(mutex_);
  return paused_;
}

std::int64_t PlaybackClock::LatencyFrames() const {
  std::lock_guard lock(mutex_);
  return latency_;
}

}  // namespace ZembraFunctions::player
