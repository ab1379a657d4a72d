// The drawing surface a control paints on during Paint.
#pragma once

#include "cxx_standard.h"
#include <ZembraFunctions/push_macros.h>

#include "brush.h"
#include "geometry.h"
#include "pen.h"
#include <ZembraFunctions/export.h>

namespace ZembraFunctions::host {

/// How edges are drawn.
enum class SmoothingMode {
  Default,      ///< Without anti-aliasing.
  HighSpeed,    ///< Without anti-aliasing.
  HighQuality,  ///< Anti-aliased.
  None,         ///< Without anti-aliasing.
  AntiAlias,    ///< Anti-aliased.
};

/// The drawing surface a control paints on during Paint.
///
/// Fills cover exactly their rectangle, whose edges lie on pixel boundaries when its
/// coordinates are whole; lines run through pixel centres, so a line at y covers row y.
/// Everything outside the drawing area is clipped; a rectangle of zero or negative
/// width or height paints nothing. A new Graphics starts without anti-aliasing.
class ZF_EXPORT Graphics {
 public:
  virtual ~Graphics();

  /// The mode the following calls draw with.
  host::SmoothingMode SmoothingMode() const { return smoothing_; }
  /// HighQuality and AntiAlias turn anti-aliasing on for the following calls.
  virtual void SmoothingMode(host::SmoothingMode mode) { smoothing_ = mode; }

  /// Fills rect (x, y from the top left corner, y growing downwards) with brush.
  virtual void FillRectangle(const Brush& brush, const RectangleF& rect) = 0;
  /// Fills the rectangle at (x, y) of that width and height with brush.
  void FillRectangle(const Brush& brush, float x, float y, float width, float height) {
    FillRectangle(brush, RectangleF{x, y, width, height});
  }

  /// Draws a one-pixel line from (x1, y1) to (x2, y2), both end pixels included.
  virtual void DrawLine(const Pen& pen, int x1, int y1, int x2, int y2) = 0;

 protected:
  Graphics() = default;
  /// Whether the current mode anti-aliases.
  bool AntiAliased() const {
    return smoothing_ == host::SmoothingMode::HighQuality || smoothing_ == host::SmoothingMode::AntiAlias;
  }

 private:
  host::SmoothingMode smoothing_ = host::SmoothingMode::None;
};

}  // namespace ZembraFunctions::host

#include <ZembraFunctions/pop_macros.h>
