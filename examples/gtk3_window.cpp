// The control in a GTK3 window: resizable, a left click steps through the views, a right
// click offers the band counts. Closes with the window.
#include <ZembraFunctions/host/gtk3/gtk3.h>

#include <cstdio>
#include <exception>

#include "example_view.h"
#include "no_gl.h"

int main(int argc, char** argv) {
  ZembraFunctions::examples::KeepGtk3OffGl();
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "zf-example-gtk3: cannot open a display\n");
    return 1;
  }
  try {
    namespace gtk3 = ZembraFunctions::host::gtk3;
    gtk3::MessageLoop loop;  // timers and repaints on GLib's main loop
    ZembraFunctions::examples::ExampleView view;
    gtk3::ControlWidget widget(view);
    // The gradient follows the size: set the mode up again whenever it changes, for as
    // long as the subscription lives.
    const ZembraFunctions::host::Subscription refit =
        widget.SizeChanged.Subscribe([&](ZembraFunctions::host::UserControl&) { view.Refit(); });

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "ZembraFunctions GTK3 example");
    gtk_window_set_default_size(GTK_WINDOW(window), 640, 200);
    gtk_container_add(GTK_CONTAINER(window), widget.Widget());
    // GTK calls this from C: noexcept, since no exception may unwind through its frames.
    g_signal_connect_swapped(window, "destroy", G_CALLBACK(+[](gtk3::MessageLoop* l) noexcept { l->Quit(); }), &loop);
    gtk_widget_show_all(window);
    view.Run();
    loop.Run();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zf-example-gtk3: %s\n", e.what());
    return 1;
  }
}
