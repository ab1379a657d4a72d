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
#include <vector>

#include <ZembraFunctions/analysis/playback_clock.h>

#include "audio/audio_source.h"
#include "analysis/sample_history.h"

namespace ZembraFunctions::player {

// The sound goes to the server through PulseAudio's asynchronous API on a thread of the
// playback's own; no member waits for the server, so a server that stops answering (or
// was never there) never holds the thread that calls them.
class Playback {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Starts at once and returns without waiting for the server: the connection is made on
  // the sound thread, and until the stream is up the position stays at 0. When no server
  // answers (none runs, it refuses, or it does not answer within a few seconds) the sound
  // plays on the wall clock from then on; with silent, no server is tried. None is ever
  // started. clock is read on the user interface's thread and on the sound thread.
  Playback(AudioSource& source, SampleHistory& history, bool silent, Clock clock = std::chrono::steady_clock::now);
  // Stops the sound at once, whatever the server does; no more frames reach the history
  // and the source is not touched after it returns.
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

  // Why there is no sound, once that is known; empty while a sound server plays it or is
  // still being reached. Any thread.
  std::string SilentBecause() const;

  // The read error that ended the sound before the file's end, once there was one:
  // "FILE: reason". The clock runs on after it. Any thread.
  std::optional<AudioError> Failure() const;

 private:
  struct Pulse;
  // Connecting until the stream is up or the server has failed; then final but for the
  // sound thread's ending of a stream the server dropped.
  enum class Mode { Connecting, Server, WallClock };

  // On the sound thread.
  void Connected();
  void Fill(std::size_t bytes);
  void Fallback(const std::string& why);
  void Dropped(const std::string& why);

  void Decode(std::int64_t until);
  void Failed(const AudioError& error);

  AudioSource& source_;
  SampleHistory& history_;
  Clock clock_;
  std::vector<float> block_, left_, right_;
  std::atomic<Mode> mode_{Mode::Connecting};
  std::atomic<bool> ended_{false};  // the source has no more
  bool paused_ = false;
  // On the wall clock: since when it runs, time spent paused before, since when it is
  // paused now. It starts when the user interface first finds it on the wall clock.
  bool wall_started_ = false;
  std::chrono::steady_clock::time_point start_{};
  std::chrono::steady_clock::duration paused_for_{};
  std::chrono::steady_clock::time_point paused_at_{};

  mutable std::mutex state_mutex_;  // the two messages
  std::string silent_because_;
  std::optional<AudioError> failure_;

  ZembraFunctions::analysis::PlaybackClock heard_;
  std::int64_t sent_ = 0;  // frames handed to the server; on the sound thread, or under its lock
  std::unique_ptr<Pulse> pulse_;
};

// Frames at rate in the time given, without overflow for any rate an int holds.
std::int64_t FramesIn(std::chrono::nanoseconds time, std::int64_t rate);

}  // namespace ZembraFunctions::player
