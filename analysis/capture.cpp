// Capture on PulseAudio's asynchronous API: a threaded main loop of the capture's own
// connects, finds the source and records; everything it learns reaches the host through
// the status and the two callbacks, and no exception leaves PulseAudio's callbacks.
#include <ZembraFunctions/analysis/capture.h>

#include <pulse/timeval.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "pulse_library.h"

namespace ZembraFunctions::analysis {
namespace {

// The library a capture that has started uses: loaded before its thread starts.
const PulseLibrary& Pa() { return *LoadPulse(nullptr); }

// As the analyser takes.
constexpr int kMostChannels = 8;

void Release(pa_operation* operation) {
  if (operation) Pa().operation_unref(operation);
}

}  // namespace

struct Capture::State {
  State(Receiver receiver, CaptureSettings settings, StatusChanged changed)
      : receiver(std::move(receiver)), settings(std::move(settings)), changed(std::move(changed)) {}

  ~State() {
    if (!loop) return;
    Pa().threaded_mainloop_lock(loop);
    Quiet();
    Pa().threaded_mainloop_unlock(loop);
    // The loop's thread waits only in poll(), which stopping interrupts, so this returns
    // at once whatever the server does; after it no callback of ours can run.
    Pa().threaded_mainloop_stop(loop);
    if (stream) Pa().stream_unref(stream);
    if (context) Pa().context_unref(context);
    Pa().threaded_mainloop_free(loop);
  }

  // The steps, each on the loop's thread.
  void Connect();
  void ContextChanged();
  void FindSource(const char* name, std::string output);
  void Open(const pa_source_info& info);
  void StreamChanged();
  void Read();
  void TimedOut();
  CaptureState Now() const {
    std::lock_guard lock(mutex);
    return status.state;
  }

  // Ends the recording for good with the reason given.
  void Fail(std::string error);
  // Cuts every tie to the server: no callback of ours runs after it.
  void Quiet();
  // Publishes the status and tells the host.
  template <typename Change>
  void Update(Change change);
  // Runs fn, turning what it throws into a failure: nothing may unwind into PulseAudio.
  template <typename Fn>
  void Guarded(Fn fn) noexcept;

  const Receiver receiver;
  const CaptureSettings settings;
  const StatusChanged changed;

