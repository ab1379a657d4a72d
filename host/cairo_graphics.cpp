#include <ZembraFunctions/host/cairo_graphics.h>

#include <cairo.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "brush_pixels.h"
#include "pixels/pixel_fill.h"
#include "pixels/span_batch.h"

namespace ZembraFunctions::host {
namespace {

// Cairo keeps coordinates in 24.8 fixed point; anything far outside the area is cut
// down first so huge bars and lines stay exact instead of wrapping.
constexpr double kMargin = 2.0;

// The widest box, in pixels, whose union with the rest of its run is worked out column by
// column; a run with a wider unaligned box goes to Cairo.
constexpr int kWidestColumnBox = 16;

// Beyond these, in pixels, the area or its offset on the surface would not fit fixed point.
constexpr int kLargestArea = 1 << 21;
constexpr double kLargestOffset = 1 << 21;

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

// A coordinate as Cairo stores it, converted as Cairo converts it: adding 1.5 * 2^44 leaves
// the value rounded to 1/256 (to nearest even) in the low 32 bits of the mantissa.
// Callers pass values already cut down to the margins.
std::int32_t Fixed(double v) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(v + 26388279066624.0);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
}
constexpr bool OnPixelEdge(std::int32_t fixed) { return (fixed & 255) == 0; }

}  // namespace

namespace detail {

// What CairoGraphics keeps between calls. Kept per thread from one CairoGraphics to the
// next, so a frame allocates nothing once the first has warmed the buffers up.
struct CairoDrawing {
  enum class Kind { None, Fill, Line };
  // A box clipped to the margins, or a line's end points as given; for boxes also their
  // edges in fixed point, as Cairo would see them.
  struct Shape {
    double x0, y0, x1, y1;
    std::int32_t left, top, right, bottom;
  };

  void Reset() {
    surface = nullptr;
    target = {};
    offset_x = offset_y = 0;
    cairo_drew = pixels_written = drew = false;
    kind = Kind::None;
    batch.ForgetBackground();
  }

  // The target's pixels, when they may be written directly (target.pixels is null otherwise).
  cairo_surface_t* surface = nullptr;
  pixel::Target target;          // in pixels of the surface
  int offset_x = 0, offset_y = 0;  // where user space (0, 0) lies on the surface
  bool cairo_drew = false;      // Cairo drew since the pixels were last written directly
  bool pixels_written = false;  // pixels were written directly since Cairo was last told
  bool drew = false;            // anything was asked to be drawn

  // The run: consecutive fills with one brush, or lines with one pen.
  Kind kind = Kind::None;
  std::uint64_t id = 0;
  Pattern pattern;                      // fills: an own reference, so the brush may die first
  std::uint64_t pattern_id = 0;         // the brush it came from
  const BrushPixels* pixels = nullptr;  // fills: the pattern's, if it has any
  Color colour;                         // lines
  std::uint32_t premultiplied = 0;      // lines: colour's pixel, once premultiplied_known
  bool premultiplied_known = false;
  std::vector<Shape> shapes;
  bool all_on_edges = true;  // every box lies on pixel edges
  bool all_columns = true;   // every box has its sides on pixel edges and is narrow

  // Whole-pixel fills and lines from runs of one, painted together.
  pixel::SpanBatch batch;
  Pattern batch_pattern;  // keeps the batch's fill colours alive
  std::uint64_t batch_id = 0;
};

}  // namespace detail

