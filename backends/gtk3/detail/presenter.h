// How the GTK3 backend's frames reach an X window of the widget's own.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include <ZembraFunctions/host/geometry.h>

#include "common/damage.h"
#include "frame.h"

namespace ZembraFunctions::host::gtk3::detail {

// On X11 the widget gets an X window of its own, drawn without GTK's double buffer, so a
// frame goes straight into it and the toplevel does not repaint its background under the
// widget each time. A frame goes to the window as the tiles where its painting differs
// from the one before (their paint histories say where), together with what the window lost
// meanwhile: whatever was invalidated other than by our own repaints (exposes, GTK's own
// redraws), which GDK reports to the window's invalidate handler. Tiles, not the exact
// boxes: a clip of hundreds of rectangles costs Cairo more than the few pixels it spares.
// Lives while the widget is realized and shows a control.
class Presenter {
 public:
  // Null unless the widget's window is on X11 and can be made native.
  static std::unique_ptr<Presenter> For(GtkWidget* widget);
  Presenter(GtkWidget* widget, GdkWindow* window);
  // GTK draws the widget double-buffered again.
  ~Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // Our own repaint of the whole widget; what it invalidates is not lost.
  void QueueRepaint();
  // Clips GTK's context to what must reach the window when frame `now` follows `shown`,
  // painted at the scale given: where their paintings differ, and whatever the window lost.
  // False when nothing must. All of the frame goes when the window does not hold a painting
  // `now` can be compared with.
  bool ClipToChanges(cairo_t* cr, const Frame& now, const Frame* shown, int scale);
  // The frame went to the window, which has lost nothing since.
  void Shown();

 private:
  static void OnInvalidate(GdkWindow* window, cairo_region_t* region);

  GtkWidget* widget_;
  bool own_invalidation_ = false;  // inside our own queue_draw
  cairo_region_t* lost_;           // logical pixels
  // Kept from paint to paint, so steady repaints allocate nothing here.
  std::vector<Rectangle> differences_;  // device pixels where this painting and the one shown differ
  pixel::Damage tiles_;                 // the tiles they reach
  std::vector<char> scratch_;
  std::vector<pixel::Box> boxes_;
  std::vector<cairo_rectangle_int_t> rectangles_;
};

}  // namespace ZembraFunctions::host::gtk3::detail
