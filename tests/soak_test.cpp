// Soak: one headless control through many frames of hostile input (NaN, infinities,
// negative and huge magnitudes, short arrays), random clicks, band picks and resizes
// (0 x 0 up to 8192 wide). Fails on any exception other than the out-of-range error of a
// short array, and when resident memory grows after the warm-up.
// Usage: soak_test [--frames N] [--seed S] [--max-growth-kib K]
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <ZembraFunctions/host/headless.h>
#include "test_visualization.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZF_SOAK_ASAN 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define ZF_SOAK_ASAN 1
#endif

#ifdef ZF_SOAK_ASAN
// AddressSanitizer holds freed blocks in a quarantine (256 MiB by default) before reusing
// them, which reads as growth; a small one still catches use after free and stays flat.
// Executables here hide their symbols by default; the runtime looks this one up.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "quarantine_size_mb=4";
}
#endif

namespace zf = ZembraFunctions;
using zf::host::MouseButtons;
using zf::testing::TestVisualization;
using Mode = zf::Visualization::VisualizationTypes;

namespace {

long ResidentKiB() {
  // Freed memory the allocator keeps is not a leak; return it before measuring.
  malloc_trim(0);
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// xorshift64*: cheap and reproducible from the seed.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed ? seed : 1) {}
  std::uint64_t Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
  bool OneIn(int n) { return Below(n) == 0; }
  float Unit() { return static_cast<float>(Next() >> 40) / static_cast<float>(1 << 24); }

 private:
  std::uint64_t state_;
};

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kHostile[] = {
    std::numeric_limits<float>::quiet_NaN(),
    kInf,
    -kInf,
    -1.0f,
    -std::numeric_limits<float>::max(),
    std::numeric_limits<float>::max(),
    1e30f,
    std::numeric_limits<float>::min(),
    std::numeric_limits<float>::denorm_min(),
    0.0f,
    -0.0f,
    1.0f,
    2.0f,
    1e-9f,
};

struct Size {
  int width, height;
};
const Size kSizes[] = {{150, 150}, {0, 0},   {1, 1},   {8192, 1}, {8192, 64}, {640, 100},
                       {3, 200},   {0, 100}, {100, 0}, {1000, 1}, {37, 13}};

// One frame's input for both channels: mostly plausible spectra, sometimes hostile values,
// silence, raw bit patterns, or arrays too short for the control.
struct Input {
  std::vector<float> left, right;
  bool is_short = false;

  void Fill(Random& random, std::size_t needed) {
    is_short = needed > 0 && random.OneIn(50);
    const std::size_t length = is_short ? static_cast<std::size_t>(random.Below(static_cast<int>(needed))) : needed;
    left.resize(length);
    right.resize(length);
    const int kind = random.Below(8);
    for (std::size_t i = 0; i < length; ++i) {
      for (float* value : {&left[i], &right[i]}) {
        switch (kind) {
          case 0:  // silence
            *value = 0.0f;
            break;
          case 1: {  // any bit pattern at all
            const auto bits = static_cast<std::uint32_t>(random.Next());
            std::memcpy(value, &bits, sizeof bits);
            break;
          }
          case 2:
          case 3:  // a plausible frame with an occasional hostile value
            *value = random.OneIn(64) ? kHostile[random.Below(static_cast<int>(std::size(kHostile)))]
                                      : random.Unit() * 2.0f - 0.5f;
            break;
          default:
            *value = random.Unit() * 1.5f;
        }
      }
    }
  }
};

// Takes the painters' calls without rasterising them.
class CountingGraphics final : public zf::host::Graphics {
 public:
  using Graphics::FillRectangle;
  void FillRectangle(const zf::host::Brush&, const zf::host::RectangleF&) override { ++calls; }
  void DrawLine(const zf::host::Pen&, int, int, int, int) override { ++calls; }
  long calls = 0;
};

struct Counts {
  long frames = 0, rasterised = 0, short_arrays = 0, clicks = 0, band_picks = 0, resizes = 0, mode_changes = 0;
};

}  // namespace

