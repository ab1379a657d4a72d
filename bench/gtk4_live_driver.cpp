// The control live in a GTK 4 window for bench/backend_live_cpu.sh, fed by live_view.h.
// Usage: zf-gtk4-live [--view spectrum|scope] [--size WIDTHxHEIGHT]
#include <ZembraFunctions/host/gtk4/gtk4.h>

#include <cstdio>

#include "live_view.h"

namespace zf = ZembraFunctions;
using ZembraFunctions::bench::LiveView;

int main(int argc, char** argv) {
  ZembraFunctions::bench::LiveOptions options;
  if (!ZembraFunctions::bench::ParseLiveOptions(argc, argv, options)) return 2;
  // GTK 4's check takes no arguments; the driver's own options were already parsed above.
  if (!gtk_init_check()) {
    std::fprintf(stderr, "zf-gtk4-live: cannot open a display\n");
    return 1;
  }
  zf::host::gtk4::MessageLoop loop;
  LiveView view(options.mode);
  zf::host::gtk4::ControlWidget widget(view);
  // Held in a named variable to last as long as main; the lambda refers to the view, which
  // outlives it.
  const zf::host::Subscription refit = widget.SizeChanged.Subscribe([&](zf::host::UserControl&) { view.Refit(); });
  GtkWidget* window = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(window), "zf-gtk4-live");
  gtk_window_set_default_size(GTK_WINDOW(window), options.width, options.height);
  gtk_window_set_child(GTK_WINDOW(window), widget.Widget());
  // Closing the window destroys it, which quits the loop and lets main return 0.
  g_signal_connect_swapped(window, "destroy", G_CALLBACK(+[](zf::host::gtk4::MessageLoop* l) { l->Quit(); }), &loop);
  // GTK 4 widgets are visible by default, so presenting the window is enough.
  gtk_window_present(GTK_WINDOW(window));
  // The view is started first because loop.Run holds main until Quit is called.
  view.Run();
  loop.Run();
}
