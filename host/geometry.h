// Rectangles and points in the control's coordinates: y grows downwards from the top edge.
#pragma once

#include "cxx_standard.h"

namespace ZembraFunctions::host {

struct RectangleF {
  float X = 0, Y = 0, Width = 0, Height = 0;

  constexpr bool IsEmpty() const { return !(Width > 0 && Height > 0); }

  friend constexpr bool operator==(const RectangleF&, const RectangleF&) = default;
};

struct Rectangle {
  int X = 0, Y = 0, Width = 0, Height = 0;

  friend constexpr bool operator==(const Rectangle&, const Rectangle&) = default;
};

struct Point {
  int X = 0, Y = 0;

  friend constexpr bool operator==(const Point&, const Point&) = default;
};

}  // namespace ZembraFunctions::host