int main(int argc, char** argv) {
  long frames = 100000;
  std::uint64_t seed = 20240611;
  // Growth allowed from the first checkpoint to the late ones. Freed frame buffers (up to
  // 4 MiB for 8192 x 64) come and go; a leak of 50 bytes a frame does not.
  long max_growth_kib = 4096;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--frames") == 0) frames = std::atol(argv[i + 1]);
    if (std::strcmp(argv[i], "--seed") == 0) seed = std::strtoull(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--max-growth-kib") == 0) max_growth_kib = std::atol(argv[i + 1]);
  }

  try {
    zf::host::headless::MessageLoop loop;
    TestVisualization control;
    Random random(seed);
    Input spectrum_input, scope_input;
    Counts counts;
    zf::Visualization::DrawModeChangedHandler on_mode([&counts](Mode) { ++counts.mode_changes; });
    control.DrawModeChanged += on_mode;
    control.on_spectrum = [&](TestVisualization& c) {
      spectrum_input.Fill(random, zf::Visualization::SPECTRUM_BINS);
      c.UpdateSpectrumData(spectrum_input.left, spectrum_input.right);
    };
    control.on_scope = [&](TestVisualization& c) {
      scope_input.Fill(random, static_cast<std::size_t>(c.Width()));
      c.UpdateScopeData(scope_input.left, scope_input.right);
    };
    control.Start();

    // A frame is one 100 ms tick and the repaint it asks for, rasterised by Cairo into the
    // loop's frame buffers, or painted on a Graphics that only counts, which takes every
    // path of the control at a fraction of the cost.
    CountingGraphics counting;
    auto frame = [&](bool rasterise) {
      spectrum_input.is_short = scope_input.is_short = false;
      try {
        loop.AdvanceClock(100);
        if (rasterise) {
          counts.rasterised += loop.RunPendingRepaints();
        } else {
          loop.Paint(control, counting);
        }
      } catch (const std::out_of_range&) {
        if (!spectrum_input.is_short && !scope_input.is_short) throw;
        ++counts.short_arrays;
      }
      ++counts.frames;
    };
    auto resize = [&](Size size) {
      control.Width(size.width);
      control.Height(size.height);
      // Half the time the mode is set up again, so the gradient follows the new size.
      if (random.OneIn(2)) control.VisualizationType(control.VisualizationType());
      ++counts.resizes;
    };
    // Measured in one fixed state, so the frame buffers in use are the same size each time.
    auto checkpoint = [&] {
      const Size now{control.Width(), control.Height()};
      control.Width(150);
      control.Height(150);
      frame(true);
      control.Width(now.width);
      control.Height(now.height);
      return ResidentKiB();
    };

    const long rss_start = ResidentKiB();
    std::printf("soak: seed %llu, %ld frames; resident %ld KiB at start\n", static_cast<unsigned long long>(seed),
                frames, rss_start);

    // Warm-up: every size in every mode at every band count, so the largest buffers exist.
    for (Size size : kSizes) {
      resize(size);
      for (int item = 0; item < 7; ++item) {
        zf::testing::PickBands(loop, control, 8 << item);
        for (int mode = 0; mode < 3; ++mode) {
          loop.Click(control, MouseButtons::Left, 0, 0);
          frame(true);
        }
      }
    }
    const long rss_warm = checkpoint();

    std::vector<long> checkpoints;
    for (long i = 1; i <= frames; ++i) {
      if (random.OneIn(500)) resize(kSizes[random.Below(static_cast<int>(std::size(kSizes)))]);
      if (random.OneIn(200)) {
        loop.Click(control, MouseButtons::Left, random.Below(200) - 20, random.Below(200) - 20);
        ++counts.clicks;
      }
      if (random.OneIn(300)) {
        loop.Click(control, MouseButtons::Right, random.Below(200), random.Below(200));
        ++counts.clicks;
        if (random.OneIn(4)) {
          loop.CloseMenu();
        } else {
          loop.PickMenuItem(static_cast<std::size_t>(random.Below(7)));
          ++counts.band_picks;
        }
      }
      frame(random.OneIn(4));  // one in four rasterised
      if (i % (frames / 10 > 0 ? frames / 10 : 1) == 0) checkpoints.push_back(checkpoint());
    }
    zf::testing::PickBands(loop, control, 128);
    const long rss_end = checkpoint();
    checkpoints.push_back(rss_end);

    std::string trace;
    for (long kib : checkpoints) trace.append(" ").append(std::to_string(kib));
    std::printf(
        "soak: %ld frames (%ld random, the rest warm-up and checkpoints), %ld rasterised;"
        " %ld short arrays caught, %ld clicks, %ld band picks, %ld resizes, %ld mode changes\n",
        counts.frames, frames, counts.rasterised, counts.short_arrays, counts.clicks, counts.band_picks, counts.resizes,
        counts.mode_changes);
    std::printf("soak: resident %ld KiB at start, %ld KiB after warm-up, %ld KiB at end; checkpoints (KiB):%s\n",
                rss_start, rss_warm, rss_end, trace.c_str());

    // The baseline is the first checkpoint, a tenth into the run, by which time the
    // allocator's caches have settled (a sanitizer's runtime takes longer than the warm-up).
    // A leak grows steadily, so the lowest of the last three checkpoints shows it, while a
    // passing spike in one of them does not count.
    const long baseline = checkpoints.size() > 1 ? checkpoints.front() : rss_warm;
    const std::size_t late = checkpoints.size() >= 3 ? checkpoints.size() - 3 : 0;
    const long growth = *std::min_element(checkpoints.begin() + late, checkpoints.end()) - baseline;
    if (growth > max_growth_kib) {
      std::fprintf(stderr, "soak: FAIL: resident memory grew by %ld KiB after the first checkpoint (allowed %ld KiB)\n",
                   growth, max_growth_kib);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "soak: FAIL: unexpected exception: %s\n", e.what());
    return 1;
  }
  std::puts("soak: ok");
  return 0;
}
