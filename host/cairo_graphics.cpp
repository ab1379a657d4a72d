#include "cairo_graphics.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace ZembraFunctions::host {
namespace {

// Cairo keeps coordinates in 24.8 fixed point; anything far outside the area is cut
// down first so huge bars and lines stay exact instead of wrapping.
constexpr double kMargin = 2.0;

bool ClipLine(double& x1, double& y1, double& x2, double& y2, double xmin, double ymin, double xmax, double ymax) {
  // Liang-Barsky.
  double t0 = 0.0, t1 = 1.0;
  const double dx = x2 - x1, dy = y2 - y1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x1 - xmin, xmax - x1, y1 - ymin, ymax - y1};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
    } else {
      const double t = q[i] / p[i];
      if (p[i] < 0.0) {
        if (t > t1) return false;
        t0 = std::max(t0, t);
      } else {
        if (t < t0) return false;
        t1 = std::min(t1, t);
      }
    }
  }
  const double ox = x1, oy = y1;
  x1 = ox + t0 * dx;
  y1 = oy + t0 * dy;
  x2 = ox + t1 * dx;
  y2 = oy + t1 * dy;
  return true;
}

}  // namespace

CairoGraphics::CairoGraphics(cairo_t* cr, int width, int height)
    : cr_(cairo_reference(cr)), width_(width), height_(height) {
  cairo_save(cr_);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
}

CairoGraphics::CairoGraphics(Image& image)
    : cr_(cairo_create(image.NativeSurface())), width_(image.Width()), height_(image.Height()) {
  cairo_save(cr_);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
}

CairoGraphics::~CairoGraphics() {
  Flush();
  cairo_restore(cr_);
  cairo_destroy(cr_);
}

void CairoGraphics::SmoothingMode(host::SmoothingMode mode) {
  Flush();
  Graphics::SmoothingMode(mode);
  cairo_set_antialias(cr_, AntiAliased() ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
}

void CairoGraphics::Begin(Batch kind, std::uint64_t id) {
  if (batch_ == kind && batch_id_ == id) return;
  Flush();
  batch_ = kind;
  batch_id_ = id;
}

void CairoGraphics::FillRectangle(const Brush& brush, const RectangleF& rect) {
  if (rect.IsEmpty() || brush.IsEmpty()) return;
  const double x0 = std::max<double>(rect.X, -kMargin);
  const double y0 = std::max<double>(rect.Y, -kMargin);
  const double x1 = std::min<double>(static_cast<double>(rect.X) + rect.Width, width_ + kMargin);
  const double y1 = std::min<double>(static_cast<double>(rect.Y) + rect.Height, height_ + kMargin);
  if (!(x1 > x0 && y1 > y0)) return;
  if (batch_ != Batch::Fill || batch_id_ != brush.Id()) {
    Begin(Batch::Fill, brush.Id());
    batch_pattern_ = cairo_pattern_reference(brush.NativePattern());
  }
  cairo_rectangle(cr_, x0, y0, x1 - x0, y1 - y0);
}

void CairoGraphics::DrawLine(const Pen& pen, int x1, int y1, int x2, int y2) {
  double ax = x1 + 0.5, ay = y1 + 0.5, bx = x2 + 0.5, by = y2 + 0.5;
  if (!ClipLine(ax, ay, bx, by, -kMargin, -kMargin, width_ + kMargin, height_ + kMargin)) return;
  Begin(Batch::Line, pen.Id());
  batch_color_ = pen.Color();
  cairo_move_to(cr_, ax, ay);
  cairo_line_to(cr_, bx, by);
}

void CairoGraphics::Flush() {
  switch (batch_) {
    case Batch::None:
      return;
    case Batch::Fill:
      cairo_set_source(cr_, batch_pattern_);
      cairo_fill(cr_);
      cairo_pattern_destroy(batch_pattern_);
      batch_pattern_ = nullptr;
      break;
    case Batch::Line: {
      const Color c = batch_color_;
      cairo_set_source_rgba(cr_, c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0);
      cairo_set_line_width(cr_, 1.0);
      cairo_set_line_cap(cr_, CAIRO_LINE_CAP_SQUARE);
      cairo_stroke(cr_);
      break;
    }
  }
  batch_ = Batch::None;
}

}  // namespace ZembraFunctions::host