namespace {

thread_local std::unique_ptr<detail::CairoDrawing> spare_drawing;

// The boxes of a run lie left to right, none starting left of where the one before ends
// (FillRectangle starts a new run otherwise), so boxes whole columns wide share no column:
// each pixel gets the share of its area its one box covers, as a fill of their union would.
void PaintColumnBoxes(const pixel::Target& t, const std::vector<detail::CairoDrawing::Shape>& boxes,
                      const pixel::RowColours& colours) {
  const std::int32_t clip_top = t.y0 * 256, clip_bottom = t.y1 * 256;
  for (const auto& b : boxes) {
    const std::int32_t top = std::max(b.top, clip_top), bottom = std::min(b.bottom, clip_bottom);
    const int x0 = std::max(b.left >> 8, t.x0), x1 = std::min(b.right >> 8, t.x1);
    if (top >= bottom || x0 >= x1) continue;
    if (x1 - x0 == 1 && bottom - top <= 256) {
      // A dot at most a row tall, as the scope's: the row of its top takes the share down to
      // the next row edge, the row below the rest. Done without a branch on where it falls
      // (which is random); with nothing below, the second write leaves the first pixel as is.
      const int r0 = top >> 8;
      const std::int32_t split = std::min(bottom, (r0 + 1) * 256);
      const auto first = static_cast<std::uint32_t>(std::min(split - top, 255));
      const auto second = static_cast<std::uint32_t>(bottom - split);
      std::uint32_t& p0 = t.Row(r0)[x0];
      p0 = pixel::Over(pixel::Scale(colours.At(r0), first), p0);
      const int r1 = second ? r0 + 1 : r0;
      std::uint32_t& p1 = t.Row(r1)[x0];
      p1 = pixel::Over(pixel::Scale(colours.At(r1), second), p1);
      continue;
    }
    for (int r = top >> 8, last = (bottom - 1) >> 8; r <= last; ++r) {
      const std::int32_t share = std::min(bottom, (r + 1) * 256) - std::max(top, r * 256);
      const std::uint32_t src = pixel::Scale(colours.At(r), static_cast<std::uint32_t>(std::min(share, 255)));
      std::uint32_t* row = t.Row(r);
      for (int c = x0; c < x1; ++c) row[c] = pixel::Over(src, row[c]);
    }
  }
}

std::unique_ptr<detail::CairoDrawing> TakeDrawing() {
  auto d = spare_drawing ? std::move(spare_drawing) : std::make_unique<detail::CairoDrawing>();
  d->Reset();
  return d;
}

}  // namespace

CairoGraphics::CairoGraphics(cairo_t* cr, int width, int height)
    : cr_(cairo_reference(cr)), width_(width), height_(height), d_(TakeDrawing()) {
  cairo_save(cr_);
  // The area may be part of a larger surface: shapes are only cut down to the margins, so
  // the clip keeps everything else as it was, and the direct writes take their bounds from it.
  cairo_new_path(cr_);
  cairo_rectangle(cr_, 0, 0, std::max(width_, 0), std::max(height_, 0));
  cairo_clip(cr_);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
  FindPixels(true);
}

CairoGraphics::CairoGraphics(Image& image)
    : cr_(cairo_create(image.NativeSurface())), width_(image.Width()), height_(image.Height()), d_(TakeDrawing()) {
  cairo_save(cr_);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
  FindPixels(false);
}

CairoGraphics::~CairoGraphics() {
  Flush();
  cairo_restore(cr_);
  cairo_destroy(cr_);
  if (!spare_drawing) spare_drawing = std::move(d_);
}

