// Arguments of the toolkit's events.
#pragma once

#include "cxx_standard.h"
#include <ZembraFunctions/push_macros.h>

#include "geometry.h"

namespace ZembraFunctions::host {

class Graphics;

/// The arguments of an event that carries nothing.
struct EventArgs {
  static const EventArgs Empty;  ///< The one value there is.
};
inline constexpr EventArgs EventArgs::Empty{};

/// The button of a click.
enum class MouseButtons : int {
  None = 0,             ///< No button, or one the toolkit does not name.
  Left = 0x100000,      ///< The primary button.
  Right = 0x200000,     ///< The secondary button; it opens the control's ContextMenu.
  Middle = 0x400000,    ///< The middle button or wheel.
  XButton1 = 0x800000,  ///< The first extra button (back).
  XButton2 = 0x1000000, ///< The second extra button (forward).
};

/// The arguments of MouseClick.
struct MouseEventArgs {
  MouseButtons Button = MouseButtons::None;  ///< The button released.
  int Clicks = 1;                            ///< How many clicks in a row.
  int X = 0;  ///< Where the click ended, in pixels from the control's left edge.
  int Y = 0;  ///< Where the click ended, in pixels from the control's top edge.
  /// Deprecated, to go in version 2: always 0, as no event carries wheel movement.
  [[deprecated("always 0: no event carries wheel movement")]] int Delta = 0;
};

/// The arguments of Paint: where to draw, valid only during the event.
class PaintEventArgs {
 public:
  /// Arguments for drawing on graphics within clip.
  PaintEventArgs(host::Graphics& graphics, Rectangle clip) : graphics_(graphics), clip_(clip) {}
  host::Graphics& Graphics() const { return graphics_; }  ///< The surface to draw on.
  Rectangle ClipRectangle() const { return clip_; }       ///< The area to repaint, in the control's pixels.

 private:
  host::Graphics& graphics_;
  Rectangle clip_;
};

}  // namespace ZembraFunctions::host

#include <ZembraFunctions/pop_macros.h>
