// The pixels of a rectangle of the surface that a painting may write: one bit a pixel, row
// by row, with a bit for each tile of 8 × 8 pixels that holds any, so that shapes and rows
// far from every set bit are passed over without reading the pixels' bits.
#pragma once

#include <bit>
#include <span>
#include <cstdint>
#include <vector>

namespace ZembraFunctions::host::pixel {

// Pixels [x0, x1) × [y0, y1).
struct Bounds {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  bool Empty() const { return x0 >= x1 || y0 >= y1; }
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

class Mask {
 public:
  static constexpr int kTile = 8;

  // Nothing set, over the rectangle given. Keeps its storage, so steady use allocates nothing.
  void Reset(const Bounds& area);
  // Sets the pixels of [x0, x1) × [y0, y1) that lie in the rectangle.
  void Add(int x0, int y0, int x1, int y1);
  // Sets the pixels the other sets; both cover the same rectangle.
  void Add(const Mask& other);

  const Bounds& Area() const { return area_; }
  bool Empty() const { return empty_; }
  bool Test(int x, int y) const {
    if (x < area_.x0 || x >= area_.x1 || y < area_.y0 || y >= area_.y1) return false;
    const int c = x - area_.x0;
    return (Row(y)[c >> 6] >> (c & 63)) & 1;
  }

  // Narrows [y0, y1) to rows that may hold set pixels in columns [x0, x1); false when none do.
  bool Narrow(int x0, int& y0, int x1, int& y1) const;
  // Calls band(a, b) for each stretch of rows [a, b) inside [y0, y1) that may hold set pixels
  // in columns [x0, x1), top to bottom; rows between them hold none.
  template <typename Band>
  void ForEachBand(int x0, int y0, int x1, int y1, Band&& band) const;
  // Whether any pixel of [x0, x1) × [y0, y1) is set.
  bool Any(int x0, int y0, int x1, int y1) const;

  // Calls run(a, b) for each stretch [a, b) of set pixels of row y inside [x0, x1), left to right.
  template <typename Run>
  void ForEachRun(int y, int x0, int x1, Run&& run) const;
  // Calls run(y, a, b) for each stretch [a, b) of set pixels of row y inside the box, row by
  // row from the top.
  template <typename Run>
  void ForEachRunIn(int x0, int y0, int x1, int y1, Run&& run) const;

  // The boxes added since the reset, each cut to the area, whose union is the set pixels;
  // they may overlap. Empty when there were too many to keep (Listed() is false then).
  std::span<const Bounds> Added() const { return added_; }
  bool Listed() const { return listed_; }

  // The set pixels inside `within` as boxes: each row's stretches, a stretch joined to the
  // same stretch of the row above. Replaces what `boxes` held.
  void Boxes(const Bounds& within, std::vector<Bounds>& boxes) const;

 private:
  void ForgetList() {
    listed_ = false;
    added_.clear();
  }
  const std::uint64_t* Row(int y) const { return bits_.data() + static_cast<std::size_t>(y - area_.y0) * words_; }
  // The tiles of tile row r (counted from the area's top) that hold set pixels, one bit each.
  const std::uint64_t* TileRow(int r) const { return tile_rows_.data() + static_cast<std::size_t>(r) * tile_row_words_; }
  // The tiles of tile column c that hold set pixels, one bit a tile row.
  const std::uint64_t* TileColumn(int c) const {
    return tile_columns_.data() + static_cast<std::size_t>(c) * tile_column_words_;
  }

