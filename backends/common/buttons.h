// X's button numbers, which GDK reports in GTK 3 and GTK 4 alike (1 primary, 2 middle,
// 3 secondary, 8 and 9 the side buttons), as the toolkit layer's buttons.
#pragma once

#include <ZembraFunctions/host/event_args.h>

namespace ZembraFunctions::host::backend {

inline MouseButtons ButtonOfNumber(unsigned number) {
  switch (number) {
    case 1:
      return MouseButtons::Left;
    case 2:
      return MouseButtons::Middle;
    case 3:
      return MouseButtons::Right;
    case 8:
      return MouseButtons::XButton1;
    case 9:
      return MouseButtons::XButton2;
    default:
      return MouseButtons::None;
  }
}

}  // namespace ZembraFunctions::host::backend
