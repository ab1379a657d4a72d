// Off-screen ARGB32 images: what the headless backend paints into and presents.
#pragma once

#include "cxx_standard.h"
#include <ZembraFunctions/push_macros.h>

#include <cstdint>
#include <memory>
#include <string>

#include "color.h"
#include <ZembraFunctions/export.h>

typedef struct _cairo_surface cairo_surface_t;

namespace ZembraFunctions::host {

/// An off-screen ARGB32 image (premultiplied, native-endian words), as Cairo keeps one.
class ZF_EXPORT Image {
 public:
  /// A width×height image, every pixel transparent; negative sizes count as 0.
  Image(int width, int height);
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  int Width() const { return width_; }    ///< In pixels.
  int Height() const { return height_; }  ///< In pixels.
  int Stride() const;                     ///< Bytes from one row to the next.

  /// Premultiplied native-endian ARGB32 words of row y, read-only.
  const std::uint32_t* Row(int y) const;
  /// Premultiplied native-endian ARGB32 words of row y, to write.
  std::uint32_t* Row(int y);

  /// The pixel at (x, y), unpremultiplied; throws std::out_of_range outside the image.
  Color Pixel(int x, int y) const;

  /// Sets every pixel to color.
  void Clear(Color color);

  /// Writes the image as a PNG file. Throws std::runtime_error naming the path when the
  /// file cannot be written.
  void SavePng(const std::string& path) const;

  /// The Cairo image surface holding the pixels, owned by the image.
  cairo_surface_t* NativeSurface() const { return surface_.get(); }

 private:
  struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const;
  };
  int width_, height_;
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface_;
};

}  // namespace ZembraFunctions::host

#include <ZembraFunctions/pop_macros.h>
