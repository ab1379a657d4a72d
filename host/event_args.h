// Arguments of the toolkit's events.
#pragma once

#include "cxx_standard.h"

#include "geometry.h"

namespace ZembraFunctions::host {

// Carries event data to handlers: plain values for the mouse, and for painting a reference to the
// caller's Graphics beside a copied clip rectangle.
class Graphics;

struct EventArgs {
  static const EventArgs Empty;
};
inline constexpr EventArgs EventArgs::Empty{};

enum class MouseButtons : int {
  None = 0,
  Left = 0x100000,
  Right = 0x200000,
  Middle = 0x400000,
  XButton1 = 0x800000,
  XButton2 = 0x1000000,
};

struct MouseEventArgs {
  MouseButtons Button = MouseButtons::None;
  int Clicks = 1;
  int X = 0, Y = 0;
  int Delta = 0;
};

class PaintEventArgs {
 public:
  // Stores only a reference, so graphics must outlive this object.
  PaintEventArgs(host::Graphics& graphics, Rectangle clip) : graphics_(graphics), clip_(clip) {}
  // Inside this class the method's name hides the type, hence host::.
  host::Graphics& Graphics() const { return graphics_; }
  Rectangle ClipRectangle() const { return clip_; }

 private:
  host::Graphics& graphics_;
  Rectangle clip_;
};

}  // namespace ZembraFunctions::host
