// Shows a control in a GTK3 window until it has been drawn once. Needs a display.
#include <ZembraFunctions/host/gtk3/gtk3.h>
#include <ZembraFunctions/visualization/visualization.h>

#include <cstdio>

namespace zf = ZembraFunctions;

// Exits with 1 when there is no display or nothing was painted. The update event stands in for a
// paint: its handler only counts, and the count ends the wait.
int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("gtk3_consumer: no display\n", stderr);
    return 1;
  }
  // Declared before the view and the widget, so it is destroyed after both.
  zf::host::gtk3::MessageLoop loop;
  zf::Visualization view;
  int paints = 0;
  zf::Visualization::UpdateHandler count([&] { ++paints; });
  view.SpectrumUpdateRequired += count;
  zf::host::gtk3::ControlWidget widget(view);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), widget.Widget());
  gtk_widget_show_all(window);
  // At most 2000 turns with a 1 ms sleep each, so a control that is never drawn fails after about
  // two seconds or more instead of hanging.
  for (int i = 0; i < 2000 && paints == 0; ++i) {
    loop.Iterate(false);
    g_usleep(1000);
  }
  gtk_widget_destroy(window);
  if (paints == 0) {
    std::fputs("gtk3_consumer: the control was never painted\n", stderr);
    return 1;
  }
  std::puts("gtk3_consumer: ok");
  return 0;
}