// Direct writes need an ARGB32 image drawn on with OVER, user space a whole-pixel
// translation of its pixels, and a clip, if any, of one whole-pixel rectangle.
void CairoGraphics::FindPixels(bool may_be_clipped) {
  cairo_surface_t* surface = cairo_get_group_target(cr_);
  if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32 ||
      cairo_get_operator(cr_) != CAIRO_OPERATOR_OVER || cairo_get_fill_rule(cr_) != CAIRO_FILL_RULE_WINDING)
    return;
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  double dx, dy, sx, sy;
  cairo_surface_get_device_offset(surface, &dx, &dy);
  cairo_surface_get_device_scale(surface, &sx, &sy);
  // Fixed-point edges of shapes, offset included, must stay far from the int32 range.
  auto whole = [](double v) { return v == std::floor(v) && std::abs(v) < kLargestOffset; };
  if (m.xx != 1 || m.yx != 0 || m.xy != 0 || m.yy != 1 || sx != 1 || sy != 1 || !whole(m.x0 + dx) ||
      !whole(m.y0 + dy) || width_ > kLargestArea || height_ > kLargestArea)
    return;
  const auto ox = static_cast<std::int64_t>(m.x0 + dx), oy = static_cast<std::int64_t>(m.y0 + dy);
  // In pixels of the surface. Cairo draws up to the margins around the drawing area, where
  // no clip bounds it (an image is the area itself).
  std::int64_t x0 = std::max<std::int64_t>(0, ox - 2), y0 = std::max<std::int64_t>(0, oy - 2);
  std::int64_t x1 = std::min<std::int64_t>(cairo_image_surface_get_width(surface), ox + width_ + 2);
  std::int64_t y1 = std::min<std::int64_t>(cairo_image_surface_get_height(surface), oy + height_ + 2);
  if (may_be_clipped) {
    std::unique_ptr<cairo_rectangle_list_t, decltype(&cairo_rectangle_list_destroy)> clip(
        cairo_copy_clip_rectangle_list(cr_), cairo_rectangle_list_destroy);
    if (clip->status != CAIRO_STATUS_SUCCESS || clip->num_rectangles > 1) return;
    if (clip->num_rectangles == 0) {
      x1 = x0;
    } else {
      const cairo_rectangle_t& r = clip->rectangles[0];
      if (!whole(r.x) || !whole(r.y) || !whole(r.width) || !whole(r.height)) return;
      x0 = std::max(x0, ox + static_cast<std::int64_t>(r.x));
      y0 = std::max(y0, oy + static_cast<std::int64_t>(r.y));
      x1 = std::min(x1, ox + static_cast<std::int64_t>(r.x + r.width));
      y1 = std::min(y1, oy + static_cast<std::int64_t>(r.y + r.height));
    }
  }
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  if (!data) return;
  d_->surface = surface;
  d_->offset_x = static_cast<int>(ox);
  d_->offset_y = static_cast<int>(oy);
  d_->target = pixel::Target{reinterpret_cast<std::uint32_t*>(data), cairo_image_surface_get_stride(surface) / 4,
                             static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(std::max(x0, x1)),
                             static_cast<int>(std::max(y0, y1))};
}

