#include <ZembraFunctions/host/brush.h>

#include <cairo.h>

#include <cmath>
#include <memory>

#include "brush_pixels.h"
#include "resource_id.h"

namespace ZembraFunctions::host {
namespace {

void AddStop(cairo_pattern_t* pattern, double offset, Color c) {
  cairo_pattern_add_color_stop_rgba(pattern, offset, c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0);
}

detail::Pattern MakeGradient(RectangleF r, Color color1, Color color2, LinearGradientMode mode) {
  // Cairo would treat a zero-length axis as degenerate; the brush reports itself empty instead.
  double x1 = r.X, y1 = r.Y, x2 = r.X, y2 = r.Y;
  if (mode == LinearGradientMode::Vertical) {
    y2 = r.Y + (r.Height > 0 ? r.Height : 1);
  } else {
    x2 = r.X + (r.Width > 0 ? r.Width : 1);
  }
  detail::Pattern pattern(cairo_pattern_create_linear(x1, y1, x2, y2));
  AddStop(pattern.get(), 0.0, color1);
  AddStop(pattern.get(), 1.0, color2);
  cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_REPEAT);
  return pattern;
}

const cairo_user_data_key_t pixels_key{};

// The pattern owns its pixels, so they live exactly as long as any reference to it.
void AttachPixels(cairo_pattern_t* pattern, std::unique_ptr<BrushPixels> pixels) {
  auto destroy = [](void* p) { const std::unique_ptr<BrushPixels> owned(static_cast<BrushPixels*>(p)); };
  if (cairo_pattern_set_user_data(pattern, &pixels_key, pixels.get(), destroy) == CAIRO_STATUS_SUCCESS)
    static_cast<void>(pixels.release());
}

// Beyond this many rows per period a gradient is left to Cairo.
constexpr float kMostGradientRows = 16384;

// The gradient of each pixel row over one period, rendered by Cairo itself so the colours
// are exactly the ones a Cairo fill would give. Only a vertical gradient whose period is a
// whole number of rows repeats row for row; any other is left to Cairo.
std::unique_ptr<BrushPixels> GradientPixels(cairo_pattern_t* pattern, RectangleF r, LinearGradientMode mode) {
  if (mode != LinearGradientMode::Vertical || r.IsEmpty() || r.Height != std::floor(r.Height) ||
      r.Height > kMostGradientRows)
    return nullptr;
  const int rows = static_cast<int>(r.Height);
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, rows), cairo_surface_destroy);
  {
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    cairo_set_source(cr.get(), pattern);
    cairo_paint(cr.get());
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  }
  cairo_surface_flush(surface.get());
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  if (!data) return nullptr;
  const int stride = cairo_image_surface_get_stride(surface.get());
  auto pixels = std::make_unique<BrushPixels>();
  pixels->rows.resize(rows);
  for (int y = 0; y < rows; ++y) pixels->rows[y] = *reinterpret_cast<const std::uint32_t*>(data + y * stride);
  return pixels;
}

}  // namespace

const BrushPixels* PixelsOf(cairo_pattern_t* pattern) {
  return static_cast<const BrushPixels*>(cairo_pattern_get_user_data(pattern, &pixels_key));
}

void detail::PatternDeleter::operator()(cairo_pattern_t* pattern) const { cairo_pattern_destroy(pattern); }

Brush::Brush(detail::Pattern pattern) : pattern_(std::move(pattern)), id_(NextResourceId()) {}
Brush::~Brush() = default;

SolidBrush::SolidBrush(host::Color color)
    : Brush(detail::Pattern(cairo_pattern_create_rgba(color.R / 255.0, color.G / 255.0, color.B / 255.0,
                                                      color.A / 255.0))),
      color_(color) {
  auto pixels = std::make_unique<BrushPixels>();
  pixels->solid = pixel::Premultiply(color.R, color.G, color.B, color.A);
  AttachPixels(NativePattern(), std::move(pixels));
}

LinearGradientBrush::LinearGradientBrush(RectangleF rect, host::Color color1, host::Color color2,
                                         LinearGradientMode mode)
    : Brush(MakeGradient(rect, color1, color2, mode)), rect_(rect), color1_(color1), color2_(color2), mode_(mode) {
  if (auto pixels = GradientPixels(NativePattern(), rect, mode)) AttachPixels(NativePattern(), std::move(pixels));
}

bool LinearGradientBrush::IsEmpty() const { return rect_.IsEmpty(); }

std::uint64_t NextResourceId() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace ZembraFunctions::host
