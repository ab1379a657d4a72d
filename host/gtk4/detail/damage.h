// Which tiles of a frame its painting touched, so frames can be compared where they may differ.
#pragma once

#include <vector>

#include "../../color.h"
#include "../../graphics.h"

namespace ZembraFunctions::host::gtk4::detail {

// Tiles of device pixels. A frame is cleared to one colour, then painted only through its
// Graphics: outside the tiles that painting touched, every pixel is that colour.
class Damage {
 public:
  static constexpr int kTileWidth = 64, kTileHeight = 16;

  // Nothing touched, on a frame of the size cleared to back.
  void Reset(int width, int height, Color back);
  // The device pixels [x0, x1) x [y0, y1), clipped to the frame.
  void Touch(double x0, double y0, double x1, double y1);

  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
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

}  // namespace ZembraFunctions::host::gtk4::detail
