// Qt's mouse buttons as the toolkit layer's, both ways, for every Qt view of a control.
#pragma once

#include <Qt>

#include <ZembraFunctions/host/event_args.h>

namespace ZembraFunctions::host::qt::detail {

// Translates single mouse buttons between Qt and the toolkit layer, one function for each
// direction. The five buttons named here survive a round trip, while others become None and then
// NoButton.
inline MouseButtons ButtonOf(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return MouseButtons::Left;
    case Qt::MiddleButton:
      return MouseButtons::Middle;
    case Qt::RightButton:
      return MouseButtons::Right;
    case Qt::BackButton:
      return MouseButtons::XButton1;
    case Qt::ForwardButton:
      return MouseButtons::XButton2;
    default:
      return MouseButtons::None;
  }
}

// Expects one button, not a combination: Left and Right joined in one value match no case and give
// NoButton.
inline Qt::MouseButton QtButton(MouseButtons button) {
  switch (button) {
    case MouseButtons::Left:
      return Qt::LeftButton;
    case MouseButtons::Middle:
      return Qt::MiddleButton;
    case MouseButtons::Right:
      return Qt::RightButton;
    case MouseButtons::XButton1:
      return Qt::BackButton;
    case MouseButtons::XButton2:
      return Qt::ForwardButton;
    default:
      return Qt::NoButton;
  }
}

}  // namespace ZembraFunctions::host::qt::detail
