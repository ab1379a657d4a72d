// The pixels a brush paints, worked out once when the brush is made, so that drawing can
// composite them directly instead of asking Cairo to evaluate the brush for every fill.
#pragma once

#include <cstdint>
#include <vector>

#include "pixels/pixel_fill.h"

typedef struct _cairo_pattern cairo_pattern_t;

namespace ZembraFunctions::host {

struct BrushPixels {
  std::uint32_t solid = 0;          // premultiplied, when rows is empty
  std::vector<std::uint32_t> rows;  // a vertical gradient on rows 0 .. period - 1 of user space

  // The colours on a surface whose row `origin` is row 0 of user space.
  pixel::RowColours Colours(int origin) const { return pixel::RowColours{solid, rows, origin}; }
};

// What the brush owning this pattern paints, or null when only Cairo can draw it. Lives
// as long as the pattern: a reference to the pattern keeps it.
const BrushPixels* PixelsOf(cairo_pattern_t* pattern);

}  // namespace ZembraFunctions::host
