// Rectangles and points in the control's coordinates: y grows downwards from the top edge.
#pragma once

#include "cxx_standard.h"

namespace ZembraFunctions::host {

/// A rectangle in single precision: its top left corner and its size.
struct RectangleF {
  float X = 0;       ///< The left edge.
  float Y = 0;       ///< The top edge.
  float Width = 0;   ///< The width; zero or less is empty.
  float Height = 0;  ///< The height; zero or less is empty.

  /// True unless both width and height are above 0 (so also for NaN).
  constexpr bool IsEmpty() const { return !(Width > 0 && Height > 0); }

  /// Equal when all four values are.
  friend constexpr bool operator==(const RectangleF&, const RectangleF&) = default;
};

/// A rectangle of whole pixels: its top left corner and its size.
struct Rectangle {
  int X = 0;       ///< The left edge.
  int Y = 0;       ///< The top edge.
  int Width = 0;   ///< The width.
  int Height = 0;  ///< The height.

  /// Equal when all four values are.
  friend constexpr bool operator==(const Rectangle&, const Rectangle&) = default;
};

/// A point of whole pixels.
struct Point {
  int X = 0;  ///< From the left edge.
  int Y = 0;  ///< From the top edge, growing downwards.

  /// Equal when both coordinates are.
  friend constexpr bool operator==(const Point&, const Point&) = default;
};

}  // namespace ZembraFunctions::host
