// A widget's frames, made for its size and scale.
#include "detail/frame.h"

namespace ZembraFunctions::host::gtk3::detail {

std::shared_ptr<Frame> Frames::Next(GtkWidget* widget) {
  const int width = std::max(gtk_widget_get_allocated_width(widget), 1);
  const int height = std::max(gtk_widget_get_allocated_height(widget), 1);
  const int scale = gtk_widget_get_scale_factor(widget);
  if (width != width_ || height != height_ || scale != scale_) Drop();
  if (frames_[next_]) return frames_[next_];
  GdkWindow* window = gtk_widget_get_window(widget);
  if (!window) return nullptr;
  // The size is in device pixels; the scale becomes the surface's device scale.
  cairo_surface_t* made =
      gdk_window_create_similar_image_surface(window, CAIRO_FORMAT_ARGB32, width * scale, height * scale, scale);
  if (cairo_surface_status(made) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(made);
    return nullptr;
  }
  frames_[next_] = std::make_shared<Frame>(made);
  width_ = width;
  height_ = height;
  scale_ = scale;
  return frames_[next_];
}

void Frames::Drop() {
  for (auto& f : frames_) f.reset();
  next_ = 0;
  width_ = height_ = scale_ = 0;
}

}  // namespace ZembraFunctions::host::gtk3::detail
