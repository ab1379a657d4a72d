// Rectangles and points in the control's coordinates: y grows downwards from the top edge.
#pragma once

#include "cxx_standard.h"
#include <ZembraFunctions/push_macros.h>

namespace ZembraFunctions::host {

/// A rectangle in single precision: its top left corner and its size.
struct RectangleF {
  /// The left and top edges, the width and the height; a width or height of zero or less is empty.
  ///@{
  float X = 0;
  float Y = 0;
  float Width = 0;
  float Height = 0;
  ///@}

  /// True unless both width and height are above 0 (so also for NaN).
  constexpr bool IsEmpty() const { return !(Width > 0 && Height > 0); }

  /// Equal when all four values are.
  friend constexpr bool operator==(const RectangleF&, const RectangleF&) = default;
};

/// A rectangle of whole pixels: its top left corner and its size.
struct Rectangle {
  /// The left and top edges, the width and the height.
  ///@{
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  ///@}

  /// Equal when all four values are.
  friend constexpr bool operator==(const Rectangle&, const Rectangle&) = default;
};

/// A point of whole pixels.
struct Point {
  /// Pixels from the left edge, and from the top edge downwards.
  ///@{
  int X = 0;
  int Y = 0;
  ///@}

  /// Equal when both coordinates are.
  friend constexpr bool operator==(const Point&, const Point&) = default;
};

}  // namespace ZembraFunctions::host

#include <ZembraFunctions/pop_macros.h>
