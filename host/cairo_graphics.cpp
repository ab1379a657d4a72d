#include <ZembraFunctions/host/cairo_graphics.h>

#include <cairo.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "brush_pixels.h"
#include "paint_record.h"
#include "pixels/mask.h"
#include "pixels/pixel_fill.h"
#include "pixels/span_batch.h"
#include "resource_id.h"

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

// An ordinary graphics keeps the brushes and pens it drew with until the flush; past this
// many it lets go of those nothing painted later needs.
constexpr std::size_t kMostSources = 16;

constexpr std::uint32_t kNoSource = UINT32_MAX;

// A kept frame of at least kSmallestWholeByCount pixels is repainted whole when its changed
// shapes times kPixelsAChange exceed its pixels.
constexpr std::size_t kPixelsAChange = 1024;
constexpr std::size_t kSmallestWholeByCount = 1 << 16;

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

bool Whole(double v) { return v == std::floor(v) && std::abs(v) < kLargestOffset; }

// A surface's number, given it the first time a retained graphics paints it: a frame made
// where another was freed is another frame, even at the same address.
const cairo_user_data_key_t surface_key{};
std::uint64_t SurfaceNumber(cairo_surface_t* surface) {
  if (void* number = cairo_surface_get_user_data(surface, &surface_key)) return reinterpret_cast<std::uintptr_t>(number);
  const std::uint64_t number = NextResourceId();
  cairo_surface_set_user_data(surface, &surface_key, reinterpret_cast<void*>(static_cast<std::uintptr_t>(number)), nullptr);
  return number;
}

detail::PaintKey KeyOf(const Brush& brush) {
  detail::PaintKey key;
  if (auto* solid = dynamic_cast<const SolidBrush*>(&brush)) {
    key.type = detail::PaintKey::Type::Solid;
    key.color1 = solid->Color();
  } else if (auto* gradient = dynamic_cast<const LinearGradientBrush*>(&brush)) {
    key.type = detail::PaintKey::Type::Gradient;
    key.color1 = gradient->Color1();
    key.color2 = gradient->Color2();
    key.rect = gradient->Rectangle();
    key.mode = gradient->Mode();
  } else {
    key.id = brush.Id();
  }
  return key;
}

}  // namespace

namespace detail {

// What CairoGraphics keeps between calls. Kept per thread from one CairoGraphics to the
// next, so a frame allocates nothing once the first has warmed the buffers up.
struct CairoDrawing {
  void Reset() {
    surface = nullptr;
    target = {};
    offset_x = offset_y = 0;
    cairo_drew = pixels_written = drew = false;
    record.Clear();
    open = false;
    history = nullptr;
    then = nullptr;
    canvas = {};
    flushed = false;
    batch.ForgetBackground();
    batch_source = kNoSource;
  }

  // The target's pixels, when they may be written directly (target.pixels is null otherwise).
  cairo_surface_t* surface = nullptr;
  pixel::Target target;            // in pixels of the surface
  int offset_x = 0, offset_y = 0;  // where user space (0, 0) lies on the surface
  bool cairo_drew = false;         // Cairo drew since the pixels were last written directly
  bool pixels_written = false;     // pixels were written directly since Cairo was last told
  bool drew = false;               // anything was asked to be drawn

  // The runs so far: painted and forgotten as each closes, or kept until the flush by a
  // retained graphics. The last run is open while `open`.
  PaintRecord record;
  bool open = false;
  bool all_on_edges = true;  // every box of the open run lies on pixel edges
  bool all_columns = true;   // every box of the open run has its sides on pixel edges and is narrow

