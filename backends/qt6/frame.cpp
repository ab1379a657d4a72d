// The Qt backend's own frame, painted by Cairo and read by QPainter.
#include "detail/frame.h"

#include <cairo.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "common/frame_clear.h"

namespace ZembraFunctions::host::qt::detail {

// Keeps one Cairo image surface and two QImages laid over the same pixels, so QPainter can draw
// what Cairo painted without a copy. Fit makes the surface or keeps one that already matches,
// Clear fills it with the background, and Finish has to follow the painting before Qt reads the
// pixels. Release empties the frame, and Fit must succeed again before the next Clear.
void Frame::SurfaceDeleter::operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
void Frame::ContextDeleter::operator()(cairo_t* cr) const { cairo_destroy(cr); }

Frame::Frame() = default;
Frame::~Frame() = default;

bool Frame::Fits(int width, int height, qreal ratio) const {
  return surface_ && width == width_ && height == height_ && ratio == ratio_;
}

void Frame::Fit(int width, int height, qreal ratio) {
  if (Fits(width, height, ratio)) return;
  // Releasing first means a failure below leaves an empty frame, which Fits nothing.
  Release();
  // Whole device pixels that cover the logical area.
  const int device_width = std::max(1, static_cast<int>(std::ceil(width * ratio)));
  // Rounding up covers a partial last pixel: 101 at ratio 1.5 gives 152. A height of 0 still gives
  // one row.
  const int device_height = std::max(1, static_cast<int>(std::ceil(height * ratio)));
  surface_.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, device_width, device_height));
  // Cairo reports failure through an error surface, not a null pointer.
  if (cairo_surface_status(surface_.get()) != CAIRO_STATUS_SUCCESS) {
    const std::string reason = cairo_status_to_string(cairo_surface_status(surface_.get()));
    Release();
    throw std::runtime_error("cannot make a " + std::to_string(device_width) + "x" + std::to_string(device_height) +
                             " frame: " + reason);
  }
  cairo_surface_set_device_scale(surface_.get(), ratio, ratio);
  cr_.reset(cairo_create(surface_.get()));
  unsigned char* data = cairo_image_surface_get_data(surface_.get());
  const int stride = cairo_image_surface_get_stride(surface_.get());
  // Neither QImage owns or copies these bytes, so the surface must outlive both.
  argb_ = QImage(data, device_width, device_height, stride, QImage::Format_ARGB32_Premultiplied);
  rgb_ = QImage(data, device_width, device_height, stride, QImage::Format_RGB32);
  argb_.setDevicePixelRatio(ratio);
  rgb_.setDevicePixelRatio(ratio);
  width_ = width;
  height_ = height;
  ratio_ = ratio;
}

void Frame::Release() {
  // The images let go before the memory they borrow is freed.
  argb_ = QImage();
  rgb_ = QImage();
  cr_.reset();
  surface_.reset();
  width_ = height_ = 0;
}

void Frame::Clear(Color c) {
  // Drawing over an opaque background leaves every pixel opaque.
  opaque_ = c.A == 255;
  pixel::Clear(surface_.get(), c);
}

void Frame::Finish() { cairo_surface_flush(surface_.get()); }

}  // namespace ZembraFunctions::host::qt::detail
