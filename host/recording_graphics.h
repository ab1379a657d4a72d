// A Graphics that records every call with its exact arguments, for checking geometry.
#pragma once

#include "cxx_standard.h"

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "graphics.h"
#include <ZembraFunctions/export.h>

namespace ZembraFunctions::host {

// What a recorded call drew with, copied so the record outlives the brush or pen.
struct BrushRecord {
  enum class Kind { Solid, LinearGradient, Other };
  std::uint64_t Id = 0;
  Kind Type = Kind::Other;
  Color Color1, Color2;  // Color1 alone for a solid brush
  RectangleF Rectangle;  // gradient brushes only
  LinearGradientMode Mode = LinearGradientMode::Vertical;
};

struct PenRecord {
  std::uint64_t Id = 0;
  host::Color Color;
};

struct GraphicsCall {
  enum class Kind { SetSmoothingMode, FillRectangle, DrawLine };
  Kind Type = Kind::SetSmoothingMode;
  host::SmoothingMode Smoothing = host::SmoothingMode::Default;  // SetSmoothingMode
  BrushRecord Brush;                                              // FillRectangle
  RectangleF Rect;                                                // FillRectangle
  PenRecord Pen;                                                  // DrawLine
  Point From, To;                                                 // DrawLine
};

ZF_EXPORT std::ostream& operator<<(std::ostream& out, const GraphicsCall& call);

class ZF_EXPORT RecordingGraphics final : public Graphics {
 public:
  // Reserving room up front keeps recording itself from allocating during a paint.
  explicit RecordingGraphics(std::size_t reserve = 0) { calls_.reserve(reserve); }

  using Graphics::SmoothingMode;
  void SmoothingMode(host::SmoothingMode mode) override;
  using Graphics::FillRectangle;
  void FillRectangle(const Brush& brush, const RectangleF& rect) override;
  void DrawLine(const Pen& pen, int x1, int y1, int x2, int y2) override;

  const std::vector<GraphicsCall>& Calls() const { return calls_; }
  void Clear() { calls_.clear(); }

 private:
  std::vector<GraphicsCall> calls_;
};

}  // namespace ZembraFunctions::host
