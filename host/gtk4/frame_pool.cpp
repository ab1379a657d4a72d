// Frames lent to GTK as memory textures over their own pixels.
#include "detail/frame_pool.h"

#include <cairo.h>

#include <algorithm>

namespace ZembraFunctions::host::gtk4::detail {
namespace {

void Return(gpointer data) {
  auto* frame = static_cast<Frame*>(data);
  // The last texture gone, the pool's reference (if any) is the only one left.
  if (--frame->lent == 0) {
    std::shared_ptr<Frame> last = std::move(frame->self);
  }
}

}  // namespace

std::shared_ptr<Frame> FramePool::Take(int width, int height) {
  auto fits = [&](const std::shared_ptr<Frame>& f) { return f->image.Width() == width && f->image.Height() == height; };
  for (const auto& f : frames_)
    if (!f->lent && fits(f)) return f;
  for (auto& f : frames_)
    if (!f->lent) return f = std::make_shared<Frame>(width, height);
  // All are on screen; those of another size will not be wanted again.
  std::erase_if(frames_, [&](const std::shared_ptr<Frame>& f) { return !fits(f); });
  return frames_.emplace_back(std::make_shared<Frame>(width, height));
}

GdkTexture* FramePool::Lend(const std::shared_ptr<Frame>& frame) {
  cairo_surface_t* surface = frame->image.NativeSurface();
  cairo_surface_flush(surface);
  const int stride = frame->image.Stride();
  if (frame->lent++ == 0) frame->self = frame;
  GBytes* bytes = g_bytes_new_with_free_func(cairo_image_surface_get_data(surface),
                                             static_cast<gsize>(stride) * frame->image.Height(), Return, frame.get());
  // Cairo's ARGB32 is premultiplied native-endian words, which is GDK_MEMORY_DEFAULT.
  GdkTexture* texture =
      gdk_memory_texture_new(frame->image.Width(), frame->image.Height(), GDK_MEMORY_DEFAULT, bytes, stride);
  g_bytes_unref(bytes);
  return texture;
}

}  // namespace ZembraFunctions::host::gtk4::detail