void CairoGraphics::SmoothingMode(host::SmoothingMode mode) {
  FinishRun();
  Graphics::SmoothingMode(mode);
  cairo_set_antialias(cr_, AntiAliased() ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
}

void CairoGraphics::FillRectangle(const Brush& brush, const RectangleF& rect) {
  detail::CairoDrawing& d = *d_;
  d.drew = true;
  // Any other call ends a run, even one that paints nothing.
  bool continues = d.kind == detail::CairoDrawing::Kind::Fill && d.id == brush.Id();
  if (!continues) FinishRun();
  if (rect.IsEmpty() || brush.IsEmpty()) return;
  const double x0 = std::max<double>(rect.X, -kMargin);
  const double y0 = std::max<double>(rect.Y, -kMargin);
  const double x1 = std::min<double>(static_cast<double>(rect.X) + rect.Width, width_ + kMargin);
  const double y1 = std::min<double>(static_cast<double>(rect.Y) + rect.Height, height_ + kMargin);
  if (!(x1 > x0 && y1 > y0)) return;
  // Cairo's rectangle is a corner plus a size, each rounded to fixed point on its own;
  // the fixed-point edges are kept in pixels of the surface.
  const std::int32_t left = Fixed(x0) + d.offset_x * 256, top = Fixed(y0) + d.offset_y * 256;
  const std::int32_t right = left + Fixed(x1 - x0), bottom = top + Fixed(y1 - y0);
  // A run paints the union of its boxes once. A box that does not lie wholly right of the
  // last one might overlap the run, so it starts a run of its own and blends over what came
  // before it, as a fill of its own would (the scope's right channel over its left).
  if (continues && left < d.shapes.back().right) {
    FinishRun();
    continues = false;
  }
  if (!continues) {
    d.kind = detail::CairoDrawing::Kind::Fill;
    d.id = brush.Id();
    // Fills between lines start a run each: the last brush's pattern is kept until the flush.
    if (!d.pattern || d.pattern_id != brush.Id()) {
      d.pattern.reset(cairo_pattern_reference(brush.NativePattern()));
      d.pixels = PixelsOf(d.pattern.get());
      d.pattern_id = brush.Id();
    }
    d.all_on_edges = d.all_columns = true;
  }
  d.shapes.push_back({x0, y0, x1, y1, left, top, right, bottom});
  const bool sides = OnPixelEdge(left) && OnPixelEdge(right);
  d.all_on_edges = d.all_on_edges && sides && OnPixelEdge(top) && OnPixelEdge(bottom);
  d.all_columns = d.all_columns && sides && right - left <= kWidestColumnBox * 256;
}

void CairoGraphics::DrawLine(const Pen& pen, int x1, int y1, int x2, int y2) {
  detail::CairoDrawing& d = *d_;
  d.drew = true;
  const bool continues = d.kind == detail::CairoDrawing::Kind::Line && d.id == pen.Id();
  if (!continues) FinishRun();
  double ax = x1 + 0.5, ay = y1 + 0.5, bx = x2 + 0.5, by = y2 + 0.5;
  if (!ClipLine(ax, ay, bx, by, -kMargin, -kMargin, width_ + kMargin, height_ + kMargin)) return;
  if (!continues) {
    d.kind = detail::CairoDrawing::Kind::Line;
    d.id = pen.Id();
    // Lines between fills start a run each: the last colour's pixel is kept.
    if (!d.premultiplied_known || d.colour != pen.Color()) {
      d.colour = pen.Color();
      d.premultiplied = pixel::Premultiply(d.colour.R, d.colour.G, d.colour.B, d.colour.A);
      d.premultiplied_known = true;
    }
  }
  d.shapes.push_back({static_cast<double>(x1), static_cast<double>(y1), static_cast<double>(x2),
                      static_cast<double>(y2), 0, 0, 0, 0});
}

void CairoGraphics::Cleared() {
  detail::CairoDrawing& d = *d_;
  const pixel::Target& t = d.target;
  if (!t.pixels || d.drew || t.x0 >= t.x1 || t.y0 >= t.y1) return;
  // The colour as the target holds it, whoever cleared it and however they rounded.
  d.batch.AssumeBackground(t.Row(t.y0)[t.x0], t.y1);
}

void CairoGraphics::Flush() {
  FinishRun();
  d_->pattern.reset();
  d_->pixels = nullptr;
  ReleaseBatchBrush();
  TellCairo();
}

void CairoGraphics::FinishRun() {
  detail::CairoDrawing& d = *d_;
  switch (d.kind) {
    case detail::CairoDrawing::Kind::None:
      return;
    case detail::CairoDrawing::Kind::Fill:
      FinishFills();
      break;
    case detail::CairoDrawing::Kind::Line:
      FinishLines();
      break;
  }
  d.kind = detail::CairoDrawing::Kind::None;
  d.shapes.clear();
}

void CairoGraphics::FinishFills() {
  detail::CairoDrawing& d = *d_;
  const bool direct = d.target.pixels && d.pixels;
  if (direct && d.shapes.size() == 1 && d.all_on_edges) {
    const auto& s = d.shapes.front();
    BatchFill(s.left >> 8, s.top >> 8, s.right >> 8, s.bottom >> 8);
    return;
  }
  // Boxes on pixel edges look the same with or without anti-aliasing.
  if (direct && d.all_columns && (AntiAliased() || d.all_on_edges)) {
    PaintBatch();
    d.batch.ForgetBackground();
    BeforeDirect();
    PaintColumnBoxes(d.target, d.shapes, d.pixels->Colours(d.offset_y));
    d.pixels_written = true;
    return;
  }
  BeforeCairo();
  for (const auto& s : d.shapes) cairo_rectangle(cr_, s.x0, s.y0, s.x1 - s.x0, s.y1 - s.y0);
  cairo_set_source(cr_, d.pattern.get());
  cairo_fill(cr_);
}

void CairoGraphics::FinishLines() {
  detail::CairoDrawing& d = *d_;
  if (d.target.pixels && d.shapes.size() == 1) {
    // With square caps, a one-pixel line between pixel centres covers whole pixels: from
    // one end pixel to the other, both included.
    const auto& s = d.shapes.front();
    const pixel::Target& t = d.target;
    const std::int64_t x1 = static_cast<std::int64_t>(s.x0) + d.offset_x;
    const std::int64_t y1 = static_cast<std::int64_t>(s.y0) + d.offset_y;
    const std::int64_t x2 = static_cast<std::int64_t>(s.x1) + d.offset_x;
    const std::int64_t y2 = static_cast<std::int64_t>(s.y1) + d.offset_y;
    if (y1 == y2 && x1 != x2) {
      const std::int64_t left = std::max<std::int64_t>(std::min(x1, x2), t.x0);
      const std::int64_t right = std::min<std::int64_t>(std::max(x1, x2) + 1, t.x1);
      if (y1 < t.y0 || y1 >= t.y1 || left >= right) return;
      if (d.batch.LinesFull()) PaintBatch();
      d.batch.AddLine(static_cast<int>(y1), static_cast<int>(left), static_cast<int>(right), d.premultiplied);
      return;
    }
    if (x1 == x2 && y1 != y2) {
      const std::int64_t top = std::max<std::int64_t>(std::min(y1, y2), t.y0);
      const std::int64_t bottom = std::min<std::int64_t>(std::max(y1, y2) + 1, t.y1);
      if (x1 < t.x0 || x1 >= t.x1 || top >= bottom) return;
      PaintBatch();
      d.batch.ForgetBackground();
      BeforeDirect();
      pixel::FillRect(t, static_cast<int>(x1), static_cast<int>(top), static_cast<int>(x1) + 1,
                      static_cast<int>(bottom), pixel::RowColours{d.premultiplied, {}});
      d.pixels_written = true;
      return;
    }
  }
  BeforeCairo();
  for (const auto& s : d.shapes) {
    double ax = s.x0 + 0.5, ay = s.y0 + 0.5, bx = s.x1 + 0.5, by = s.y1 + 0.5;
    ClipLine(ax, ay, bx, by, -kMargin, -kMargin, width_ + kMargin, height_ + kMargin);
    cairo_move_to(cr_, ax, ay);
    cairo_line_to(cr_, bx, by);
  }
  const Color c = d.colour;
  cairo_set_source_rgba(cr_, c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0);
  cairo_set_line_width(cr_, 1.0);
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_SQUARE);
  cairo_stroke(cr_);
}

