// The ring of pushed frames: what was written reads back, the rest as silence, and a reader
// racing the producer sees each frame either as it was written or as silence, never torn.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "analysis/sample_ring.h"

namespace ZembraFunctions::analysis {
namespace {

// Frame n's left sample is n + 1 (exact in a float up to 2^24), its right one the negative.
void AppendCounting(SampleRing& ring, std::size_t count) {
  const std::int64_t first = ring.Written();
  ring.Append(count, [first](std::size_t i, float& left, float& right) {
    left = static_cast<float>(first + static_cast<std::int64_t>(i) + 1);
    right = -left;
  });
}

TEST(SampleRingTest, ReadsWhatWasWrittenAndSilenceAroundIt) {
  SampleRing ring(8, true);
  ASSERT_EQ(ring.Capacity(), 8u);
  AppendCounting(ring, 5);
  AppendCounting(ring, 7);  // frames 0..11: 0..3 are overwritten
  EXPECT_EQ(ring.Written(), 12);
  std::vector<float> left(10), right(10);
  ring.Read(2, left, right);  // frames 2..11
  EXPECT_EQ(left, (std::vector<float>{0, 0, 5, 6, 7, 8, 9, 10, 11, 12}));
  for (std::size_t i = 0; i < left.size(); ++i) EXPECT_EQ(right[i], -left[i]) << "frame " << i + 2;
  ring.Read(10, left, right);  // frames 10..19: 12.. are not written yet
  EXPECT_EQ(left[1], 12);
  EXPECT_EQ(left[2], 0);
  ring.Read(-5, left, right);
  EXPECT_EQ(left[0], 0);
  EXPECT_EQ(left[9], 5) << "frame 4";
}

TEST(SampleRingTest, LongAppendsKeepTheNewestAndSilenceMovesTheCountOn) {
  SampleRing ring(4, false);
  AppendCounting(ring, 10);
  EXPECT_EQ(ring.Written(), 10);
  std::vector<float> left(4), right(4);
  ring.Read(6, left, right);
  EXPECT_EQ(left, (std::vector<float>{7, 8, 9, 10}));
  EXPECT_EQ(right, left) << "one row is read into both";
  ring.AppendSilence(2);
  ring.AppendSilence(-3);
  EXPECT_EQ(ring.Written(), 12);
  ring.Read(8, left, std::span<float>());
  EXPECT_EQ(left, (std::vector<float>{9, 10, 0, 0}));
  ring.AppendSilence(1000);
  EXPECT_EQ(ring.Written(), 1012);
  ring.Read(1008, left, right);
  EXPECT_EQ(left, (std::vector<float>{0, 0, 0, 0}));
  ring.Reset();
  EXPECT_EQ(ring.Written(), 0);
}

TEST(SampleRingTest, ConcurrentReaderSeesFramesWholeOrAsSilence) {
  // The producer writes as fast as it can into a small ring while the reader reads stretches
  // that are being overwritten: every frame read must hold its own number or be silence.
  SampleRing ring(256, true);
  std::atomic<bool> done{false};
  std::thread producer([&] {
    // Frame numbers stay exact in a float.
    while (!done.load() && ring.Written() < (1 << 23)) AppendCounting(ring, 37);
  });
  std::vector<float> left(200), right(200);
  std::int64_t checked = 0, silent = 0;
  for (int round = 0; round < 20000 || checked == 0; ++round) {
    const std::int64_t first = ring.Written() - 230;
    ring.Read(first, left, right);
    for (std::size_t i = 0; i < left.size(); ++i) {
      const auto frame = first + static_cast<std::int64_t>(i);
      if (left[i] == 0 && right[i] == 0) {
        ++silent;
        continue;
      }
      ASSERT_EQ(left[i], static_cast<float>(frame + 1)) << "frame " << frame;
      ASSERT_EQ(right[i], -left[i]) << "frame " << frame;
      ++checked;
    }
  }
  done.store(true);
  producer.join();
  EXPECT_GT(checked, 0);
  RecordProperty("frames_silenced", std::to_string(silent));
}

}  // namespace
}  // namespace ZembraFunctions::analysis
