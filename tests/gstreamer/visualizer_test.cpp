// The zembravisualizer element through GstHarness: frames at the negotiated size, rate and
// times; what they show against the analyser's frequency mapping, the samples pushed and the
// control as the headless backend draws it; properties; caps, seeks, QoS and the end.
#include <gst/audio/audio.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "gst_test_env.h"
#include "tests/test_visualization.h"
#include <ZembraFunctions/analysis/analyser.h>
#include <ZembraFunctions/host/headless.h>

namespace ZembraFunctions::testing::gst {
namespace {

constexpr std::uint32_t kBlack = 0x000000;  // the default background, red, green and blue
constexpr std::uint32_t kRgb = 0xffffff;    // what BGRx and RGBx frames show of a pixel

std::string Audio(int rate, int channels = 2, const char* format = "S16LE") {
  return "audio/x-raw, format=" + std::string(format) + ", layout=interleaved, rate=" + std::to_string(rate) +
         ", channels=" + std::to_string(channels);
}

std::string Video(int width, int height, int fps_n = 10, int fps_d = 1, const char* format = "BGRx") {
  return "video/x-raw, format=" + std::string(format) + ", width=" + std::to_string(width) +
         ", height=" + std::to_string(height) + ", framerate=" + std::to_string(fps_n) + "/" + std::to_string(fps_d);
}

class VisualizerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Init(Plugins::ElementOnly); }
};

// Every frame whose time lies inside the audio, at exactly the frame rate's times from the
// first buffer's, one frame's duration long, at the negotiated size: whatever the size of
// the buffers the audio comes in.
TEST_F(VisualizerTest, FramesComeAtTheNegotiatedRateInStepWithTheAudio) {
  struct Case {
    int rate, fps_n, fps_d, width, height;
    std::size_t per_buffer;
    double seconds;
    GstClockTime start;
  };
  const Case cases[] = {
      {48000, 10, 1, 64, 40, 1024, 1.05, 0},               // buffers shorter than a frame
      {44100, 10, 1, 33, 7, 4410, 1.0, 0},                 // a frame's worth at a time
      {44100, 25, 1, 16, 16, 11025, 2.0, 0},               // several frames' worth at a time
      {44100, 30000, 1001, 20, 10, 733, 1.0, 0},           // a frame rate that is not whole
      {8000, 60, 1, 8, 8, 100, 0.5, 5 * GST_SECOND},       // the audio starting at 5 s
      {96000, 1, 1, 10, 10, 4096, 3.5, 0},                 // a frame a second
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rate << " Hz, " << c.fps_n << "/" << c.fps_d << " frames/s, buffers of "
                                      << c.per_buffer);
    Harness h(Audio(c.rate), Video(c.width, c.height, c.fps_n, c.fps_d));
    if (c.start) h.Seek(c.start);
    const auto audio = Sine(c.rate, 440, c.seconds, 0.5, 0.5);
    ASSERT_EQ(h.Push(audio, c.per_buffer), GST_FLOW_OK);
    h.Eos();
    const auto frames = h.Pull();
    const double frame_seconds = static_cast<double>(c.fps_d) / c.fps_n;
    // Frames start at k × frame_seconds while that lies inside the audio.
    const auto expected = static_cast<std::size_t>(std::ceil(c.seconds / frame_seconds - 1e-9));
    ASSERT_EQ(frames.size(), expected);
    for (std::size_t k = 0; k < frames.size(); ++k) {
      const double want = static_cast<double>(c.start) + k * frame_seconds * GST_SECOND;
      EXPECT_NEAR(static_cast<double>(frames[k].pts), want, static_cast<double>(GST_SECOND) / c.rate) << "frame " << k;
      EXPECT_EQ(frames[k].duration, gst_util_uint64_scale(GST_SECOND, c.fps_d, c.fps_n)) << "frame " << k;
      EXPECT_EQ(frames[k].width, c.width);
      EXPECT_EQ(frames[k].height, c.height);
    }
  }
}

