// Touched tiles, and the Graphics that touches them.
#include "damage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ZembraFunctions::host::pixel {

// Starts a new frame with every mark at 0. The marks are stored row by row, so tile (column, row)
// sits at row * columns_ + column.
void Damage::Reset(int width, int height, Color back) {
  width_ = width;
  height_ = height;
  back_ = back;
  // Rounded up so that a partial tile at the right or bottom edge has a mark too: a width of 130
  // gives (130 + 63) / 64 = 3 columns, the last covering two pixels.
  columns_ = (width + kTileWidth - 1) / kTileWidth;
  rows_ = (height + kTileHeight - 1) / kTileHeight;
  // Kept from frame to frame: a steady size allocates nothing.
  tiles_.assign(static_cast<std::size_t>(columns_) * rows_, 0);
}

// Bounds given in reverse order fail the first test just as NaN does, so they mark the whole
// frame.
void Damage::Touch(double x0, double y0, double x1, double y1) {
  // NaN compares false everywhere and would pass every test below: treat it as everything.
  if (!(x0 <= x1) || !(y0 <= y1)) x0 = y0 = -1e9, x1 = y1 = 1e9;
  // Clamped while still a double, because converting a value outside int's range is undefined.
  const auto clamp = [](double v, int high) { return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(high))); };
  const int left = clamp(std::floor(x0), width_), right = clamp(std::ceil(x1), width_);
  const int top = clamp(std::floor(y0), height_), bottom = clamp(std::ceil(y1), height_);
  // A rectangle wholly outside collapses onto an edge. In a frame 100 wide it may clamp to left =
  // right = 100, and without this return tile 99 / 64 = 1 would be marked.
  if (left >= right || top >= bottom) return;
  // The far bounds are exclusive, hence the - 1: x from 60 to 128 marks columns 0 and 127 / 64 =
  // 1, not 2.
  for (int row = top / kTileHeight; row <= (bottom - 1) / kTileHeight; ++row)
    std::fill_n(tiles_.begin() + static_cast<std::ptrdiff_t>(row) * columns_ + left / kTileWidth,
                (right - 1) / kTileWidth - left / kTileWidth + 1, 1);
}

namespace {

// Adds the runs of side-by-side tiles of one band of rows whose mark is `wanted`.
void AddRuns(const std::vector<char>& marks, char wanted, int first, int last, int top, int bottom, const Box& area,
             std::vector<Box>& boxes) {
  constexpr int kWidth = Damage::kTileWidth;
  for (int c = first; c <= last;) {
    if (marks[static_cast<std::size_t>(c)] != wanted) {
      ++c;
      continue;
    }
    const int from = c;
    while (c <= last && marks[static_cast<std::size_t>(c)] == wanted) ++c;
    // Here c is one past the run. Tiles 1 and 2 in an area 150 wide give 64 to 192, cut to 64 to
    // 150.
    boxes.push_back({std::max(from * kWidth, area.left), top, std::min(c * kWidth, area.right), bottom});
  }
}

}  // namespace

void TouchedBoxes(const Damage& damage, std::vector<char>& scratch, std::vector<Box>& boxes) {
  boxes.clear();
  const Box frame{0, 0, damage.Width(), damage.Height()};
  scratch.assign(static_cast<std::size_t>(damage.Columns()), 0);
  for (int row = 0; row < damage.Rows(); ++row) {
    for (int c = 0; c < damage.Columns(); ++c) scratch[static_cast<std::size_t>(c)] = damage.Touched(c, row);
    AddRuns(scratch, 1, 0, damage.Columns() - 1, row * Damage::kTileHeight,
            std::min((row + 1) * Damage::kTileHeight, damage.Height()), frame, boxes);
  }
}

void TileBoxes(const std::vector<Rectangle>& exact, int width, int height, Damage& damage, std::vector<char>& scratch,
               std::vector<Box>& boxes) {
  // The colour plays no part here: TouchedBoxes reads only the marks and the size.
  damage.Reset(width, height, Color{});
  for (const Rectangle& r : exact)
    damage.Touch(r.X, r.Y, static_cast<double>(r.X) + r.Width, static_cast<double>(r.Y) + r.Height);
  TouchedBoxes(damage, scratch, boxes);
}