  mutable std::mutex mutex;  // the status
  CaptureStatus status;
  std::atomic<bool> paused{false};
  std::atomic<std::int64_t> delivered{0};

  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  pa_defer_event* start = nullptr;
  pa_time_event* timeout = nullptr;
  pa_mainloop_api* api = nullptr;
  // The source being looked up, whether it was found, and the output it monitors.
  std::string lookup_name, lookup_output;
  bool lookup_found = false;
  int channels = 0;            // of the stream
  pa_sample_format_t format = PA_SAMPLE_FLOAT32NE;  // of the stream
  // Samples converted to floats, or silence for a hole in the recording: a few thousand,
  // a whole number of frames, handed to the receiver one such piece at a time.
  std::vector<float> converted;
};

template <typename Change>
void Capture::State::Update(Change change) {
  CaptureStatus now;
  {
    std::lock_guard lock(mutex);
    change(status);
    now = status;
  }
  if (changed) changed(now);
}

template <typename Fn>
void Capture::State::Guarded(Fn fn) noexcept {
  try {
    fn();
  } catch (const std::exception& e) {
    try {
      Fail(e.what());
    } catch (...) {
      Quiet();
    }
  } catch (...) {
    try {
      Fail("an unknown error");
    } catch (...) {
      Quiet();
    }
  }
}

void Capture::State::Quiet() {
  if (timeout) api->time_free(timeout), timeout = nullptr;
  if (start) api->defer_free(start), start = nullptr;
  if (stream) {
    Pa().stream_set_state_callback(stream, nullptr, nullptr);
    Pa().stream_set_read_callback(stream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(Pa().stream_get_state(stream))) Pa().stream_disconnect(stream);
  }
  if (context) {
    Pa().context_set_state_callback(context, nullptr, nullptr);
    if (PA_CONTEXT_IS_GOOD(Pa().context_get_state(context))) Pa().context_disconnect(context);
  }
}

void Capture::State::Fail(std::string error) {
  Quiet();
  {
    std::lock_guard lock(mutex);
    if (status.state == CaptureState::Failed) return;
  }
  Update([&](CaptureStatus& s) {
    s.state = CaptureState::Failed;
    s.error = std::move(error);
  });
}

void Capture::State::Connect() {
  api->defer_free(start);
  start = nullptr;
  context = Pa().context_new(api, settings.client_name.c_str());
  if (!context) throw std::bad_alloc();
  Pa().context_set_state_callback(
      context, [](pa_context*, void* data) { static_cast<State*>(data)->Guarded([&] { static_cast<State*>(data)->ContextChanged(); }); },
      this);
  timeout = Pa().context_rttime_new(
      context, Pa().rtclock_now() + static_cast<pa_usec_t>(settings.timeout.count()) * PA_USEC_PER_MSEC,
      [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
        static_cast<State*>(data)->Guarded([&] { static_cast<State*>(data)->TimedOut(); });
      },
      this);
  // A server started for the capture would have nothing to record.
  if (Pa().context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
    Fail(std::string("no sound server (") + Pa().strerror(Pa().context_errno(context)) + ")");
}

void Capture::State::TimedOut() {
  api->time_free(timeout);
  timeout = nullptr;
  if (Now() == CaptureState::Connecting) Fail("the sound server did not answer in time");
}

void Capture::State::ContextChanged() {
  const pa_context_state_t state = Pa().context_get_state(context);
  if (!PA_CONTEXT_IS_GOOD(state)) {
    const std::string reason = Pa().strerror(Pa().context_errno(context));
    Fail(Now() == CaptureState::Connecting ? "no sound server (" + reason + ")" : "recording stopped: " + reason);
    return;
  }
  if (state != PA_CONTEXT_READY) return;
  if (!settings.source.empty()) {
    FindSource(settings.source.c_str(), {});
    return;
  }
  // The default output, then its monitor.
  Release(Pa().context_get_server_info(
      context,
      [](pa_context* c, const pa_server_info* info, void* data) {
        auto* self = static_cast<State*>(data);
        self->Guarded([&] {
          if (!info || !info->default_sink_name || !*info->default_sink_name) {
            self->Fail("the sound server has no default output");
            return;
          }
          Release(Pa().context_get_sink_info_by_name(
              c, info->default_sink_name,
              [](pa_context*, const pa_sink_info* sink, int eol, void* data) {
                auto* self = static_cast<State*>(data);
                self->Guarded([&] {
                  if (eol > 0) return;
                  if (eol < 0 || !sink) {
                    self->Fail("the sound server has no default output");
                    return;
                  }
                  if (!sink->monitor_source_name) {
                    self->Fail(std::string("the default output ") + sink->name + " has no monitor");
                    return;
                  }
                  self->FindSource(sink->monitor_source_name, sink->description ? sink->description : sink->name);
                });
              },
              self));
        });
      },
      this));
}

void Capture::State::FindSource(const char* name, std::string output) {
  lookup_name = name;
  lookup_output = std::move(output);
  lookup_found = false;
  pa_operation* operation = Pa().context_get_source_info_by_name(
      context, name,
      [](pa_context*, const pa_source_info* info, int eol, void* data) {
        auto* self = static_cast<State*>(data);
        self->Guarded([&] {
          if (eol == 0 && info) {
            self->lookup_found = true;
            {
              std::lock_guard lock(self->mutex);
              self->status.source = info->name;
              self->status.description = info->description ? info->description : info->name;
              self->status.output = self->lookup_output;
            }
            self->Open(*info);
          } else if (!self->lookup_found) {
            self->Fail("the sound server has no source named '" + self->lookup_name + "'");
          }
        });
      },
      this);
  if (!operation) {
    Fail(std::string("no sound server (") + Pa().strerror(Pa().context_errno(context)) + ")");
    return;
  }
  Pa().operation_unref(operation);
}

void Capture::State::Open(const pa_source_info& info) {
  channels = settings.channels > 0 ? std::min(settings.channels, kMostChannels)
             : info.sample_spec.channels <= kMostChannels ? std::max<int>(info.sample_spec.channels, 1)
                                                          : 2;
  const auto rate = settings.sample_rate > 0 ? static_cast<std::uint32_t>(settings.sample_rate) : info.sample_spec.rate;
  // The source's own sample format where this converts it, so the server converts
  // nothing for each fragment; floats otherwise.
  const pa_sample_format_t own = info.sample_spec.format;
  format = own == PA_SAMPLE_S16NE || own == PA_SAMPLE_S32NE ? own : PA_SAMPLE_FLOAT32NE;
  const pa_sample_spec spec{format, rate, static_cast<std::uint8_t>(channels)};
  pa_channel_map map;
  const bool same_channels = channels == info.sample_spec.channels;
  if (!same_channels) Pa().channel_map_init_auto(&map, static_cast<unsigned>(channels), PA_CHANNEL_MAP_DEFAULT);
  stream = Pa().stream_new(context, "capture", &spec, same_channels ? &info.channel_map : &map);
  if (!stream) {
    Fail(std::string("recording stopped: ") + Pa().strerror(Pa().context_errno(context)));
    return;
  }
  converted.assign(4096 - 4096 % static_cast<std::size_t>(channels), 0.0f);
  Pa().stream_set_state_callback(
      stream, [](pa_stream*, void* data) { static_cast<State*>(data)->Guarded([&] { static_cast<State*>(data)->StreamChanged(); }); },
      this);
  Pa().stream_set_read_callback(
      stream, [](pa_stream*, std::size_t, void* data) { static_cast<State*>(data)->Guarded([&] { static_cast<State*>(data)->Read(); }); },
      this);
  const auto frames = std::max<std::int64_t>(1, static_cast<std::int64_t>(settings.fragment.count()) * spec.rate / 1000000);
  const pa_buffer_attr attr{static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1),
                            static_cast<std::uint32_t>(-1),
                            static_cast<std::uint32_t>(frames * static_cast<std::int64_t>(Pa().frame_size(&spec)))};
  // The fragment sets the source's own latency, so a monitor hears its output that soon.
  // A source named stays that source: if it goes, the recording ends rather than moving.
  auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY);
  if (!settings.source.empty()) flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_DONT_MOVE);
  if (Pa().stream_connect_record(stream, status.source.c_str(), &attr, flags) < 0)
    Fail(std::string("recording stopped: ") + Pa().strerror(Pa().context_errno(context)));
}