  // A retained graphics: the history of its frame, and the pixels of the area, to clear.
  PaintHistory* history = nullptr;
  PaintRecord* then = nullptr;
  pixel::Target canvas;
  bool flushed = false;  // flushed before, so the history's last repaint is this graphics' too
  // Runs Cairo paints, when only part of the frame is repainted: the pixels each may paint,
  // and whether all its edges lie on pixel edges. Such a run is clipped to the pixels being
  // repainted; any other is painted whole or not at all, since a clip changes how Cairo
  // rounds edges inside pixels.
  struct CairoRun {
    pixel::Bounds bounds;
    bool whole = true;
    bool taken = false;  // painted whole, the pixels it may paint added to those repainted
  };
  std::vector<CairoRun> cairo_runs;
  bool clip_run = false;  // the run being painted is clipped to `boxes`
  std::vector<pixel::Bounds> boxes;

  // Whole-pixel fills and lines from runs of one, painted together.
  pixel::SpanBatch batch;
  std::uint32_t batch_source = kNoSource;  // the fills'

  std::uint32_t BrushSource(const Brush& brush) {
    std::vector<Source>& s = record.sources;
    // Painters alternate between a few brushes and pens.
    for (std::size_t i = s.size(), n = 0; i-- > 0 && n < 4; ++n)
      if (s[i].id == brush.Id() && s[i].pattern) return static_cast<std::uint32_t>(i);
    Compact();
    Source& added = s.emplace_back();
    added.key = KeyOf(brush);
    added.id = brush.Id();
    added.pattern.reset(cairo_pattern_reference(brush.NativePattern()));
    added.pixels = PixelsOf(added.pattern.get());
    return static_cast<std::uint32_t>(s.size() - 1);
  }

  std::uint32_t PenSource(const Pen& pen) {
    std::vector<Source>& s = record.sources;
    for (std::size_t i = s.size(), n = 0; i-- > 0 && n < 4; ++n)
      if (s[i].id == pen.Id() && !s[i].pattern) return static_cast<std::uint32_t>(i);
    Compact();
    Source& added = s.emplace_back();
    added.key.type = PaintKey::Type::Pen;
    added.key.color1 = pen.Color();
    added.id = pen.Id();
    added.colour = pen.Color();
    const Color c = pen.Color();
    added.premultiplied = pixel::Premultiply(c.R, c.G, c.B, c.A);
    return static_cast<std::uint32_t>(s.size() - 1);
  }

  // An ordinary graphics needs, between runs, only the source of the batched fills.
  void Compact() {
    std::vector<Source>& s = record.sources;
    if (history || open || s.size() < kMostSources) return;
    if (batch_source != kNoSource) {
      std::swap(s[0], s[batch_source]);
      batch_source = 0;
      s.resize(1);
    } else {
      s.clear();
    }
  }
};

}  // namespace detail

