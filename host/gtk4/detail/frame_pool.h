// The images a view paints into, and the textures that show them without a copy.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "../../image.h"

namespace ZembraFunctions::host::gtk4::detail {

// A finished frame's pixels, and how many textures made from them GTK still holds.
struct Frame {
  Frame(int width, int height) : image(width, height) {}
  Image image;
  int lent = 0;
  std::shared_ptr<Frame> self;  // keeps the pixels while lent, also past their pool
};

// A frame is painted again only once GTK has dropped every texture made from it, so what
// is on screen is never drawn over. Frames of an old size are given up as the size
// changes. Main thread only: GTK drops textures there.
class FramePool {
 public:
  // A frame of the size that no texture shows.
  std::shared_ptr<Frame> Take(int width, int height);
  // A texture of the frame's pixels; the caller owns the reference.
  static GdkTexture* Lend(const std::shared_ptr<Frame>& frame);
  // Frames still lent live on until GTK drops them.
  void Clear() { frames_.clear(); }

 private:
  std::vector<std::shared_ptr<Frame>> frames_;
};

}  // namespace ZembraFunctions::host::gtk4::detail
