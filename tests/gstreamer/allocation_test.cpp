// Once the element is warm, a frame allocates nothing in C++: counted by replacing the
// global allocator, across the harness pushing audio and the element drawing every view.
// (GStreamer's own buffers and events are C, made by GStreamer's allocators.)
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "gst_test_env.h"

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace ZembraFunctions::testing::gst {
namespace {

TEST(AllocationTest, FramesAllocateNothingOnceWarm) {
  Init(Plugins::ElementOnly);
  const auto tone = Sine(48000, 1000, 4.0, 0.5, 0.3);
  const std::span<const std::int16_t> audio(tone);
  for (const char* view : {"spectrum", "scope", "nothing"}) {
    SCOPED_TRACE(view);
    Harness h("audio/x-raw, format=S16LE, layout=interleaved, rate=48000, channels=2",
              "video/x-raw, format=RGBA, width=320, height=100, framerate=30/1",
              {{"view", view}, {"background-color", "0xff203040"}});
    ASSERT_EQ(h.Push(audio.first(audio.size() / 4), 1024), GST_FLOW_OK);
    ASSERT_GT(h.Drop(), 0);
    const long before = allocations.load();
    ASSERT_EQ(h.Push(audio.subspan(audio.size() / 4), 1024), GST_FLOW_OK);
    const int frames = h.Drop();
    const long counted = allocations.load() - before;
    EXPECT_GE(frames, 85);
    EXPECT_EQ(counted, 0) << "over " << frames << " frames";
  }
}

}  // namespace
}  // namespace ZembraFunctions::testing::gst