void Capture::State::StreamChanged() {
  const pa_stream_state_t state = Pa().stream_get_state(stream);
  if (state == PA_STREAM_READY) {
    if (timeout) api->time_free(timeout), timeout = nullptr;
    const pa_sample_spec* spec = Pa().stream_get_sample_spec(stream);
    Update([&](CaptureStatus& s) {
      s.state = CaptureState::Recording;
      s.sample_rate = static_cast<int>(spec->rate);
      s.channels = spec->channels;
    });
  } else if (state == PA_STREAM_FAILED) {
    Fail(std::string("recording stopped: ") + Pa().strerror(Pa().context_errno(context)));
  } else if (state == PA_STREAM_TERMINATED) {
    Fail("recording stopped: the source went away");
  }
}

namespace {

// Samples as floats, 1.0 at full scale.
void ToFloats(const std::int16_t* in, float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(in[i]) * (1.0f / 32768.0f);
}
void ToFloats(const std::int32_t* in, float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(in[i]) * (1.0f / 2147483648.0f);
}

}  // namespace

void Capture::State::Read() {
  const std::size_t sample_bytes = Pa().sample_size_of_format(format);
  const std::size_t frame_bytes = static_cast<std::size_t>(channels) * sample_bytes;
  for (;;) {
    const void* data = nullptr;
    std::size_t bytes = 0;
    if (Pa().stream_peek(stream, &data, &bytes) < 0) {
      Fail(std::string("recording stopped: ") + Pa().strerror(Pa().context_errno(context)));
      return;
    }
    if (bytes == 0) return;  // nothing more for now
    {
      // The fragment goes back before anything else happens, even when the receiver
      // throws: disconnecting while one is held waits for it for ever.
      struct Drop {
        pa_stream* stream;
        ~Drop() { Pa().stream_drop(stream); }
      } drop{stream};
      const std::size_t frames = bytes / frame_bytes;
      if (paused.load(std::memory_order_relaxed) || frames == 0) continue;
      const std::size_t samples = frames * static_cast<std::size_t>(channels);
      if (data && format == PA_SAMPLE_FLOAT32NE) {
        receiver(std::span(static_cast<const float*>(data), samples));
      } else {
        // Converted (or, for a hole where the server lost audio, silence) a piece at a time.
        if (!data) std::fill(converted.begin(), converted.end(), 0.0f);
        for (std::size_t done = 0; done < samples;) {
          const std::size_t n = std::min(samples - done, converted.size());
          if (data && format == PA_SAMPLE_S16NE) ToFloats(static_cast<const std::int16_t*>(data) + done, converted.data(), n);
          if (data && format == PA_SAMPLE_S32NE) ToFloats(static_cast<const std::int32_t*>(data) + done, converted.data(), n);
          receiver(std::span<const float>(converted.data(), n));
          done += n;
        }
      }
      delivered.fetch_add(static_cast<std::int64_t>(frames), std::memory_order_relaxed);
    }
  }
}

Capture::Capture(Receiver receiver, CaptureSettings settings, StatusChanged changed)
    : state_(std::make_unique<State>(std::move(receiver), std::move(settings), std::move(changed))) {
  State& s = *state_;
  std::string why;
  if (!LoadPulse(&why)) {
    std::lock_guard lock(s.mutex);
    s.status.state = CaptureState::Failed;
    s.status.error = "no sound server (" + why + ")";
    return;
  }
  s.loop = Pa().threaded_mainloop_new();
  if (!s.loop) throw std::bad_alloc();
  s.api = Pa().threaded_mainloop_get_api(s.loop);
  // Even the first step runs on the loop's thread, so every failure is told from there.
  s.start = s.api->defer_new(
      s.api, [](pa_mainloop_api*, pa_defer_event*, void* data) { static_cast<State*>(data)->Guarded([&] { static_cast<State*>(data)->Connect(); }); },
      &s);
  if (!s.start || Pa().threaded_mainloop_start(s.loop) < 0) {
    if (s.start) s.api->defer_free(s.start), s.start = nullptr;
    std::lock_guard lock(s.mutex);
    s.status.state = CaptureState::Failed;
    s.status.error = "the capture's thread did not start";
  }
}

Capture::~Capture() = default;

CaptureStatus Capture::Status() const {
  std::lock_guard lock(state_->mutex);
  return state_->status;
}

void Capture::Pause(bool paused) { state_->paused = paused; }
bool Capture::Paused() const { return state_->paused; }
std::int64_t Capture::Delivered() const { return state_->delivered.load(std::memory_order_relaxed); }

}  // namespace ZembraFunctions::analysis
