// What a frame kept from paint to paint holds, so that painting it again repaints only where
// the new painting differs: how the painting it shows was drawn.
#pragma once

#include "cxx_standard.h"
#include <ZembraFunctions/push_macros.h>

#include <memory>
#include <vector>

#include "geometry.h"
#include <ZembraFunctions/export.h>

namespace ZembraFunctions::host {

namespace detail {
struct PaintRecord;
}

/// The painting a frame holds, as a retained CairoGraphics drew it there (cairo_graphics.h).
///
/// A frame owner keeps one history per frame it paints again and again, and hands both to
/// each CairoGraphics that paints the frame. A history belongs to its one frame: before it is
/// used with another, or once anything else drew on the frame's area, Forget() it. Like the
/// graphics, it belongs to one thread at a time. Movable; a moved-from history is empty.
class ZF_EXPORT PaintHistory {
 public:
  PaintHistory();
  ~PaintHistory();
  /// Takes the other's painting; the other is left empty.
  PaintHistory(PaintHistory&&) noexcept;
  /// Takes the other's painting, forgetting its own; the other is left empty.
  PaintHistory& operator=(PaintHistory&&) noexcept;
  PaintHistory(const PaintHistory&) = delete;
  PaintHistory& operator=(const PaintHistory&) = delete;

  /// Forgets the painting: the next one paints all of the area.
  void Forget();
  /// Whether it holds a painting the next one can be compared with.
  bool Empty() const;

  /// The boxes of pixels of the frame's surface the last painting repainted, in rows from
  /// top to bottom: outside them the frame is as it was before. All of the area after a
  /// painting that could not be compared; none before any.
  void Repainted(std::vector<Rectangle>& boxes) const;

  /// The boxes of pixels of the surface where the paintings two histories hold may differ,
  /// in rows from top to bottom; outside them both frames show the same pixels. For an owner
  /// that paints two frames in turns and shows one while it paints the other. All of the
  /// area of either when they cannot be compared (one is empty, or they were painted with
  /// other sizes, placements or backgrounds).
  static void Differences(const PaintHistory& a, const PaintHistory& b, std::vector<Rectangle>& boxes);

 private:
  friend class CairoGraphics;
  std::unique_ptr<detail::PaintRecord> record_;
};

}  // namespace ZembraFunctions::host

#include <ZembraFunctions/pop_macros.h>
