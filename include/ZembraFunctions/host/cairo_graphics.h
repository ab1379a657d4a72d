// A Graphics that paints pixels through Cairo, onto an Image or any Cairo context.
#pragma once

#include "cxx_standard.h"
#include <ZembraFunctions/push_macros.h>

#include <memory>

#include "graphics.h"
#include "image.h"
#include <ZembraFunctions/export.h>

typedef struct _cairo cairo_t;

namespace ZembraFunctions::host {

namespace detail {
struct CairoDrawing;
}

/// Consecutive fills with one brush, and consecutive lines with one pen, are collected and
/// drawn together; everything is on the target once Flush() or the destructor has run.
/// A fill that does not lie wholly right of the one before starts a new run, so every fill
/// blends over the earlier ones as if drawn alone; overlapping lines in one run are painted
/// once. Any other call ends the run, even one that paints nothing.
/// On an ARGB32 image surface, shapes whose pixel coverage is exact without a rasteriser
/// (fills and lines on pixel edges, runs of narrow anti-aliased boxes) are composited
/// directly, to the same pixels Cairo would paint; everything else goes through Cairo.
class ZF_EXPORT CairoGraphics final : public Graphics {
 public:
  /// Draws on the context's target, in the area from (0, 0) to (width, height) of its user
  /// space, within the context's own clip: every pixel outside stays as it was.
  CairoGraphics(cairo_t* cr, int width, int height);
  /// Draws on the image.
  explicit CairoGraphics(Image& image);
  ~CairoGraphics() override;
  CairoGraphics(const CairoGraphics&) = delete;
  CairoGraphics& operator=(const CairoGraphics&) = delete;

  using Graphics::SmoothingMode;
  void SmoothingMode(host::SmoothingMode mode) override;
  using Graphics::FillRectangle;
  void FillRectangle(const Brush& brush, const RectangleF& rect) override;
  void DrawLine(const Pen& pen, int x1, int y1, int x2, int y2) override;

  /// Puts everything drawn so far on the target.
  void Flush();

  /// Tells the graphics that every pixel it may draw on holds one colour, as a target just
  /// cleared does. Whole-pixel fills and lines then store the pixels they are first to reach
  /// instead of blending over them, to the same result. Only before anything is drawn; a
  /// claim that is not true paints wrong pixels. Ignored once something was drawn, and where
  /// nothing is composited directly.
  void Cleared();

 private:
  ZF_NO_EXPORT void FindPixels(bool may_be_clipped);
  ZF_NO_EXPORT void FinishRun();
  ZF_NO_EXPORT void FinishFills();
  ZF_NO_EXPORT void FinishLines();
  ZF_NO_EXPORT void BatchFill(int x0, int y0, int x1, int y1);
  ZF_NO_EXPORT void PaintBatch();
  ZF_NO_EXPORT void ReleaseBatchBrush();
  ZF_NO_EXPORT void BeforeDirect();
  ZF_NO_EXPORT void BeforeCairo();
  ZF_NO_EXPORT void TellCairo();

  cairo_t* cr_;
  int width_, height_;
  std::unique_ptr<detail::CairoDrawing> d_;
};

}  // namespace ZembraFunctions::host

#include <ZembraFunctions/pop_macros.h>
