// Frames on the heap or in shared memory, lent to GTK as memory textures or recorded drawing.
#include "detail/frame.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace ZembraFunctions::host::gtk4::detail {
namespace {

const cairo_user_data_key_t kLentKey{}, kPixelsKey{};

void Return(void* data) {
  auto* frame = static_cast<Frame*>(data);
  // The last hold gone, the pool's reference (if any) is the only one left.
  if (--frame->lent == 0) {
    std::shared_ptr<Frame> last = std::move(frame->self);
  }
}

cairo_surface_t* SurfaceFor(int width, int height, const SharedMemory& shared) {
  cairo_surface_t* surface =
      shared.owner ? cairo_image_surface_create_for_data(shared.data, CAIRO_FORMAT_ARGB32, width, height, shared.stride)
                   : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    const std::string status = cairo_status_to_string(cairo_surface_status(surface));
    cairo_surface_destroy(surface);
    throw std::runtime_error("cannot create a " + std::to_string(width) + "x" + std::to_string(height) + " frame: " + status);
  }
  return surface;
}

}  // namespace

Frame::Frame(int width, int height, SharedMemory shared)
    : shared_(std::move(shared)), surface_(SurfaceFor(width, height, shared_)) {}

Frame::~Frame() { cairo_surface_destroy(surface_); }

std::shared_ptr<Frame> FramePool::Take(int width, int height, PixelSharer* sharer) {
  auto fits = [&](const std::shared_ptr<Frame>& f) {
    return f->Width() == width && f->Height() == height && (!sharer || f->Shared());
  };
  // A lent frame holds itself, so one the pool alone holds is free.
  auto free = [](const std::shared_ptr<Frame>& f) { return f.use_count() == 1; };
  for (const auto& f : frames_)
    if (free(f) && fits(f)) return f;
  auto make = [&] { return std::make_shared<Frame>(width, height, sharer ? sharer->Share(width, height) : SharedMemory{}); };
  for (auto& f : frames_)
    if (free(f)) return f = make();
  // All are in use; those that do not fit will not be wanted again.
  std::erase_if(frames_, [&](const std::shared_ptr<Frame>& f) { return !fits(f); });
  return frames_.emplace_back(make());
}

void FramePool::Lend(const std::shared_ptr<Frame>& frame, cairo_surface_t* recording, cairo_surface_t* pixels) {
  // The frame goes back with the surface over its pixels, which Cairo destroys only after
  // copying them for any snapshot still taken of it; that surface goes with the recording.
  if (cairo_surface_set_user_data(pixels, &kLentKey, frame.get(), Return) != CAIRO_STATUS_SUCCESS) return;
  if (frame->lent++ == 0) frame->self = frame;
  if (cairo_surface_set_user_data(recording, &kPixelsKey, cairo_surface_reference(pixels),
                                  reinterpret_cast<cairo_destroy_func_t>(cairo_surface_destroy)) != CAIRO_STATUS_SUCCESS)
    cairo_surface_destroy(pixels);
}

GdkTexture* FramePool::Lend(const std::shared_ptr<Frame>& frame) {
  cairo_surface_flush(frame->Surface());
  if (frame->lent++ == 0) frame->self = frame;
  GBytes* bytes = g_bytes_new_with_free_func(frame->Data(), static_cast<gsize>(frame->Stride()) * frame->Height(), Return,
                                             frame.get());
  // Cairo's ARGB32 is premultiplied native-endian words, which is GDK_MEMORY_DEFAULT.
  GdkTexture* texture = gdk_memory_texture_new(frame->Width(), frame->Height(), GDK_MEMORY_DEFAULT, bytes, frame->Stride());
  g_bytes_unref(bytes);
  return texture;
}

}  // namespace ZembraFunctions::host::gtk4::detail
