// The C interface: a reference-counted handle round an Analyser, and every C++ exception
// turned into a status at the border.
#include <ZembraFunctions/analysis/analysis.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <new>
#include <stdexcept>

#include <ZembraFunctions/analysis/analyser.h>

namespace analysis = ZembraFunctions::analysis;

// Lets C callers share one Analyser through a handle that starts with one reference and is deleted
// when the last is given up. Calls check their pointers first and then forward to the analyser.
// Calls that can report failure return a status, while the getters fall back to a fixed value for
// a null handle. The position source is the one place where the caller's own data is taken over,
// and it lives as long as the analyser keeps a copy of the callable wrapping it.
struct zf_analyser {
  zf_analyser(int sample_rate, int channels) : analyser(sample_rate, channels) {}
  std::atomic<int> references{1};
  analysis::Analyser analyser;
};

// zf_analyser_spectrum builds spans of ZF_ANALYSIS_BINS floats over bare pointers, so a mismatch
// with the analyser's count must stop the build.
static_assert(ZF_ANALYSIS_BINS == analysis::kBins && ZF_ANALYSIS_LOWEST_RATE == analysis::kLowestRate &&
                  ZF_ANALYSIS_HIGHEST_RATE == analysis::kHighestRate &&
                  ZF_ANALYSIS_MOST_CHANNELS == analysis::kMostChannels,
              "the C header's limits are the analyser's");
// The scale setter and getter convert by plain cast, which is right only while both enums share
// their values.
static_assert(ZF_FREQUENCY_SCALE_LOG == static_cast<int>(analysis::FrequencyScale::Log) &&
                  ZF_FREQUENCY_SCALE_LINEAR == static_cast<int>(analysis::FrequencyScale::Linear),
              "the C scales are the C++ ones");

namespace {

// Runs body, turning what it throws into a status.
template <typename Body>
zf_analysis_status Guarded(Body&& body) noexcept {
  try {
    body();
    return ZF_ANALYSIS_OK;
  } catch (const std::invalid_argument&) {
    return ZF_ANALYSIS_INVALID_ARGUMENT;
  } catch (const std::bad_alloc&) {
    return ZF_ANALYSIS_OUT_OF_MEMORY;
  } catch (...) {
    // Catches whatever is left, even objects not derived from std::exception; one escaping this
    // noexcept function would end the process.
    return ZF_ANALYSIS_FAILED;
  }
}

// A C callback and its user data, released with the last copy of the source holding it.
struct PositionCallback {
  PositionCallback(zf_position_func p, void* data, zf_destroy_func d) : position(p), user_data(data), destroy(d) {}
  // A copy would run destroy on the same user data a second time.
  PositionCallback(const PositionCallback&) = delete;
  PositionCallback& operator=(const PositionCallback&) = delete;
  ~PositionCallback() {
    // With no destroy function the user data stays the caller's to release.
    if (destroy) destroy(user_data);
  }
  const zf_position_func position;
  void* const user_data;
  const zf_destroy_func destroy;
};

}  // namespace

