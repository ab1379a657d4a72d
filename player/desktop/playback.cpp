// Playback on PulseAudio's simple API, with the wall clock as the fallback.
#include "desktop/playback.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>

#include "desktop/sound_server.h"

namespace ZembraFunctions::player {
namespace {

constexpr std::size_t kBlockFrames = 1024;

}  // namespace

std::int64_t FramesIn(std::chrono::nanoseconds time, std::int64_t rate) {
  // Nanoseconds times a rate near 2^31 pass 2^63 after four seconds.
  return static_cast<std::int64_t>(static_cast<__int128>(time.count()) * rate / 1000000000);
}

struct Playback::Pulse {
  struct Free {
    void operator()(pa_simple* s) const { pa_simple_free(s); }
  };
  std::unique_ptr<pa_simple, Free> stream;
};

Playback::Playback(AudioSource& source, SampleHistory& history, bool silent, Clock clock)
    : source_(source), history_(history), clock_(std::move(clock)), block_(2 * kBlockFrames), start_(clock_()),
      heard_(source.SampleRate()) {
  if (silent) {
    silent_because_ = "asked to play silently";
    return;
  }
  // The simple API would start a server where none runs, one that plays into nothing.
  silent_because_ = WhyNoSoundServer();
  if (!silent_because_.empty()) return;
  const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(source.SampleRate()), 2};
  // About 100 ms of buffer: the views lag the sound by no more than that.
  const auto bytes = static_cast<std::uint32_t>(source.SampleRate() / 10 * 2 * sizeof(float));
  const pa_buffer_attr attr{static_cast<std::uint32_t>(-1), bytes, static_cast<std::uint32_t>(-1),
                            static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1)};
  int error = 0;
  pa_simple* stream = pa_simple_new(nullptr, "zembra-player", PA_STREAM_PLAYBACK, nullptr, source.Name().c_str(), &spec,
                                    nullptr, &attr, &error);
  if (!stream) {
    silent_because_ = std::string("no sound server (") + pa_strerror(error) + ")";
    return;
  }
  pulse_ = std::make_unique<Pulse>();
  pulse_->stream.reset(stream);
  thread_ = std::jthread([this](std::stop_token stop) { PlayThroughPulse(stop); });
}

Playback::~Playback() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

std::optional<AudioError> Playback::Failure() const {
  std::lock_guard lock(failure_mutex_);
  return failure_;
}

void Playback::Failed(const AudioError& error) {
  std::lock_guard lock(failure_mutex_);
  if (!failure_) failure_ = error;
}

void Playback::PlayThroughPulse(std::stop_token stop) {
  std::vector<float> block(2 * kBlockFrames), left(kBlockFrames), right(kBlockFrames);
  std::int64_t sent = 0;  // frames handed to the server, counted from the start of the source
  std::int64_t latency = 0;
  pa_simple* stream = pulse_->stream.get();
  while (!stop.stop_requested()) {
    {
      std::unique_lock lock(pause_mutex_);
      if (pause_wanted_) {
        // Silence at once: the server's buffer is dropped, and sent again from the
        // history on resuming, from the frame the position was held at.
        int error = 0;
        pa_simple_flush(stream, &error);
        sent = heard_.Position(clock_());
        pause_changed_.wait(lock, stop, [&] { return !pause_wanted_; });
        continue;
      }
    }
    std::size_t got = 0;
    if (sent < history_.Written()) {
      // Frames a pause dropped come from the history, not the source.
      got = static_cast<std::size_t>(std::min<std::int64_t>(history_.Written() - sent, kBlockFrames));
      history_.Read(sent, std::span(left).first(got), std::span(right).first(got));
      for (std::size_t i = 0; i < got; ++i) block[2 * i] = left[i], block[2 * i + 1] = right[i];
    } else if (!ended_) {
      try {
        got = source_.Read(block);
      } catch (const AudioError& error) {
        Failed(error);
      }
      ended_ = got == 0;
      history_.Append(std::span(block).first(2 * got));
    }
    if (got == 0) {
      // The end: the server plays out what it holds; a pause may still want it again.
      std::unique_lock lock(pause_mutex_);
      pause_changed_.wait_for(lock, stop, std::chrono::milliseconds(20), [&] { return pause_wanted_; });
      continue;
    }
    int error = 0;
    if (pa_simple_write(stream, block.data(), got * 2 * sizeof(float), &error) < 0) {
      Failed(AudioError(source_.Name(), std::string("the sound server stopped playing it: ") + pa_strerror(error)));
      ended_ = true;
      break;
    }
    sent += static_cast<std::int64_t>(got);
    if (const pa_usec_t reported = pa_simple_get_latency(stream, &error); reported != static_cast<pa_usec_t>(-1))
      latency = static_cast<std::int64_t>(reported);
    heard_.Report(sent, std::chrono::microseconds(latency), clock_());
  }
}

std::int64_t Playback::Position() {
  const auto now = clock_();
  if (pulse_) return heard_.Position(now);
  const auto paused = paused_for_ + (paused_ ? now - paused_at_ : std::chrono::steady_clock::duration::zero());
  const std::int64_t position = FramesIn(now - start_ - paused, source_.SampleRate());
  Decode(position);
  return position;
}

void Playback::Pause(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  const auto now = clock_();
  if (!pulse_) {
    if (paused)
      paused_at_ = now;
    else
      paused_for_ += now - paused_at_;
    return;
  }
  // The position holds from the moment asked, whenever the sound thread gets to it.
  if (paused)
    heard_.Pause(now);
  else
    heard_.Resume(now);
  {
    std::lock_guard lock(pause_mutex_);
    pause_wanted_ = paused;
  }
  pause_changed_.notify_all();
}

bool Playback::Finished() { return ended_ && Position() >= history_.Written(); }

std::int64_t Playback::LatencyFrames() const { return pulse_ ? heard_.LatencyFrames() : 0; }

void Playback::Decode(std::int64_t until) {
  try {
    // After a long stall (a hidden window paints nothing and so asks for nothing) only the
    // newest stretch can be kept anyway; the rest is skipped, not decoded.
    const auto keep = static_cast<std::int64_t>(history_.Capacity());
    if (!ended_ && until - history_.Written() > keep) {
      const std::int64_t gap = until - history_.Written() - keep;
      const std::int64_t skipped = source_.Skip(gap);
      history_.Skip(skipped);
      ended_ = skipped < gap;
    }
    while (!ended_ && history_.Written() < until) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(until - history_.Written(), kBlockFrames));
      const std::size_t got = source_.Read(std::span(block_).first(2 * want));
      if (got == 0) ended_ = true;
      history_.Append(std::span(block_).first(2 * got));
    }
  } catch (const AudioError& error) {
    ended_ = true;
    Failed(error);
  }
}

}  // namespace ZembraFunctions::player
