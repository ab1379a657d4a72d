/*
 * Answers which boxes a kept painting last repainted and where two paintings differ. Both
 * questions end in a pixel mask that is cut into boxes, unless a whole area is the answer. A
 * history without a valid record counts as empty, and results replace what the caller's vector
 * held.
 */
#include <ZembraFunctions/host/paint_history.h>

#include <algorithm>

#include "paint_record.h"

namespace ZembraFunctions::host {
namespace {

void ToRectangles(const std::vector<pixel::Bounds>& bounds, std::vector<Rectangle>& boxes) {
  boxes.clear();
  for (const pixel::Bounds& b : bounds) boxes.push_back(Rectangle{b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0});
}

// Placed alike on surfaces of their own: the paintings of two frames painted in turns.
bool Alike(const detail::Placement& a, const detail::Placement& b) {
  // Only the surface number is overwritten in the copy, so area, scale, origin and background must
  // still match.
  detail::Placement c = b;
  c.surface = a.surface;
  return a == c;
}

}  // namespace

PaintHistory::PaintHistory() = default;
PaintHistory::~PaintHistory() = default;
PaintHistory::PaintHistory(PaintHistory&&) noexcept = default;
PaintHistory& PaintHistory::operator=(PaintHistory&&) noexcept = default;

void PaintHistory::Forget() {
  if (record_) record_->Clear();
}

bool PaintHistory::Empty() const { return !record_ || !record_->valid; }

void PaintHistory::Repainted(std::vector<Rectangle>& boxes) const {
  boxes.clear();
  if (Empty()) return;
  if (record_->repainted_all) {
    const pixel::Bounds& a = record_->placement.area;
    if (!a.Empty()) boxes.push_back(Rectangle{a.x0, a.y0, a.x1 - a.x0, a.y1 - a.y0});
    return;
  }
  // Kept per thread so that repeated calls reuse the storage.
  thread_local std::vector<pixel::Bounds> bounds;
  record_->repainted.Boxes(record_->repainted.Area(), bounds);
  ToRectangles(bounds, boxes);
}

void PaintHistory::Differences(const PaintHistory& a, const PaintHistory& b, std::vector<Rectangle>& boxes) {
  boxes.clear();
  if (a.Empty() && b.Empty()) return;
  if (a.Empty() || b.Empty() || !Alike(a.record_->placement, b.record_->placement)) {
    // Without comparable paintings the answer is one box around both areas, gap included: columns
    // 0 to 10 and 20 to 30 give 0 to 30.
    pixel::Bounds all;
    for (const PaintHistory* h : {&a, &b}) {
      if (h->Empty()) continue;
      const pixel::Bounds& area = h->record_->placement.area;
      if (area.Empty()) continue;
      all = all.Empty() ? area
                        : pixel::Bounds{std::min(all.x0, area.x0), std::min(all.y0, area.y0), std::max(all.x1, area.x1),
                                        std::max(all.y1, area.y1)};
    }
    if (!all.Empty()) boxes.push_back(Rectangle{all.x0, all.y0, all.x1 - all.x0, all.y1 - all.y0});
    return;
  }
  thread_local pixel::Mask mask;
  thread_local std::vector<pixel::Bounds> bounds;
  // AddDifferences only adds, so the mask must start clear; the placements are alike, so b's area
  // serves for both.
  mask.Reset(b.record_->placement.area);
  detail::AddDifferences(*a.record_, *b.record_, mask);
  mask.Boxes(mask.Area(), bounds);
  ToRectangles(bounds, boxes);
}

}  // namespace ZembraFunctions::host
