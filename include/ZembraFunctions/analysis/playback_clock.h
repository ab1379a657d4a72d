// Which frame of a stream is being heard, from what a host's sound thread learns from the
// sound server after each write: what it has sent, less the latency the server reports.
#pragma once

#include <ZembraFunctions/host/cxx_standard.h>
#include <ZembraFunctions/push_macros.h>

#include <chrono>
#include <cstdint>
#include <mutex>

#include <ZembraFunctions/export.h>

namespace ZembraFunctions::analysis {

/// The frame being heard, from the sound thread's reports after each write. The sound
/// thread reports; the user interface (or an Analyser, with the clock as its position
/// source) asks for the position. Every member may be called from any thread: a report
/// and a reading take one short lock and never wait on anything else.
class ZF_EXPORT PlaybackClock {
 public:
  /// The clock the reports and readings are timed by.
  using Clock = std::chrono::steady_clock;

  /// For a stream at sample_rate Hz. Throws std::invalid_argument for a rate below 1.
  explicit PlaybackClock(int sample_rate);

  /// After a write: `sent` frames have been handed to the server so far, and it said then
  /// that the last of them will be heard `latency` from now.
  void Report(std::int64_t sent, std::chrono::microseconds latency, Clock::time_point now = Clock::now());

  /// The frame being heard at now: the last report's sent minus its latency, moved on in
  /// real time since the report (the server plays on between writes), never beyond what
  /// was sent. It never goes back: when a report puts it behind a position already given,
  /// it holds there until the sound catches up. 0 before the first report.
  std::int64_t Position(Clock::time_point now);
  /// The frame being heard now.
  std::int64_t Position() { return Position(Clock::now()); }
  /// The position now, so the clock itself (by reference) is an analyser's position source.
  std::int64_t operator()() { return Position(); }

  /// Holds the position where it is at now, for a sound that was stopped there; returns
  /// it. Reports while paused change nothing.
  std::int64_t Pause(Clock::time_point now = Clock::now());
  /// Runs on from where Pause held it, as if that much had been sent with no latency; the
  /// next report takes over.
  void Resume(Clock::time_point now = Clock::now());
  /// Whether it is held by Pause.
  bool Paused() const;

  /// The latency of the last report, in frames.
  std::int64_t LatencyFrames() const;

 private:
  std::int64_t PositionLocked(Clock::time_point now);

  const std::int64_t rate_;
  mutable std::mutex mutex_;
  std::int64_t sent_ = 0, latency_ = 0;  // of the last report, latency in frames
  Clock::time_point stamp_{};            // when it came
  bool reported_ = false, paused_ = false;
  std::int64_t given_ = 0;  // the last position handed out, the floor for the next
};

}  // namespace ZembraFunctions::analysis

#include <ZembraFunctions/pop_macros.h>
