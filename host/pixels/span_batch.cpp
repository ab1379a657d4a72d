#include "span_batch.h"

#include <algorithm>
#include <bit>
#include <limits>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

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

// count pixels from dst on set to word. A bar's span in the rows where bars end is a few
// pixels wide: such spans take two overlapping stores here, without a call.
inline void Store(std::uint32_t* dst, int count, std::uint32_t word) {
#if defined(__x86_64__)
  if (count >= 4 && count <= 8) {
    const __m128i w = _mm_set1_epi32(static_cast<int>(word));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), w);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + count - 4), w);
    return;
  }
#endif
  if (count < 4) {
    for (int i = 0; i < count; ++i) dst[i] = word;
    return;
  }
  FillSpan(dst, count, word);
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

// [x0, x1) of the row in the colour, or of it the pixels the target's mask holds. Over pixels
// still the background every pixel comes out alike, so the blend is worked out once.
void SpanBatch::PaintSpan(Row& row, int x0, int x1, std::uint32_t colour, std::uint32_t over_back) {
  if (colour == 0 || x0 >= x1) return;
  if (row.mask)
    row.mask->ForEachRun(row.y, x0, x1, [&](int a, int b) { PaintPart(row, a, b, colour, over_back); });
  else
    PaintPart(row, x0, x1, colour, over_back);
  // Pixels the mask leaves out count as painted too: they are only ever blended over.
  if (row.uniform) {
    row.from = std::min(row.from, x0);
    row.to = std::max(row.to, x1);
  }
}

void SpanBatch::PaintPart(const Row& row, int x0, int x1, std::uint32_t colour, std::uint32_t over_back) {
  if (!row.uniform) {
    OverSpan(row.pixels + x0, x1 - x0, colour);
    return;
  }
  // Only the part inside what the row has had painted blends; a span after a line usually
  // shares one pixel with it.
  const int blend_from = std::max(x0, row.from), blend_to = std::min(x1, row.to);
  if (blend_from >= blend_to) {
    Store(row.pixels + x0, x1 - x0, over_back);
  } else {
    if (x0 < blend_from) Store(row.pixels + x0, blend_from - x0, over_back);
    OverSpan(row.pixels + blend_from, blend_to - blend_from, colour);
    if (blend_to < x1) Store(row.pixels + blend_to, x1 - blend_to, over_back);
  }
}

// Fills from .. to-1 that cover this row; a run of side-by-side ones is one span. A run
// starts at a covering fill not linked to the one before it (or at `from`) and ends at one
// not linked to the next (or at to-1); the n-th start and the n-th end make the n-th run.
void SpanBatch::PaintFills(Row& row, int from, int to) {
  if (row.colour == 0 || from >= to) return;
  const int first_word = from >> 6, last_word = (to - 1) >> 6;
  const std::uint64_t from_bit = std::uint64_t{1} << (from & 63), last_bit = std::uint64_t{1} << ((to - 1) & 63);
  bool open = false;  // a run goes on into the next word
  int x0 = 0;
  for (int w = first_word; w <= last_word; ++w) {
    std::uint64_t active = active_[w], linked_in = linked_[w] << 1, linked_out = linked_[w];
    if (w == first_word) {
      active &= ~(from_bit - 1);
      linked_in &= ~from_bit;
    } else {
      linked_in |= linked_[w - 1] >> 63;
    }
    if (w == last_word) {
      active &= last_bit | (last_bit - 1);
      linked_out &= ~last_bit;
    }
    std::uint64_t starts = active & ~linked_in, ends = active & ~linked_out;
    if (open && ends) {
      PaintSpan(row, x0, fill_[w * 64 + std::countr_zero(ends)].x1, row.colour, row.over_back);
      ends &= ends - 1;
      open = false;
    }
    for (; starts; starts &= starts - 1) {
      x0 = fill_[w * 64 + std::countr_zero(starts)].x0;
      if (!ends) {
        open = true;
        break;
      }
      PaintSpan(row, x0, fill_[w * 64 + std::countr_zero(ends)].x1, row.colour, row.over_back);
      ends &= ends - 1;
    }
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
  std::uint32_t line_colour = 0, line_over_back = Over(0, back_);
  int pattern_y = top_ - 2;
  std::size_t pattern_row = 0;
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
    Row row;
    row.pixels = target.Row(y);
    row.y = y;
    row.mask = target.mask;
    // The fills' colour: a pattern's row found once, then followed row by row.
    if (fills_ && !fill_colours_.rows.empty()) {
      if (y != pattern_y + 1 || ++pattern_row == fill_colours_.rows.size()) pattern_row = fill_colours_.RowOf(y);
      pattern_y = y;
      row.colour = fill_colours_.rows[pattern_row];
    } else {
      row.colour = fills_ ? fill_colours_.solid : 0;
    }
    row.uniform = uniform_ && static_cast<std::size_t>(y) < painted_from_.size();
    if (row.uniform) {
      row.from = painted_from_[static_cast<std::size_t>(y)];
      row.to = painted_to_[static_cast<std::size_t>(y)];
      row.over_back = Over(row.colour, back_);
    }
    // A line in this row splits the fills into those drawn before it and those after.
    int from = 0;
    for (int i = first_line; i < next_line; ++i) {
      const Line& line = line_[line_order_[i]];
      PaintFills(row, from, line.fills_before);
      // The lines of a batch are mostly of one pen.
      if (line.colour != line_colour) {
        line_colour = line.colour;
        line_over_back = Over(line_colour, back_);
      }
      PaintSpan(row, line.x0, line.x1, line.colour, line_over_back);
      from = line.fills_before;
    }
    PaintFills(row, from, fills_);
    if (row.uniform) {
      painted_from_[static_cast<std::size_t>(y)] = row.from;
      painted_to_[static_cast<std::size_t>(y)] = row.to;
    }
    ++y;
  }
  fills_ = lines_ = 0;
}

}  // namespace ZembraFunctions::host::pixel
