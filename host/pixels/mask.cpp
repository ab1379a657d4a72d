/*
 * Records set pixels as bits relative to the area's corner, and beside them two summaries of
 * 8-pixel tiles, one by tile row and one by tile column. Reads use the summaries to skip empty
 * stretches, so every change to the bits must reach both. A list of the added boxes is kept as
 * well until its reserved room runs out. Reset must come first, as it sizes all of these.
 */
#include "mask.h"

#include <algorithm>

namespace ZembraFunctions::host::pixel {
namespace {

// Bits [from, to] of a bit array.
void SetBits(std::uint64_t* words, int from, int to) {
  for (int w = from >> 6; w <= to >> 6; ++w) {
    std::uint64_t bits = ~std::uint64_t{0};
    // For bits 3 to 5 the two masks leave 0x38. When the range ends at bit 63 the second is
    // skipped, since a shift by 0 would clear the whole word.
    if (w == from >> 6) bits &= ~std::uint64_t{0} << (from & 63);
    if (w == to >> 6 && ((to + 1) & 63)) bits &= ~(~std::uint64_t{0} << ((to + 1) & 63));
    words[w] |= bits;
  }
}

}  // namespace

void Mask::Reset(const Bounds& area) {
  const Bounds a = area.Empty() ? Bounds{} : area;
  const int width = a.x1 - a.x0, height = a.y1 - a.y0;
  // Only the size has to match: bits are relative to the corner, so an area that merely moved
  // reuses them.
  if (width == area_.x1 - area_.x0 && height == area_.y1 - area_.y0 && !bits_.empty()) {
    // Only the words of tiles that hold set pixels need clearing.
    if (!empty_)
      for (int r = 0; r < rows_; ++r) {
        const std::uint64_t* tiles = TileRow(r);
        for (int w = 0; w < words_; ++w) {
          // Eight tiles span the 64 pixels of a word, so byte w & 7 of the tile word stands for
          // word w in these rows.
          if (!((tiles[w >> 3] >> ((w & 7) * 8)) & 0xff)) continue;
          for (int y = r * kTile, end = std::min(y + kTile, height); y < end; ++y)
            bits_[static_cast<std::size_t>(y) * words_ + w] = 0;
        }
      }
    std::fill(tile_rows_.begin(), tile_rows_.end(), 0);
    std::fill(tile_columns_.begin(), tile_columns_.end(), 0);
  } else {
    words_ = (width + 63) / 64;
    columns_ = (width + kTile - 1) / kTile;
    rows_ = (height + kTile - 1) / kTile;
    tile_row_words_ = (columns_ + 63) / 64;
    tile_column_words_ = (rows_ + 63) / 64;
    // At least one word, so that bits_ is not empty even for an empty area and the next Reset of
    // that size takes the short way.
    bits_.assign(std::max<std::size_t>(static_cast<std::size_t>(words_) * height, 1), 0);
    tile_rows_.assign(static_cast<std::size_t>(rows_) * tile_row_words_, 0);
    tile_columns_.assign(static_cast<std::size_t>(columns_) * tile_column_words_, 0);
    // Room for the boxes made once with the rest: a box a 64 pixels of the area, enough for
    // a moving scope's dots; beyond it the list is given up rather than grown.
    added_.clear();
    // Drops the old room first, or a smaller area would keep the larger limit that Add reads from
    // the capacity.
    added_.shrink_to_fit();
    added_.reserve(std::clamp<std::size_t>(static_cast<std::size_t>(width) * height / 64, 256, kMostListed));
  }
  area_ = a;
  empty_ = true;
  added_.clear();
  listed_ = true;
}

void Mask::Add(int x0, int y0, int x1, int y1) {
  x0 = std::max(x0, area_.x0);
  y0 = std::max(y0, area_.y0);
  x1 = std::min(x1, area_.x1);
  y1 = std::min(y1, area_.y1);
  if (x0 >= x1 || y0 >= y1) return;
  // The capacity is the limit, so push_back here does not reallocate.
  if (listed_ && added_.size() < added_.capacity())
    added_.push_back(Bounds{x0, y0, x1, y1});
  else
    ForgetList();
  x0 -= area_.x0;
  y0 -= area_.y0;
  x1 -= area_.x0;
  y1 -= area_.y0;
  empty_ = false;
  const int first = x0 >> 6, last = (x1 - 1) >> 6;
  for (int w = first; w <= last; ++w) {
    std::uint64_t bits = ~std::uint64_t{0};
    if (w == first) bits &= ~std::uint64_t{0} << (x0 & 63);
    if (w == last && (x1 & 63)) bits &= ~(~std::uint64_t{0} << (x1 & 63));
    std::uint64_t* word = bits_.data() + static_cast<std::size_t>(y0) * words_ + w;
    for (int y = y0; y < y1; ++y, word += words_) *word |= bits;
  }
  // Columns 6 to 9 touch tiles 0 and 1, so both get their bits.
  const int c0 = x0 / kTile, c1 = (x1 - 1) / kTile, r0 = y0 / kTile, r1 = (y1 - 1) / kTile;
  for (int r = r0; r <= r1; ++r) SetBits(tile_rows_.data() + static_cast<std::size_t>(r) * tile_row_words_, c0, c1);
  for (int c = c0; c <= c1; ++c)
    SetBits(tile_columns_.data() + static_cast<std::size_t>(c) * tile_column_words_, r0, r1);
}

void Mask::Add(const Mask& other) {
  // An empty mask or one of another size changes nothing.
  if (other.empty_ || other.bits_.size() != bits_.size() || other.words_ != words_) return;
  empty_ = false;
  if (listed_ && other.listed_ && added_.size() + other.added_.size() <= added_.capacity())
    added_.insert(added_.end(), other.added_.begin(), other.added_.end());
  else
    ForgetList();
  for (std::size_t i = 0; i < bits_.size(); ++i) bits_[i] |= other.bits_[i];
  for (std::size_t i = 0; i < tile_rows_.size(); ++i) tile_rows_[i] |= other.tile_rows_[i];
  for (std::size_t i = 0; i < tile_columns_.size(); ++i) tile_columns_[i] |= other.tile_columns_[i];
}

bool Mask::Narrow(int x0, int& y0, int x1, int& y1) const {
  int top = -1, bottom = -1;
  // Bands come top to bottom, so the first gives the top and the last the bottom; rows between may
  // still be empty.
  ForEachBand(x0, y0, x1, y1, [&](int a, int b) {
    if (top < 0) top = a;
    bottom = b;
  });
  if (top < 0) return false;
  y0 = top;
  y1 = bottom;
  return true;
}

bool Mask::Any(int x0, int y0, int x1, int y1) const {
  bool found = false;
  ForEachBand(x0, y0, x1, y1, [&](int a, int b) {
    for (int y = a; y < b && !found; ++y) ForEachRun(y, x0, x1, [&](int, int) { found = true; });
  });
  return found;
}

void Mask::Boxes(const Bounds& within, std::vector<Bounds>& boxes) const {
  boxes.clear();
  // open_ and next_ are scratch shared by calls on the same mask, const or not, so such calls must
  // not overlap.
  open_.clear();
  // Each row's stretches continue the boxes of the row above that have exactly their columns
  // or open new ones; boxes of the row above that nothing continues are done.
  auto row = [&](int y) {
    next_.clear();
    std::size_t o = 0;
    ForEachRun(y, within.x0, within.x1, [&](int a, int b) {
      while (o < open_.size() && open_[o].x0 < a) boxes.push_back(open_[o++]);
      // The y1 test matters because rows between bands are not visited, leaving boxes open that
      // end above the gap. Stretches [2, 5), [2, 5), [2, 6) in rows 0 to 2 give boxes {2, 0, 5, 2}
      // and {2, 2, 6, 3}.
      if (o < open_.size() && open_[o].x0 == a && open_[o].x1 == b && open_[o].y1 == y) {
        next_.push_back(open_[o++]);
        next_.back().y1 = y + 1;
      } else {
        next_.push_back(Bounds{a, y, b, y + 1});
      }
    });
    while (o < open_.size()) boxes.push_back(open_[o++]);
    open_.swap(next_);
  };
  ForEachBand(within.x0, within.y0, within.x1, within.y1, [&](int a, int b) {
    for (int y = a; y < b; ++y) row(y);
  });
  // Boxes that reach the last visited row have had no later row to close them.
  boxes.insert(boxes.end(), open_.begin(), open_.end());
}

}  // namespace ZembraFunctions::host::pixel
