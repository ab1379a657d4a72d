// Frames put straight into a view's part of its X window, from memory the X server shares.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "frame.h"

namespace ZembraFunctions::host::gtk4::detail {

// With the Cairo renderer on X11, GTK would copy every frame through surfaces of its own and
// fresh shared memory before the server sees it; this hands the server the painted frame
// once, and of a frame like the one before only the tiles that changed. It puts a frame only
// where the view alone shows it: an untransformed, opaque view with nothing drawn over it
// (no GtkOverlay or GtkFixed above it), clipped to its ancestors. Whenever GTK draws the
// window (an expose, or another widget changing), the frame on show is put again after GTK's
// own drawing. Each put is waited for, so a frame's memory is free again once Put returns.
// Lives while the view is mapped.
class X11Presenter : public PixelSharer {
 public:
  // Null unless the view's display is X11 with shared memory and its window is drawn by
  // the Cairo renderer on a visual with ARGB32's layout.
  static std::unique_ptr<X11Presenter> For(GtkWidget* view);
  virtual ~X11Presenter() = default;

  // False once sharing memory has failed (a server on another machine): GTK draws then.
  virtual bool Sharing() const = 0;
  // Puts the frame, painted at the scale factor given, where the view is; false if the
  // view cannot be drawn on directly now, or the frame is not in shared memory.
  virtual bool Put(const std::shared_ptr<Frame>& frame, int scale) = 0;
  // GTK draws the view again: the frame put last is not put back, and GTK is asked to
  // draw over it.
  virtual void Forget() = 0;
};

}  // namespace ZembraFunctions::host::gtk4::detail