// A steady tone: the band with the tallest bar is the one the analyser's mapping puts the
// tone's frequency in, and the bar stands at the tone's level on the 150 dB scale.
TEST_F(VisualizerTest, AToneShowsInItsBandAtItsLevel) {
  struct Case {
    const char* scale;
    analysis::FrequencyScale mapping;
    double hz, amplitude;
    int bands, width;
  };
  const Case cases[] = {
      {"log", analysis::FrequencyScale::Log, 1000, 0.5, 64, 320},
      {"log", analysis::FrequencyScale::Log, 150, 0.1, 128, 640},
      {"log", analysis::FrequencyScale::Log, 12000, 0.9, 32, 300},
      {"linear", analysis::FrequencyScale::Linear, 1000, 0.5, 64, 320},
      {"linear", analysis::FrequencyScale::Linear, 15100, 0.25, 512, 512},
  };
  constexpr int kRate = 48000, kHeight = 150;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.scale << " scale, " << c.hz << " Hz at " << c.amplitude << ", " << c.bands
                                      << " bands, " << c.width << " px");
    Harness h(Audio(kRate), Video(c.width, kHeight), {{"frequency-scale", c.scale}, {"bands", std::to_string(c.bands)}});
    ASSERT_EQ(h.Push(Sine(kRate, c.hz, 1.0, c.amplitude, c.amplitude)), GST_FLOW_OK);
    const auto frames = h.Pull();
    ASSERT_GE(frames.size(), 5u);
    const Frame& last = frames.back();
    const auto layout = analysis::LayoutOf(c.width, c.bands);
    const int expected =
        static_cast<int>(analysis::FrequencyMapping(c.mapping, kRate).PixelOf(c.hz, c.width, c.bands)) /
        layout.band_width;
    int tallest = -1, top = kHeight;
    for (int b = 0; b < layout.drawn_bands; ++b) {
      const int t = last.BarTopOf(b * layout.band_width, kBlack);
      if (t < top) top = t, tallest = b;
    }
    EXPECT_EQ(tallest, expected);
    const double level = 1 + 20 * std::log10(c.amplitude) / 150;
    EXPECT_NEAR(kHeight - top, level * kHeight, 2.0) << "the bar of band " << tallest;
    // Its peak marker has risen to it.
    EXPECT_EQ(last.TopOf(tallest * layout.band_width, kBlack), top);
    // Far from the tone the spectrum is down by more than the window's leakage.
    for (int b = 0; b < layout.drawn_bands; ++b) {
      if (std::abs(b - expected) > layout.drawn_bands / 4) {
        EXPECT_LT(kHeight - last.BarTopOf(b * layout.band_width, kBlack), (level - 0.3) * kHeight) << "band " << b;
      }
    }
  }
}

// The scope: column x of a frame at stream index P shows the sample at P - width + x, left
// and right, as a dot at (sample + 1) / 2 × height - 1.
TEST_F(VisualizerTest, TheScopeShowsTheSamples) {
  constexpr int kRate = 8000, kWidth = 200, kHeight = 64;
  // A slow ramp on the left, a faster sine on the right, far apart on the screen.
  std::vector<std::int16_t> audio(2 * kRate);
  auto left = [](std::size_t n) { return -0.9 + 0.8 * static_cast<double>(n % 1000) / 1000; };
  auto right = [](std::size_t n) { return 0.5 + 0.4 * std::sin(2 * std::numbers::pi * static_cast<double>(n) / 97); };
  for (std::size_t n = 0; n < audio.size() / 2; ++n) {
    audio[2 * n] = static_cast<std::int16_t>(std::lround(left(n) * 32768));
    audio[2 * n + 1] = static_cast<std::int16_t>(std::lround(right(n) * 32768));
  }
  Harness h(Audio(kRate), Video(kWidth, kHeight), {{"view", "scope"}});
  ASSERT_EQ(h.Push(audio, 512), GST_FLOW_OK);
  const auto frames = h.Pull();
  ASSERT_GE(frames.size(), 5u);
  for (std::size_t k = 1; k < frames.size(); ++k) {
    const std::size_t position = k * kRate / 10;
    for (int x = 0; x < kWidth; ++x) {
      const std::size_t n = position - kWidth + static_cast<std::size_t>(x);
      for (double sample : {left(n), right(n)}) {
        // A one-pixel dot at a fractional row covers that row and, partly, the one below.
        const double y = (static_cast<double>(static_cast<float>(sample)) + 1) / 2 * kHeight - 1;
        const int row = static_cast<int>(std::floor(y));
        bool lit = false;
        for (int r = std::max(row, 0); r <= std::min(row + 1, kHeight - 1); ++r)
          lit = lit || (frames[k].At(x, r) & kRgb) != kBlack;
        EXPECT_TRUE(lit) << "frame " << k << ", column " << x << ": no dot at row " << y;
      }
      // Nothing else is drawn in the column.
      for (int r = 0; r < kHeight; ++r) {
        const double yl = (left(n) + 1) / 2 * kHeight - 1, yr = (right(n) + 1) / 2 * kHeight - 1;
        if (std::abs(r - yl) > 1.5 && std::abs(r - yr) > 1.5) {
          EXPECT_EQ(frames[k].At(x, r) & kRgb, kBlack) << "frame " << k << ", column " << x << ", row " << r;
        }
      }
    }
  }
}

