/* The analyser's C interface: PCM in, the Visualization control's arrays out, for hosts
 * and bindings that are not C++ (a toolkit's native widget, a GStreamer element, Python).
 * Compiles as C99 and C++. It is the C++ Analyser (analyser.h) behind an opaque,
 * reference-counted handle; what is written there about threads, channel folding and
 * the frame heard holds here too. In short:
 *
 *   - the push functions run on the audio thread, one producer at a time, and never block
 *     or allocate;
 *   - everything else but zf_analyser_ref, zf_analyser_unref and zf_analyser_pushed runs on
 *     one thread at a time (the control's), concurrently with pushing;
 *   - no function lets a C++ exception out: a failure is returned as a zf_analysis_status
 *     (or the value each function names), and the handle stays as it was.
 *
 * Usage:
 *   zf_analyser* a = zf_analyser_new(48000, 2);         (NULL for a rate or count out of range)
 *   zf_analyser_push_s16(a, samples, frames);           (audio thread)
 *   float left[ZF_ANALYSIS_BINS], right[ZF_ANALYSIS_BINS];
 *   zf_analyser_spectrum(a, width, bands, left, right); (each frame)
 *   zf_analyser_unref(a);
 */
#ifndef ZEMBRAFUNCTIONS_ANALYSIS_ANALYSIS_H
#define ZEMBRAFUNCTIONS_ANALYSIS_ANALYSIS_H

#include <stddef.h>
#include <stdint.h>

#include <ZembraFunctions/export.h>

