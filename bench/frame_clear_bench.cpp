// The backends' frame clear (pixman's fill, backends/common/frame_clear.h) beside the string
// store loop the GTK3 backend used before it: whole frames, and a frame kept from paint to
// paint cleared only where a spectrum's bars touched it. Measure a Release build.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/damage.h"
#include "common/frame_clear.h"

namespace {

namespace pixel = ZembraFunctions::host::pixel;
using ZembraFunctions::host::Color;

const Color kBack = Color::FromArgb(240, 240, 240);

struct Surface {
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> s;
  // The deleter travels with the pointer, so the cairo surface is destroyed with this object;
  // get() only lends it.
  Surface(int width, int height)
      : s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy) {}
  cairo_surface_t* get() const { return s.get(); }
};

// The loop the GTK3 backend had: a string store over each row of a box.
void StringStore(void* words, std::size_t count, std::uint32_t word) {
#if defined(__x86_64__)
  // Count is in 32-bit words, not bytes. The instruction advances the pointer and runs the count
  // down to zero, so both are in-out operands; the memory clobber tells the compiler that the
  // pixels change.
  asm volatile("rep stosl" : "+D"(words), "+c"(count) : "a"(word) : "memory");
#else
  // On other processors the StringStore benchmarks therefore time std::fill_n, not a string store.
  std::fill_n(static_cast<std::uint32_t*>(words), count, word);
#endif
}

void StringStoreBox(cairo_surface_t* frame, const pixel::Box& box, std::uint32_t word) {
  unsigned char* data = cairo_image_surface_get_data(frame);
  const int stride = cairo_image_surface_get_stride(frame);
  // Right and bottom are exclusive. The stride is in bytes while a pixel takes 4, hence 4 *
  // box.left; widening y first keeps the row offset from overflowing int.
  for (int y = box.top; y < box.bottom; ++y)
    StringStore(data + static_cast<std::ptrdiff_t>(y) * stride + 4 * box.left, static_cast<std::size_t>(box.right - box.left),
                word);
}

// What 128 spectrum bars of 30% to 90% of the height touch.
void TouchBars(pixel::Damage& damage, int width, int height) {
  // Rounded up so that 128 bars span the whole width: 640 gives 5 pixels a bar, 1920 gives 15.
  const int bars = 128, bar = (width + bars - 1) / bars;
  for (int b = 0; b < bars; ++b) {
    const double level = 0.6 + 0.3 * std::sin(b * 0.37);
    // Each box is 2 pixels larger than its bar on every side, so neighbours overlap and the outer
    // ones pass the frame's edge. At 640x200, bar 0 has level 0.6 and touches x -2 to 7, y 78 to
    // 202.
    damage.Touch(b * bar - 2, height * (1 - level) - 2, (b + 1) * bar + 2, height + 2);
  }
}

void BM_WholePixman(benchmark::State& state) {
  const Surface frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    pixel::Clear(frame.get(), kBack);
    benchmark::ClobberMemory();
  }
}

void BM_WholeStringStore(benchmark::State& state) {
  const Surface frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const std::uint32_t word = pixel::PremultipliedWord(kBack);
  for (auto _ : state) {
    // Cairo requires a flush before its pixels are written directly and a mark_dirty afterwards;
    // both are timed as part of this way of clearing.
    cairo_surface_flush(frame.get());
    // One run over the whole buffer, any row padding included: at 640x200 with a stride of 2560
    // that is 640 * 200 = 128000 words.
    StringStore(cairo_image_surface_get_data(frame.get()),
                static_cast<std::size_t>(cairo_image_surface_get_stride(frame.get()) / 4) * height, word);
    cairo_surface_mark_dirty(frame.get());
    benchmark::ClobberMemory();
  }
  (void)width;
}

void BM_TouchedPixman(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const Surface frame(width, height);
  pixel::Damage damage;
  pixel::FrameClearer clearer;
  // This first clear stays outside the timing, so the loop measures only clears that follow a
  // round of touched bars.
  clearer.Clear(frame.get(), damage, kBack);
  for (auto _ : state) {
    TouchBars(damage, width, height);
    clearer.Clear(frame.get(), damage, kBack);
    benchmark::ClobberMemory();
  }
}

void BM_TouchedStringStore(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const Surface frame(width, height);
  pixel::Damage damage;
  damage.Reset(width, height, kBack);
  // Kept across passes so the vectors can reuse their capacity instead of allocating in the timed
  // loop.
  std::vector<char> scratch;
  std::vector<pixel::Box> boxes;
  const std::uint32_t word = pixel::PremultipliedWord(kBack);
  for (auto _ : state) {
    TouchBars(damage, width, height);
    cairo_surface_flush(frame.get());
    pixel::TouchedBoxes(damage, scratch, boxes);
    for (const pixel::Box& box : boxes) StringStoreBox(frame.get(), box, word);
    cairo_surface_mark_dirty(frame.get());
    // Done inside the loop, so the bookkeeping is timed here as it is within the clearer's Clear.
    damage.Reset(width, height, kBack);
    benchmark::ClobberMemory();
  }
}

void Sizes(benchmark::internal::Benchmark* b) {
  // The two arguments reach the benchmarks as range(0), the width, and range(1), the height. Five
  // repetitions are reported only as aggregates such as mean and median.
  b->Args({640, 200})->Args({1920, 1080})->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_WholePixman)->Apply(Sizes);
BENCHMARK(BM_WholeStringStore)->Apply(Sizes);
BENCHMARK(BM_TouchedPixman)->Apply(Sizes);
BENCHMARK(BM_TouchedStringStore)->Apply(Sizes);

}  // namespace