// The element's frames are the control's, as the headless backend paints it when fed by an
// analyser with the same audio at the same moments: bars, gradient, peak markers sinking
// with the 100 ms tick, and the scope.
TEST_F(VisualizerTest, FramesAreTheControlAsTheHeadlessBackendPaintsIt) {
  constexpr int kRate = 48000, kWidth = 160, kHeight = 60;
  // A chord that stops half way, so the peak markers are left to sink.
  std::vector<std::int16_t> audio = Sine(kRate, 440, 1.0, 0.6, 0.3);
  const auto high = Sine(kRate, 3100, 1.0, 0.2, 0.5);
  for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<std::int16_t>(audio[i] + high[i]);
  audio.resize(audio.size() + 2 * 2 * kRate, 0);
  for (const char* view : {"spectrum", "scope"}) {
    SCOPED_TRACE(view);
    const auto mode = std::string(view) == "scope" ? Visualization::VisualizationTypes::SCOPE
                                                   : Visualization::VisualizationTypes::SPECTRUM;
    Harness h(Audio(kRate), Video(kWidth, kHeight), {{"view", view}, {"foreground-color", "0xffff8000"}});
    ASSERT_EQ(h.Push(audio, 960), GST_FLOW_OK);
    const auto frames = h.Pull();
    ASSERT_GE(frames.size(), 25u);

    host::headless::MessageLoop loop;
    TestVisualization control(mode);
    control.BackColor(host::Color::Black);
    control.Setup(kWidth, kHeight, host::Color::FromArgb(255, 255, 128, 0));
    control.SpectrumBands(128);
    control.Start();
    analysis::Analyser analyser(kRate, 2, analysis::FrequencyScale::Log);
    std::int64_t position = 0;
    analyser.Position([&] { return position; });
    const analysis::Connection link = analyser.Connect(control);
    const std::int64_t ahead = std::max(kRate / 10, analyser.LookAhead());
    for (std::size_t k = 0; k < frames.size(); ++k) {
      position = static_cast<std::int64_t>(k) * kRate / 10;
      const std::int64_t end = std::min<std::int64_t>(position + ahead, static_cast<std::int64_t>(audio.size() / 2));
      if (end > analyser.Pushed()) analyser.Push(audio.data() + 2 * analyser.Pushed(), static_cast<std::size_t>(end - analyser.Pushed()));
      loop.AdvanceClock(static_cast<std::int64_t>(k) * 100 - loop.Now());
      const host::Image& expected = loop.Render(control);
      int wrong = 0;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
          if ((frames[k].At(x, y) & kRgb) != (expected.Row(y)[x] & kRgb) && wrong++ < 3)
            ADD_FAILURE() << "frame " << k << ", pixel (" << x << ", " << y << "): " << std::hex
                          << (frames[k].At(x, y) & kRgb) << " where the control paints " << (expected.Row(y)[x] & kRgb);
      EXPECT_EQ(wrong, 0) << "frame " << k;
    }
  }
}

}  // namespace
}  // namespace ZembraFunctions::testing::gst
