// What the desktop is playing, for --capture: a record stream on the monitor of the sound
// server's default output (or on a named source), through PulseAudio's API, which
// PipeWire's pulse server serves too.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "audio/audio_source.h"
#include "analysis/sample_history.h"

namespace ZembraFunctions::player {

// The source a capture records from and its native rate, as the server tells them.
struct CaptureTarget {
  std::string source;       // e.g. "alsa_output.pci-0000_00_1f.3.analog-stereo.monitor"
  std::string description;  // what the title calls it
  int sample_rate = 44100;
};

// Asks the sound server for the monitor of its default output, or for the source named
// (a monitor or a microphone). Does not start a server. Throws AudioError when no server
// answers within a few seconds or the source does not exist.
CaptureTarget FindCaptureTarget(const std::string& source = {});

// Opens a record stream on the target: stereo float frames at its native rate, delivered
// in pieces of 10 ms. Frames() is empty: it never ends. Read blocks until the frames asked
// for have been recorded, so reading paces a render in real time; Skip reads and drops.
// Both throw AudioError when the server goes away. Use it from one thread at a time.
std::unique_ptr<AudioSource> OpenCapture(const CaptureTarget& target);

// Records a capture into a history on a thread of its own, for the window.
class Recorder {
 public:
  // Starts at once. The source and the history must outlive it.
  Recorder(AudioSource& source, SampleHistory& history);
  // Stops within one piece of recording (10 ms); no frame reaches the history after it.
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // The newest frame recorded: a capture is shown as it arrives. Any thread.
  std::int64_t Position() const { return history_.Written(); }

  // While paused, what is recorded is dropped, so the history and the view hold still.
  // Any thread.
  void Pause(bool paused) { paused_ = paused; }
  bool Paused() const { return paused_; }

  // Why recording stopped (the server went away), or empty while it runs. Any thread
  // once Stopped() is true.
  bool Stopped() const { return stopped_; }
  const std::string& StoppedBecause() const { return stopped_because_; }

 private:
  void Record(std::stop_token stop);

  AudioSource& source_;
  SampleHistory& history_;
  std::atomic<bool> paused_{false}, stopped_{false};
  std::string stopped_because_;
  std::jthread thread_;
};

}  // namespace ZembraFunctions::player
