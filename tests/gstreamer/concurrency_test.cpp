// Elements on streaming threads of their own at once, each with its own band count, while
// another thread sets their properties: each draws its own count, and ThreadSanitizer sees
// every shared value taken under a lock.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gst_test_env.h"

namespace ZembraFunctions::testing::gst {
namespace {

constexpr int kRate = 48000;

std::vector<std::int16_t> Noise(double seconds, unsigned seed) {
  std::minstd_rand random(seed);
  std::uniform_int_distribution<int> sample(-12000, 12000);
  std::vector<std::int16_t> audio(2 * static_cast<std::size_t>(seconds * kRate));
  for (auto& s : audio) s = static_cast<std::int16_t>(sample(random));
  return audio;
}

// How many 20-pixel blocks of the frame show one bar height across (bar a block's first
// column, where the peak line of the block before ends): all 8 of 8 bands, few of 512.
int FlatBlocks(const Frame& frame) {
  int flat = 0;
  for (int block = 0; block < frame.width / 20; ++block) {
    bool same = true;
    for (int x = block * 20 + 2; x < (block + 1) * 20; ++x)
      same = same && frame.BarTopOf(x, 0) == frame.BarTopOf(block * 20 + 1, 0);
    flat += same;
  }
  return flat;
}

TEST(ConcurrencyTest, ElementsOnTheirOwnThreadsEachDrawTheirOwnBandCount) {
  Init(Plugins::ElementOnly);
  const std::string audio_caps = "audio/x-raw, format=S16LE, layout=interleaved, rate=48000, channels=2";
  const std::string video_caps = "video/x-raw, format=BGRx, width=160, height=150, framerate=20/1";
  Harness few(audio_caps, video_caps, {{"bands", "8"}});
  Harness many(audio_caps, video_caps, {{"bands", "512"}, {"frequency-scale", "linear"}});
  std::atomic<bool> done{false};
  std::thread setter([&] {
    for (unsigned i = 0; !done; ++i) {
      few.Set("foreground-color", std::to_string(0xff000000u | (i * 2654435761u >> 8)));
      many.Set("foreground-color", std::to_string(0xff000000u | (i * 40503u)));
      many.Set("view", "spectrum");
    }
  });
  std::vector<Frame> few_frames, many_frames;
  std::thread a([&] {
    EXPECT_EQ(few.Push(Noise(3, 1), 480), GST_FLOW_OK);
    few_frames = few.Pull();
  });
  std::thread b([&] {
    EXPECT_EQ(many.Push(Noise(3, 2), 512), GST_FLOW_OK);
    many_frames = many.Pull();
  });
  a.join();
  b.join();
  done = true;
  setter.join();
  ASSERT_GT(few_frames.size(), 40u);
  ASSERT_GT(many_frames.size(), 40u);
  for (const Frame& f : few_frames) EXPECT_EQ(FlatBlocks(f), 8) << "a frame of 8 bands at " << f.pts;
  for (const Frame& f : many_frames) EXPECT_LE(FlatBlocks(f), 2) << "a frame of 512 bands at " << f.pts;
}

}  // namespace
}  // namespace ZembraFunctions::testing::gst