void CairoGraphics::BatchFill(int x0, int y0, int x1, int y1) {
  detail::CairoDrawing& d = *d_;
  const pixel::Target& t = d.target;
  x0 = std::max(x0, t.x0);
  y0 = std::max(y0, t.y0);
  x1 = std::min(x1, t.x1);
  y1 = std::min(y1, t.y1);
  if (x0 >= x1 || y0 >= y1) return;
  if (d.batch_id != d.id) {
    ReleaseBatchBrush();
    d.batch_pattern.reset(cairo_pattern_reference(d.pattern.get()));
    d.batch_id = d.id;
    d.batch.FillColours(d.pixels->Colours(d.offset_y));
  } else if (d.batch.FillsFull()) {
    PaintBatch();
  }
  d.batch.AddFill(x0, y0, x1, y1);
}

void CairoGraphics::PaintBatch() {
  detail::CairoDrawing& d = *d_;
  if (d.batch.Empty()) return;
  BeforeDirect();
  d.batch.Paint(d.target);
  d.pixels_written = true;
}

void CairoGraphics::ReleaseBatchBrush() {
  detail::CairoDrawing& d = *d_;
  PaintBatch();
  d.batch_pattern.reset();
  d.batch_id = 0;
  d.batch.FillColours({});
}

void CairoGraphics::BeforeDirect() {
  if (!d_->cairo_drew) return;
  cairo_surface_flush(d_->surface);
  d_->cairo_drew = false;
}

void CairoGraphics::BeforeCairo() {
  PaintBatch();
  d_->batch.ForgetBackground();
  TellCairo();
  d_->cairo_drew = d_->surface != nullptr;
}

void CairoGraphics::TellCairo() {
  if (!d_->pixels_written) return;
  cairo_surface_mark_dirty(d_->surface);
  d_->pixels_written = false;
}

}  // namespace ZembraFunctions::host
