// Playback on PulseAudio's simple API, with the wall clock as the fallback.
#include "playback.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>

namespace zembra_player {
namespace {

// Plays an AudioSource and reports how many frames have been heard, in one of two modes that the
// constructor settles. With a PulseAudio stream, a thread reads blocks, appends them to the
// history, writes them to the server and publishes counters from which Position interpolates.
// Without one no thread runs: Position takes the frame from the clock and has Decode pull the
// source up to it. So the source is read either by the sound thread or by Position's caller, never
// by both.
constexpr std::size_t kBlockFrames = 1024;

}  // namespace

// The division truncates: 100 ms at 44100 Hz gives 4410 frames, 1 ns gives 0.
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

// clock_ is declared before start_ in the class, so start_ can already call it; the parameter has
// been moved from by then.
Playback::Playback(AudioSource& source, SampleHistory& history, bool silent, Clock clock)
    : source_(source), history_(history), clock_(std::move(clock)), block_(2 * kBlockFrames), start_(clock_()) {
  if (silent) {
    silent_because_ = "asked to play silently";
    return;
  }
  const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(source.SampleRate()), 2};
  // About 100 ms of buffer: the views lag the sound by no more than that.
  const auto bytes = static_cast<std::uint32_t>(source.SampleRate() / 10 * 2 * sizeof(float));
  // Only the target length is set; -1 leaves a field to the server. At 44100 Hz bytes is 4410 * 2
  // * 4 = 35280.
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
  stamp_ns_ = NowNs();
  // Started last, because the thread uses pulse_->stream at once and Position reads stamp_ns_.
  thread_ = std::jthread([this](std::stop_token stop) { PlayThroughPulse(stop); });
}

// The thread looks at the stop request once per block, so a write in progress returns first. The
// join must come before the stream and the history reference go. In silent mode thread_ is empty
// and both steps do nothing.
Playback::~Playback() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

std::int64_t Playback::NowNs() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(clock_().time_since_epoch()).count();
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
  std::vector<float> block(2 * kBlockFrames);
  while (!stop.stop_requested()) {
    std::size_t got = 0;
    try {
      got = source_.Read(block);
    } catch (const AudioError& error) {
      Failed(error);
    }
    // Reached at the end of the source and also after a read error, which leaves got at 0.
    if (got == 0) break;
    // Appended before the write, so that the history holds the samples by the time they can be
    // heard.
    history_.Append(std::span(block).first(2 * got));
    int error = 0;
    if (pa_simple_write(pulse_->stream.get(), block.data(), got * 2 * sizeof(float), &error) < 0) break;
    const pa_usec_t latency = pa_simple_get_latency(pulse_->stream.get(), &error);
    sent_ += static_cast<std::int64_t>(got);
    latency_ = FramesIn(std::chrono::microseconds(latency), source_.SampleRate());
    stamp_ns_ = NowNs();
  }
}

std::int64_t Playback::Position() {
  const std::int64_t rate = source_.SampleRate();
  if (pulse_) {
    // The server plays on between the thread's reports; interpolate, never past what it got.
    const std::int64_t sent = sent_;
    const std::int64_t since = FramesIn(std::chrono::nanoseconds(NowNs() - stamp_ns_), rate);
    // With 44100 frames sent, a latency of 4410 and 441 frames' time since the report, the result
    // is 40131. Once nothing more is sent, it comes to rest at sent.
    return std::clamp<std::int64_t>(sent - latency_ + since, 0, sent);
  }
  const std::int64_t position = FramesIn(clock_() - start_, rate);
  Decode(position);
  return position;
}

void Playback::Decode(std::int64_t until) {
  try {
    // After a long stall (a hidden window paints nothing and so asks for nothing) only the
    // newest stretch can be kept anyway; the rest is skipped, not decoded.
    const auto keep = static_cast<std::int64_t>(history_.Capacity());
    if (!ended_ && until - history_.Written() > keep) {
      // With a capacity of 1000, 200 frames written and until at 5000, gap is 3800, which leaves
      // the last 1000 to decode. A shorter skip than asked means the source ran out.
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
    // Keeps later calls from reading the failed source again, while Position goes on with the
    // clock.
    ended_ = true;
    Failed(error);
  }
}

}  // namespace zembra_player
