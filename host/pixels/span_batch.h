// Whole-pixel fills of one brush and one-row lines, held back and then painted row by row,
// so that side-by-side bars become one span per row. Every pixel still receives the shapes
// covering it in the order they were added.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pixel_fill.h"

namespace ZembraFunctions::host::pixel {

class SpanBatch {
 public:
  static constexpr int kCapacity = 1024;

  bool Empty() const { return fills_ == 0 && lines_ == 0; }
  bool FillsFull() const { return fills_ == kCapacity; }
  bool LinesFull() const { return lines_ == kCapacity; }

  // The colours of every fill in the batch; set while it holds no fills.
  void FillColours(const RowColours& colours) { fill_colours_ = colours; }

  // Rectangles [x0, x1) × [y0, y1), non-empty and inside the target that Paint receives;
  // with the target's mask, only the pixels it holds are painted.
  void AddFill(int x0, int y0, int x1, int y1);
  // The span [x0, x1) of row y in one premultiplied colour.
  void AddLine(int y, int x0, int x1, std::uint32_t colour);

  // Paints everything added, then empties the batch.
  void Paint(const Target& target);

  // Every pixel of rows [0, rows) holds the premultiplied colour `back` until the batch
  // paints it: the pixels of a span outside the stretch of its row painted so far are then
  // one colour, `back` with the span's over it, and are stored without being read.
  // Holds across batches until Forget, which must come before anything else draws.
  void AssumeBackground(std::uint32_t back, int rows);
  void ForgetBackground() { uniform_ = false; }

 private:
  struct Fill {
    int x0, x1, y0, y1;
  };
  struct Line {
    int y, x0, x1;
    std::uint32_t colour;
    int fills_before;  // fills added before this line
  };
  static constexpr int kWords = kCapacity / 64;
  using Bits = std::array<std::uint64_t, kWords>;

  // The row being painted, with what it has had painted so far while the background is known.
  struct Row {
    std::uint32_t* pixels = nullptr;
    int y = 0;
    const Mask* mask = nullptr;
    std::uint32_t colour = 0;     // the fills'
    std::uint32_t over_back = 0;  // the fills' colour over the background
    bool uniform = false;
    int from = 0, to = 0;
  };
  void PaintFills(Row& row, int from, int to);
  void PaintSpan(Row& row, int x0, int x1, std::uint32_t colour, std::uint32_t over_back);
  void PaintPart(const Row& row, int x0, int x1, std::uint32_t colour, std::uint32_t over_back);
  template <typename RowOf>
  void SortByRow(int count, RowOf row_of, std::vector<int>& order);

  std::array<Fill, kCapacity> fill_{};
  std::array<Line, kCapacity> line_{};
  int fills_ = 0, lines_ = 0;
  int top_ = 0, bottom_ = 0;  // rows anything covers
  RowColours fill_colours_;

  // With a known background: what each row has had painted, [painted_from_, painted_to_).
  bool uniform_ = false;
  std::uint32_t back_ = 0;
  std::vector<int> painted_from_, painted_to_;

  // Used by Paint only; kept so that painting allocates nothing once warmed up.
  Bits active_{}, linked_{}, touches_next_{};
  std::vector<int> starts_, ends_, line_order_, counts_;
};

}  // namespace ZembraFunctions::host::pixel
