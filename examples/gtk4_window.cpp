// The control in a GTK 4 window: resizable, a left click steps through the views, a right
// click offers the band counts. Closes with the window.
#include <ZembraFunctions/host/gtk4/gtk4.h>

#include <cstdio>
#include <exception>

#include "example_view.h"
#include "no_gl.h"

int main() {
  ZembraFunctions::examples::KeepGtk4OffGl();
  if (!gtk_init_check()) {
    std::fprintf(stderr, "zf-example-gtk4: cannot open a display\n");
    return 1;
  }
  try {
    namespace gtk4 = ZembraFunctions::host::gtk4;
    gtk4::MessageLoop loop;  // timers and repaints on GLib's main context
    ZembraFunctions::examples::ExampleView view;
    gtk4::ControlWidget widget(view);
    // The gradient follows the size: set the mode up again whenever it changes, for as
    // long as the subscription lives.
    const ZembraFunctions::host::Subscription refit =
        widget.SizeChanged.Subscribe([&](ZembraFunctions::host::UserControl&) { view.Refit(); });

    GtkWidget* window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(window), "ZembraFunctions GTK 4 example");
    gtk_window_set_default_size(GTK_WINDOW(window), 640, 200);
    gtk_window_set_child(GTK_WINDOW(window), widget.Widget());
    // GTK calls this from C: noexcept, since no exception may unwind through its frames.
    g_signal_connect_swapped(window, "destroy", G_CALLBACK(+[](gtk4::MessageLoop* l) noexcept { l->Quit(); }), &loop);
    gtk_window_present(GTK_WINDOW(window));
    view.Run();
    loop.Run();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zf-example-gtk4: %s\n", e.what());
    return 1;
  }
}
