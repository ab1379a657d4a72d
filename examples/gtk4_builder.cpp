// A GTK 4 window from a GtkBuilder file: the file places a ZfControlView by its type name, and
// the program puts its control into that view. Closes with the window.
#include <ZembraFunctions/host/gtk4/gtk4.h>

#include <cstdio>
#include <exception>

#include "example_view.h"

static const char kUi[] = R"(
<interface>
  <object class="GtkWindow" id="window">
    <property name="title">ZembraFunctions from GtkBuilder</property>
    <property name="default-width">640</property>
    <property name="default-height">200</property>
    <child><object class="ZfControlView" id="view"/></child>
  </object>
</interface>)";

int main() {
  if (!gtk_init_check()) {
    std::fprintf(stderr, "zf-example-gtk4-builder: cannot open a display\n");
    return 1;
  }
  try {
    namespace gtk4 = ZembraFunctions::host::gtk4;
    gtk4::MessageLoop loop;
    ZembraFunctions::examples::ExampleView control;
    GtkBuilder* builder = gtk_builder_new_from_string(kUi, -1);
    GtkWidget* window = GTK_WIDGET(gtk_builder_get_object(builder, "window"));
    gtk4::ControlWidget widget(control, ZF_CONTROL_VIEW(gtk_builder_get_object(builder, "view")));
    g_object_unref(builder);  // the window holds the view; GTK holds the window until it closes
    const ZembraFunctions::host::Subscription refit =
        widget.SizeChanged.Subscribe([&](ZembraFunctions::host::UserControl&) { control.Refit(); });
    // GTK calls this from C: noexcept, since no exception may unwind through its frames.
    g_signal_connect_swapped(window, "destroy", G_CALLBACK(+[](gtk4::MessageLoop* l) noexcept { l->Quit(); }), &loop);
    gtk_window_present(GTK_WINDOW(window));
    control.Run();
    loop.Run();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zf-example-gtk4-builder: %s\n", e.what());
    return 1;
  }
}
