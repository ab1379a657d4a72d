// A painting on a CairoGraphics as it is drawn: its calls grouped into runs of shapes of one
// brush or pen, each run with the way it is painted. A frame kept from paint to paint keeps
// the record of the painting it holds, to find where the next painting differs from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "brush_pixels.h"
#include "pixels/mask.h"
#include <ZembraFunctions/host/brush.h>
#include <ZembraFunctions/host/color.h>
#include <ZembraFunctions/host/geometry.h>

namespace ZembraFunctions::host::detail {

enum class RunKind : std::uint8_t { Fill, Line };

// How a run is painted: whole-pixel fills and lines batched, narrow boxes column by column,
// or by Cairo. Paths may round a pixel differently, so a shape is only known to paint the same
// pixels again when its run takes the same path.
enum class RunPath : std::uint8_t { Batch, Columns, LineDirect, Cairo };

// What a brush or pen paints with, by value: brushes or pens alike paint alike.
struct PaintKey {
  enum class Type : std::uint8_t { Solid, Gradient, Other, Pen };
  Type type = Type::Other;
  Color color1, color2;
  RectangleF rect;
  LinearGradientMode mode = LinearGradientMode::Vertical;
  std::uint64_t id = 0;  // for brushes of other kinds only, which are known only by identity
  friend bool operator==(const PaintKey&, const PaintKey&) = default;
};

// A brush or pen a painting uses.
struct Source {
  PaintKey key;
  std::uint64_t id = 0;                 // its Id
  Pattern pattern;                      // brushes: an own reference, so the brush may die first
  const BrushPixels* pixels = nullptr;  // brushes: the pattern's, if it has any
  Color colour;                         // pens
  std::uint32_t premultiplied = 0;      // pens: colour's pixel
};

// A box cut to the margins around the area, or a line's end points as given; for boxes also
// their edges in fixed point on the surface, as Cairo sees them.
struct Shape {
  double x0, y0, x1, y1;
  std::int32_t left, top, right, bottom;
  std::uint32_t run;
};

struct Run {
  RunKind kind = RunKind::Fill;
  RunPath path = RunPath::Cairo;
  bool anti_aliased = false;
  std::uint32_t source = 0;
  std::uint32_t first = 0, count = 0;  // its shapes
};

// Where a painting lies: on which surface, over which area of its pixels, how user space maps
// onto them, and the background under it. Only paintings placed alike are compared.
struct Placement {
  std::uint64_t surface = 0;  // the surface's own number, which no later surface reuses
  pixel::Bounds area;
  double scale_x = 1, scale_y = 1, origin_x = 0, origin_y = 0;  // pixel = user * scale + origin
  // At a scale of 1, a box's fixed-point edges plus these many pixels are its edges on the
  // surface, exactly as Cairo sees them.
  bool unit = false;
  int fixed_x = 0, fixed_y = 0;
  std::uint32_t background = 0;  // premultiplied
  friend bool operator==(const Placement&, const Placement&) = default;
};

struct PaintRecord {
  bool valid = false;  // holds a painting that lies on its frame as placed
  Placement placement;
  std::vector<Source> sources;
  std::vector<Run> runs;
  std::vector<Shape> shapes;
  // The pixels the last painting repainted: all of the area, or those of the mask.
  bool repainted_all = false;
  pixel::Mask repainted;

  // Forgets the painting, keeping the storage.
  void Clear();
  // The painting of another record, sharing its brushes' patterns; not what it repainted.
  void CopyPainting(const PaintRecord& other);
};

// Where a shape may paint (outer) and which pixels it covers wholly (inner), in pixels of the
// surface; `whole` when every edge lies on a pixel edge, so that anti-aliasing changes nothing.
struct Footprint {
  pixel::Bounds outer, inner;
  bool whole = false;
};
Footprint FootprintOf(RunKind kind, const Shape& shape, const Placement& placement);

// How many shapes of `now` differ from their match in `then`, or have none, or are gone.
std::size_t CountChanged(const PaintRecord& then, const PaintRecord& now);

// Adds to mask every pixel where the painting `now` may differ from `then`. Both are valid and
// placed alike.
void AddDifferences(const PaintRecord& then, const PaintRecord& now, pixel::Mask& mask);

}  // namespace ZembraFunctions::host::detail
