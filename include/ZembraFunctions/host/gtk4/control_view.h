/** \file
 * ZfControlView: the GtkWidget subclass the GTK 4 backend shows a control in. This header
 * is plain C, so C code and GtkBuilder files can use the type like any other widget; a
 * C++ program puts a control into a view with ZembraFunctions::host::gtk4::ControlWidget
 * (gtk.h). A view that shows no control draws nothing. */
#ifndef ZEMBRAFUNCTIONS_HOST_GTK4_CONTROL_VIEW_H
#define ZEMBRAFUNCTIONS_HOST_GTK4_CONTROL_VIEW_H

#include <ZembraFunctions/push_macros.h>

#include <gtk/gtk.h>

#include <ZembraFunctions/export.h>

G_BEGIN_DECLS

/** The GType of ZfControlView, registered on first use (GtkBuilder files find it by name). */
#define ZF_TYPE_CONTROL_VIEW (zf_control_view_get_type())
/** Registers the type on its first call and returns it. */
ZF_EXPORT GType zf_control_view_get_type(void);
G_DECLARE_FINAL_TYPE(ZfControlView, zf_control_view, ZF, CONTROL_VIEW, GtkWidget)

/** A new view showing nothing, with a floating reference like any new widget. */
ZF_EXPORT GtkWidget* zf_control_view_new(void);

G_END_DECLS

#include <ZembraFunctions/pop_macros.h>

#endif