extern "C" {

// Takes an int rather than the enum, so a value outside the list still gets a text. The strings
// are literals and must not be freed.
const char* zf_analysis_status_text(int status) {
  switch (status) {
    case ZF_ANALYSIS_OK: return "ok";
    case ZF_ANALYSIS_INVALID_ARGUMENT: return "invalid argument";
    case ZF_ANALYSIS_OUT_OF_MEMORY: return "out of memory";
    case ZF_ANALYSIS_FAILED: return "failed";
  }
  return "unknown status";
}

// Every failure, a rejected rate or channel count as well as lack of memory, comes back as null
// without its reason.
zf_analyser* zf_analyser_new(int sample_rate, int channels) {
  try {
    return std::make_unique<zf_analyser>(sample_rate, channels).release();
  } catch (...) {
    return nullptr;
  }
}

zf_analyser* zf_analyser_ref(zf_analyser* analyser) {
  // Relaxed order is enough, since the caller already holds a reference that keeps the handle
  // alive.
  if (analyser) analyser->references.fetch_add(1, std::memory_order_relaxed);
  return analyser;
}

void zf_analyser_unref(zf_analyser* analyser) {
  // fetch_sub returns the count before the decrement: with two references the first unref sees 2
  // and leaves, the second sees 1 and deletes. The acquire-release order makes other threads'
  // earlier work on the handle visible before the deletion.
  if (analyser && analyser->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
    const std::unique_ptr<zf_analyser> last(analyser);
}

zf_analysis_status zf_analyser_push_f32(zf_analyser* analyser, const float* samples, size_t frames) {
  // A null pointer passes only with zero frames.
  if (!analyser || (!samples && frames > 0)) return ZF_ANALYSIS_INVALID_ARGUMENT;
  analyser->analyser.Push(samples, frames);
  return ZF_ANALYSIS_OK;
}

zf_analysis_status zf_analyser_push_s16(zf_analyser* analyser, const int16_t* samples, size_t frames) {
  if (!analyser || (!samples && frames > 0)) return ZF_ANALYSIS_INVALID_ARGUMENT;
  analyser->analyser.Push(samples, frames);
  return ZF_ANALYSIS_OK;
}

zf_analysis_status zf_analyser_push_s32(zf_analyser* analyser, const int32_t* samples, size_t frames) {
  if (!analyser || (!samples && frames > 0)) return ZF_ANALYSIS_INVALID_ARGUMENT;
  analyser->analyser.Push(samples, frames);
  return ZF_ANALYSIS_OK;
}

zf_analysis_status zf_analyser_push_silence(zf_analyser* analyser, int64_t frames) {
  if (!analyser) return ZF_ANALYSIS_INVALID_ARGUMENT;
  analyser->analyser.PushSilence(frames);
  return ZF_ANALYSIS_OK;
}

int64_t zf_analyser_pushed(const zf_analyser* analyser) { return analyser ? analyser->analyser.Pushed() : -1; }

zf_analysis_status zf_analyser_reformat(zf_analyser* analyser, int sample_rate, int channels) {
  if (!analyser) return ZF_ANALYSIS_INVALID_ARGUMENT;
  return Guarded([&] { analyser->analyser.Reformat(sample_rate, channels); });
}

int zf_analyser_sample_rate(const zf_analyser* analyser) { return analyser ? analyser->analyser.SampleRate() : 0; }

int zf_analyser_channels(const zf_analyser* analyser) { return analyser ? analyser->analyser.Channels() : 0; }

zf_analysis_status zf_analyser_set_scale(zf_analyser* analyser, int scale) {
  // Checked before the cast, which would accept any integer.
  if (!analyser || (scale != ZF_FREQUENCY_SCALE_LOG && scale != ZF_FREQUENCY_SCALE_LINEAR)) return ZF_ANALYSIS_INVALID_ARGUMENT;
  return Guarded([&] { analyser->analyser.Scale(static_cast<analysis::FrequencyScale>(scale)); });
}

zf_frequency_scale zf_analyser_get_scale(const zf_analyser* analyser) {
  // A null handle reads as the log scale, so the result doesn't tell the two cases apart.
  return analyser ? static_cast<zf_frequency_scale>(analyser->analyser.Scale()) : ZF_FREQUENCY_SCALE_LOG;
}

// Takes over user_data whatever the outcome: destroy, if given, runs once on every failing path
// too, so the caller must not release the data after an error.
zf_analysis_status zf_analyser_set_position_func(zf_analyser* analyser, zf_position_func position, void* user_data,
                                                 zf_destroy_func destroy) {
  std::shared_ptr<PositionCallback> callback;
  try {
    callback = std::make_shared<PositionCallback>(position, user_data, destroy);
  } catch (...) {
    // No PositionCallback came into being, so its destructor won't do this.
    if (destroy) destroy(user_data);
    return ZF_ANALYSIS_OUT_OF_MEMORY;
  }
  // Tested only after the callback exists, so that returning here releases the user data.
  if (!analyser) return ZF_ANALYSIS_INVALID_ARGUMENT;
  if (!position) {
    // A null position removes the source; the user data passed with it has no use and is released
    // at once.
    callback.reset();
    return Guarded([&] { analyser->analyser.Position({}); });
  }
  return Guarded([&] {
    // The lambda shares ownership because a copyable callable may be duplicated; destroy waits for
    // the last copy.
    analyser->analyser.Position([callback = std::move(callback)] { return callback->position(callback->user_data); });
  });
}

zf_analysis_status zf_analyser_position(zf_analyser* analyser, int64_t* position) {
  if (!analyser || !position) return ZF_ANALYSIS_INVALID_ARGUMENT;
  // Written only once the call has returned, so a throw leaves the caller's value as it was.
  return Guarded([&] { *position = analyser->analyser.Position(); });
}

int zf_analyser_look_ahead(const zf_analyser* analyser) { return analyser ? analyser->analyser.LookAhead() : 0; }

zf_analysis_status zf_analyser_spectrum(zf_analyser* analyser, int width, int bands, float* left, float* right) {
  if (!analyser || !left || !right) return ZF_ANALYSIS_INVALID_ARGUMENT;
  return Guarded([&] {
    // Both arrays need room for ZF_ANALYSIS_BINS floats, however small width or bands is.
    analyser->analyser.Spectrum(width, bands, std::span(left, ZF_ANALYSIS_BINS), std::span(right, ZF_ANALYSIS_BINS));
  });
}

zf_analysis_status zf_analyser_scope(zf_analyser* analyser, int width, float* left, float* right) {
  // A negative width must be refused before the cast below, which would turn it into a huge size.
  // Null arrays pass only with a width of 0.
  if (!analyser || width < 0 || ((!left || !right) && width > 0)) return ZF_ANALYSIS_INVALID_ARGUMENT;
  const auto columns = static_cast<std::size_t>(width);
  return Guarded([&] { analyser->analyser.Scope(width, std::span(left, columns), std::span(right, columns)); });
}

double zf_analyser_frequency_at(const zf_analyser* analyser, double x, int width, int bands) {
  // NaN marks failure here and in zf_analyser_pixel_of; it compares unequal even to itself, so
  // callers need isnan.
  if (!analyser) return std::nan("");
  try {
    return analyser->analyser.Mapping().FrequencyAt(x, width, bands);
  } catch (...) {
    return std::nan("");
  }
}

double zf_analyser_pixel_of(const zf_analyser* analyser, double hz, int width, int bands) {
  if (!analyser) return std::nan("");
  try {
    return analyser->analyser.Mapping().PixelOf(hz, width, bands);
  } catch (...) {
    return std::nan("");
  }
}

}  // extern "C"
