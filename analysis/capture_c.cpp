// The capture's C interface: a Capture whose receiver pushes through the analyser's own C
// interface, and which holds a reference to it.
#include <ZembraFunctions/analysis/capture_c.h>

#include <ZembraFunctions/analysis/capture.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>

// Ties a running Capture to a counted analyser handle, so that the analyser outlives every push
// from the capture's thread. Creation takes the reference, copies the analyser's format into the
// settings and starts the capture. Later calls read its status or switch its pause flag, and
// freeing stops it before the reference is given up.
struct zf_capture {
  // The analyser's reference goes after the capture has stopped pushing into it.
  struct Unref {
    void operator()(zf_analyser* a) const { zf_analyser_unref(a); }
  };
  std::unique_ptr<zf_analyser, Unref> analyser;
  std::unique_ptr<ZembraFunctions::analysis::Capture> capture;
};

namespace {

namespace analysis = ZembraFunctions::analysis;

zf_capture_state StateOf(analysis::CaptureState state) {
  switch (state) {
    case analysis::CaptureState::Connecting: return ZF_CAPTURE_CONNECTING;
    case analysis::CaptureState::Recording: return ZF_CAPTURE_RECORDING;
    // Leaves the switch so that a value outside the enum also reads as failed.
    case analysis::CaptureState::Failed: break;
  }
  return ZF_CAPTURE_FAILED;
}

}  // namespace

extern "C" {

zf_capture* zf_capture_new(const char* source, zf_analyser* analyser, zf_capture_state_func changed, void* user_data) {
  if (!analyser) return nullptr;
  try {
    auto made = std::make_unique<zf_capture>();
    // Taken before the capture exists, so the raw pointer its receiver holds stays valid; if a
    // later step throws, made gives the reference back.
    made->analyser.reset(zf_analyser_ref(analyser));
    analysis::CaptureSettings settings;
    if (source) settings.source = source;
    settings.sample_rate = zf_analyser_sample_rate(analyser);
    settings.channels = zf_analyser_channels(analyser);
    analysis::Capture::StatusChanged told;
    if (changed)
      told = [changed, user_data](const analysis::CaptureStatus& status) { changed(StateOf(status.state), user_data); };
    made->capture = std::make_unique<analysis::Capture>(
        [analyser](std::span<const float> frames) {
          // The span counts samples while the push wants frames: 960 samples in 2 channels are 480
          // frames.
          zf_analyser_push_f32(analyser, frames.data(), frames.size() / static_cast<std::size_t>(zf_analyser_channels(analyser)));
        },
        settings, std::move(told));
    // A handle doesn't mean that recording works: a missing sound server shows up in the state,
    // not as null.
    return made.release();
  } catch (...) {
    return nullptr;
  }
}

void zf_capture_free(zf_capture* capture) {
  // The capture stops before its analyser's reference goes (members go in reverse order).
  std::unique_ptr<zf_capture> owned(capture);
}

zf_capture_state zf_capture_get_state(const zf_capture* capture) {
  if (!capture) return ZF_CAPTURE_FAILED;
  try {
    // Status returns a copy with strings in it, which can run out of memory; hence the try.
    return StateOf(capture->capture->Status().state);
  } catch (...) {
    return ZF_CAPTURE_FAILED;
  }
}

size_t zf_capture_get_error(const zf_capture* capture, char* buffer, size_t size) {
  std::string error;
  try {
    error = capture ? capture->capture->Status().error : "no capture";
  } catch (...) {
    error = "out of memory";
  }
  if (buffer && size > 0) {
    // Keeps one byte for the terminator. "no capture" with a size of 5 gives "no c", and the
    // return value is still 10, so a caller can spot the cut and retry with 11 bytes.
    const std::size_t n = std::min(error.size(), size - 1);
    std::memcpy(buffer, error.data(), n);
    buffer[n] = '\0';
  }
  return error.size();
}

int zf_capture_sample_rate(const zf_capture* capture) {
  if (!capture) return 0;
  try {
    return capture->capture->Status().sample_rate;
  } catch (...) {
    return 0;
  }
}

void zf_capture_set_paused(zf_capture* capture, int paused) {
  // While paused, fragments are still taken from the server but dropped, and they don't count as
  // delivered.
  if (capture) capture->capture->Pause(paused != 0);
}

int64_t zf_capture_delivered(const zf_capture* capture) { return capture ? capture->capture->Delivered() : -1; }

}  // extern "C"
