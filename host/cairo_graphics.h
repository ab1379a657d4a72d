// A Graphics that paints pixels through Cairo, onto an Image or any Cairo context.
#pragma once

#include <cstdint>

#include "graphics.h"
#include "image.h"
#include "zf_export.h"

typedef struct _cairo cairo_t;

namespace ZembraFunctions::host {

// Consecutive fills with one brush, and consecutive lines with one pen, are collected and
// drawn together; everything is on the target once Flush() or the destructor has run.
// Overlapping fills in one such run are painted once, not blended over each other.
class ZF_EXPORT CairoGraphics final : public Graphics {
 public:
  // Draws on the context's target; width and height bound the drawing area, in user units.
  CairoGraphics(cairo_t* cr, int width, int height);
  // Draws on the image.
  explicit CairoGraphics(Image& image);
  ~CairoGraphics() override;
  CairoGraphics(const CairoGraphics&) = delete;
  CairoGraphics& operator=(const CairoGraphics&) = delete;

  using Graphics::SmoothingMode;
  void SmoothingMode(host::SmoothingMode mode) override;
  using Graphics::FillRectangle;
  void FillRectangle(const Brush& brush, const RectangleF& rect) override;
  void DrawLine(const Pen& pen, int x1, int y1, int x2, int y2) override;

  void Flush();

 private:
  enum class Batch { None, Fill, Line };

  void Begin(Batch kind, std::uint64_t id);

  cairo_t* cr_;
  int width_, height_;
  Batch batch_ = Batch::None;
  std::uint64_t batch_id_ = 0;
  // The run keeps its own reference and colour, so a brush or pen may die before the flush.
  cairo_pattern_t* batch_pattern_ = nullptr;
  Color batch_color_;
};

}  // namespace ZembraFunctions::host
