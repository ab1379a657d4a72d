// Real-time playback: through PulseAudio when a sound server answers, otherwise silently
// on the wall clock. Either way it keeps a SampleHistory of what has been played.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_source.h"
#include "analysis/playback_clock.h"
#include "analysis/sample_history.h"

namespace ZembraFunctions::player {

class Playback {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Starts playing at once. With silent, no sound server is tried; nor is one started when
  // none runs. clock is read on the user interface's thread and, with a sound server, on
  // the sound thread.
  Playback(AudioSource& source, SampleHistory& history, bool silent, Clock clock = std::chrono::steady_clock::now);
  // Stops the sound at once; no more frames reach the history after it returns.
  ~Playback();
  Playback(const Playback&) = delete;
  Playback& operator=(const Playback&) = delete;

  // The frame being heard now: what has been handed to the server less the latency it
  // reports, moving on in real time between its reports and never going back (see
  // PlaybackClock). The history holds the audio up to what was handed over, so a view
  // can look a little ahead of this. On the wall clock this also decodes up to the
  // position. Position, Pause and Finished are for one thread only (the user
  // interface's).
  std::int64_t Position();

  // Pausing stops the sound at once and holds the position; what the server still held
  // is dropped and, on resuming, sent again from the history, so nothing is skipped.
  void Pause(bool paused);
  bool Paused() const { return paused_; }

  // Whether all the audio has been heard: the source came to its end (or to a read
  // error) and the position has reached it.
  bool Finished();

  // The server's latency at the last write, in frames; 0 on the wall clock. Any thread.
  std::int64_t LatencyFrames() const;

  // Why there is no sound, or empty while a sound server plays it.
  const std::string& SilentBecause() const { return silent_because_; }

  // The read error that ended the sound before the file's end, once there was one:
  // "FILE: reason". The clock runs on after it. Any thread.
  std::optional<AudioError> Failure() const;

 private:
  struct Pulse;

  void Decode(std::int64_t until);
  void PlayThroughPulse(std::stop_token stop);
  void Failed(const AudioError& error);

  AudioSource& source_;
  SampleHistory& history_;
  Clock clock_;
  std::string silent_because_;
  std::vector<float> block_;
  std::atomic<bool> ended_{false};  // the source has no more
  std::chrono::steady_clock::time_point start_;
  bool paused_ = false;
  // On the wall clock: time spent paused before, and since when it is paused now.
  std::chrono::steady_clock::duration paused_for_{};
  std::chrono::steady_clock::time_point paused_at_{};

  mutable std::mutex failure_mutex_;
  std::optional<AudioError> failure_;

  std::unique_ptr<Pulse> pulse_;
  PlaybackClock heard_;
  // The user interface asks the sound thread to pause through these.
  std::mutex pause_mutex_;
  std::condition_variable_any pause_changed_;
  bool pause_wanted_ = false;
  std::jthread thread_;
};

// Frames at rate in the time given, without overflow for any rate an int holds.
std::int64_t FramesIn(std::chrono::nanoseconds time, std::int64_t rate);

}  // namespace ZembraFunctions::player
