#include "brush.h"

#include <cairo.h>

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

}  // namespace

void detail::PatternDeleter::operator()(cairo_pattern_t* pattern) const { cairo_pattern_destroy(pattern); }

Brush::Brush(detail::Pattern pattern) : pattern_(std::move(pattern)), id_(NextResourceId()) {}
Brush::~Brush() = default;

SolidBrush::SolidBrush(host::Color color)
    : Brush(detail::Pattern(cairo_pattern_create_rgba(color.R / 255.0, color.G / 255.0, color.B / 255.0,
                                                      color.A / 255.0))),
      color_(color) {}

LinearGradientBrush::LinearGradientBrush(RectangleF rect, host::Color color1, host::Color color2,
                                         LinearGradientMode mode)
    : Brush(MakeGradient(rect, color1, color2, mode)), rect_(rect), color1_(color1), color2_(color2), mode_(mode) {}

bool LinearGradientBrush::IsEmpty() const { return rect_.IsEmpty(); }

std::uint64_t NextResourceId() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace ZembraFunctions::host
