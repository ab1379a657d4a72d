// Interpolating the server's reports into a steady position.
#include <ZembraFunctions/analysis/playback_clock.h>

#include <algorithm>
#include <stdexcept>

namespace ZembraFunctions::analysis {

// Estimates the frame being heard between two reports from the server. Report stores the frames
// sent, the latency in frames and the time; PositionLocked takes the latency off, adds the frames
// played since at rate_, and keeps the result in given_ so that the position never steps back.
// Pause freezes given_ and Resume starts again from it. The methods share this state under mutex_,
// and PositionLocked expects its caller to hold it.
PlaybackClock::PlaybackClock(int sample_rate) : rate_(sample_rate) {
  if (sample_rate < 1) throw std::invalid_argument("a sample rate is 1 Hz or more");
}

void PlaybackClock::Report(std::int64_t sent, std::chrono::microseconds latency, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (paused_) return;
  sent_ = sent;
  // A negative latency counts as 0. Multiplying before dividing keeps the fraction: 200000 us at
  // 48000 Hz gives 9600 frames.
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
  // Nanoseconds times a rate pass 2^63 after hours without a report (a frozen server).
  const auto moved = static_cast<__int128>(since.count()) * rate_ / 1000000000;
  // The cap at latency_ stops the estimate at sent_, since frames not yet sent cannot be heard.
  // With 48000 sent and a latency of 9600, 50 ms at 48000 Hz gives 38400 + 2400 = 40800, and from
  // 200 ms on it stays at 48000.
  const std::int64_t heard = sent_ - latency_ + static_cast<std::int64_t>(std::min<__int128>(moved, latency_));
  given_ = std::max(given_, heard);
  return given_;
}

std::int64_t PlaybackClock::Pause(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  // Taken before paused_ is set, as PositionLocked would then return the old given_ without moving
  // it on to now.
  const std::int64_t at = PositionLocked(now);
  paused_ = true;
  return at;
}

void PlaybackClock::Resume(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (!paused_) return;
  paused_ = false;
  sent_ = given_;
  // With no latency the cap is 0, so the position holds at given_ until the next report.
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

}  // namespace ZembraFunctions::analysis