namespace {

thread_local std::unique_ptr<detail::CairoDrawing> spare_drawing;

// The boxes of a run lie left to right, none starting left of where the one before ends
// (FillRectangle starts a new run otherwise), so boxes whole columns wide share no column:
// each pixel gets the share of its area its one box covers, as a fill of their union would.
// With a mask, only the pixels it holds are painted.
void PaintColumnBoxes(const pixel::Target& t, std::span<const detail::Shape> boxes, const pixel::RowColours& colours) {
  const std::int32_t clip_top = t.y0 * 256, clip_bottom = t.y1 * 256;
  const pixel::Mask* mask = t.mask;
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
      const int r1 = second ? r0 + 1 : r0;
      if (mask) {
        if (mask->Test(x0, r0)) {
          std::uint32_t& p0 = t.Row(r0)[x0];
          p0 = pixel::Over(pixel::Scale(colours.At(r0), first), p0);
        }
        if (second && mask->Test(x0, r1)) {
          std::uint32_t& p1 = t.Row(r1)[x0];
          p1 = pixel::Over(pixel::Scale(colours.At(r1), second), p1);
        }
        continue;
      }
      std::uint32_t& p0 = t.Row(r0)[x0];
      p0 = pixel::Over(pixel::Scale(colours.At(r0), first), p0);
      std::uint32_t& p1 = t.Row(r1)[x0];
      p1 = pixel::Over(pixel::Scale(colours.At(r1), second), p1);
      continue;
    }
    int first_row = top >> 8, end_row = ((bottom - 1) >> 8) + 1;
    if (mask && !mask->Narrow(x0, first_row, x1, end_row)) continue;
    for (int r = first_row; r < end_row; ++r) {
      const std::int32_t share = std::min(bottom, (r + 1) * 256) - std::max(top, r * 256);
      const std::uint32_t src = pixel::Scale(colours.At(r), static_cast<std::uint32_t>(std::min(share, 255)));
      std::uint32_t* row = t.Row(r);
      if (mask)
        mask->ForEachRun(r, x0, x1, [&](int a, int e) {
          for (int c = a; c < e; ++c) row[c] = pixel::Over(src, row[c]);
        });
      else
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

CairoGraphics::CairoGraphics(Image& image, Color back, PaintHistory& history) : CairoGraphics(image) {
  Retain(back, history);
}

CairoGraphics::CairoGraphics(cairo_t* cr, int width, int height, Color back, PaintHistory& history)
    : CairoGraphics(cr, width, height) {
  Retain(back, history);
}

CairoGraphics::~CairoGraphics() {
  Finish(true);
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
  if (m.xx != 1 || m.yx != 0 || m.xy != 0 || m.yy != 1 || sx != 1 || sy != 1 || !Whole(m.x0 + dx) ||
      !Whole(m.y0 + dy) || width_ > kLargestArea || height_ > kLargestArea)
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
      if (!Whole(r.x) || !Whole(r.y) || !Whole(r.width) || !Whole(r.height)) return;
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

// A frame is kept only where the pixels of the area can be cleared directly and every shape's
// pixels worked out from its coordinates: on an ARGB32 image, with user space scaled (not
// rotated) so the area's edges lie on pixel edges, and with all of the area inside the clip.
void CairoGraphics::Retain(Color back, PaintHistory& history) {
  detail::CairoDrawing& d = *d_;
  if (!history.record_) history.record_ = std::make_unique<detail::PaintRecord>();
  cairo_surface_t* surface = cairo_get_group_target(cr_);
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  double dx = 0, dy = 0, sx = 1, sy = 1;
  cairo_surface_get_device_offset(surface, &dx, &dy);
  cairo_surface_get_device_scale(surface, &sx, &sy);
  detail::Placement p;
  p.surface = SurfaceNumber(surface);
  p.scale_x = sx * m.xx;
  p.scale_y = sy * m.yy;
  p.origin_x = sx * m.x0 + dx;
  p.origin_y = sy * m.y0 + dy;
  p.background = pixel::ClearWord(back.R, back.G, back.B, back.A);
  const double left = p.origin_x, top = p.origin_y;
  const double right = left + p.scale_x * std::max(width_, 0), bottom = top + p.scale_y * std::max(height_, 0);
  bool kept = cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE &&
              cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32 && m.xy == 0 && m.yx == 0 &&
              p.scale_x > 0 && p.scale_y > 0 && Whole(left) && Whole(top) && Whole(right) && Whole(bottom) &&
              cairo_get_operator(cr_) == CAIRO_OPERATOR_OVER;
  unsigned char* data = kept ? cairo_image_surface_get_data(surface) : nullptr;
  if (data) {
    p.area = {std::max(static_cast<int>(left), 0), std::max(static_cast<int>(top), 0),
              std::min(static_cast<int>(right), cairo_image_surface_get_width(surface)),
              std::min(static_cast<int>(bottom), cairo_image_surface_get_height(surface))};
    if (p.area.Empty()) p.area = {};
    // The clip, in pixels, must hold the area.
    std::unique_ptr<cairo_rectangle_list_t, decltype(&cairo_rectangle_list_destroy)> clip(
        cairo_copy_clip_rectangle_list(cr_), cairo_rectangle_list_destroy);
    if (clip->status != CAIRO_STATUS_SUCCESS || clip->num_rectangles > 1) {
      kept = false;
    } else if (clip->num_rectangles == 1 && !p.area.Empty()) {
      const cairo_rectangle_t& r = clip->rectangles[0];
      kept = r.x * p.scale_x + p.origin_x <= p.area.x0 && r.y * p.scale_y + p.origin_y <= p.area.y0 &&
             (r.x + r.width) * p.scale_x + p.origin_x >= p.area.x1 &&
             (r.y + r.height) * p.scale_y + p.origin_y >= p.area.y1;
    } else if (clip->num_rectangles == 0 && !p.area.Empty()) {
      kept = false;
    }
  }
  if (!kept || !data) {
    // Painted from scratch each time, as an ordinary graphics on the area filled with back
    // (within the clip, without anti-aliasing).
    history.Forget();
    cairo_save(cr_);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr_, back.R / 255.0, back.G / 255.0, back.B / 255.0, back.A / 255.0);
    cairo_rectangle(cr_, 0, 0, std::max(width_, 0), std::max(height_, 0));
    cairo_fill(cr_);
    cairo_restore(cr_);
    d.cairo_drew = d.surface != nullptr;
    return;
  }
  cairo_surface_flush(surface);
  d.history = &history;
  d.then = history.record_.get();
  p.unit = p.scale_x == 1 && p.scale_y == 1;
  if (p.unit) {
    // Boxes keep their fixed-point edges on the surface when pixels are written directly,
    // in user space otherwise.
    p.fixed_x = static_cast<int>(p.origin_x) - d.offset_x;
    p.fixed_y = static_cast<int>(p.origin_y) - d.offset_y;
  }
  d.record.valid = true;
  d.record.placement = p;
  d.surface = surface;
  d.canvas = pixel::Target{reinterpret_cast<std::uint32_t*>(data), cairo_image_surface_get_stride(surface) / 4,
                           p.area.x0, p.area.y0, p.area.x1, p.area.y1};
}

void CairoGraphics::SmoothingMode(host::SmoothingMode mode) {
  FinishRun();
  Graphics::SmoothingMode(mode);
}

void CairoGraphics::FillRectangle(const Brush& brush, const RectangleF& rect) {
  detail::CairoDrawing& d = *d_;
  detail::PaintRecord& r = d.record;
  d.drew = true;
  // Any other call ends a run, even one that paints nothing.
  bool continues = d.open && r.runs.back().kind == detail::RunKind::Fill &&
                   r.sources[r.runs.back().source].id == brush.Id();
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
  if (continues && left < r.shapes.back().right) {
    FinishRun();
    continues = false;
  }
  if (!continues) {
    // Fills between lines start a run each; the brush is looked up among the last few.
    const std::uint32_t source = d.BrushSource(brush);
    r.runs.push_back({detail::RunKind::Fill, detail::RunPath::Cairo, AntiAliased(), source,
                      static_cast<std::uint32_t>(r.shapes.size()), 0});
    d.open = true;
    d.all_on_edges = d.all_columns = true;
  }
  r.shapes.push_back({x0, y0, x1, y1, left, top, right, bottom, static_cast<std::uint32_t>(r.runs.size() - 1)});
  ++r.runs.back().count;
  const bool sides = OnPixelEdge(left) && OnPixelEdge(right);
  d.all_on_edges = d.all_on_edges && sides && OnPixelEdge(top) && OnPixelEdge(bottom);
  d.all_columns = d.all_columns && sides && right - left <= kWidestColumnBox * 256;
}

void CairoGraphics::DrawLine(const Pen& pen, int x1, int y1, int x2, int y2) {
  detail::CairoDrawing& d = *d_;
  detail::PaintRecord& r = d.record;
  d.drew = true;
  const bool continues = d.open && r.runs.back().kind == detail::RunKind::Line &&
                         r.sources[r.runs.back().source].id == pen.Id();
  if (!continues) FinishRun();
  double ax = x1 + 0.5, ay = y1 + 0.5, bx = x2 + 0.5, by = y2 + 0.5;
  if (!ClipLine(ax, ay, bx, by, -kMargin, -kMargin, width_ + kMargin, height_ + kMargin)) return;
  if (!continues) {
    // Lines between fills start a run each; the pen is looked up among the last few.
    const std::uint32_t source = d.PenSource(pen);
    r.runs.push_back({detail::RunKind::Line, detail::RunPath::Cairo, AntiAliased(), source,
                      static_cast<std::uint32_t>(r.shapes.size()), 0});
    d.open = true;
  }
  r.shapes.push_back({static_cast<double>(x1), static_cast<double>(y1), static_cast<double>(x2),
                      static_cast<double>(y2), 0, 0, 0, 0, static_cast<std::uint32_t>(r.runs.size() - 1)});
  ++r.runs.back().count;
}

void CairoGraphics::Cleared() {
  detail::CairoDrawing& d = *d_;
  const pixel::Target& t = d.target;
  if (!t.pixels || d.drew || d.history || t.x0 >= t.x1 || t.y0 >= t.y1) return;
  // The colour as the target holds it, whoever cleared it and however they rounded.
  d.batch.AssumeBackground(t.Row(t.y0)[t.x0], t.y1);
}

void CairoGraphics::Flush() { Finish(false); }

void CairoGraphics::Finish(bool last) {
  detail::CairoDrawing& d = *d_;
  FinishRun();
  if (d.history) {
    PaintRetained(last);
    return;
  }
  ReleaseBatchBrush();
  d.record.sources.clear();
  TellCairo();
}

// Closes the open run, choosing how it is painted from all of its shapes; an ordinary
// graphics paints it at once.
void CairoGraphics::FinishRun() {
  detail::CairoDrawing& d = *d_;
  if (!d.open) return;
  d.open = false;
  detail::PaintRecord& r = d.record;
  detail::Run& run = r.runs.back();
  if (run.kind == detail::RunKind::Fill) {
    const bool direct = d.target.pixels && r.sources[run.source].pixels;
    if (direct && run.count == 1 && d.all_on_edges)
      run.path = detail::RunPath::Batch;
    else if (direct && d.all_columns && (run.anti_aliased || d.all_on_edges))  // edges: alike either way
      run.path = detail::RunPath::Columns;
    else
      run.path = detail::RunPath::Cairo;
  } else {
    const detail::Shape& s = r.shapes[run.first];
    const bool along = (s.y0 == s.y1) != (s.x0 == s.x1);
    run.path = d.target.pixels && run.count == 1 && along ? detail::RunPath::LineDirect : detail::RunPath::Cairo;
  }
  if (d.history) return;
  PaintRun(r.runs.size() - 1);
  r.runs.clear();
  r.shapes.clear();
}

void CairoGraphics::PaintRun(std::size_t run) {
  detail::CairoDrawing& d = *d_;
  const detail::Run& r = d.record.runs[run];
  // Repainting part of a frame, a run far from every pixel being repainted changes nothing.
  if (const pixel::Mask* mask = d.canvas.mask) {
    d.clip_run = false;
    if (r.path == detail::RunPath::Cairo) {
      const detail::CairoDrawing::CairoRun& c = d.cairo_runs[run];
      if (!c.whole && !c.taken) return;
      if (c.whole) {
        mask->Boxes(c.bounds, d.boxes);
        if (d.boxes.empty()) return;
        d.clip_run = true;
      }
    } else if (r.path == detail::RunPath::Columns) {
      const pixel::Bounds b = RunBounds(run).outer;
      int y0 = b.y0, y1 = b.y1;
      if (!mask->Narrow(b.x0, y0, b.x1, y1)) return;
    }
  }
  if (r.kind == detail::RunKind::Fill)
    PaintFills(run);
  else
    PaintLines(run);
}

// The pixels a run may paint, and whether all its shapes' edges lie on pixel edges.
detail::Footprint CairoGraphics::RunBounds(std::size_t run) const {
  const detail::CairoDrawing& d = *d_;
  const detail::Run& r = d.record.runs[run];
  detail::Footprint all{{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}, {}, true};
  for (std::uint32_t i = r.first; i < r.first + r.count; ++i) {
    const detail::Footprint f = detail::FootprintOf(r.kind, d.record.shapes[i], d.record.placement);
    if (f.outer.Empty()) continue;
    all.outer = {std::min(all.outer.x0, f.outer.x0), std::min(all.outer.y0, f.outer.y0),
                 std::max(all.outer.x1, f.outer.x1), std::max(all.outer.y1, f.outer.y1)};
    all.whole = all.whole && f.whole;
  }
  if (all.outer.x0 > all.outer.x1) all.outer = {};
  return all;
}

// Runs Cairo paints with edges inside pixels are painted whole: each that reaches a pixel
// being repainted adds all the pixels it may paint, until no more do.
void CairoGraphics::TakeCairoRuns(pixel::Mask& mask) {
  detail::CairoDrawing& d = *d_;
  const detail::PaintRecord& now = d.record;
  d.cairo_runs.assign(now.runs.size(), {});
  bool any = false;
  for (std::size_t i = 0; i < now.runs.size(); ++i) {
    if (now.runs[i].path != detail::RunPath::Cairo) continue;
    const detail::Footprint f = RunBounds(i);
    d.cairo_runs[i].bounds = f.outer;
    d.cairo_runs[i].whole = f.whole;
    any = any || !f.whole;
  }
  for (bool grew = any; grew;) {
    grew = false;
    for (std::size_t i = 0; i < now.runs.size(); ++i) {
      detail::CairoDrawing::CairoRun& c = d.cairo_runs[i];
      if (now.runs[i].path != detail::RunPath::Cairo || c.whole || c.taken || c.bounds.Empty() ||
          !mask.Any(c.bounds.x0, c.bounds.y0, c.bounds.x1, c.bounds.y1))
        continue;
      c.taken = grew = true;
      const detail::Run& r = now.runs[i];
      for (std::uint32_t s = r.first; s < r.first + r.count; ++s) {
        const pixel::Bounds o = detail::FootprintOf(r.kind, now.shapes[s], now.placement).outer;
        mask.Add(o.x0, o.y0, o.x1, o.y1);
      }
    }
  }
}

void CairoGraphics::PaintFills(std::size_t run) {
  detail::CairoDrawing& d = *d_;
  const detail::Run& r = d.record.runs[run];
  const detail::Source& source = d.record.sources[r.source];
  const std::span<const detail::Shape> shapes(d.record.shapes.data() + r.first, r.count);
  switch (r.path) {
    case detail::RunPath::Batch: {
      const auto& s = shapes.front();
      BatchFill(r.source, s.left >> 8, s.top >> 8, s.right >> 8, s.bottom >> 8);
      return;
    }
    case detail::RunPath::Columns:
      PaintBatch();
      d.batch.ForgetBackground();
      BeforeDirect();
      PaintColumnBoxes(d.target, shapes, source.pixels->Colours(d.offset_y));
      d.pixels_written = true;
      return;
    default:
      break;
  }
  BeforeCairo();
  ClipRun();
  cairo_set_antialias(cr_, r.anti_aliased ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  cairo_new_path(cr_);
  for (const auto& s : shapes) cairo_rectangle(cr_, s.x0, s.y0, s.x1 - s.x0, s.y1 - s.y0);
  cairo_set_source(cr_, source.pattern.get());
  cairo_fill(cr_);
  UnclipRun();
}

void CairoGraphics::PaintLines(std::size_t run) {
  detail::CairoDrawing& d = *d_;
  const detail::Run& r = d.record.runs[run];
  const detail::Source& source = d.record.sources[r.source];
  const std::span<const detail::Shape> shapes(d.record.shapes.data() + r.first, r.count);
  if (r.path == detail::RunPath::LineDirect) {
    // With square caps, a one-pixel line between pixel centres covers whole pixels: from
    // one end pixel to the other, both included.
    const auto& s = shapes.front();
    const pixel::Target& t = d.target;
    const std::int64_t x1 = static_cast<std::int64_t>(s.x0) + d.offset_x;
    const std::int64_t y1 = static_cast<std::int64_t>(s.y0) + d.offset_y;
    const std::int64_t x2 = static_cast<std::int64_t>(s.x1) + d.offset_x;
    const std::int64_t y2 = static_cast<std::int64_t>(s.y1) + d.offset_y;
    if (y1 == y2) {
      const std::int64_t left = std::max<std::int64_t>(std::min(x1, x2), t.x0);
      const std::int64_t right = std::min<std::int64_t>(std::max(x1, x2) + 1, t.x1);
      if (y1 < t.y0 || y1 >= t.y1 || left >= right) return;
      if (t.mask) {
        BeforeDirect();
        pixel::FillRect(t, static_cast<int>(left), static_cast<int>(y1), static_cast<int>(right),
                        static_cast<int>(y1) + 1, pixel::RowColours{source.premultiplied, {}});
        d.pixels_written = true;
        return;
      }
      if (d.batch.LinesFull()) PaintBatch();
      d.batch.AddLine(static_cast<int>(y1), static_cast<int>(left), static_cast<int>(right), source.premultiplied);
      return;
    }
    const std::int64_t top = std::max<std::int64_t>(std::min(y1, y2), t.y0);
    const std::int64_t bottom = std::min<std::int64_t>(std::max(y1, y2) + 1, t.y1);
    if (x1 < t.x0 || x1 >= t.x1 || top >= bottom) return;
    PaintBatch();
    d.batch.ForgetBackground();
    BeforeDirect();
    pixel::FillRect(t, static_cast<int>(x1), static_cast<int>(top), static_cast<int>(x1) + 1, static_cast<int>(bottom),
                    pixel::RowColours{source.premultiplied, {}});
    d.pixels_written = true;
    return;
  }
  BeforeCairo();
  ClipRun();
  cairo_set_antialias(cr_, r.anti_aliased ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  cairo_new_path(cr_);
  for (const auto& s : shapes) {
    double ax = s.x0 + 0.5, ay = s.y0 + 0.5, bx = s.x1 + 0.5, by = s.y1 + 0.5;
    ClipLine(ax, ay, bx, by, -kMargin, -kMargin, width_ + kMargin, height_ + kMargin);
    cairo_move_to(cr_, ax, ay);
    cairo_line_to(cr_, bx, by);
  }
  const Color c = source.colour;
  cairo_set_source_rgba(cr_, c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0);
  cairo_set_line_width(cr_, 1.0);
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_SQUARE);
  cairo_stroke(cr_);
  UnclipRun();
}

// Clears and repaints the pixels where this painting may differ from the one the frame
// holds, then hands the painting to the history (and, unless it is the last flush, keeps a
// copy to go on with).
void CairoGraphics::PaintRetained(bool last) {
  detail::CairoDrawing& d = *d_;
  detail::PaintRecord& now = d.record;
  detail::PaintRecord& then = *d.then;
  pixel::Mask& mask = now.repainted;
  mask.Reset(now.placement.area);
  // Room for a partial repaint's bookkeeping even in frames repainted whole, so that the first
  // frame repainted in part allocates nothing either.
  d.cairo_runs.reserve(now.runs.size());
  // Working out where shapes changed and repainting just there costs, a changed shape, about
  // as much as repainting kPixelsAChange pixels whole (a moving scope's dots, narrow bars that
  // all move on a small frame): past that a frame is repainted whole, unless it is so small
  // that either costs next to nothing.
  const pixel::Bounds& area = now.placement.area;
  const std::size_t pixels = static_cast<std::size_t>(area.x1 - area.x0) * static_cast<std::size_t>(area.y1 - area.y0);
  const bool whole = !then.valid || !(then.placement == now.placement) ||
                     (pixels >= kSmallestWholeByCount && detail::CountChanged(then, now) * kPixelsAChange > pixels);
  // A whole repaint leaves the mask empty: setting every bit of it would cost a tenth of
  // the repaint.
  now.repainted_all = whole;
  if (!whole) {
    detail::AddDifferences(then, now, mask);
    if (!mask.Empty()) TakeCairoRuns(mask);
  }
  if (whole || !mask.Empty()) {
    BeforeDirect();
    d.canvas.mask = whole ? nullptr : &mask;
    pixel::Clear(d.canvas, now.placement.background);
    d.pixels_written = true;
    if (d.target.pixels) {
      d.target.mask = d.canvas.mask;
      // Whole-pixel shapes store the pixels they are first to reach, as on a cleared image.
      if (!d.target.mask) d.batch.AssumeBackground(now.placement.background, d.target.y1);
    }
    for (std::size_t i = 0; i < now.runs.size(); ++i) PaintRun(i);
    ReleaseBatchBrush();
    d.batch.ForgetBackground();
    d.target.mask = d.canvas.mask = nullptr;
    TellCairo();
  }
  // After an earlier flush, the history's repaint is what this graphics repainted in all.
  if (d.flushed && !now.repainted_all) {
    if (then.repainted_all)
      now.repainted_all = true;
    else
      mask.Add(then.repainted);
  }
  std::swap(then, now);
  if (last) {
    now.Clear();
  } else {
    now.CopyPainting(then);
    d.flushed = true;
  }
}

// A run Cairo paints into part of a frame is clipped to the pixels being repainted.
void CairoGraphics::ClipRun() {
  detail::CairoDrawing& d = *d_;
  if (!d.canvas.mask || !d.clip_run) return;
  const detail::Placement& p = d.record.placement;
  cairo_save(cr_);
  cairo_new_path(cr_);
  for (const pixel::Bounds& b : d.boxes)
    cairo_rectangle(cr_, (b.x0 - p.origin_x) / p.scale_x, (b.y0 - p.origin_y) / p.scale_y, (b.x1 - b.x0) / p.scale_x,
                    (b.y1 - b.y0) / p.scale_y);
  cairo_clip(cr_);
}

void CairoGraphics::UnclipRun() {
  detail::CairoDrawing& d = *d_;
  if (!d.canvas.mask || !d.clip_run) return;
  cairo_restore(cr_);
}

void CairoGraphics::BatchFill(std::uint32_t source, int x0, int y0, int x1, int y1) {
  detail::CairoDrawing& d = *d_;
  const pixel::Target& t = d.target;
  x0 = std::max(x0, t.x0);
  y0 = std::max(y0, t.y0);
  x1 = std::min(x1, t.x1);
  y1 = std::min(y1, t.y1);
  if (x0 >= x1 || y0 >= y1) return;
  if (t.mask) {
    // Repainting part of a frame, the few pixels of each box being repainted are composited
    // at once, in the order of the calls: gathering them in rows would cost more than it saves.
    BeforeDirect();
    pixel::FillRect(t, x0, y0, x1, y1, d.record.sources[source].pixels->Colours(d.offset_y));
    d.pixels_written = true;
    return;
  }
  if (d.batch_source != source) {
    ReleaseBatchBrush();
    d.batch_source = source;
    d.batch.FillColours(d.record.sources[source].pixels->Colours(d.offset_y));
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
  d.batch_source = kNoSource;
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