void ChangedBoxes(const Damage& now, Pixels now_pixels, const Damage& then, Pixels then_pixels, Box area,
                  std::vector<char>& scratch, std::vector<Box>& boxes) {
  boxes.clear();
  constexpr int kWidth = Damage::kTileWidth, kHeight = Damage::kTileHeight;
  area = {std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, now.Width()),
          std::min(area.bottom, now.Height())};
  // Leaves boxes empty when nothing of the area lies within the frame.
  if (area.right <= area.left || area.bottom <= area.top) return;
  scratch.assign(static_cast<std::size_t>(now.Columns()), 0);
  const int first = area.left / kWidth, last = (area.right - 1) / kWidth;
  for (int row = area.top / kHeight; row * kHeight < area.bottom; ++row) {
    // The first and last bands may be partial: an area from 20 to 40 gives rows 20 to 32 and 32 to
    // 40.
    const int top = std::max(row * kHeight, area.top), bottom = std::min((row + 1) * kHeight, area.bottom);
    bool any = false;
    // Per tile: 0 the same, 1 changed, 2 to be compared.
    for (int c = first; c <= last; ++c) {
      scratch[static_cast<std::size_t>(c)] = now.Touched(c, row) || then.Touched(c, row) ? 2 : 0;
      any |= scratch[static_cast<std::size_t>(c)] != 0;
    }
    if (!any) continue;
    for (int y = top; y < bottom; ++y) {
      const unsigned char* a = now_pixels.data + static_cast<std::ptrdiff_t>(y) * now_pixels.stride;
      const unsigned char* b = then_pixels.data + static_cast<std::ptrdiff_t>(y) * then_pixels.stride;
      for (int c = first; c <= last; ++c) {
        // A tile leaves state 2 at its first differing row and is not compared again. One still at
        // 2 after the last row is equal in both frames, and AddRuns passes over it because it
        // collects only 1.
        if (scratch[static_cast<std::size_t>(c)] != 2) continue;
        const int left = std::max(c * kWidth, area.left), right = std::min((c + 1) * kWidth, area.right);
        if (std::memcmp(a + 4 * left, b + 4 * left, 4 * static_cast<std::size_t>(right - left)) != 0)
          scratch[static_cast<std::size_t>(c)] = 1;
      }
    }
    AddRuns(scratch, 1, first, last, top, bottom, area, boxes);
  }
}

// Marks are 0 or 1, so the bitwise or is their union. An index names the same tile in both only
// when their column counts agree.
void Damage::Add(const Damage& other) {
  for (std::size_t i = 0; i < tiles_.size() && i < other.tiles_.size(); ++i) tiles_[i] |= other.tiles_[i];
}

void DamageGraphics::SmoothingMode(host::SmoothingMode mode) {
  Graphics::SmoothingMode(mode);
  target_.SmoothingMode(mode);
}

// Anti-aliased edges reach into the next pixel; two spare device pixels cover them.
void DamageGraphics::Touch(double x0, double y0, double x1, double y1) {
  constexpr double kSpare = 2;
  // At scale 2, x from 10 to 20 touches device pixels 18 to 42.
  damage_.Touch(x0 * scale_ - kSpare, y0 * scale_ - kSpare, x1 * scale_ + kSpare, y1 * scale_ + kSpare);
}

void DamageGraphics::FillRectangle(const Brush& brush, const RectangleF& rect) {
  // An empty rectangle must be skipped here, since the spare pixels would give it an area and mark
  // tiles.
  if (rect.Width > 0 && rect.Height > 0) Touch(rect.X, rect.Y, rect.X + rect.Width, rect.Y + rect.Height);
  target_.FillRectangle(brush, rect);
}

// The ends may come in either order; they are sorted because reversed bounds can mark the whole
// frame.
void DamageGraphics::DrawLine(const Pen& pen, int x1, int y1, int x2, int y2) {
  // Both end pixels, so one past the larger coordinate.
  Touch(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1.0, std::max(y1, y2) + 1.0);
  target_.DrawLine(pen, x1, y1, x2, y2);
}

}  // namespace ZembraFunctions::host::pixel
