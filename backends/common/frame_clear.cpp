// Clearing with pixman_fill, which fills each row with wide stores. Beside the string store
// loop (rep stosl) the GTK3 backend had (bench/frame_clear_bench.cpp, Release, medians of
// three rounds): a frame a spectrum's bars touched clears in 181 us instead of 215 us at
// 1920x1080 and in 16.8 us instead of 16.1 us at 640x200; a whole frame in 168 us instead
// of 182 us at 1920x1080 and 10.2 us instead of 6.9 us at 640x200. What the string store
// gains at 640x200 is below what the live CPU figures resolve, and it loses at 1920x1080.
#include "frame_clear.h"

#include <cairo.h>
#include <pixman.h>

namespace ZembraFunctions::host::pixel {
namespace {

// A frame whose pixels are all the background colour, as one box.
Box Whole(cairo_surface_t* frame) {
  return {0, 0, cairo_image_surface_get_width(frame), cairo_image_surface_get_height(frame)};
}

}  // namespace

std::uint32_t PremultipliedWord(Color color) {
  const std::uint32_t a = color.A;
  const auto premultiply = [a](std::uint32_t v) { return (v * a + 127) / 255; };
  return a << 24 | premultiply(color.R) << 16 | premultiply(color.G) << 8 | premultiply(color.B);
}

void Fill(unsigned char* data, int stride, const Box& box, std::uint32_t word) {
  if (box.right <= box.left || box.bottom <= box.top) return;
  // pixman counts the stride in words; Cairo's and Qt's ARGB32 rows are whole words.
  pixman_fill(reinterpret_cast<std::uint32_t*>(data), stride / 4, 32, box.left, box.top, box.right - box.left,
              box.bottom - box.top, word);
}

void Clear(cairo_surface_t* frame, Color color) {
  cairo_surface_flush(frame);
  // Null for a surface in an error state, which nothing draws on either.
  unsigned char* data = cairo_image_surface_get_data(frame);
  if (!data) return;
  Fill(data, cairo_image_surface_get_stride(frame), Whole(frame), PremultipliedWord(color));
  cairo_surface_mark_dirty(frame);
}

void FrameClearer::Clear(cairo_surface_t* frame, Damage& damage, Color back) {
  const Box whole = Whole(frame);
  if (damage.Width() != whole.right || damage.Height() != whole.bottom || damage.Back() != back) {
    pixel::Clear(frame, back);
  } else {
    cairo_surface_flush(frame);
    if (unsigned char* data = cairo_image_surface_get_data(frame)) {
      const int stride = cairo_image_surface_get_stride(frame);
      const std::uint32_t word = PremultipliedWord(back);
      TouchedBoxes(damage, scratch_, boxes_);
      for (const Box& box : boxes_) Fill(data, stride, box, word);
      cairo_surface_mark_dirty(frame);
    }
  }
  damage.Reset(whole.right, whole.bottom, back);
}

}  // namespace ZembraFunctions::host::pixel
