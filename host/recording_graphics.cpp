/*
 * Turns each drawing call into a GraphicsCall appended in order to calls_, and prints such records
 * as text. Each override starts from a default record and fills only its own kind's fields. The
 * rest keep their defaults, so read Type first.
 */
#include <ZembraFunctions/host/recording_graphics.h>

#include <ostream>

namespace ZembraFunctions::host {

void RecordingGraphics::SmoothingMode(host::SmoothingMode mode) {
  // The base gets the mode too, so recording adds to its handling instead of replacing it.
  Graphics::SmoothingMode(mode);
  GraphicsCall call;
  call.Type = GraphicsCall::Kind::SetSmoothingMode;
  call.Smoothing = mode;
  calls_.push_back(call);
}

void RecordingGraphics::FillRectangle(const host::Brush& brush, const RectangleF& rect) {
  GraphicsCall call;
  call.Type = GraphicsCall::Kind::FillRectangle;
  call.Brush.Id = brush.Id();
  // A brush of neither class keeps Kind::Other and default colours, leaving only its Id to
  // identify it.
  if (auto* solid = dynamic_cast<const SolidBrush*>(&brush)) {
    call.Brush.Type = BrushRecord::Kind::Solid;
    call.Brush.Color1 = solid->Color();
  } else if (auto* gradient = dynamic_cast<const LinearGradientBrush*>(&brush)) {
    call.Brush.Type = BrushRecord::Kind::LinearGradient;
    call.Brush.Color1 = gradient->Color1();
    call.Brush.Color2 = gradient->Color2();
    call.Brush.Rectangle = gradient->Rectangle();
    call.Brush.Mode = gradient->Mode();
  }
  call.Rect = rect;
  calls_.push_back(call);
}

void RecordingGraphics::DrawLine(const host::Pen& pen, int x1, int y1, int x2, int y2) {
  GraphicsCall call;
  call.Type = GraphicsCall::Kind::DrawLine;
  call.Pen = PenRecord{pen.Id(), pen.Color()};
  call.From = Point{x1, y1};
  call.To = Point{x2, y2};
  calls_.push_back(call);
}

std::ostream& operator<<(std::ostream& out, const GraphicsCall& call) {
  switch (call.Type) {
    case GraphicsCall::Kind::SetSmoothingMode:
      return out << "SmoothingMode(" << static_cast<int>(call.Smoothing) << ")";
    case GraphicsCall::Kind::FillRectangle:
      // Colours are left out: brush 7 over 0, 0, 10, 5 prints "FillRectangle(brush 7, 0, 0, 10,
      // 5)".
      return out << "FillRectangle(brush " << call.Brush.Id << ", " << call.Rect.X << ", " << call.Rect.Y << ", "
                 << call.Rect.Width << ", " << call.Rect.Height << ")";
    case GraphicsCall::Kind::DrawLine:
      return out << "DrawLine(pen " << call.Pen.Id << ", " << call.From.X << ", " << call.From.Y << ", " << call.To.X
                 << ", " << call.To.Y << ")";
  }
  // Reached only by a Type outside the three kinds; writes nothing.
  return out;
}

}  // namespace ZembraFunctions::host
