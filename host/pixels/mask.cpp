#include "mask.h"

#include <algorithm>
#include <limits>

namespace ZembraFunctions::host::pixel {

void Mask::Reset(const Bounds& area) {
  const Bounds a = area.Empty() ? Bounds{} : area;
  const int words = (a.x1 - a.x0 + 63) / 64;
  const std::size_t size = static_cast<std::size_t>(words) * static_cast<std::size_t>(a.y1 - a.y0);
  if (a.x1 - a.x0 == area_.x1 - area_.x0 && a.y1 - a.y0 == area_.y1 - area_.y0 && bits_.size() == size) {
    // Only the words something was set in need clearing.
    for (int w = 0; w < words_; ++w) {
      for (int y = top_[w]; y < bottom_[w]; ++y) bits_[static_cast<std::size_t>(y) * words_ + w] = 0;
      top_[w] = bottom_[w] = 0;
    }
  } else {
    bits_.assign(size, 0);
    top_.assign(static_cast<std::size_t>(words), 0);
    bottom_.assign(static_cast<std::size_t>(words), 0);
  }
  area_ = a;
  words_ = words;
  empty_ = true;
}

void Mask::Add(int x0, int y0, int x1, int y1) {
  x0 = std::max(x0, area_.x0) - area_.x0;
  y0 = std::max(y0, area_.y0) - area_.y0;
  x1 = std::min(x1, area_.x1) - area_.x0;
  y1 = std::min(y1, area_.y1) - area_.y0;
  if (x0 >= x1 || y0 >= y1) return;
  empty_ = false;
  const int first = x0 >> 6, last = (x1 - 1) >> 6;
  for (int w = first; w <= last; ++w) {
    if (top_[w] >= bottom_[w]) {
      top_[w] = y0;
      bottom_[w] = y1;
    } else {
      top_[w] = std::min(top_[w], y0);
      bottom_[w] = std::max(bottom_[w], y1);
    }
    std::uint64_t bits = ~std::uint64_t{0};
    if (w == first) bits &= ~std::uint64_t{0} << (x0 & 63);
    if (w == last && (x1 & 63)) bits &= ~(~std::uint64_t{0} << (x1 & 63));
    std::uint64_t* word = bits_.data() + static_cast<std::size_t>(y0) * words_ + w;
    for (int y = y0; y < y1; ++y, word += words_) *word |= bits;
  }
}

void Mask::Add(const Mask& other) {
  if (other.empty_ || other.bits_.size() != bits_.size() || other.words_ != words_) return;
  empty_ = false;
  for (int w = 0; w < words_; ++w) {
    if (other.top_[w] >= other.bottom_[w]) continue;
    for (int y = other.top_[w]; y < other.bottom_[w]; ++y)
      bits_[static_cast<std::size_t>(y) * words_ + w] |= other.bits_[static_cast<std::size_t>(y) * words_ + w];
    if (top_[w] >= bottom_[w]) {
      top_[w] = other.top_[w];
      bottom_[w] = other.bottom_[w];
    } else {
      top_[w] = std::min(top_[w], other.top_[w]);
      bottom_[w] = std::max(bottom_[w], other.bottom_[w]);
    }
  }
}

bool Mask::Any(int x0, int y0, int x1, int y1) const {
  if (!Narrow(x0, y0, x1, y1)) return false;
  for (int y = y0; y < y1; ++y) {
    bool found = false;
    ForEachRun(y, x0, x1, [&](int, int) { found = true; });
    if (found) return true;
  }
  return false;
}

std::int64_t Mask::Count() const {
  std::int64_t count = 0;
  for (int w = 0; w < words_; ++w)
    for (int y = top_[w]; y < bottom_[w]; ++y) count += std::popcount(bits_[static_cast<std::size_t>(y) * words_ + w]);
  return count;
}

bool Mask::Narrow(int x0, int& y0, int x1, int& y1) const {
  x0 = std::max(x0, area_.x0) - area_.x0;
  x1 = std::min(x1, area_.x1) - area_.x0;
  if (empty_ || x0 >= x1) return false;
  int top = std::numeric_limits<int>::max(), bottom = std::numeric_limits<int>::min();
  for (int w = x0 >> 6, last = (x1 - 1) >> 6; w <= last; ++w) {
    if (top_[w] >= bottom_[w]) continue;
    top = std::min(top, top_[w]);
    bottom = std::max(bottom, bottom_[w]);
  }
  y0 = std::max(y0, top + area_.y0);
  y1 = std::min(y1, bottom + area_.y0);
  return y0 < y1;
}

void Mask::Boxes(const Bounds& within, std::vector<Bounds>& boxes) const {
  boxes.clear();
  int y0 = within.y0, y1 = within.y1;
  if (!Narrow(within.x0, y0, within.x1, y1)) return;
  open_.clear();
  for (int y = y0; y <= y1; ++y) {
    // This row's stretches, each continuing a box of the row above that has exactly its
    // columns or opening a new one; boxes of the row above that nothing continues are done.
    next_.clear();
    std::size_t o = 0;
    auto stretch = [&](int a, int b) {
      while (o < open_.size() && open_[o].x0 < a) boxes.push_back(open_[o++]);
      if (o < open_.size() && open_[o].x0 == a && open_[o].x1 == b) {
        next_.push_back(open_[o++]);
        next_.back().y1 = y + 1;
      } else {
        next_.push_back(Bounds{a, y, b, y + 1});
      }
    };
    if (y < y1) ForEachRun(y, within.x0, within.x1, stretch);
    while (o < open_.size()) boxes.push_back(open_[o++]);
    open_.swap(next_);
  }
}

}  // namespace ZembraFunctions::host::pixel
