// The analyser's GLib face: its boxed type, its enums' types and the push of PCM bytes. The
// comment blocks here are what GObject Introspection reads about analysis.h's functions.
#include <ZembraFunctions/analysis/gobject.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

G_DEFINE_BOXED_TYPE(ZfAnalyser, zf_analyser, zf_analyser_ref, zf_analyser_unref)

G_DEFINE_ENUM_TYPE(ZfFrequencyScale, zf_frequency_scale, G_DEFINE_ENUM_VALUE(ZF_FREQUENCY_SCALE_LOG, "log"),
                   G_DEFINE_ENUM_VALUE(ZF_FREQUENCY_SCALE_LINEAR, "linear"))

G_DEFINE_ENUM_TYPE(ZfAnalysisStatus, zf_analysis_status, G_DEFINE_ENUM_VALUE(ZF_ANALYSIS_OK, "ok"),
                   G_DEFINE_ENUM_VALUE(ZF_ANALYSIS_INVALID_ARGUMENT, "invalid-argument"),
                   G_DEFINE_ENUM_VALUE(ZF_ANALYSIS_OUT_OF_MEMORY, "out-of-memory"),
                   G_DEFINE_ENUM_VALUE(ZF_ANALYSIS_FAILED, "failed"))

G_DEFINE_ENUM_TYPE(ZfSampleFormat, zf_sample_format, G_DEFINE_ENUM_VALUE(ZF_SAMPLE_FORMAT_S16, "s16"),
                   G_DEFINE_ENUM_VALUE(ZF_SAMPLE_FORMAT_S32, "s32"), G_DEFINE_ENUM_VALUE(ZF_SAMPLE_FORMAT_F32, "f32"))

namespace {

// A C caller may pass any int for an enum, which C++ must not read as the enum before it is
// checked: the value is taken as its bytes.
int Raw(ZfSampleFormat format) {
  std::underlying_type_t<ZfSampleFormat> raw;
  std::memcpy(&raw, &format, sizeof raw);
  return static_cast<int>(raw);
}

gsize SizeOf(int format) {
  switch (format) {
    case ZF_SAMPLE_FORMAT_S16:
      return sizeof(std::int16_t);
    case ZF_SAMPLE_FORMAT_S32:
      return sizeof(std::int32_t);
    case ZF_SAMPLE_FORMAT_F32:
      return sizeof(float);
    default:
      return 0;
  }
}

template <typename Sample>
ZfAnalysisStatus Push(ZfAnalyser* analyser, const Sample* samples, std::size_t frames) {
  if constexpr (std::is_same_v<Sample, std::int16_t>) return zf_analyser_push_s16(analyser, samples, frames);
  if constexpr (std::is_same_v<Sample, std::int32_t>) return zf_analyser_push_s32(analyser, samples, frames);
  if constexpr (std::is_same_v<Sample, float>) return zf_analyser_push_f32(analyser, samples, frames);
}

// Bytes from a binding may sit at any address; those that are not aligned for their samples
// go through a buffer on the stack, a block of whole frames at a time.
template <typename Sample>
ZfAnalysisStatus PushBytes(ZfAnalyser* analyser, const guint8* data, std::size_t frames, std::size_t channels) {
  if (reinterpret_cast<std::uintptr_t>(data) % alignof(Sample) == 0)
    return Push(analyser, reinterpret_cast<const Sample*>(data), frames);
  constexpr std::size_t kBlock = 4096;
  alignas(Sample) guint8 block[kBlock];
  const std::size_t frame_bytes = channels * sizeof(Sample);
  const std::size_t per_block = kBlock / frame_bytes;
  while (frames > 0) {
    const std::size_t n = std::min(frames, per_block);
    std::memcpy(block, data, n * frame_bytes);
    const ZfAnalysisStatus status = Push(analyser, reinterpret_cast<const Sample*>(block), n);
    if (status != ZF_ANALYSIS_OK) return status;
    data += n * frame_bytes;
    frames -= n;
  }
  return ZF_ANALYSIS_OK;
}

}  // namespace

gsize zf_sample_format_size(ZfSampleFormat format) { return SizeOf(Raw(format)); }

