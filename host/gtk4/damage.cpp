// Touched tiles, and the Graphics that touches them.
#include "detail/damage.h"

#include <algorithm>
#include <cmath>

namespace ZembraFunctions::host::gtk4::detail {

void Damage::Reset(int width, int height, Color back) {
  width_ = width;
  height_ = height;
  back_ = back;
  columns_ = (width + kTileWidth - 1) / kTileWidth;
  rows_ = (height + kTileHeight - 1) / kTileHeight;
  // Kept from frame to frame: a steady size allocates nothing.
  tiles_.assign(static_cast<std::size_t>(columns_) * rows_, 0);
}

void Damage::Touch(double x0, double y0, double x1, double y1) {
  // NaN compares false everywhere and would pass every test below: treat it as everything.
  if (!(x0 <= x1) || !(y0 <= y1)) x0 = y0 = -1e9, x1 = y1 = 1e9;
  const auto clamp = [](double v, int high) { return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(high))); };
  const int left = clamp(std::floor(x0), width_), right = clamp(std::ceil(x1), width_);
  const int top = clamp(std::floor(y0), height_), bottom = clamp(std::ceil(y1), height_);
  if (left >= right || top >= bottom) return;
  for (int row = top / kTileHeight; row <= (bottom - 1) / kTileHeight; ++row)
    std::fill_n(tiles_.begin() + static_cast<std::ptrdiff_t>(row) * columns_ + left / kTileWidth,
                (right - 1) / kTileWidth - left / kTileWidth + 1, 1);
}

void DamageGraphics::SmoothingMode(host::SmoothingMode mode) {
  Graphics::SmoothingMode(mode);
  target_.SmoothingMode(mode);
}

// Anti-aliased edges reach into the next pixel; two spare device pixels cover them.
void DamageGraphics::Touch(double x0, double y0, double x1, double y1) {
  constexpr double kSpare = 2;
  damage_.Touch(x0 * scale_ - kSpare, y0 * scale_ - kSpare, x1 * scale_ + kSpare, y1 * scale_ + kSpare);
}

void DamageGraphics::FillRectangle(const Brush& brush, const RectangleF& rect) {
  if (rect.Width > 0 && rect.Height > 0) Touch(rect.X, rect.Y, rect.X + rect.Width, rect.Y + rect.Height);
  target_.FillRectangle(brush, rect);
}

void DamageGraphics::DrawLine(const Pen& pen, int x1, int y1, int x2, int y2) {
  // Both end pixels, so one past the larger coordinate.
  Touch(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1.0, std::max(y1, y2) + 1.0);
  target_.DrawLine(pen, x1, y1, x2, y2);
}

}  // namespace ZembraFunctions::host::gtk4::detail
