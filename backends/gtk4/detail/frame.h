// The images a view paints into, and the ways GTK and the X server are handed them.
#pragma once

#include <cairo.h>
#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include <ZembraFunctions/host/paint_history.h>

namespace ZembraFunctions::host::gtk4::detail {

// Memory the display server shares (presenter.cpp), and where its pixels are.
class SharedPixels;
struct SharedMemory {
  std::shared_ptr<SharedPixels> owner;  // null for none
  unsigned char* data = nullptr;
  int stride = 0;
};

// What hands out memory shared with the display server.
class PixelSharer {
 public:
  // None when it cannot.
  virtual SharedMemory Share(int width, int height) = 0;

 protected:
  ~PixelSharer() = default;
};

// A finished frame's ARGB32 pixels, and how many of GTK's textures and drawings still use them.
class Frame {
 public:
  // Pixels in the shared memory given, or on the heap.
  Frame(int width, int height, SharedMemory shared);
  ~Frame();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  cairo_surface_t* Surface() const { return surface_; }
  int Width() const { return cairo_image_surface_get_width(surface_); }
  int Height() const { return cairo_image_surface_get_height(surface_); }
  int Stride() const { return cairo_image_surface_get_stride(surface_); }
  unsigned char* Data() const { return cairo_image_surface_get_data(surface_); }
  SharedPixels* Shared() const { return shared_.owner.get(); }

  PaintHistory history;  // of the painting it holds, which the next repaints where it changed
  int lent = 0;
  std::shared_ptr<Frame> self;  // keeps the pixels while lent, also past their pool

 private:
  SharedMemory shared_;  // outlives the surface over it
  cairo_surface_t* surface_;
};

// A frame is painted again only once nothing but the pool holds it: no caller, and no
// texture or recorded drawing of GTK's, so what is on screen is never drawn over. Frames of
// an old size are given up as the size changes. Main thread only: GTK drops its holds there.
class FramePool {
 public:
  // A frame of the size that nothing else holds; with a sharer, in memory it shares if it can.
  std::shared_ptr<Frame> Take(int width, int height, PixelSharer* sharer = nullptr);
  // A texture of the frame's pixels; the caller owns the reference.
  static GdkTexture* Lend(const std::shared_ptr<Frame>& frame);
  // Keeps the frame until the surface over its pixels goes, and that surface until the
  // recording surface that has drawn from it goes.
  static void Lend(const std::shared_ptr<Frame>& frame, cairo_surface_t* recording, cairo_surface_t* pixels);
  // Frames still lent live on until GTK drops them.
  void Clear() { frames_.clear(); }

 private:
  std::vector<std::shared_ptr<Frame>> frames_;
};

}  // namespace ZembraFunctions::host::gtk4::detail
