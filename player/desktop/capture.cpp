// The capture's frames into a history, and a reader's waits on it.
#include "desktop/capture.h"

#include <algorithm>
#include <chrono>

#include "output/stop_signals.h"

namespace ZembraFunctions::player {
namespace {

namespace analysis = ZembraFunctions::analysis;

// How long a reader waits at most before it looks for a stop signal again.
constexpr auto kSignalCheck = std::chrono::milliseconds(100);

[[noreturn]] void Fail(const std::string& reason) { throw AudioError("capture", reason); }

}  // namespace

LiveCapture::LiveCapture(const std::string& source) {
  analysis::CaptureSettings settings;
  settings.source = source;
  settings.channels = 2;
  settings.client_name = "zembra-player";
  capture_ = std::make_unique<analysis::Capture>(
      [this](std::span<const float> frames) { Received(frames); }, settings,
      [this](const analysis::CaptureStatus& status) {
        if (status.state == analysis::CaptureState::Connecting) return;
        {
          std::lock_guard lock(mutex_);
          // Set under mutex_ so that a reader cannot check the flag, miss the notification and
          // then go to sleep.
          ended_ = status.state == analysis::CaptureState::Failed;
        }
        arrived_.notify_all();
      });
  analysis::CaptureStatus status;
  for (;;) {
    // Throwing here skips ~LiveCapture, but the members already built, capture_ among them, are
    // still destroyed.
    ThrowIfStopped();
    status = capture_->Status();
    if (status.state != analysis::CaptureState::Connecting) break;
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, kSignalCheck, [&] { return capture_->Status().state != analysis::CaptureState::Connecting; });
  }
  if (status.state == analysis::CaptureState::Failed) Fail(status.error);
  rate_ = status.sample_rate;
  name_ = status.output.empty() ? status.description : "what " + status.output + " plays";
}

// capture_ is declared last and so destroyed first, while the history, mutexes and condition
// variable its callbacks use still exist.
LiveCapture::~LiveCapture() = default;

LiveCapture::Tap::Tap(LiveCapture& capture, analysis::Analyser& analyser) : capture_(capture) {
  std::lock_guard lock(capture_.tap_mutex_);
  capture_.tap_ = &analyser;
}

LiveCapture::Tap::~Tap() {
  // Received holds this mutex while pushing, so clearing the pointer waits for a push under way
  // and the analyser may be destroyed afterwards.
  std::lock_guard lock(capture_.tap_mutex_);
  capture_.tap_ = nullptr;
}

void LiveCapture::Received(std::span<const float> frames) {
  history_.Append(frames);
  {
    std::lock_guard lock(tap_mutex_);
    if (tap_) tap_->Push(frames);
  }
  // The reader is woken once what it waits for is in, not at every fragment.
  if (history_.Written() >= wanted_.load(std::memory_order_acquire)) {
    // The history grows outside mutex_, so taking it here keeps the notification from falling
    // between a reader's check and its sleep.
    std::lock_guard lock(mutex_);
    arrived_.notify_all();
  }
}

std::string LiveCapture::StoppedBecause() const {
  const analysis::CaptureStatus status = capture_->Status();
  return status.state == analysis::CaptureState::Failed ? status.error : std::string();
}

// Publishes the frame count Received must reach before it wakes the reader. While the capture is
// paused the count stands still, so this waits on until resumed, failed or interrupted.
void LiveCapture::WaitFor(std::int64_t until) {
  wanted_.store(until, std::memory_order_release);
  std::unique_lock lock(mutex_);
  while (history_.Written() < until && !ended_) {
    // The lock is released so that a stop signal's exception leaves with mutex_ free and the
    // capture's thread is not held up.
    lock.unlock();
    ThrowIfStopped();
    lock.lock();
    arrived_.wait_for(lock, kSignalCheck, [&] { return history_.Written() >= until || ended_; });
  }
  // Frames recorded before a failure can still be read; only a request reaching past them throws.
  if (history_.Written() < until) Fail(StoppedBecause());
}

// Fills the whole request or throws, never returning a short count. read_ moves only at the end,
// so an exception leaves the position unchanged.
std::size_t LiveCapture::Read(std::span<float> stereo) {
  const std::size_t frames = stereo.size() / 2;
  if (frames == 0) return 0;
  WaitFor(read_ + static_cast<std::int64_t>(frames));
  // Both buffers grow together, which is why checking left_ alone is enough.
  if (left_.size() < frames) left_.resize(frames), right_.resize(frames);
  const std::span<float> left(left_.data(), frames), right(right_.data(), frames);
  history_.Read(read_, left, right);
  for (std::size_t i = 0; i < frames; ++i) stereo[2 * i] = left[i], stereo[2 * i + 1] = right[i];
  read_ += static_cast<std::int64_t>(frames);
  return frames;
}

std::size_t LiveCapture::Available() const {
  // The clamp comes before the cast, since a negative difference would turn into a huge unsigned
  // count.
  return static_cast<std::size_t>(std::max<std::int64_t>(0, history_.Written() - read_));
}

std::int64_t LiveCapture::Skip(std::int64_t frames) {
  if (frames <= 0) return 0;
  // Skipping takes real time too: with read_ at 48000, skipping 24000 waits until 72000 frames are
  // recorded.
  WaitFor(read_ + frames);
  read_ += frames;
  return frames;
}

}  // namespace ZembraFunctions::player
