// The control live in a GTK3 window for bench/backend_live_cpu.sh, fed by live_view.h.
// Usage: zf-gtk3-live [--view spectrum|scope] [--size WIDTHxHEIGHT]
#include <ZembraFunctions/host/gtk3/gtk3.h>

#include <cstdio>

#include "live_view.h"

namespace zf = ZembraFunctions;
using ZembraFunctions::bench::LiveView;

int main(int argc, char** argv) {
  ZembraFunctions::bench::LiveOptions options;
  if (!ZembraFunctions::bench::ParseLiveOptions(argc, argv, options)) return 2;
  // Unlike gtk_init, this returns false when no display opens, so the driver can print its own
  // message and exit with 1.
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "zf-gtk3-live: cannot open a display\n");
    return 1;
  }
  zf::host::gtk3::MessageLoop loop;
  LiveView view(options.mode);
  zf::host::gtk3::ControlWidget widget(view);
  // Refit sets the view's current type again at each size change. The subscription is declared
  // after the view and widget, so it is destroyed before them.
  const zf::host::Subscription refit = widget.SizeChanged.Subscribe([&](zf::host::UserControl&) { view.Refit(); });
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "zf-gtk3-live");
  gtk_window_set_default_size(GTK_WINDOW(window), options.width, options.height);
  gtk_container_add(GTK_CONTAINER(window), widget.Widget());
  // The swapped connection passes the loop as first argument; the unary plus turns the lambda into
  // the plain function pointer G_CALLBACK needs.
  g_signal_connect_swapped(window, "destroy", G_CALLBACK(+[](zf::host::gtk3::MessageLoop* l) { l->Quit(); }), &loop);
  gtk_widget_show_all(window);
  view.Run();
  loop.Run();
}
