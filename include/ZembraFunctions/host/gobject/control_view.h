/** \file
 * What ZfControlView has alike in GTK 3 and GTK 4: the C functions that take no GTK type.
 * Each GTK's control_view.h includes it once the type is declared; include that one. The two
 * types are the same to C code, GtkBuilder files and bindings, but GTK 3 and GTK 4 cannot
 * share a process, so a program uses one of them.
 *
 * Everything here runs on the thread GTK runs on, like the widget's own functions. */
#ifndef ZEMBRAFUNCTIONS_HOST_GOBJECT_CONTROL_VIEW_H
#define ZEMBRAFUNCTIONS_HOST_GOBJECT_CONTROL_VIEW_H

#ifndef ZF_TYPE_CONTROL_VIEW
#error "include <ZembraFunctions/host/gtk4/control_view.h> or <ZembraFunctions/host/gtk3/control_view.h>"
#endif

#include <glib-object.h>

#include <ZembraFunctions/analysis/gobject.h>
#include <ZembraFunctions/export.h>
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
 * analyser's. */
ZF_EXPORT void zf_control_view_attach_analyser(ZfControlView* view, ZfAnalyser* analyser);
/** The analyser attached, or NULL. */
ZF_EXPORT ZfAnalyser* zf_control_view_get_analyser(ZfControlView* view);
/** Pushes the whole frames of `length` bytes of interleaved PCM in that format into the
 * attached analyser (zf_analyser_push_pcm); on GTK's thread, like every function here (an
 * audio thread pushes into the analyser itself). FALSE when no analyser is attached or the
 * arguments are refused. */
ZF_EXPORT gboolean zf_control_view_push_pcm(ZfControlView* view, ZfSampleFormat format, const guint8* data,
                                            gsize length);

G_END_DECLS

#endif /* ZEMBRAFUNCTIONS_HOST_GOBJECT_CONTROL_VIEW_H */