/**
 * zf_analyser_push_pcm:
 * @analyser: the analyser
 * @format: how the samples are stored
 * @data: (array length=length) (element-type guint8) (nullable): interleaved samples, in the
 *   machine's byte order
 * @length: the bytes of @data
 *
 * Appends the whole frames of @data; a partial frame at the end is left out.
 *
 * Returns: %ZF_ANALYSIS_OK, or %ZF_ANALYSIS_INVALID_ARGUMENT for a format that is none or
 *   null data with a length above 0
 */
ZfAnalysisStatus zf_analyser_push_pcm(ZfAnalyser* analyser, ZfSampleFormat format, const guint8* data, gsize length) {
  const int raw = Raw(format);
  const std::size_t size = SizeOf(raw);
  const int channels = zf_analyser_channels(analyser);
  if (!analyser || size == 0 || channels <= 0 || (!data && length > 0)) return ZF_ANALYSIS_INVALID_ARGUMENT;
  const std::size_t frames = length / (size * static_cast<std::size_t>(channels));
  if (frames == 0) return ZF_ANALYSIS_OK;
  switch (raw) {
    case ZF_SAMPLE_FORMAT_S16:
      return PushBytes<std::int16_t>(analyser, data, frames, static_cast<std::size_t>(channels));
    case ZF_SAMPLE_FORMAT_S32:
      return PushBytes<std::int32_t>(analyser, data, frames, static_cast<std::size_t>(channels));
    case ZF_SAMPLE_FORMAT_F32:
      return PushBytes<float>(analyser, data, frames, static_cast<std::size_t>(channels));
  }
  return ZF_ANALYSIS_INVALID_ARGUMENT;
}

// What GObject Introspection reads about analysis.h's functions. Those that take typed
// sample pointers with a count of frames, not of values, are left to C (bindings push bytes),
// and so are the frame functions, whose arrays the caller allocates (bindings show frames
// through a view).

/**
 * zf_analyser_new: (constructor)
 * @sample_rate: Hz, from %ZF_ANALYSIS_LOWEST_RATE to %ZF_ANALYSIS_HIGHEST_RATE
 * @channels: interleaved channels, from 1 to %ZF_ANALYSIS_MOST_CHANNELS
 *
 * A new analyser on the log scale, showing the newest frame pushed.
 *
 * Returns: (transfer full) (nullable): the analyser, or %NULL for a rate or channel count out
 *   of range
 */

/**
 * zf_analyser_ref: (skip)
 * @analyser: (nullable): the analyser
 *
 * Returns: (transfer full) (nullable): @analyser
 */

/**
 * zf_analyser_unref: (skip)
 * @analyser: (nullable) (transfer full): the analyser
 */

/**
 * zf_analyser_push_f32: (skip)
 * @analyser: the analyser
 * @samples: interleaved floats
 * @frames: frames of samples
 *
 * Returns: the status
 */

/**
 * zf_analyser_push_s16: (skip)
 * @analyser: the analyser
 * @samples: interleaved samples
 * @frames: frames of samples
 *
 * Returns: the status
 */

/**
 * zf_analyser_push_s32: (skip)
 * @analyser: the analyser
 * @samples: interleaved samples
 * @frames: frames of samples
 *
 * Returns: the status
 */

/**
 * zf_analyser_position:
 * @analyser: the analyser
 * @position: (out): the frame heard now
 *
 * Returns: the status
 */

/**
 * zf_analyser_set_position_func:
 * @analyser: the analyser
 * @position: (scope notified) (closure user_data) (destroy destroy) (nullable): tells the
 *   frame heard; %NULL makes the newest frame pushed the one heard
 * @user_data: (nullable): what @position is called with
 * @destroy: (nullable): releases @user_data
 *
 * Returns: the status
 */

/**
 * zf_analyser_spectrum: (skip)
 * @analyser: the analyser
 * @width: the control's width in pixels
 * @bands: the control's band count
 * @left: the left channel's spectrum, %ZF_ANALYSIS_BINS values
 * @right: the right channel's spectrum, %ZF_ANALYSIS_BINS values
 *
 * Returns: the status
 */

/**
 * zf_analyser_scope: (skip)
 * @analyser: the analyser
 * @width: the control's width in pixels
 * @left: the left channel's samples, @width of them
 * @right: the right channel's samples, @width of them
 *
 * Returns: the status
 */
