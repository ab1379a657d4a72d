// Pushing and the frame functions allocate nothing, at any width, band count or scale:
// counted by replacing the global allocator, which the analysis library's own allocations
// go through too.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include <ZembraFunctions/analysis/analyser.h>

namespace {
// Counts calls to new only and never goes down, so a buffer freed and made again still shows as an
// allocation. Atomic because a new on any thread lands here.
std::atomic<long> allocations{0};
}

// GCC sees free() of what the (replaced) operator new returned, not that it came from malloc.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would read as a failure here, so an empty request asks for
  // one byte.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Goes through the scalar form, so an array counts once.
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace ZembraFunctions::analysis {
namespace {

template <typename Work>
long AllocationsDuring(Work&& work) {
  // A difference of two readings, so what the setup allocated before the work does not matter.
  const long before = allocations.load();
  work();
  return allocations.load() - before;
}

TEST(AnalysisAllocationTest, PushesAllocateNothingInAnyFormatOrChannelCount) {
  for (int channels = 1; channels <= kMostChannels; ++channels) {
    Analyser analyser(48000, channels);
    // 4800 frames whatever the channel count. With the silence a round pushes 3 * 4800 + 480 =
    // 14880 frames, so 100 rounds come to 31 seconds of audio at 48 kHz.
    std::vector<float> f32(static_cast<std::size_t>(channels) * 4800, 0.25f);
    std::vector<std::int16_t> s16(f32.size(), 1000);
    std::vector<std::int32_t> s32(f32.size(), 1 << 20);
    const long counted = AllocationsDuring([&] {
      for (int round = 0; round < 100; ++round) {
        analyser.Push(f32);
        analyser.Push(s16);
        analyser.Push(s32);
        analyser.PushSilence(480);
      }
    });
    // Checked outside the counted work, since building a failure message may itself allocate.
    EXPECT_EQ(counted, 0) << channels << " channels";
  }
}

TEST(AnalysisAllocationTest, FramesAllocateNothingAtAnyWidthBandCountOrScale) {
  std::int64_t position = 0;
  Analyser analyser(44100, 2, FrequencyScale::Log, [&] { return position; });
  std::vector<float> stereo(2 * 44100);
  for (std::size_t i = 0; i < stereo.size(); ++i) stereo[i] = static_cast<float>(0.5 * std::sin(0.01 * static_cast<double>(i)));
  analyser.Push(stereo);
  // Sized before counting for the largest request: a spectrum row takes kBins at any width, a
  // scope row one value per column, at most 1920.
  std::vector<float> left(kBins), right(kBins), wave_left(1920), wave_right(1920);
  const long counted = AllocationsDuring([&] {
    for (const FrequencyScale scale : {FrequencyScale::Log, FrequencyScale::Linear}) {
      analyser.Scale(scale);
      for (const int width : {640, 700, 1920, 3, 0})
        for (const int bands : {8, 128, 512}) {
          // The analyser reads this variable through its position source, so each step moves the
          // frame heard by 10 ms. The 30 steps end at 13230, well inside the 44100 frames pushed.
          position += 441;
          analyser.Spectrum(width, bands, left, right);
          analyser.Scope(width, wave_left, wave_right);
        }
    }
  });
  EXPECT_EQ(counted, 0);
}

}  // namespace
}  // namespace ZembraFunctions::analysis
