// Reading the theme's colours off a window's style context.
#include "desktop/system_theme.h"

#include <gtk/gtk.h>

#include <memory>

namespace ZembraFunctions::player {
namespace {

struct WidgetDestroy {
  void operator()(GtkWidget* widget) const { gtk_widget_destroy(widget); }
};
struct RgbaFree {
  void operator()(GdkRGBA* rgba) const { gdk_rgba_free(rgba); }
};

}  // namespace

ThemeColors SystemColors() {
  // Never shown: it is there for the theme to style like any top-level window.
  const std::unique_ptr<GtkWidget, WidgetDestroy> window(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  GtkStyleContext* style = gtk_widget_get_style_context(window.get());
  const GtkStateFlags state = gtk_style_context_get_state(style);
  GdkRGBA fore{};
  gtk_style_context_get_color(style, state, &fore);
  GdkRGBA* back_property = nullptr;
  gtk_style_context_get(style, state, GTK_STYLE_PROPERTY_BACKGROUND_COLOR, &back_property, nullptr);
  const std::unique_ptr<GdkRGBA, RgbaFree> back(back_property);
  const double fore_rgba[4] = {fore.red, fore.green, fore.blue, fore.alpha};
  const double back_rgba[4] = {back ? back->red : 0, back ? back->green : 0, back ? back->blue : 0, back ? back->alpha : 0};
  return ToolkitColors(fore_rgba, back_rgba);
}

}  // namespace ZembraFunctions::player
