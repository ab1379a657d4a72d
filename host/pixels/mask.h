// The pixels of a rectangle of the surface that a painting may write: one bit a pixel, row
// by row, with the rows each stretch of 64 columns holds bits in, so that a shape far from
// every set bit is passed over without reading the bits.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

namespace ZembraFunctions::host::pixel {

// Pixels [x0, x1) × [y0, y1).
struct Bounds {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  bool Empty() const { return x0 >= x1 || y0 >= y1; }
  std::int64_t Area() const { return Empty() ? 0 : std::int64_t{x1 - x0} * (y1 - y0); }
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

class Mask {
 public:
  // Nothing set, over the rectangle given. Keeps its storage, so steady use allocates nothing.
  void Reset(const Bounds& area);
  // Sets the pixels of [x0, x1) × [y0, y1) that lie in the rectangle.
  void Add(int x0, int y0, int x1, int y1);
  // Sets the pixels the other sets; both cover the same rectangle.
  void Add(const Mask& other);

  const Bounds& Area() const { return area_; }
  bool Empty() const { return empty_; }
  // How many pixels are set.
  std::int64_t Count() const;
  bool Test(int x, int y) const {
    if (x < area_.x0 || x >= area_.x1 || y < area_.y0 || y >= area_.y1) return false;
    const int c = x - area_.x0;
    return (Row(y)[c >> 6] >> (c & 63)) & 1;
  }

  // Narrows [y0, y1) to rows that may hold set pixels in columns [x0, x1); false when none do.
  bool Narrow(int x0, int& y0, int x1, int& y1) const;
  // Whether any pixel of [x0, x1) × [y0, y1) is set.
  bool Any(int x0, int y0, int x1, int y1) const;

  // Calls run(a, b) for each stretch [a, b) of set pixels of row y inside [x0, x1), left to right.
  template <typename Run>
  void ForEachRun(int y, int x0, int x1, Run&& run) const;

  // The set pixels inside `within` as boxes: each row's stretches, a stretch joined to the
  // same stretch of the row above. Replaces what `boxes` held.
  void Boxes(const Bounds& within, std::vector<Bounds>& boxes) const;

 private:
  const std::uint64_t* Row(int y) const { return bits_.data() + static_cast<std::size_t>(y - area_.y0) * words_; }
  std::uint64_t* Row(int y) { return bits_.data() + static_cast<std::size_t>(y - area_.y0) * words_; }

  Bounds area_;
  int words_ = 0;  // a row's
  bool empty_ = true;
  std::vector<std::uint64_t> bits_;
  // For each word of a row: the rows [top_, bottom_) with bits in that word, counted from
  // the area's top; empty if none.
  std::vector<int> top_, bottom_;
  // Boxes still growing downwards, used by Boxes only.
  mutable std::vector<Bounds> open_, next_;
};

template <typename Run>
void Mask::ForEachRun(int y, int x0, int x1, Run&& run) const {
  if (y < area_.y0 || y >= area_.y1) return;
  x0 = x0 < area_.x0 ? 0 : x0 - area_.x0;
  x1 = (x1 > area_.x1 ? area_.x1 : x1) - area_.x0;
  if (x0 >= x1) return;
  const std::uint64_t* row = Row(y);
  const int r = y - area_.y0;
  const int first = x0 >> 6, last = (x1 - 1) >> 6;
  int from = -1, to = -1;  // the stretch found so far, which may go on into the next word
  for (int w = first; w <= last; ++w) {
    if (r < top_[w] || r >= bottom_[w]) continue;
    std::uint64_t bits = row[w];
    if (w == first) bits &= ~std::uint64_t{0} << (x0 & 63);
    if (w == last && (x1 & 63)) bits &= ~(~std::uint64_t{0} << (x1 & 63));
    while (bits) {
      const int start = std::countr_zero(bits);
      const std::uint64_t rest = ~bits & (~std::uint64_t{0} << start);
      const int end = rest ? std::countr_zero(rest) : 64;
      const int a = w * 64 + start, b = w * 64 + end;
      if (a == to) {
        to = b;
      } else {
        if (from >= 0) run(from + area_.x0, to + area_.x0);
        from = a;
        to = b;
      }
      bits = end == 64 ? 0 : bits & (~std::uint64_t{0} << end);
    }
  }
  if (from >= 0) run(from + area_.x0, to + area_.x0);
}

}  // namespace ZembraFunctions::host::pixel
