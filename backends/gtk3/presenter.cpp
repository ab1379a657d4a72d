// Frames put on the widget's own X window as the tiles that changed and what the window lost.
#include "detail/presenter.h"

#include <string_view>
#include <utility>

namespace ZembraFunctions::host::gtk3::detail {
namespace {

constexpr const char* kPresenterKey = "zembra-presenter";

}  // namespace

std::unique_ptr<Presenter> Presenter::For(GtkWidget* widget) {
  // X11 is told by the display's type name, which keeps Xlib's macros out of this file.
  GdkWindow* window = gtk_widget_get_window(widget);
  if (!window || std::string_view(G_OBJECT_TYPE_NAME(gdk_window_get_display(window))) != "GdkX11Display" ||
      !gdk_window_ensure_native(window))
    return nullptr;
  return std::make_unique<Presenter>(widget, window);
}

Presenter::Presenter(GtkWidget* widget, GdkWindow* window) : widget_(widget), lost_(cairo_region_create()) {
  g_object_set_data(G_OBJECT(window), kPresenterKey, this);
  gdk_window_set_invalidate_handler(window, OnInvalidate);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_widget_set_double_buffered(widget_, FALSE);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

Presenter::~Presenter() {
  if (GdkWindow* window = gtk_widget_get_window(widget_)) {
    gdk_window_set_invalidate_handler(window, nullptr);
    g_object_set_data(G_OBJECT(window), kPresenterKey, nullptr);
  }
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_widget_set_double_buffered(widget_, TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  cairo_region_destroy(lost_);
}

// GDK reports every invalidation of the window here, ours and the others.
void Presenter::OnInvalidate(GdkWindow* window, cairo_region_t* region) {
  auto* p = static_cast<Presenter*>(g_object_get_data(G_OBJECT(window), kPresenterKey));
  if (p && !p->own_invalidation_) cairo_region_union(p->lost_, region);
}

void Presenter::QueueRepaint() {
  own_invalidation_ = true;
  gtk_widget_queue_draw(widget_);
  own_invalidation_ = false;
}

bool Presenter::ClipToChanges(cairo_t* cr, const Frame& now, const Frame* shown, int scale) {
  if (!shown || shown == &now || shown->history.Empty() || now.history.Empty()) return true;
  PaintHistory::Differences(shown->history, now.history, differences_);
  pixel::TileBoxes(differences_, cairo_image_surface_get_width(now.surface), cairo_image_surface_get_height(now.surface),
                   tiles_, scratch_, boxes_);
  rectangles_.clear();
  for (const pixel::Box& box : boxes_) {
    // Device pixels to logical ones, rounded outwards.
    rectangles_.push_back({box.left / scale, box.top / scale, (box.right + scale - 1) / scale - box.left / scale,
                           (box.bottom + scale - 1) / scale - box.top / scale});
  }
  const std::unique_ptr<cairo_region_t, decltype(&cairo_region_destroy)> region(
      cairo_region_create_rectangles(rectangles_.data(), static_cast<int>(rectangles_.size())), cairo_region_destroy);
  cairo_region_union(region.get(), lost_);
  if (cairo_region_is_empty(region.get())) return false;
  gdk_cairo_region(cr, region.get());
  cairo_clip(cr);
  return true;
}

void Presenter::Shown() { cairo_region_subtract(lost_, lost_); }

}  // namespace ZembraFunctions::host::gtk3::detail
