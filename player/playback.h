// Real-time playback: through PulseAudio when a sound server answers, otherwise silently
// on the wall clock. Either way it keeps a SampleHistory of what has been played.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio_source.h"
#include "sample_history.h"

namespace zembra_player {

class Playback {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Starts playing at once. With silent, no sound server is tried. clock is read on the
  // user interface's thread and, with a sound server, on the sound thread.
  Playback(AudioSource& source, SampleHistory& history, bool silent, Clock clock = std::chrono::steady_clock::now);
  // Stops the sound at once; no more frames reach the history after it returns.
  ~Playback();
  Playback(const Playback&) = delete;
  Playback& operator=(const Playback&) = delete;

  // Frames the listener has heard by now. On the wall clock this also decodes up to that
  // point, so call it from one thread only (the user interface's).
  std::int64_t Position();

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
  std::int64_t NowNs() const;

  AudioSource& source_;
  SampleHistory& history_;
  Clock clock_;
  std::string silent_because_;
  std::vector<float> block_;
  bool ended_ = false;
  std::chrono::steady_clock::time_point start_;

  mutable std::mutex failure_mutex_;
  std::optional<AudioError> failure_;

  std::unique_ptr<Pulse> pulse_;
  // What the sound thread last learnt: frames handed to the server, its latency, and when.
  std::atomic<std::int64_t> sent_{0}, latency_{0}, stamp_ns_{0};
  std::jthread thread_;
};

// Frames at rate in the time given, without overflow for any rate an int holds.
std::int64_t FramesIn(std::chrono::nanoseconds time, std::int64_t rate);

}  // namespace zembra_player
