// Playback on PulseAudio's asynchronous API (a threaded main loop of its own), with the
// wall clock as the fallback.
#include "desktop/playback.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <algorithm>

namespace ZembraFunctions::player {
namespace {

constexpr std::size_t kBlockFrames = 1024;
constexpr std::size_t kFrameBytes = 2 * sizeof(float);
// How long a server may take to answer before the sound goes on the wall clock.
constexpr pa_usec_t kConnectTimeout = 5 * PA_USEC_PER_SEC;

void Release(pa_operation* operation) {
  if (operation) pa_operation_unref(operation);
}

// The calls made under the sound thread's lock, from another thread.
class Locked {
 public:
  explicit Locked(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~Locked() { pa_threaded_mainloop_unlock(loop_); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

}  // namespace

std::int64_t FramesIn(std::chrono::nanoseconds time, std::int64_t rate) {
  // Nanoseconds times a rate near 2^31 pass 2^63 after four seconds.
  return static_cast<std::int64_t>(static_cast<__int128>(time.count()) * rate / 1000000000);
}

// The connection: made and used on the loop's thread, or under its lock.
struct Playback::Pulse {
  pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  pa_time_event* timeout = nullptr;
  bool corked = false;

  ~Pulse() {
    if (!loop) return;
    {
      // Nothing of ours runs after this: the callbacks are gone before the thread stops.
      const Locked lock(loop);
      if (timeout) pa_threaded_mainloop_get_api(loop)->time_free(timeout);
      if (stream) {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
      }
      if (context) {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
      }
    }
    // The loop's thread only ever waits in poll(), which stopping interrupts, so this
    // returns at once whatever the server does.
    pa_threaded_mainloop_stop(loop);
    if (stream) pa_stream_unref(stream);
    if (context) pa_context_unref(context);
    pa_threaded_mainloop_free(loop);
  }
};

Playback::Playback(AudioSource& source, SampleHistory& history, bool silent, Clock clock)
    : source_(source),
      history_(history),
      clock_(std::move(clock)),
      block_(2 * kBlockFrames),
      left_(kBlockFrames),
      right_(kBlockFrames),
      heard_(source.SampleRate()) {
  if (silent) {
    silent_because_ = "asked to play silently";
    mode_ = Mode::WallClock;
    wall_started_ = true;
    start_ = clock_();
    return;
  }
  pulse_ = std::make_unique<Pulse>();
  if (!pulse_->loop) throw std::bad_alloc();
  pulse_->context = pa_context_new(pa_threaded_mainloop_get_api(pulse_->loop), "zembra-player");
  if (!pulse_->context) throw std::bad_alloc();
  pa_context_set_state_callback(
      pulse_->context,
      [](pa_context* context, void* data) {
        auto* self = static_cast<Playback*>(data);
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY) self->Connected();
        if (!PA_CONTEXT_IS_GOOD(state))
          self->Dropped(std::string("no sound server (") + pa_strerror(pa_context_errno(context)) + ")");
      },
      this);
  // A server started for us would play into nothing.
  if (pa_context_connect(pulse_->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    Fallback(std::string("no sound server (") + pa_strerror(pa_context_errno(pulse_->context)) + ")");
    pulse_.reset();
    return;
  }
  pulse_->timeout = pa_context_rttime_new(
      pulse_->context, pa_rtclock_now() + kConnectTimeout,
      [](pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* data) {
        auto* self = static_cast<Playback*>(data);
        api->time_free(event);
        self->pulse_->timeout = nullptr;
        if (self->mode_ == Mode::Connecting) self->Fallback("no sound server (the sound server did not answer in time)");
      },
      this);
  if (pa_threaded_mainloop_start(pulse_->loop) < 0) {
    Fallback("no sound server (its thread did not start)");
    pulse_.reset();
  }
}

Playback::~Playback() { pulse_.reset(); }

void Playback::Connected() {
  const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(source_.SampleRate()), 2};
  pulse_->stream = pa_stream_new(pulse_->context, source_.Name().c_str(), &spec, nullptr);
  if (!pulse_->stream) {
    Fallback(std::string("no sound server (") + pa_strerror(pa_context_errno(pulse_->context)) + ")");
    return;
  }
  pa_stream_set_state_callback(
      pulse_->stream,
      [](pa_stream* stream, void* data) {
        auto* self = static_cast<Playback*>(data);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY) {
          Mode connecting = Mode::Connecting;
          self->mode_.compare_exchange_strong(connecting, Mode::Server);
        }
        if (!PA_STREAM_IS_GOOD(state))
          self->Dropped(std::string("no sound server (") + pa_strerror(pa_context_errno(pa_stream_get_context(stream))) +
                        ")");
      },
      this);
  pa_stream_set_write_callback(
      pulse_->stream, [](pa_stream*, std::size_t bytes, void* data) { static_cast<Playback*>(data)->Fill(bytes); }, this);
  // About 100 ms of buffer: the views lag the sound by no more than that.
  const auto bytes = static_cast<std::uint32_t>(source_.SampleRate() / 10 * kFrameBytes);
  const pa_buffer_attr attr{static_cast<std::uint32_t>(-1), bytes, static_cast<std::uint32_t>(-1),
                            static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1)};
  const auto flags =
      static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
  if (pa_stream_connect_playback(pulse_->stream, nullptr, &attr, flags, nullptr, nullptr) < 0)
    Fallback(std::string("no sound server (") + pa_strerror(pa_context_errno(pulse_->context)) + ")");
}

void Playback::Fill(std::size_t bytes) {
  if (mode_ != Mode::Server || pulse_->corked) return;
  pa_stream* stream = pulse_->stream;
  bool wrote = false;
  for (std::size_t frames = bytes / kFrameBytes; frames > 0;) {
    const std::size_t want = std::min(frames, kBlockFrames);
    std::size_t got = 0;
    if (sent_ < history_.Written()) {
      // Frames a pause dropped come from the history, not the source.
      got = static_cast<std::size_t>(std::min<std::int64_t>(history_.Written() - sent_, static_cast<std::int64_t>(want)));
      history_.Read(sent_, std::span(left_).first(got), std::span(right_).first(got));
      for (std::size_t i = 0; i < got; ++i) block_[2 * i] = left_[i], block_[2 * i + 1] = right_[i];
    } else if (!ended_) {
      try {
        got = source_.Read(std::span(block_).first(2 * want));
      } catch (const AudioError& error) {
        Failed(error);
      } catch (const std::exception& error) {
        Failed(AudioError(source_.Name(), error.what()));
      }
      ended_ = got == 0;
      history_.Append(std::span(block_).first(2 * got));
    }
    if (got == 0) break;
    if (pa_stream_write(stream, block_.data(), got * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) break;
    sent_ += static_cast<std::int64_t>(got);
    frames -= got;
    wrote = true;
  }
  // The end may be shorter than the buffer the server waits to fill before it plays.
  if (ended_ && sent_ == history_.Written()) Release(pa_stream_trigger(stream, nullptr, nullptr));
  pa_usec_t latency = 0;
  int negative = 0;
  if (wrote && pa_stream_get_latency(stream, &latency, &negative) == 0)
    heard_.Report(sent_, std::chrono::microseconds(negative ? 0 : latency), clock_());
}

void Playback::Fallback(const std::string& why) {
  {
    std::lock_guard lock(state_mutex_);
    silent_because_ = why;
  }
  Mode connecting = Mode::Connecting;
  mode_.compare_exchange_strong(connecting, Mode::WallClock);
  if (pulse_ && pulse_->context && pa_context_get_state(pulse_->context) != PA_CONTEXT_TERMINATED) {
    // Nothing more comes from this connection; the user interface decodes from now on.
    pa_context_set_state_callback(pulse_->context, nullptr, nullptr);
    if (pulse_->stream) {
      pa_stream_set_state_callback(pulse_->stream, nullptr, nullptr);
      pa_stream_set_write_callback(pulse_->stream, nullptr, nullptr);
    }
    pa_context_disconnect(pulse_->context);
  }
}

void Playback::Dropped(const std::string& why) {
  if (mode_ == Mode::Connecting) {
    Fallback(why);
    return;
  }
  if (mode_ != Mode::Server || ended_) return;
  Failed(AudioError(source_.Name(), "the sound server stopped playing it: " +
                                        std::string(pa_strerror(pa_context_errno(pulse_->context)))));
  ended_ = true;
}

std::optional<AudioError> Playback::Failure() const {
  std::lock_guard lock(state_mutex_);
  return failure_;
}

std::string Playback::SilentBecause() const {
  std::lock_guard lock(state_mutex_);
  return silent_because_;
}

void Playback::Failed(const AudioError& error) {
  std::lock_guard lock(state_mutex_);
  if (!failure_) failure_ = error;
}

std::int64_t Playback::Position() {
  const auto now = clock_();
  if (mode_ != Mode::WallClock) return heard_.Position(now);
  if (!wall_started_) {
    // The wall clock starts where the server was given up, from the first frame.
    wall_started_ = true;
    start_ = now;
    paused_for_ = {};
    paused_at_ = now;
  }
  const auto paused = paused_for_ + (paused_ ? now - paused_at_ : std::chrono::steady_clock::duration::zero());
  const std::int64_t position = FramesIn(now - start_ - paused, source_.SampleRate());
  Decode(position);
  return position;
}

void Playback::Pause(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  const auto now = clock_();
  if (mode_ == Mode::WallClock) {
    if (paused)
      paused_at_ = now;
    else
      paused_for_ += now - paused_at_;
    return;
  }
  // The position holds from the moment asked; the server's buffer is dropped, and sent
  // again from the history on resuming, from the frame the position was held at. These
  // calls only queue requests to the server: none waits for an answer.
  if (paused) {
    heard_.Pause(now);
    paused_at_ = now;
  } else {
    heard_.Resume(now);
  }
  if (!pulse_) return;
  const Locked lock(pulse_->loop);
  pulse_->corked = paused;
  if (!pulse_->stream || pa_stream_get_state(pulse_->stream) != PA_STREAM_READY) return;
  Release(pa_stream_cork(pulse_->stream, paused, nullptr, nullptr));
  if (paused) {
    Release(pa_stream_flush(pulse_->stream, nullptr, nullptr));
    sent_ = heard_.Position(now);
  } else if (const std::size_t writable = pa_stream_writable_size(pulse_->stream); writable != static_cast<std::size_t>(-1)) {
    Fill(writable);
  }
}

bool Playback::Finished() { return ended_ && Position() >= history_.Written(); }

std::int64_t Playback::LatencyFrames() const { return mode_ == Mode::Server ? heard_.LatencyFrames() : 0; }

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
