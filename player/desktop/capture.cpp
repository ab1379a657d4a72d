// Capture: finding the monitor with the asynchronous API, recording with the simple one.
#include "desktop/capture.h"

#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/simple.h>

#include <algorithm>
#include <vector>

#include "desktop/sound_server.h"

namespace ZembraFunctions::player {
namespace {

struct SimpleFree {
  void operator()(pa_simple* s) const { pa_simple_free(s); }
};

[[noreturn]] void Fail(const std::string& reason) { throw AudioError("capture", reason); }

class CaptureSource final : public AudioSource {
 public:
  explicit CaptureSource(const CaptureTarget& target) : rate_(target.sample_rate), name_(target.description) {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(rate_), 2};
    // Pieces of 10 ms: the view sees audio soon after the server has it.
    const auto piece = static_cast<std::uint32_t>(std::max(rate_ / 100, 1) * 2 * sizeof(float));
    const pa_buffer_attr attr{static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1),
                              static_cast<std::uint32_t>(-1), piece};
    int error = 0;
    stream_.reset(pa_simple_new(nullptr, "zembra-player", PA_STREAM_RECORD, target.source.c_str(), "capture", &spec, nullptr,
                                &attr, &error));
    if (!stream_) Fail(target.source + ": " + pa_strerror(error));
  }

  int SampleRate() const override { return rate_; }
  std::optional<std::int64_t> Frames() const override { return std::nullopt; }
  const std::string& Name() const override { return name_; }

  std::size_t Read(std::span<float> stereo) override {
    const std::size_t frames = stereo.size() / 2;
    int error = 0;
    if (frames && pa_simple_read(stream_.get(), stereo.data(), frames * 2 * sizeof(float), &error) < 0)
      Fail(std::string("recording stopped: ") + pa_strerror(error));
    return frames;
  }

  std::int64_t Skip(std::int64_t frames) override {
    std::vector<float> sink(2 * 4096);
    for (std::int64_t done = 0; done < frames;) {
      const auto n = static_cast<std::size_t>(std::min<std::int64_t>(frames - done, 4096));
      done += static_cast<std::int64_t>(Read(std::span(sink).first(2 * n)));
    }
    return frames;
  }

 private:
  int rate_;
  std::string name_;
  std::unique_ptr<pa_simple, SimpleFree> stream_;
};

}  // namespace

CaptureTarget FindCaptureTarget(const std::string& source) {
  SoundServer lookup("capture");
  CaptureTarget target;
  if (source.empty()) {
    std::string sink;
    lookup.Wait(pa_context_get_server_info(
        lookup.Context(),
        [](pa_context*, const pa_server_info* info, void* data) {
          if (info && info->default_sink_name) *static_cast<std::string*>(data) = info->default_sink_name;
        },
        &sink));
    if (sink.empty()) Fail("the sound server has no default output");
    lookup.Wait(pa_context_get_sink_info_by_name(
        lookup.Context(), sink.c_str(),
        [](pa_context*, const pa_sink_info* info, int eol, void* data) {
          if (eol || !info || !info->monitor_source_name) return;
          auto* t = static_cast<CaptureTarget*>(data);
          t->source = info->monitor_source_name;
          t->description = std::string("what ") + (info->description ? info->description : info->name) + " plays";
          t->sample_rate = static_cast<int>(info->sample_spec.rate);
        },
        &target));
    if (target.source.empty()) Fail("the default output " + sink + " has no monitor");
    return target;
  }
  lookup.Wait(pa_context_get_source_info_by_name(
      lookup.Context(), source.c_str(),
      [](pa_context*, const pa_source_info* info, int eol, void* data) {
        if (eol || !info) return;
        auto* t = static_cast<CaptureTarget*>(data);
        t->source = info->name;
        t->description = info->description ? info->description : info->name;
        t->sample_rate = static_cast<int>(info->sample_spec.rate);
      },
      &target));
  if (target.source.empty()) Fail("the sound server has no source named '" + source + "'");
  return target;
}


std::unique_ptr<AudioSource> OpenCapture(const CaptureTarget& target) { return std::make_unique<CaptureSource>(target); }

Recorder::Recorder(AudioSource& source, SampleHistory& history)
    : source_(source), history_(history), thread_([this](std::stop_token stop) { Record(stop); }) {}

Recorder::~Recorder() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

void Recorder::Record(std::stop_token stop) {
  // Pieces as small as the stream delivers, so stopping waits no longer than one.
  std::vector<float> piece(2 * static_cast<std::size_t>(std::max(source_.SampleRate() / 100, 1)));
  try {
    while (!stop.stop_requested()) {
      const std::size_t got = source_.Read(piece);
      if (got == 0) break;
      if (!paused_) history_.Append(std::span(piece).first(2 * got));
    }
  } catch (const AudioError& e) {
    stopped_because_ = e.what();
  }
  stopped_ = true;
}

}  // namespace ZembraFunctions::player
