// Where two paintings differ, worked out from their shapes alone.
//
// A pixel's colour is made by the shapes that reach it, in their order, each with its
// coverage of the pixel, its brush's colour there and, within a run, the other shapes of
// the run that reach it too (a run paints the union of its shapes once). The shapes of both
// paintings are matched in order. Where a shape and its match have alike brushes, runs
// starting at the same shape and painted the same way, only pixels whose coverage differs
// can change: those either may reach but not both cover wholly. Otherwise everything either
// may reach can change. A shape without a match can change everything it may reach.
#include "paint_record.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace ZembraFunctions::host::detail {
namespace {

// Cairo rounds edges to 1/256 of a pixel, a corner and a size each on its own: an edge off
// a pixel edge may lie this much to either side.
constexpr double kSlack = 1.0 / 64;

// One edge of a shape in pixels of the surface, clamped near the area so it fits an int.
struct Edge {
  double at;
  bool whole;
};
Edge ToPixels(double user, double scale, double origin, int low, int high) {
  const double at = std::clamp(user * scale + origin, low - 2.0, high + 2.0);
  return {at, at == std::floor(at)};
}

int Floor(double v) { return static_cast<int>(std::floor(v)); }
int Ceil(double v) { return static_cast<int>(std::ceil(v)); }

// The footprint of [x0, x1) × [y0, y1) in user space.
Footprint BoxFootprint(double x0, double y0, double x1, double y1, const Placement& p) {
  const pixel::Bounds& a = p.area;
  const Edge l = ToPixels(x0, p.scale_x, p.origin_x, a.x0, a.x1), r = ToPixels(x1, p.scale_x, p.origin_x, a.x0, a.x1);
  const Edge t = ToPixels(y0, p.scale_y, p.origin_y, a.y0, a.y1), b = ToPixels(y1, p.scale_y, p.origin_y, a.y0, a.y1);
  auto low_out = [](Edge e) { return e.whole ? static_cast<int>(e.at) : Floor(e.at - kSlack); };
  auto low_in = [](Edge e) { return e.whole ? static_cast<int>(e.at) : Ceil(e.at + kSlack); };
  auto high_out = [](Edge e) { return e.whole ? static_cast<int>(e.at) : Ceil(e.at + kSlack); };
  auto high_in = [](Edge e) { return e.whole ? static_cast<int>(e.at) : Floor(e.at - kSlack); };
  Footprint f;
  f.outer = {low_out(l), low_out(t), high_out(r), high_out(b)};
  f.inner = {low_in(l), low_in(t), high_in(r), high_in(b)};
  f.whole = l.whole && r.whole && t.whole && b.whole;
  return f;
}

// The part of box outside `hole`, as up to four boxes.
void AddOutside(pixel::Mask& mask, const pixel::Bounds& box, const pixel::Bounds& hole) {
  const pixel::Bounds h{std::max(hole.x0, box.x0), std::max(hole.y0, box.y0), std::min(hole.x1, box.x1),
                        std::min(hole.y1, box.y1)};
  if (h.Empty()) {
    mask.Add(box.x0, box.y0, box.x1, box.y1);
    return;
  }
  mask.Add(box.x0, box.y0, box.x1, h.y0);
  mask.Add(box.x0, h.y1, box.x1, box.y1);
  mask.Add(box.x0, h.y0, h.x0, h.y1);
  mask.Add(h.x1, h.y0, box.x1, h.y1);
}

void AddOuter(pixel::Mask& mask, RunKind kind, const Shape& shape, const Placement& placement) {
  const pixel::Bounds o = FootprintOf(kind, shape, placement).outer;
  mask.Add(o.x0, o.y0, o.x1, o.y1);
}

}  // namespace

void PaintRecord::Clear() {
  valid = false;
  sources.clear();
  runs.clear();
  shapes.clear();
}

void PaintRecord::CopyPainting(const PaintRecord& other) {
  valid = other.valid;
  placement = other.placement;
  sources.resize(other.sources.size());
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const Source& from = other.sources[i];
    Source& to = sources[i];
    to.key = from.key;
    to.id = from.id;
    to.pattern.reset(from.pattern ? cairo_pattern_reference(from.pattern.get()) : nullptr);
    to.pixels = from.pixels;
    to.colour = from.colour;
    to.premultiplied = from.premultiplied;
  }
  runs = other.runs;
  shapes = other.shapes;
}

