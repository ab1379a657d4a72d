// A frame allocates nothing once the control is warm: counted by replacing the global allocator.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "test_visualization.h"

namespace {
// Initialised at compile time, so it is ready for allocations made before main. Atomic because the
// replaced operators serve every thread.
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would be taken for a failure here, so an empty request asks
  // for one byte.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Forwards to the single form, so an array is counted once.
void* operator new[](std::size_t size) { return operator new(size); }
// The memory comes from malloc, so each delete form below must hand it to free. None lowers the
// count: a block allocated and released within a frame still shows.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace ZembraFunctions::testing {
namespace {

class AllocationTest : public ::testing::Test {
 protected:
  // Takes the difference of two readings instead of resetting the counter. The std::function is
  // built before the first reading, so wrapping the lambda is not counted.
  long AllocationsDuring(const std::function<void()>& work) {
    const long before = allocations.load();
    work();
    return allocations.load() - before;
  }
  host::headless::MessageLoop loop;
};

TEST_F(AllocationTest, SpectrumFramesAndTicksAllocateNothing) {
  TestVisualization control;
  control.Setup(640, 200);
  control.Start();
  std::vector<float> left(512), right(512);
  int frame = 0;
  control.on_spectrum = [&](TestVisualization& c) {
    for (int i = 0; i < 512; ++i) left[i] = right[i] = std::abs(std::sin(0.1f * (i + frame)));
    c.UpdateSpectrumData(left, right);
  };
  host::RecordingGraphics recording(4096);
  // Warm-up: the frame buffers and the loop's lists are made once, and so are the paintings
  // each of the two buffers keeps and the one being drawn, which take turns.
  for (int warm = 0; warm < 3; ++warm) {
    loop.AdvanceClock(100);
    loop.RunPendingRepaints();
  }
  const long counted = AllocationsDuring([&] {
    for (frame = 0; frame < 50; ++frame) {
      loop.AdvanceClock(100);
      loop.RunPendingRepaints();
      recording.Clear();
      loop.Paint(control, recording);
    }
  });
  EXPECT_EQ(counted, 0);
}

TEST_F(AllocationTest, ScopeFramesAtASteadyWidthAllocateNothing) {
  TestVisualization control(Visualization::VisualizationTypes::SCOPE);
  control.Setup(640, 200);
  std::vector<float> samples(640, 0.25f);
  control.on_scope = [&](TestVisualization& c) { c.UpdateScopeData(samples, samples); };
  for (int warm = 0; warm < 3; ++warm) loop.Render(control);
  const long counted = AllocationsDuring([&] {
    for (int frame = 0; frame < 20; ++frame) loop.Render(control);
  });
  EXPECT_EQ(counted, 0);
}

}  // namespace
}  // namespace ZembraFunctions::testing