  Bounds area_;
  int words_ = 0;  // a row's
  int columns_ = 0, rows_ = 0;  // tiles
  int tile_row_words_ = 0, tile_column_words_ = 0;
  bool empty_ = true;
  std::vector<std::uint64_t> bits_, tile_rows_, tile_columns_;
  // The boxes as added, as many as the room made for them at the last change of size holds
  // (at most kMostListed): clearing a frame's pixels box by box is cheaper than finding its
  // stretches row by row, and a pixel cleared twice is cleared alike.
  static constexpr std::size_t kMostListed = 1 << 15;
  std::vector<Bounds> added_;
  bool listed_ = true;
  // Boxes still growing downwards, used by Boxes only.
  mutable std::vector<Bounds> open_, next_;
};

template <typename Band>
void Mask::ForEachBand(int x0, int y0, int x1, int y1, Band&& band) const {
  if (empty_) return;
  x0 = x0 < area_.x0 ? area_.x0 : x0;
  x1 = x1 > area_.x1 ? area_.x1 : x1;
  y0 = y0 < area_.y0 ? area_.y0 : y0;
  y1 = y1 > area_.y1 ? area_.y1 : y1;
  if (x0 >= x1 || y0 >= y1) return;
  x0 -= area_.x0;
  x1 -= area_.x0;
  y0 -= area_.y0;
  y1 -= area_.y0;
  const int c0 = x0 / kTile, c1 = (x1 - 1) / kTile, r0 = y0 / kTile, r1 = (y1 - 1) / kTile;
  // Tile rows with set pixels in any of the columns, a word of tile rows at a time.
  int from = -1, to = -1;
  for (int w = r0 >> 6; w <= r1 >> 6; ++w) {
    std::uint64_t rows = 0;
    for (int c = c0; c <= c1; ++c) rows |= TileColumn(c)[w];
    if (w == r0 >> 6) rows &= ~std::uint64_t{0} << (r0 & 63);
    if (w == r1 >> 6 && ((r1 + 1) & 63)) rows &= ~(~std::uint64_t{0} << ((r1 + 1) & 63));
    while (rows) {
      const int start = std::countr_zero(rows);
      const std::uint64_t rest = ~rows & (~std::uint64_t{0} << start);
      const int end = rest ? std::countr_zero(rest) : 64;
      const int a = w * 64 + start, b = w * 64 + end;
      if (a == to) {
        to = b;
      } else {
        if (from >= 0)
          band(area_.y0 + (from * kTile > y0 ? from * kTile : y0), area_.y0 + (to * kTile < y1 ? to * kTile : y1));
        from = a;
        to = b;
      }
      rows = end == 64 ? 0 : rows & (~std::uint64_t{0} << end);
    }
  }
  if (from >= 0) band(area_.y0 + (from * kTile > y0 ? from * kTile : y0), area_.y0 + (to * kTile < y1 ? to * kTile : y1));
}

template <typename Run>
void Mask::ForEachRun(int y, int x0, int x1, Run&& run) const {
  if (y < area_.y0 || y >= area_.y1) return;
  x0 = x0 < area_.x0 ? area_.x0 : x0;
  x1 = x1 > area_.x1 ? area_.x1 : x1;
  if (x0 >= x1) return;
  x0 -= area_.x0;
  x1 -= area_.x0;
  const std::uint64_t* row = Row(y);
  const int r = (y - area_.y0) / kTile;
  const int first = x0 >> 6, last = (x1 - 1) >> 6;
  int from = -1, to = -1;  // the stretch found so far, which may go on into the next word
  // Only the words whose tiles hold set pixels are read: a byte of tile bits a word.
  const std::uint64_t* tiles = TileRow(r);
  for (int tw = first >> 3; tw <= last >> 3; ++tw) {
    std::uint64_t words = tiles[tw];
    if (tw == first >> 3) words &= ~std::uint64_t{0} << ((first & 7) * 8);
    if (tw == last >> 3 && (last & 7) != 7) words &= ~(~std::uint64_t{0} << (((last & 7) + 1) * 8));
    while (words) {
      const int byte = std::countr_zero(words) >> 3;
      words &= ~(std::uint64_t{0xff} << (byte * 8));
      const int w = tw * 8 + byte;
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
  }
  if (from >= 0) run(from + area_.x0, to + area_.x0);
}

template <typename Run>
void Mask::ForEachRunIn(int x0, int y0, int x1, int y1, Run&& run) const {
  x0 = x0 < area_.x0 ? area_.x0 : x0;
  x1 = x1 > area_.x1 ? area_.x1 : x1;
  if (x0 >= x1) return;
  const int first = (x0 - area_.x0) >> 6, last = (x1 - 1 - area_.x0) >> 6;
  if (last - first > 2) {
    ForEachBand(x0, y0, x1, y1, [&](int a, int b) {
      for (int y = a; y < b; ++y) ForEachRun(y, x0, x1, [&](int s, int e) { run(y, s, e); });
    });
    return;
  }
  // Within a few words, as a bar's columns are: a row is mostly all of them or none, read
  // at once; other rows are split into their stretches.
  const int shift = (x0 - area_.x0) & 63, end = ((x1 - 1 - area_.x0) & 63) + 1;
  std::uint64_t head = ~std::uint64_t{0} << shift;
  const std::uint64_t tail = end == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << end) - 1;
  if (first == last) head &= tail;
  ForEachBand(x0, y0, x1, y1, [&](int a, int b) {
    for (int y = a; y < b; ++y) {
      const std::uint64_t* row = Row(y);
      const std::uint64_t h = row[first] & head;
      if (first == last) {
        if (h == head) {
          run(y, x0, x1);
          continue;
        }
        const int base = area_.x0 + first * 64;
        for (std::uint64_t bits = h; bits;) {
          const int start = std::countr_zero(bits);
          const std::uint64_t rest = ~bits & (~std::uint64_t{0} << start);
          const int stop = rest ? std::countr_zero(rest) : 64;
          run(y, base + start, base + stop);
          bits = stop == 64 ? 0 : bits & (~std::uint64_t{0} << stop);
        }
        continue;
      }
      const std::uint64_t t = row[last] & tail;
      const std::uint64_t middle = last - first == 2 ? row[first + 1] : ~std::uint64_t{0};
      if (h == head && t == tail && middle == ~std::uint64_t{0}) {
        run(y, x0, x1);
      } else if (h | t | (last - first == 2 ? middle : 0)) {
        ForEachRun(y, x0, x1, [&](int s, int e) { run(y, s, e); });
      }
    }
  });
}

}  // namespace ZembraFunctions::host::pixel
