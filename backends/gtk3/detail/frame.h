// What the GTK3 backend paints a control into, kept from paint to paint.
#pragma once

#include <gtk/gtk.h>

#include <algorithm>
#include <memory>

#include <ZembraFunctions/host/paint_history.h>

namespace ZembraFunctions::host::gtk3::detail {

// An ARGB32 image at device resolution, in memory the X server shares where it can, so the
// drawing fast paths apply and a finished frame reaches the server in few requests; with
// the history of the painting it holds, so that the next painting repaints only what changed.
struct Frame {
  explicit Frame(cairo_surface_t* made) : surface(made) {}
  ~Frame() { cairo_surface_destroy(surface); }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  cairo_surface_t* surface;  // our reference
  PaintHistory history;      // of the painting it holds; empty for a new frame
};

// A widget's frames: one, painted again each time, or two where frames go to the window
// directly, painted in turns: the X server may still be reading the one put last, and Cairo
// would wait for it before the next painting (a round trip each frame).
class Frames {
 public:
  // The frame to paint next, for the widget's size and scale now (made anew when either
  // changed); null if none can be made.
  std::shared_ptr<Frame> Next(GtkWidget* widget);
  // Whether the frame is the one to paint next.
  bool IsNext(const std::shared_ptr<Frame>& frame) const { return frames_[next_] == frame; }
  // The one painted before the next, which the window shows when frames go to it directly.
  const Frame* Shown() const { return frames_[1 - next_].get(); }
  // The next frame went to the window: the other one is painted next.
  void Turn() { next_ = 1 - next_; }
  // The scale factor the frames are made at, 1 before any is.
  int Scale() const { return std::max(scale_, 1); }
  // Lets go of every frame; a frame in shared memory belongs to the display connection of
  // the window it was made for.
  void Drop();

 private:
  std::shared_ptr<Frame> frames_[2];
  int next_ = 0;
  int width_ = 0, height_ = 0, scale_ = 0;  // in logical pixels
};

}  // namespace ZembraFunctions::host::gtk3::detail
