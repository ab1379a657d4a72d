#include "span_batch.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace ZembraFunctions::host::pixel {
namespace {

template <typename Bits>
void SetBit(Bits& bits, int i) {
  bits[i >> 6] |= std::uint64_t{1} << (i & 63);
}

template <typename Bits>
void ClearBit(Bits& bits, int i) {
  bits[i >> 6] &= ~(std::uint64_t{1} << (i & 63));
}

// The first set bit in [from, to), or to.
template <typename Bits>
int NextSet(const Bits& bits, int from, int to) {
  while (from < to) {
    const int w = from >> 6;
    if (const std::uint64_t word = bits[w] >> (from & 63)) return std::min(to, from + std::countr_zero(word));
    from = (w + 1) << 6;
  }
  return to;
}

// The first clear bit in [from, limit), or limit.
template <typename Bits>
int NextClear(const Bits& bits, int from, int limit) {
  while (from < limit) {
    const int w = from >> 6;
    if (const std::uint64_t word = ~bits[w] >> (from & 63)) return std::min(limit, from + std::countr_zero(word));
    from = (w + 1) << 6;
  }
  return limit;
}

}  // namespace

void SpanBatch::AddFill(int x0, int y0, int x1, int y1) {
  top_ = Empty() ? y0 : std::min(top_, y0);
  bottom_ = Empty() ? y1 : std::max(bottom_, y1);
  fill_[fills_++] = Fill{x0, x1, y0, y1};
}

void SpanBatch::AddLine(int y, int x0, int x1, std::uint32_t colour) {
  top_ = Empty() ? y : std::min(top_, y);
  bottom_ = Empty() ? y + 1 : std::max(bottom_, y + 1);
  line_[lines_++] = Line{y, x0, x1, colour, fills_};
}

// A stable counting sort of the indices 0 .. count-1 by a row in [top_, bottom_].
template <typename RowOf>
void SpanBatch::SortByRow(int count, RowOf row_of, std::vector<int>& order) {
  const int rows = bottom_ - top_ + 1;
  counts_.assign(static_cast<std::size_t>(rows) + 1, 0);
  for (int i = 0; i < count; ++i) ++counts_[row_of(i) - top_ + 1];
  for (int r = 0; r < rows; ++r) counts_[r + 1] += counts_[r];
  order.resize(count);
  for (int i = 0; i < count; ++i) order[counts_[row_of(i) - top_]++] = i;
}

void SpanBatch::AssumeBackground(std::uint32_t back, int rows) {
  uniform_ = true;
  back_ = back;
  painted_from_.assign(static_cast<std::size_t>(std::max(rows, 0)), std::numeric_limits<int>::max());
  painted_to_.assign(static_cast<std::size_t>(std::max(rows, 0)), std::numeric_limits<int>::min());
}

// [x0, x1) of row y in the colour. Over pixels still the background every pixel comes out
// alike, so the blend is worked out once.
void SpanBatch::PaintSpan(std::uint32_t* row, int y, int x0, int x1, std::uint32_t colour) {
  if (colour == 0 || x0 >= x1) return;
  if (!uniform_ || static_cast<std::size_t>(y) >= painted_from_.size()) {
    OverSpan(row + x0, x1 - x0, colour);
    return;
  }
  int& from = painted_from_[static_cast<std::size_t>(y)];
  int& to = painted_to_[static_cast<std::size_t>(y)];
  if (x1 <= from || x0 >= to)
    FillSpan(row + x0, x1 - x0, Over(colour, back_));
  else
    OverSpan(row + x0, x1 - x0, colour);
  from = std::min(from, x0);
  to = std::max(to, x1);
}

// Fills from .. to-1 that cover this row; a run of side-by-side ones is one span.
void SpanBatch::PaintFills(std::uint32_t* row, int y, std::uint32_t colour, int from, int to) {
  if (colour == 0) return;
  for (int k = NextSet(active_, from, to); k < to;) {
    const int last = NextClear(linked_, k, to - 1);
    PaintSpan(row, y, fill_[k].x0, fill_[last].x1, colour);
    k = NextSet(active_, last + 1, to);
  }
}

void SpanBatch::Paint(const Target& target) {
  if (Empty()) return;
  // Room for any batch on this target, so that later batches never allocate.
  counts_.reserve(static_cast<std::size_t>(target.y1) + 2);
  for (std::vector<int>* order : {&starts_, &ends_, &line_order_}) order->reserve(kCapacity);
  SortByRow(fills_, [this](int i) { return fill_[i].y0; }, starts_);
  SortByRow(fills_, [this](int i) { return fill_[i].y1; }, ends_);
  SortByRow(lines_, [this](int i) { return line_[i].y; }, line_order_);
  const int words = (fills_ + 63) / 64;
  std::fill_n(active_.begin(), words, 0);
  std::fill_n(touches_next_.begin(), words, 0);
  for (int k = 0; k + 1 < fills_; ++k)
    if (fill_[k].x1 == fill_[k + 1].x0) SetBit(touches_next_, k);

  int next_start = 0, next_end = 0, next_line = 0, active = 0;
  for (int y = top_; y < bottom_;) {
    bool changed = false;
    for (; next_end < fills_ && fill_[ends_[next_end]].y1 <= y; ++next_end, --active, changed = true)
      ClearBit(active_, ends_[next_end]);
    for (; next_start < fills_ && fill_[starts_[next_start]].y0 <= y; ++next_start, ++active, changed = true)
      SetBit(active_, starts_[next_start]);
    const int first_line = next_line;
    while (next_line < lines_ && line_[line_order_[next_line]].y == y) ++next_line;
    if (active == 0 && first_line == next_line) {
      // Nothing covers this row: skip to the next one where something starts.
      int next = bottom_;
      if (next_start < fills_) next = std::min(next, fill_[starts_[next_start]].y0);
      if (next_line < lines_) next = std::min(next, line_[line_order_[next_line]].y);
      y = next;
      continue;
    }
    // Fill k is linked to k + 1 when both cover this row and touch.
    if (changed)
      for (int w = 0; w < words; ++w) {
        const std::uint64_t next_active = active_[w] >> 1 | (w + 1 < words ? active_[w + 1] << 63 : 0);
        linked_[w] = active_[w] & next_active & touches_next_[w];
      }
    std::uint32_t* const row = target.Row(y);
    const std::uint32_t colour = fills_ ? fill_colours_.At(y) : 0;
    // A line in this row splits the fills into those drawn before it and those after.
    int from = 0;
    for (int i = first_line; i < next_line; ++i) {
      const Line& line = line_[line_order_[i]];
      PaintFills(row, y, colour, from, line.fills_before);
      PaintSpan(row, y, line.x0, line.x1, line.colour);
      from = line.fills_before;
    }
    PaintFills(row, y, colour, from, fills_);
    ++y;
  }
  fills_ = lines_ = 0;
}

}  // namespace ZembraFunctions::host::pixel
