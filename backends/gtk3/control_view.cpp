// ZfControlView for GTK 3: the GtkDrawingArea a ControlWidget shows a control in, with the
// GObject part both GTK backends share, and the view's own control when no C++ program gave
// it one.
#include <ZembraFunctions/host/gtk3/control_view.h>

#include <memory>
#include <new>

#include <ZembraFunctions/host/gtk3/gtk3.h>
#include "common/gobject/view_core.h"

struct _ZfControlView {
  GtkDrawingArea parent_instance;
  ZembraFunctions::host::gobject::ViewCore core;  // built in init, destroyed in finalize
};

G_DEFINE_TYPE(ZfControlView, zf_control_view, GTK_TYPE_DRAWING_AREA)

namespace ZembraFunctions::host::gtk3 {
namespace {

// Without a control (or before it paints) the view shows its window's background, as a
// widget drawn on its toplevel's window would. A binding's own draw handler comes first and
// stops the signal.
gboolean Draw(GtkWidget* widget, cairo_t* cr) {
  if (!gtk_cairo_should_draw_window(cr, gtk_widget_get_window(widget))) return FALSE;
  gtk_render_background(gtk_widget_get_style_context(gtk_widget_get_toplevel(widget)), cr, 0, 0,
                        gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
  return FALSE;
}

void Map(GtkWidget* widget) {
  GTK_WIDGET_CLASS(zf_control_view_parent_class)->map(widget);
  ZF_CONTROL_VIEW(widget)->core.ShowOwnControl(gobject::ShowOwnControl<MessageLoop, ControlWidget>);
}

void Dispose(GObject* object) {
  ZF_CONTROL_VIEW(object)->core.Dispose();
  G_OBJECT_CLASS(zf_control_view_parent_class)->dispose(object);
}

void Finalize(GObject* object) {
  ZF_CONTROL_VIEW(object)->core.~ViewCore();
  G_OBJECT_CLASS(zf_control_view_parent_class)->finalize(object);
}

}  // namespace
}  // namespace ZembraFunctions::host::gtk3

namespace ZembraFunctions::host::gobject {
ViewCore& CoreOf(gpointer view) { return ZF_CONTROL_VIEW(view)->core; }
}  // namespace ZembraFunctions::host::gobject

using Rgba = ZembraFunctions::host::gobject::RgbaChannels<GdkRGBA>;

static void zf_control_view_class_init(ZfControlViewClass* klass) {
  namespace d = ZembraFunctions::host::gtk3;
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  object_class->dispose = d::Dispose;
  object_class->finalize = d::Finalize;
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  widget_class->draw = d::Draw;
  widget_class->map = d::Map;
  gtk_widget_class_set_css_name(widget_class, "zf-control-view");
  static const ZembraFunctions::host::gobject::ColorType colors{GDK_TYPE_RGBA, Rgba::Read, Rgba::Write};
  ZembraFunctions::host::gobject::InstallViewClass(object_class, colors);
}

static void zf_control_view_init(ZfControlView* self) {
  new (&self->core) ZembraFunctions::host::gobject::ViewCore(G_OBJECT(self));
}

/**
 * zf_control_view_new:
 *
 * Returns: a new view
 */
GtkWidget* zf_control_view_new(void) { return GTK_WIDGET(g_object_new(ZF_TYPE_CONTROL_VIEW, nullptr)); }

/**
 * zf_control_view_get_fore_color:
 * @view: the view
 * @color: (out caller-allocates): the foreground
 */
void zf_control_view_get_fore_color(ZfControlView* view, GdkRGBA* color) { Rgba::Get(view, true, color); }

/**
 * zf_control_view_set_fore_color:
 * @view: the view
 * @color: the foreground, each channel from 0 to 1
 */
void zf_control_view_set_fore_color(ZfControlView* view, const GdkRGBA* color) { Rgba::Set(view, true, color); }

/**
 * zf_control_view_get_back_color:
 * @view: the view
 * @color: (out caller-allocates): the background
 */
void zf_control_view_get_back_color(ZfControlView* view, GdkRGBA* color) { Rgba::Get(view, false, color); }

/**
 * zf_control_view_set_back_color:
 * @view: the view
 * @color: the background, each channel from 0 to 1
 */
void zf_control_view_set_back_color(ZfControlView* view, const GdkRGBA* color) { Rgba::Set(view, false, color); }