#ifdef __cplusplus
extern "C" {
#endif

/** The values in each spectrum array: the control's bins. */
#define ZF_ANALYSIS_BINS 512
/** The lowest sample rate an analyser takes, in Hz. */
#define ZF_ANALYSIS_LOWEST_RATE 8000
/** The highest sample rate an analyser takes, in Hz. */
#define ZF_ANALYSIS_HIGHEST_RATE 384000
/** The most interleaved channels an analyser takes. */
#define ZF_ANALYSIS_MOST_CHANNELS 8

/** An analyser. Opaque; made by zf_analyser_new, kept by references. */
typedef struct zf_analyser zf_analyser;

/** How the spectrum's bins spread over frequency. */
typedef enum zf_frequency_scale {
  /** From 20 Hz to half the sample rate, each bin the same ratio of frequencies wide. */
  ZF_FREQUENCY_SCALE_LOG = 0,
  /** From 0 Hz to half the sample rate, each bin the same number of hertz wide. */
  ZF_FREQUENCY_SCALE_LINEAR = 1
} zf_frequency_scale;

/** What a call that can fail returns. */
typedef enum zf_analysis_status {
  /** It did what it says. */
  ZF_ANALYSIS_OK = 0,
  /** A null handle or array, or a rate, channel count, scale, width or band count out of range. */
  ZF_ANALYSIS_INVALID_ARGUMENT = -1,
  /** Memory ran out. */
  ZF_ANALYSIS_OUT_OF_MEMORY = -2,
  /** Anything else went wrong, such as a position callback that failed in C++. */
  ZF_ANALYSIS_FAILED = -3
} zf_analysis_status;

/** Tells the frame being heard: how many frames have been heard, counted from the first one
 * pushed after zf_analyser_new or zf_analyser_reformat. Called with the user data it was
 * set with, on the thread that calls zf_analyser_spectrum, zf_analyser_scope or
 * zf_analyser_position; it must not unref the analyser's last reference. */
typedef int64_t (*zf_position_func)(void* user_data);
/** Releases a position callback's user data. */
typedef void (*zf_destroy_func)(void* user_data);

/** A short English text for a status (a zf_analysis_status value, or any other int, which
 * reads as unknown); never null. */
ZF_EXPORT const char* zf_analysis_status_text(int status);

/** A new analyser, holding one reference, for audio at sample_rate Hz
 * (ZF_ANALYSIS_LOWEST_RATE .. ZF_ANALYSIS_HIGHEST_RATE) with 1 .. ZF_ANALYSIS_MOST_CHANNELS
 * interleaved channels, on the log scale, showing the newest frame pushed. NULL for a rate
 * or channel count out of range, or when memory runs out. */
ZF_EXPORT zf_analyser* zf_analyser_new(int sample_rate, int channels);
/** Adds a reference and returns analyser; NULL stays NULL. Any thread. */
ZF_EXPORT zf_analyser* zf_analyser_ref(zf_analyser* analyser);
/** Drops a reference; the last one frees the analyser (and its position callback's user
 * data), which must then not be in use on another thread. NULL does nothing. Any thread. */
ZF_EXPORT void zf_analyser_unref(zf_analyser* analyser);

/** Audio thread: appends `frames` frames of interleaved floats (1.0 is full scale),
 * zf_analyser_channels() samples to a frame. Never blocks or allocates.
 * ZF_ANALYSIS_INVALID_ARGUMENT for a null handle, or null samples with frames above 0. */
ZF_EXPORT zf_analysis_status zf_analyser_push_f32(zf_analyser* analyser, const float* samples, size_t frames);
/** As zf_analyser_push_f32, for 16-bit samples (divided by 32768). */
ZF_EXPORT zf_analysis_status zf_analyser_push_s16(zf_analyser* analyser, const int16_t* samples, size_t frames);
/** As zf_analyser_push_f32, for 32-bit samples (divided by 2^31). */
ZF_EXPORT zf_analysis_status zf_analyser_push_s32(zf_analyser* analyser, const int32_t* samples, size_t frames);
/** Audio thread: counts `frames` frames of silence as pushed (a gap); a negative count
 * pushes nothing. */
ZF_EXPORT zf_analysis_status zf_analyser_push_silence(zf_analyser* analyser, int64_t frames);
/** The frames pushed since zf_analyser_new or the last zf_analyser_reformat; -1 for a null
 * handle. Any thread. */
ZF_EXPORT int64_t zf_analyser_pushed(const zf_analyser* analyser);

/** While no push runs: takes audio of a new rate and channel count, forgets all audio and
 * counts frames from 0 again. On failure the analyser is left as it was. */
ZF_EXPORT zf_analysis_status zf_analyser_reformat(zf_analyser* analyser, int sample_rate, int channels);
/** The sample rate in Hz; 0 for a null handle. */
ZF_EXPORT int zf_analyser_sample_rate(const zf_analyser* analyser);
/** The channels of a pushed frame; 0 for a null handle. */
ZF_EXPORT int zf_analyser_channels(const zf_analyser* analyser);

/** Sets the scale of the spectra: a zf_frequency_scale value, taken as an int so that any
 * other value is refused rather than undefined. */
ZF_EXPORT zf_analysis_status zf_analyser_set_scale(zf_analyser* analyser, int scale);
/** The scale of the spectra; ZF_FREQUENCY_SCALE_LOG for a null handle. */
ZF_EXPORT zf_frequency_scale zf_analyser_get_scale(const zf_analyser* analyser);

/** Sets what tells the frame being heard. destroy, if not NULL, is called with user_data
 * when the callback is replaced or the analyser is freed (also when this call fails after
 * taking it, so user_data is never leaked). A NULL callback makes the newest frame pushed
 * the one heard (live capture). */
ZF_EXPORT zf_analysis_status zf_analyser_set_position_func(zf_analyser* analyser, zf_position_func position,
                                                           void* user_data, zf_destroy_func destroy);
/** Stores the frame heard now in *position. */
ZF_EXPORT zf_analysis_status zf_analyser_position(zf_analyser* analyser, int64_t* position);
/** Frames the spectrum reads beyond the frame heard when they have been pushed (its window
 * is centred there); a host rendering off-screen pushes this far ahead. 0 for a null handle. */
ZF_EXPORT int zf_analyser_look_ahead(const zf_analyser* analyser);

/** Fills left and right, ZF_ANALYSIS_BINS floats each, with both channels' spectra at the
 * frame heard now, as linear magnitudes (1.0 is full scale), for a control `width` pixels
 * wide showing `bands` bands (a power of two from 1 to ZF_ANALYSIS_BINS): the scale's range
 * is spread over the bins that reach a drawn band, and the other bins are 0. What
 * Visualization::UpdateSpectrumData takes. */
ZF_EXPORT zf_analysis_status zf_analyser_spectrum(zf_analyser* analyser, int width, int bands, float* left,
                                                  float* right);
/** Fills left and right, `width` floats each, with the width frames just before the one
 * heard now, one per column: what Visualization::UpdateScopeData takes. */
ZF_EXPORT zf_analysis_status zf_analyser_scope(zf_analyser* analyser, int width, float* left, float* right);

/** The frequency in Hz at pixel x (0 is the left edge of the first band) of a control of
 * that width and band count, at the analyser's scale and rate; beyond the drawn bands the
 * scale goes on. NaN for a null handle, a width or band count out of range, or no band drawn. */
ZF_EXPORT double zf_analyser_frequency_at(const zf_analyser* analyser, double x, int width, int bands);
/** The pixel of a frequency, the inverse of zf_analyser_frequency_at; NaN likewise, and for
 * hz <= 0 on the log scale. */
ZF_EXPORT double zf_analyser_pixel_of(const zf_analyser* analyser, double hz, int width, int bands);

#ifdef __cplusplus
}
#endif

#endif /* ZEMBRAFUNCTIONS_ANALYSIS_ANALYSIS_H */
