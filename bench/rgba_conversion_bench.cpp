// The raw frames' pixel conversion on a 1920x1080 frame, by instruction set: an opaque frame
// (what the player renders on an opaque background) and one with every other row translucent.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "output/rgba_conversion.h"

namespace ZembraFunctions::player {
namespace {

constexpr int kWidth = 1920, kHeight = 1080;

std::vector<std::uint32_t> Frame(bool translucent_rows) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const std::uint32_t a = translucent_rows && y % 2 ? 0x80 : 0xff;
      const std::uint32_t c = (x + y) % (a + 1);
      pixels[static_cast<std::size_t>(y) * kWidth + x] = a << 24 | c << 16 | (c / 2) << 8 | (c / 3);
    }
  return pixels;
}

void BM_Convert(benchmark::State& state) {
  const auto isa = static_cast<RgbaIsa>(state.range(0));
  const RgbaConversion convert = RgbaConversionFor(isa);
  if (!convert) {
    state.SkipWithError("this processor cannot run it");
    return;
  }
  const std::vector<std::uint32_t> in = Frame(state.range(1) != 0);
  // One block of rows, as the raw writer converts them: the output stays in cache.
  constexpr int kRows = 32;
  std::vector<std::uint32_t> out(static_cast<std::size_t>(kWidth) * kRows);
  for (auto _ : state) {
    for (int y = 0; y < kHeight; y += kRows) {
      const int rows = std::min(kRows, kHeight - y);
      convert(in.data() + static_cast<std::size_t>(y) * kWidth, out.data(), static_cast<std::size_t>(kWidth) * rows);
      benchmark::DoNotOptimize(out.data());
    }
  }
  static const char* const names[] = {"plain", "ssse3", "avx2"};
  state.SetLabel(std::string(names[state.range(0)]) + (state.range(1) ? ", half translucent" : ", opaque"));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(in.size()) * 4);
}

BENCHMARK(BM_Convert)
    ->ArgsProduct({{int(RgbaIsa::Plain), int(RgbaIsa::Ssse3), int(RgbaIsa::Avx2)}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ZembraFunctions::player
