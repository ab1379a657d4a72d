/** \file
 * ZfControlView: the GtkWidget subclass the GTK 4 backend shows a control in. This header
 * is plain C, so C code, GtkBuilder files and (through GObject Introspection, namespace
 * ZembraFunctionsGtk4) Python and other bindings use the type like any other widget.
 *
 * A view that no C++ program puts a control into makes its own Visualization when it is
 * first mapped, and shows what an attached analyser hands it. A C++ program puts a control
 * of its own into a view with ZembraFunctions::host::gtk4::ControlWidget (gtk4.h), which
 * replaces the view's own control for good.
 *
 * Properties, each with its notify:: signal and settable from a GtkBuilder file:
 *  - "view" (ZfVisualizationType): what the control shows; a left click steps it on.
 *  - "bands" (gint): the band count, one value for every control in the process, as the band
 *    menu sets it (8, 16, 32, 64, 128, 256 or 512). A change from any view, menu or control
 *    notifies every view.
 *  - "fore-color", "back-color" (GdkRGBA): the control's colours, each channel from 0 to 1;
 *    the control keeps 8 bits a channel, which is what reads back.
 *  - "scale" (ZfFrequencyScale): the frequency scale of the attached analyser's spectra.
 * A value out of range is refused with GLib's usual warning, and the view stays as it was.
 * Read-only, notified on GTK's thread (host/gobject/control_view.h says when):
 *  - "capture-state" (ZfViewCaptureState), "capture-error" (gchararray): how the capture
 *    that zf_control_view_attach_capture gave the view goes.
 *
 * Signals:
 *  - "view-changed" (ZfVisualizationType view): a left click changed the view, after
 *    notify::view.
 *  - "bands-changed" (gint bands): the band count changed; every view emits it, and
 *    notifies "bands".
 *
 * A C++ program that makes its own gtk4::MessageLoop makes it before the first view is
 * mapped; the views make one for their own controls otherwise, which lives as long as they
 * do (and is the process's one loop meanwhile). */
#ifndef ZEMBRAFUNCTIONS_HOST_GTK4_CONTROL_VIEW_H
#define ZEMBRAFUNCTIONS_HOST_GTK4_CONTROL_VIEW_H

#include <ZembraFunctions/push_macros.h>

#include <gtk/gtk.h>

#include <ZembraFunctions/export.h>

G_BEGIN_DECLS

/** The GType of ZfControlView, registered on first use (GtkBuilder files find it by name). */
#define ZF_TYPE_CONTROL_VIEW (zf_control_view_get_type())
/* G_DECLARE_FINAL_TYPE declares it too, but without the export mark; GObject
 * Introspection's scanner would read two declarations. */
#ifndef __GI_SCANNER__
/** Registers the type on its first call and returns it. */
ZF_EXPORT GType zf_control_view_get_type(void);
#endif
G_DECLARE_FINAL_TYPE(ZfControlView, zf_control_view, ZF, CONTROL_VIEW, GtkWidget)

/** A new view, with a floating reference like any new widget. */
ZF_EXPORT GtkWidget* zf_control_view_new(void);

/** Stores the "fore-color" property in *color. */
ZF_EXPORT void zf_control_view_get_fore_color(ZfControlView* view, GdkRGBA* color);
/** Sets the "fore-color" property. */
ZF_EXPORT void zf_control_view_set_fore_color(ZfControlView* view, const GdkRGBA* color);
/** Stores the "back-color" property in *color. */
ZF_EXPORT void zf_control_view_get_back_color(ZfControlView* view, GdkRGBA* color);
/** Sets the "back-color" property. */
ZF_EXPORT void zf_control_view_set_back_color(ZfControlView* view, const GdkRGBA* color);

G_END_DECLS

#include <ZembraFunctions/host/gobject/control_view.h>

#include <ZembraFunctions/pop_macros.h>

#endif
