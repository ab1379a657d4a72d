/* Compiled as C: the view's header and type work without C++. */
#include "view_from_builder.h"

static const char kUi[] =
    "<interface>"
    "  <object class='GtkWindow' id='window'>"
    "    <property name='default-width'>90</property>"
    "    <property name='default-height'>50</property>"
    "    <child><object class='ZfControlView' id='view'/></child>"
    "  </object>"
    "</interface>";

ZfControlView* zf_test_view_from_builder(GtkBuilder** builder, GtkWidget** window) {
  /* The builder must find the type by its name alone: nothing has registered it yet. */
  *builder = gtk_builder_new_from_string(kUi, -1);
  *window = GTK_WIDGET(gtk_builder_get_object(*builder, "window"));
  GObject* view = gtk_builder_get_object(*builder, "view");
  if (!view || !ZF_IS_CONTROL_VIEW(view) || !g_type_is_a(ZF_TYPE_CONTROL_VIEW, GTK_TYPE_WIDGET)) return NULL;
  return ZF_CONTROL_VIEW(view);
}
