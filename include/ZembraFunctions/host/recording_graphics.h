// A Graphics that records every call with its exact arguments, for checking geometry.
#pragma once

#include "cxx_standard.h"
#include <ZembraFunctions/push_macros.h>

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "graphics.h"
#include <ZembraFunctions/export.h>

namespace ZembraFunctions::host {

/// The brush a recorded fill used, copied so the record outlives the brush.
struct BrushRecord {
  /// What kind of brush it was.
  enum class Kind {
    Solid,           ///< A SolidBrush.
    LinearGradient,  ///< A LinearGradientBrush.
    Other,           ///< Any other brush.
  };
  std::uint64_t Id = 0;     ///< The brush's Brush::Id.
  Kind Type = Kind::Other;  ///< Its kind.
  Color Color1;  ///< The solid colour, or the gradient's first colour.
  Color Color2;  ///< The gradient's second colour.
  RectangleF Rectangle;  ///< The gradient's rectangle (gradient brushes only).
  LinearGradientMode Mode = LinearGradientMode::Vertical;  ///< The gradient's direction.
};

/// The pen a recorded line used, copied so the record outlives the pen.
struct PenRecord {
  std::uint64_t Id = 0;  ///< The pen's Pen::Id.
  host::Color Color;     ///< Its colour.
};

/// One call made on a RecordingGraphics, with its exact arguments.
struct GraphicsCall {
  /// Which call it was.
  enum class Kind {
    SetSmoothingMode,  ///< Graphics::SmoothingMode(mode).
    FillRectangle,     ///< Graphics::FillRectangle.
    DrawLine,          ///< Graphics::DrawLine.
  };
  Kind Type = Kind::SetSmoothingMode;                             ///< Which call.
  host::SmoothingMode Smoothing = host::SmoothingMode::Default;  ///< SetSmoothingMode's mode.
  BrushRecord Brush;                                              ///< FillRectangle's brush.
  RectangleF Rect;                                                ///< FillRectangle's rectangle.
  PenRecord Pen;                                                  ///< DrawLine's pen.
  Point From;  ///< DrawLine's first end point.
  Point To;    ///< DrawLine's second end point.
};

/// Writes the call on one line, for test failure messages.
ZF_EXPORT std::ostream& operator<<(std::ostream& out, const GraphicsCall& call);

/// A Graphics that paints nothing and records every call, for checking geometry exactly.
class ZF_EXPORT RecordingGraphics final : public Graphics {
 public:
  /// Reserving room up front keeps recording itself from allocating during a paint.
  explicit RecordingGraphics(std::size_t reserve = 0) { calls_.reserve(reserve); }

  using Graphics::SmoothingMode;
  /// Records the mode, and sets it as Graphics does.
  void SmoothingMode(host::SmoothingMode mode) override;
  using Graphics::FillRectangle;
  /// Records the fill.
  void FillRectangle(const Brush& brush, const RectangleF& rect) override;
  /// Records the line.
  void DrawLine(const Pen& pen, int x1, int y1, int x2, int y2) override;

  /// Every call so far, in order.
  const std::vector<GraphicsCall>& Calls() const { return calls_; }
  /// Forgets the calls so far.
  void Clear() { calls_.clear(); }

 private:
  std::vector<GraphicsCall> calls_;
};

}  // namespace ZembraFunctions::host

#include <ZembraFunctions/pop_macros.h>
