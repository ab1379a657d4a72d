// What the desktop is playing, for --capture: the library's capture (a record stream on the
// monitor of the sound server's default output, or on a source named) kept in a history
// that the window shows and a render reads in real time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <ZembraFunctions/analysis/analyser.h>
#include <ZembraFunctions/analysis/capture.h>

#include "audio/audio_source.h"
#include "analysis/sample_history.h"

namespace ZembraFunctions::player {

class LiveCapture final : public AudioSource {
 public:
  // Starts recording stereo frames at the source's own rate, from the source named or, for
  // an empty name, the default output's monitor, and waits until the stream is up. Never
  // starts a server. Throws AudioError("capture", reason) when no server answers within a
  // few seconds, the source does not exist, or the server goes; Interrupted when a stop
  // signal comes meanwhile (see stop_signals.h).
  explicit LiveCapture(const std::string& source);
  // Returns at once whatever the server does; no frame reaches the history after it.
  ~LiveCapture() override;

  int SampleRate() const override { return rate_; }
  // Empty: a capture never ends.
  std::optional<std::int64_t> Frames() const override { return std::nullopt; }
  // "what OUTPUT plays" for a monitor of the default output, else the source's description.
  const std::string& Name() const override { return name_; }

  // Waits until the frames asked for have been recorded, so reading paces a render in real
  // time; Skip reads and drops. Both throw AudioError once the recording stopped, and
  // Interrupted when a stop signal comes while they wait. One reader at a time.
  std::size_t Read(std::span<float> stereo) override;
  std::int64_t Skip(std::int64_t frames) override;
  std::size_t Available() const override;

  // For the window: what is recorded from now on is also pushed into the analyser, on
  // the capture's thread, until the Tap goes; no push is under way once its destructor
  // returns, and it waits for no more than one. One at a time.
  class Tap {
   public:
    Tap(LiveCapture& capture, ZembraFunctions::analysis::Analyser& analyser);
    ~Tap();
    Tap(const Tap&) = delete;
    Tap& operator=(const Tap&) = delete;

   private:
    LiveCapture& capture_;
  };

  // What has been recorded, as it comes. Any thread.
  const SampleHistory& History() const { return history_; }
  // While paused, what is recorded is dropped, so the history and a tapped analyser hold
  // still. Any thread.
  void Pause(bool paused) { capture_->Pause(paused); }
  bool Paused() const { return capture_->Paused(); }
  // Why recording stopped ("recording stopped: ..." when the server went away), or empty
  // while it runs. Any thread.
  std::string StoppedBecause() const;

 private:
  void Received(std::span<const float> frames);
  // Waits until the history holds frame `until` - 1 or the recording stopped.
  void WaitFor(std::int64_t until);

  SampleHistory history_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::atomic<std::int64_t> wanted_{0};  // the frame count a waiting reader needs
  std::atomic<bool> ended_{false};
  std::mutex tap_mutex_;  // held while a fragment is pushed into the tap
  ZembraFunctions::analysis::Analyser* tap_ = nullptr;
  std::int64_t read_ = 0;  // the reader's next frame
  std::vector<float> left_, right_;  // the reader's, grown to the most it asked for
  int rate_ = 0;
  std::string name_;
  std::unique_ptr<ZembraFunctions::analysis::Capture> capture_;
};

}  // namespace ZembraFunctions::player
