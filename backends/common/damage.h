// Which tiles of a frame its painting touched, so that frames kept from paint to paint can
// be cleared and compared only where they may differ. Built into the window backends.
#pragma once

#include <vector>

#include <ZembraFunctions/host/color.h>
#include <ZembraFunctions/host/geometry.h>
#include <ZembraFunctions/host/graphics.h>

namespace ZembraFunctions::host::pixel {

// Tiles of device pixels. A frame is cleared to one colour, then painted only through its
// Graphics: outside the tiles that painting touched, every pixel is that colour.
class Damage {
 public:
  static constexpr int kTileWidth = 64, kTileHeight = 16;

  // Nothing touched, on a frame of the size cleared to back.
  void Reset(int width, int height, Color back);
  // The device pixels [x0, x1) x [y0, y1), clipped to the frame.
  void Touch(double x0, double y0, double x1, double y1);
  // Touches every tile the other touched as well; the two must be Comparable.
  void Add(const Damage& other);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  Color Back() const { return back_; }
  bool Touched(int column, int row) const { return tiles_[static_cast<std::size_t>(row) * columns_ + column] != 0; }
  // Whether two frames can be compared tile by tile through their damage.
  bool Comparable(const Damage& other) const {
    return columns_ == other.columns_ && rows_ == other.rows_ && width_ == other.width_ && height_ == other.height_ &&
           back_ == other.back_;
  }

 private:
  int width_ = 0, height_ = 0, columns_ = 0, rows_ = 0;
  Color back_;
  std::vector<char> tiles_;
};

// A rectangle of device pixels, [left, right) x [top, bottom).
struct Box {
  int left, top, right, bottom;
  bool operator==(const Box&) const = default;
};

// The touched tiles as boxes, side-by-side tiles of a band of rows joined, clipped to the
// frame: what must be cleared to bring the frame back to its background. `scratch` is kept
// by the caller, so steady use allocates nothing.
void TouchedBoxes(const Damage& damage, std::vector<char>& scratch, std::vector<Box>& boxes);

// The tiles of a frame of width x height device pixels that the boxes (device pixels)
// reach, as TouchedBoxes gives them: a copy to the screen or a clip to these costs far less
// than one to the many exact boxes a painting's differences are, for a little more area.
// `damage` and `scratch` are kept by the caller, so steady use allocates nothing.
void TileBoxes(const std::vector<Rectangle>& exact, int width, int height, Damage& damage, std::vector<char>& scratch,
               std::vector<Box>& boxes);

// ARGB32 pixels and their row length in bytes.
struct Pixels {
  const unsigned char* data;
  int stride;
};

// Where frame `now` differs from frame `then` inside [x0, x1) x [y0, y1), as boxes of whole
// tiles (clipped to that area), side-by-side tiles of a band of rows joined. The damages
// must be Comparable: a tile neither painting touched is the background in both, and the
// others are compared pixel by pixel. `scratch` is kept by the caller, so steady use
// allocates nothing.
void ChangedBoxes(const Damage& now, Pixels now_pixels, const Damage& then, Pixels then_pixels, Box area,
                  std::vector<char>& scratch, std::vector<Box>& boxes);

// Forwards every call to the Graphics given, touching the tiles it may paint: its logical
// coordinates times the scale, widened for anti-aliased edges.
class DamageGraphics final : public Graphics {
 public:
  DamageGraphics(Graphics& target, Damage& damage, int scale) : target_(target), damage_(damage), scale_(scale) {}

  using Graphics::SmoothingMode;
  void SmoothingMode(host::SmoothingMode mode) override;
  using Graphics::FillRectangle;
  void FillRectangle(const Brush& brush, const RectangleF& rect) override;
  void DrawLine(const Pen& pen, int x1, int y1, int x2, int y2) override;

 private:
  void Touch(double x0, double y0, double x1, double y1);
  Graphics& target_;
  Damage& damage_;
  int scale_;
};

}  // namespace ZembraFunctions::host::pixel
