/** \file
 * What ZfControlView has alike in GTK 3 and GTK 4: the C functions that take no GTK type.
 * Each GTK's control_view.h includes it once the type is declared; include that one. The two
 * types are the same to C code, GtkBuilder files and bindings, but GTK 3 and GTK 4 cannot
 * share a process, so a program uses one of them.
 *
 * Everything here runs on the thread GTK runs on, like the widget's own functions; so do the
 * notifications of a capture's state, which the capture tells on a thread of its own. */
#ifndef ZEMBRAFUNCTIONS_HOST_GOBJECT_CONTROL_VIEW_H
#define ZEMBRAFUNCTIONS_HOST_GOBJECT_CONTROL_VIEW_H

#ifndef ZF_TYPE_CONTROL_VIEW
#error "include <ZembraFunctions/host/gtk4/control_view.h> or <ZembraFunctions/host/gtk3/control_view.h>"
#endif

#include <glib-object.h>

#include <ZembraFunctions/analysis/gobject.h>
#include <ZembraFunctions/export.h>
#include <ZembraFunctions/host/gobject/view_capture_state.h>
#include <ZembraFunctions/host/gobject/visualization_type.h>

G_BEGIN_DECLS

/** The view shown, the "view" property. */
ZF_EXPORT ZfVisualizationType zf_control_view_get_view(ZfControlView* view);
/** Sets the "view" property. */
ZF_EXPORT void zf_control_view_set_view(ZfControlView* view, ZfVisualizationType type);
/** The band count of every control in the process, the "bands" property. */
ZF_EXPORT gint zf_control_view_get_bands(ZfControlView* view);
/** Sets the band count of every control in the process, as the band menu does: 8, 16, 32,
 * 64, 128, 256 or 512; another count is refused with a warning. Every view notifies. */
ZF_EXPORT void zf_control_view_set_bands(ZfControlView* view, gint bands);
/** The "scale" property: the frequency scale of the attached analyser's spectra. */
ZF_EXPORT ZfFrequencyScale zf_control_view_get_scale(ZfControlView* view);
/** Sets the "scale" property, and the attached analyser's scale. */
ZF_EXPORT void zf_control_view_set_scale(ZfControlView* view, ZfFrequencyScale scale);

/** Feeds the control the view shows from the analyser from now on, each frame at the
 * control's width and band count, in place of the one attached before; NULL attaches none.
 * The view keeps a reference until another is attached or the view is disposed. If the
 * "scale" property was set, the analyser takes that scale; otherwise the property takes the
 * analyser's. Another analyser (or NULL) ends the view's capture; the one attached does not. */
ZF_EXPORT void zf_control_view_attach_analyser(ZfControlView* view, ZfAnalyser* analyser);
/** The analyser attached, or NULL. */
ZF_EXPORT ZfAnalyser* zf_control_view_get_analyser(ZfControlView* view);
/** Pushes the whole frames of `length` bytes of interleaved PCM in that format into the
 * attached analyser (zf_analyser_push_pcm); on GTK's thread, like every function here (an
 * audio thread pushes into the analyser itself). FALSE when no analyser is attached, a
 * capture feeds it (zf_control_view_attach_capture) or the arguments are refused. */
ZF_EXPORT gboolean zf_control_view_push_pcm(ZfControlView* view, ZfSampleFormat format, const guint8* data,
                                            gsize length);

/** Shows what the sound server's source named plays (a monitor or a microphone, by the
 * server's name for it; NULL or "" for the monitor of the default output): a capture owned
 * by the view records it on a thread of its own into the attached analyser, or into one the
 * view makes (48000 Hz, stereo) and attaches when none is. It replaces the view's capture
 * before, which has stopped when this returns, and it ends when the view is disposed, when
 * another analyser is attached or on zf_control_view_detach_capture; each time it has stopped
 * pushing before the call returns, and it returns promptly whatever the server does.
 * Returns at once, the state "connecting"; the server is reached on the capture's thread.
 * Failures (no server, no such source, the server gone) are the state "failed" with the
 * error in "capture-error", never a warning. While a capture feeds the analyser it is the
 * analyser's one producer: zf_control_view_push_pcm refuses meanwhile, and nothing else may
 * push into it. Nothing happens on a disposed view. */
ZF_EXPORT void zf_control_view_attach_capture(ZfControlView* view, const gchar* source);
/** Ends the view's capture, if any; the analyser stays attached. The state becomes "none". */
ZF_EXPORT void zf_control_view_detach_capture(ZfControlView* view);
/** The "capture-state" property: where the view's capture stands. It changes, with its
 * notify::, on GTK's thread: within zf_control_view_attach_capture (to "connecting", or
 * "failed" when the capture cannot start at all), zf_control_view_detach_capture and the
 * calls that end a capture (to "none"), and otherwise, as the capture goes on, from the main
 * context that was the thread's default when it was attached (GTK's). No notify of a capture comes after it has ended or the view has been disposed. */
ZF_EXPORT ZfViewCaptureState zf_control_view_get_capture_state(ZfControlView* view);
/** The "capture-error" property: why the view's capture failed, one line of English, or
 * NULL unless it has. The string is the view's, valid until the state next changes. */
ZF_EXPORT const gchar* zf_control_view_get_capture_error(ZfControlView* view);

G_END_DECLS

#endif /* ZEMBRAFUNCTIONS_HOST_GOBJECT_CONTROL_VIEW_H */