// At a scale of 1 the edges are known exactly, in whole pixels or Cairo's fixed point.
Footprint UnitFootprint(RunKind kind, const Shape& s, const Placement& p) {
  Footprint f;
  if (kind == RunKind::Fill) {
    const std::int32_t l = s.left + p.fixed_x * 256, t = s.top + p.fixed_y * 256;
    const std::int32_t r = s.right + p.fixed_x * 256, b = s.bottom + p.fixed_y * 256;
    f.outer = {l >> 8, t >> 8, (r + 255) >> 8, (b + 255) >> 8};
    f.inner = {(l + 255) >> 8, (t + 255) >> 8, r >> 8, b >> 8};
    f.whole = ((l | t | r | b) & 255) == 0;
    return f;
  }
  const pixel::Bounds& a = p.area;
  auto x = [&](double v) {
    return static_cast<int>(std::clamp(v + p.origin_x, a.x0 - 2.0, a.x1 + 2.0));
  };
  auto y = [&](double v) {
    return static_cast<int>(std::clamp(v + p.origin_y, a.y0 - 2.0, a.y1 + 2.0));
  };
  const double left = std::min(s.x0, s.x1), right = std::max(s.x0, s.x1);
  const double top = std::min(s.y0, s.y1), bottom = std::max(s.y0, s.y1);
  if ((top == bottom) != (left == right)) {
    f.outer = f.inner = {x(left), y(top), x(right + 1), y(bottom + 1)};
    f.whole = true;
  } else {
    f.outer = {x(left - 1), y(top - 1), x(right + 2), y(bottom + 2)};
  }
  return f;
}

Footprint FootprintOf(RunKind kind, const Shape& s, const Placement& p) {
  if (p.unit) return UnitFootprint(kind, s, p);
  if (kind == RunKind::Fill) return BoxFootprint(s.x0, s.y0, s.x1, s.y1, p);
  const double left = std::min(s.x0, s.x1), right = std::max(s.x0, s.x1);
  const double top = std::min(s.y0, s.y1), bottom = std::max(s.y0, s.y1);
  // A one-pixel line through pixel centres with square caps covers whole pixels when it runs
  // along a row or a column, its end pixels included.
  if ((top == bottom) != (left == right)) return BoxFootprint(left, top, right + 1, bottom + 1, p);
  // A slanted line, or a dot: its caps reach less than a pixel beyond the end pixels.
  Footprint f = BoxFootprint(left - 1, top - 1, right + 2, bottom + 2, p);
  f.inner = {};
  f.whole = false;
  return f;
}

std::size_t CountChanged(const PaintRecord& then, const PaintRecord& now) {
  const std::size_t common = std::min(then.shapes.size(), now.shapes.size());
  std::size_t changed = std::max(then.shapes.size(), now.shapes.size()) - common;
  for (std::size_t i = 0; i < common; ++i) {
    const Shape& a = then.shapes[i];
    const Shape& b = now.shapes[i];
    if (a.x0 != b.x0 || a.y0 != b.y0 || a.x1 != b.x1 || a.y1 != b.y1) {
      ++changed;
      continue;
    }
    const Run& ra = then.runs[a.run];
    const Run& rb = now.runs[b.run];
    changed += !(ra.kind == rb.kind && ra.first == rb.first && ra.path == rb.path &&
                 ra.anti_aliased == rb.anti_aliased && then.sources[ra.source].key == now.sources[rb.source].key);
  }
  return changed;
}

void AddDifferences(const PaintRecord& then, const PaintRecord& now, pixel::Mask& mask) {
  const Placement& placement = now.placement;
  const std::size_t common = std::min(then.shapes.size(), now.shapes.size());
  for (std::size_t i = 0; i < common; ++i) {
    const Shape& a = then.shapes[i];
    const Shape& b = now.shapes[i];
    const Run& ra = then.runs[a.run];
    const Run& rb = now.runs[b.run];
    const bool same_geometry = a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
    const bool same_run = ra.kind == rb.kind && ra.first == rb.first && ra.path == rb.path &&
                          then.sources[ra.source].key == now.sources[rb.source].key;
    if (same_run && same_geometry && ra.anti_aliased == rb.anti_aliased) continue;
    if (!same_run) {
      AddOuter(mask, ra.kind, a, placement);
      AddOuter(mask, rb.kind, b, placement);
      continue;
    }
    const Footprint fa = FootprintOf(ra.kind, a, placement), fb = FootprintOf(rb.kind, b, placement);
    if (ra.anti_aliased != rb.anti_aliased && !(fa.whole && fb.whole)) {
      mask.Add(fa.outer.x0, fa.outer.y0, fa.outer.x1, fa.outer.y1);
      mask.Add(fb.outer.x0, fb.outer.y0, fb.outer.x1, fb.outer.y1);
      continue;
    }
    if (same_geometry) continue;
    const pixel::Bounds both{std::max(fa.inner.x0, fb.inner.x0), std::max(fa.inner.y0, fb.inner.y0),
                             std::min(fa.inner.x1, fb.inner.x1), std::min(fa.inner.y1, fb.inner.y1)};
    AddOutside(mask, fa.outer, both);
    AddOutside(mask, fb.outer, both);
  }
  for (std::size_t i = common; i < then.shapes.size(); ++i)
    AddOuter(mask, then.runs[then.shapes[i].run].kind, then.shapes[i], placement);
  for (std::size_t i = common; i < now.shapes.size(); ++i)
    AddOuter(mask, now.runs[now.shapes[i].run].kind, now.shapes[i], placement);
}

}  // namespace ZembraFunctions::host::detail
