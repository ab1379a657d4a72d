// A Graphics that paints pixels through Cairo, onto an Image or any Cairo context.
#pragma once

#include "cxx_standard.h"
#include <ZembraFunctions/push_macros.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "graphics.h"
#include "image.h"
#include "paint_history.h"
#include <ZembraFunctions/export.h>

typedef struct _cairo cairo_t;

namespace ZembraFunctions::host {

namespace detail {
struct CairoDrawing;
struct Footprint;
}  // namespace detail
namespace pixel {
class Mask;
}

/// Consecutive fills with one brush, and consecutive lines with one pen, are collected and
/// drawn together; everything is on the target once Flush() or the destructor has run.
/// A fill that does not lie wholly right of the one before starts a new run, so every fill
/// blends over the earlier ones as if drawn alone; overlapping lines in one run are painted
/// once. Any other call ends the run, even one that paints nothing.
/// On an ARGB32 image surface, shapes whose pixel coverage is exact without a rasteriser
/// (fills and lines on pixel edges, runs of narrow anti-aliased boxes) are composited
/// directly, to the same pixels Cairo would paint; everything else goes through Cairo.
///
/// A retained graphics (made with a PaintHistory) paints a frame that is kept from paint to
/// paint: it collects every call and paints nothing until Flush() or the destructor, which
/// clear to the background and repaint only the pixels where this painting may differ from
/// the one the history holds, or all of the area when the history is empty or was painted
/// with another size, placement or background. The pixels come out exactly as clearing the
/// area to the background (as Image::Clear does) and painting it from scratch leaves them,
/// and the history then holds this painting. Frames whose painting hardly changes (bars that
/// move a little, dots that wander) so cost in proportion to what changed, not to their area.
class ZF_EXPORT CairoGraphics final : public Graphics {
 public:
  /// Draws on the context's target, in the area from (0, 0) to (width, height) of its user
  /// space, within the context's own clip: every pixel outside stays as it was.
  CairoGraphics(cairo_t* cr, int width, int height);
  /// Draws on the image.
  explicit CairoGraphics(Image& image);
  /// Paints the image, which holds the painting history tells of, over back; retained.
  CairoGraphics(Image& image, Color back, PaintHistory& history);
  /// Paints the area from (0, 0) to (width, height) of the context's user space over back,
  /// where the painting history tells of lies; retained. Only an ARGB32 image surface, a
  /// user space scaled without rotation so that the area's edges lie on pixel edges, and a
  /// clip that leaves all of the area are kept: on any other, each painting fills the area
  /// with back (without anti-aliasing, within the clip) and paints all of it, and the
  /// history is forgotten.
  CairoGraphics(cairo_t* cr, int width, int height, Color back, PaintHistory& history);
  ~CairoGraphics() override;
  CairoGraphics(const CairoGraphics&) = delete;
  CairoGraphics& operator=(const CairoGraphics&) = delete;

  using Graphics::SmoothingMode;
  void SmoothingMode(host::SmoothingMode mode) override;
  using Graphics::FillRectangle;
  void FillRectangle(const Brush& brush, const RectangleF& rect) override;
  void DrawLine(const Pen& pen, int x1, int y1, int x2, int y2) override;

  /// Puts everything drawn so far on the target; a retained graphics paints what changed,
  /// and its history holds the painting so far, which the calls after go on with.
  void Flush();

  /// Tells the graphics that every pixel it may draw on holds one colour, as a target just
  /// cleared does. Whole-pixel fills and lines then store the pixels they are first to reach
  /// instead of blending over them, to the same result. Only before anything is drawn; a
  /// claim that is not true paints wrong pixels. Ignored once something was drawn, where
  /// nothing is composited directly, and by a retained graphics, which clears for itself.
  void Cleared();

 private:
  ZF_NO_EXPORT void FindPixels(bool may_be_clipped);
  ZF_NO_EXPORT void Retain(Color back, PaintHistory& history);
  ZF_NO_EXPORT void FinishRun();
  ZF_NO_EXPORT void PaintRun(std::size_t run);
  ZF_NO_EXPORT void PaintFills(std::size_t run);
  ZF_NO_EXPORT void PaintLines(std::size_t run);
  ZF_NO_EXPORT void PaintRetained(bool last);
  ZF_NO_EXPORT detail::Footprint RunBounds(std::size_t run) const;
  ZF_NO_EXPORT void TakeCairoRuns(pixel::Mask& mask);
  ZF_NO_EXPORT void ClipRun();
  ZF_NO_EXPORT void UnclipRun();
  ZF_NO_EXPORT void BatchFill(std::uint32_t source, int x0, int y0, int x1, int y1);
  ZF_NO_EXPORT void PaintBatch();
  ZF_NO_EXPORT void ReleaseBatchBrush();
  ZF_NO_EXPORT void BeforeDirect();
  ZF_NO_EXPORT void BeforeCairo();
  ZF_NO_EXPORT void TellCairo();
  ZF_NO_EXPORT void Finish(bool last);

  cairo_t* cr_;
  int width_, height_;
  std::unique_ptr<detail::CairoDrawing> d_;
};

}  // namespace ZembraFunctions::host

#include <ZembraFunctions/pop_macros.h>
