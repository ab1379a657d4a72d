/* Desktop capture's C interface: the C++ Capture (capture.h) pushing into a zf_analyser
 * (analysis.h), behind an opaque handle. Compiles as C99 and C++. What capture.h says of
 * threads and lifetime holds here too. In short:
 *
 *   - zf_capture_new returns at once; connecting, finding the source and recording happen
 *     on the capture's own thread, which pushes into the analyser (its one producer while
 *     the capture lives, at the analyser's rate and channels);
 *   - after zf_capture_free returns nothing is pushed and no callback runs, and it returns
 *     promptly whatever the sound server does;
 *   - errors (no server, no such source, the server gone) are never reported by a return
 *     value of a call in progress: they are the state ZF_CAPTURE_FAILED with a message.
 *
 * Usage:
 *   zf_analyser* a = zf_analyser_new(48000, 2);
 *   zf_capture* c = zf_capture_new(NULL, a, NULL, NULL);  (the default output's monitor)
 *   ... zf_analyser_spectrum(a, ...) each frame; zf_capture_get_state(c) now and then ...
 *   zf_capture_free(c);
 *   zf_analyser_unref(a);
 */
#ifndef ZEMBRAFUNCTIONS_ANALYSIS_CAPTURE_C_H
#define ZEMBRAFUNCTIONS_ANALYSIS_CAPTURE_C_H

#include <stddef.h>
#include <stdint.h>

#include <ZembraFunctions/analysis/analysis.h>
#include <ZembraFunctions/export.h>

#ifdef __cplusplus
extern "C" {
#endif

/** A capture. Opaque; made by zf_capture_new, freed by zf_capture_free. */
typedef struct zf_capture zf_capture;

/** Where a capture stands. */
typedef enum zf_capture_state {
  /** Reaching the server, finding the source, setting up the stream. */
  ZF_CAPTURE_CONNECTING = 0,
  /** Recording, and pushing what it records. */
  ZF_CAPTURE_RECORDING = 1,
  /** Stopped for good; zf_capture_get_error tells why. */
  ZF_CAPTURE_FAILED = 2
} zf_capture_state;

/** Told each change of state, on the capture's thread, with the user data given to
 * zf_capture_new. It must not free the capture. */
typedef void (*zf_capture_state_func)(zf_capture_state state, void* user_data);

/** Starts capturing the source named (a monitor or a microphone, by the server's name for
 * it), or with NULL or "" the monitor of the server's default output, into the analyser,
 * which the capture keeps a reference to until it is freed. changed may be NULL. NULL for a
 * null analyser or when memory runs out; every other failure is the state
 * ZF_CAPTURE_FAILED. */
ZF_EXPORT zf_capture* zf_capture_new(const char* source, zf_analyser* analyser, zf_capture_state_func changed,
                                     void* user_data);
/** Stops and frees the capture, then drops its reference to the analyser. NULL does
 * nothing. Not from the capture's own callback. */
ZF_EXPORT void zf_capture_free(zf_capture* capture);

/** The state now; ZF_CAPTURE_FAILED for a null handle. Any thread. */
ZF_EXPORT zf_capture_state zf_capture_get_state(const zf_capture* capture);
/** Why the capture failed, as one line of English ("" unless it has): copies at most size - 1
 * bytes of it and a terminating NUL into buffer (nothing when size is 0) and returns its
 * whole length, so a caller can size a buffer. Any thread. */
ZF_EXPORT size_t zf_capture_get_error(const zf_capture* capture, char* buffer, size_t size);
/** The sample rate the capture records at once it records, else 0. Any thread. */
ZF_EXPORT int zf_capture_sample_rate(const zf_capture* capture);

/** While paused (paused non-zero), what is recorded is dropped, not pushed. Any thread. */
ZF_EXPORT void zf_capture_set_paused(zf_capture* capture, int paused);
/** The frames pushed so far; -1 for a null handle. Any thread. */
ZF_EXPORT int64_t zf_capture_delivered(const zf_capture* capture);

#ifdef __cplusplus
}
#endif

#endif /* ZEMBRAFUNCTIONS_ANALYSIS_CAPTURE_C_H */
