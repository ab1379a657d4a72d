/*
 * Wraps a Cairo ARGB32 image surface whose pixels can be cleared, read and saved as PNG. Rows are
 * reached through the surface's own memory, so each direct access first flushes Cairo's pending
 * drawing, and Clear afterwards marks the surface dirty so Cairo drops what it had cached. Pixel
 * undoes the premultiplied alpha that Cairo stores.
 */
#include <ZembraFunctions/host/image.h>

#include <cairo.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "pixels/pixel_fill.h"

namespace ZembraFunctions::host {
namespace {

// Frames are cleared before every paint. A string store lets the processor fill whole cache
// lines without reading them first: about twice as fast on a 1080p frame as vector stores.
void Fill(std::uint32_t* words, std::size_t count, std::uint32_t word) {
#if defined(__x86_64__)
  // The instruction advances the pointer and counts down to zero, so both are in-out operands; the
  // memory clobber tells the compiler that the words change.
  asm volatile("rep stosl" : "+D"(words), "+c"(count) : "a"(word) : "memory");
#else
  std::fill_n(words, count, word);
#endif
}

}  // namespace

void Image::SurfaceDeleter::operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }

Image::Image(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_)) {
  // Cairo reports failure through an error surface, not a null pointer, so the status has to be
  // asked for.
  if (cairo_surface_status(surface_.get()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cannot create a " + std::to_string(width_) + "x" + std::to_string(height_) +
                             " image: " + cairo_status_to_string(cairo_surface_status(surface_.get())));
}

Image::~Image() = default;

int Image::Stride() const { return cairo_image_surface_get_stride(surface_.get()); }

const std::uint32_t* Image::Row(int y) const {
  cairo_surface_flush(surface_.get());
  // The stride is in bytes, so the row offset is added before the cast to words.
  return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface_.get()) +
                                                static_cast<std::ptrdiff_t>(y) * Stride());
}

std::uint32_t* Image::Row(int y) {
  cairo_surface_flush(surface_.get());
  return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface_.get()) +
                                          static_cast<std::ptrdiff_t>(y) * Stride());
}

Color Image::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_)
    throw std::out_of_range("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is outside the image");
  const std::uint32_t p = Row(y)[x];
  const int a = p >> 24;
  // Full transparency keeps no colour and would divide by zero below.
  if (a == 0) return Color::FromArgb(0, 0, 0, 0);
  // Rounds to nearest: with a = 128, a stored 64 gives (16320 + 64) / 128 = 128.
  auto unpremultiply = [a](std::uint32_t c) { return static_cast<int>((c * 255 + a / 2) / a); };
  return Color::FromArgb(a, unpremultiply((p >> 16) & 0xff), unpremultiply((p >> 8) & 0xff), unpremultiply(p & 0xff));
}

void Image::Clear(Color c) {
  const std::uint32_t word = pixel::ClearWord(c.R, c.G, c.B, c.A);
  cairo_surface_flush(surface_.get());
  unsigned char* data = cairo_image_surface_get_data(surface_.get());
  const int stride = Stride();
  // Rows with no gap between them are filled as one run.
  const bool packed = stride == width_ * 4;
  // A packed 1920x1080 image takes one pass of 2,073,600 words; a padded one takes a pass per row,
  // leaving the padding untouched.
  for (int y = 0; y < height_; y += packed ? height_ : 1)
    Fill(reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride),
         static_cast<std::size_t>(width_) * (packed ? height_ : 1), word);
  cairo_surface_mark_dirty(surface_.get());
}

void Image::SavePng(const std::string& path) const {
  if (width_ == 0 || height_ == 0) throw std::runtime_error(path + ": cannot save an empty image as PNG");
  const cairo_status_t status = cairo_surface_write_to_png(surface_.get(), path.c_str());
  if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error(path + ": " + cairo_status_to_string(status));
}

}  // namespace ZembraFunctions::host
