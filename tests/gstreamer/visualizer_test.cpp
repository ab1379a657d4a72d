// The zembravisualizer element through GstHarness: frames at the negotiated size, rate and
// times; what they show against the analyser's frequency mapping, the samples pushed and the
// control as the headless backend draws it; properties; caps, seeks, QoS and the end.
#include <gst/audio/audio.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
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

// The middle column of band b, clear of the peak line of the band before, which ends on
// the first column of the next.
int MiddleOf(int b, const analysis::BandLayout& layout) { return b * layout.band_width + layout.band_width / 2; }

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
      const int t = last.BarTopOf(MiddleOf(b, layout), kBlack);
      if (t < top) top = t, tallest = b;
    }
    EXPECT_EQ(tallest, expected);
    const double level = 1 + 20 * std::log10(c.amplitude) / 150;
    EXPECT_NEAR(kHeight - top, level * kHeight, 2.0) << "the bar of band " << tallest;
    // Its peak marker has risen to it.
    EXPECT_EQ(last.TopOf(MiddleOf(tallest, layout), kBlack), top);
    // Far from the tone the spectrum is down by more than the window's leakage.
    for (int b = 0; b < layout.drawn_bands; ++b) {
      if (std::abs(b - expected) > layout.drawn_bands / 4) {
        EXPECT_LT(kHeight - last.BarTopOf(MiddleOf(b, layout), kBlack), (level - 0.3) * kHeight) << "band " << b;
      }
    }
  }
}

// A signal the scope tests push: the value of sample n.
using Signal = std::function<double(std::int64_t)>;

// A slow ramp on the left, a faster sine on the right: far apart on the screen.
const Signal kRamp = [](std::int64_t n) { return -0.9 + 0.8 * static_cast<double>(n % 1000) / 1000; };
const Signal kHighSine = [](std::int64_t n) { return 0.5 + 0.4 * std::sin(2 * std::numbers::pi * static_cast<double>(n) / 97); };

// `frames` frames of both signals from sample `first` on, as interleaved 16-bit samples.
std::vector<std::int16_t> Samples(const Signal& left, const Signal& right, std::int64_t first, std::int64_t frames) {
  std::vector<std::int16_t> audio(2 * static_cast<std::size_t>(frames));
  for (std::int64_t i = 0; i < frames; ++i) {
    audio[2 * i] = static_cast<std::int16_t>(std::lround(left(first + i) * 32768));
    audio[2 * i + 1] = static_cast<std::int16_t>(std::lround(right(first + i) * 32768));
  }
  return audio;
}

// Column x of a scope frame drawn at stream index `position` shows the samples at
// position - width + x, left and right, each a dot at (sample + 1) / 2 × height - 1, and
// nothing else.
void ExpectScope(const Frame& frame, std::int64_t position, const Signal& left, const Signal& right) {
  int wrong = 0;
  for (int x = 0; x < frame.width; ++x) {
    const std::int64_t n = position - frame.width + x;
    double rows[2];
    int i = 0;
    for (const Signal* signal : {&left, &right}) {
      const double sample = static_cast<double>(static_cast<std::int16_t>(std::lround((*signal)(n) * 32768))) / 32768;
      const double y = rows[i++] = (sample + 1) / 2 * frame.height - 1;
      // A one-pixel dot at a fractional row covers that row and, partly, the one below.
      const int row = static_cast<int>(std::floor(y));
      bool lit = false;
      for (int r = std::max(row, 0); r <= std::min(row + 1, frame.height - 1); ++r)
        lit = lit || (frame.At(x, r) & kRgb) != kBlack;
      if (!lit && wrong++ < 5) ADD_FAILURE() << "column " << x << " (sample " << n << "): no dot at row " << y;
    }
    for (int r = 0; r < frame.height; ++r)
      if (std::abs(r - rows[0]) > 1.5 && std::abs(r - rows[1]) > 1.5 && (frame.At(x, r) & kRgb) != kBlack &&
          wrong++ < 5)
        ADD_FAILURE() << "column " << x << " (sample " << n << "): a stray dot at row " << r;
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(VisualizerTest, TheScopeShowsTheSamples) {
  constexpr int kRate = 8000;
  Harness h(Audio(kRate), Video(200, 64), {{"view", "scope"}});
  ASSERT_EQ(h.Push(Samples(kRamp, kHighSine, 0, 2 * kRate), 512), GST_FLOW_OK);
  const auto frames = h.Pull();
  ASSERT_GE(frames.size(), 5u);
  for (std::size_t k = 1; k < frames.size(); ++k) {
    SCOPED_TRACE(::testing::Message() << "frame " << k);
    ExpectScope(frames[k], static_cast<std::int64_t>(k) * kRate / 10, kRamp, kHighSine);
  }
}

// The control as the headless backend paints it, fed by an analyser with the same audio
// the element gets, at the moments of the element's frames.
class HeadlessControl {
 public:
  HeadlessControl(int rate, int width, int height, Visualization::VisualizationTypes mode, host::Color fore,
                  host::Color back, const std::vector<std::int16_t>& audio)
      : rate_(rate), width_(width), height_(height), control_(mode), analyser_(rate, 2, analysis::FrequencyScale::Log),
        audio_(audio) {
    control_.BackColor(back);
    control_.Setup(width, height, fore);
    control_.SpectrumBands(128);
    control_.Start();
    analyser_.Position([this] { return position_; });
    link_ = analyser_.Connect(control_);
  }

  // Frame k, 100 ms after frame k - 1; frames come in order.
  const host::Image& Render(std::size_t k) {
    position_ = static_cast<std::int64_t>(k) * rate_ / 10;
    const std::int64_t ahead = std::max<std::int64_t>(rate_ / 10, analyser_.LookAhead());
    const std::int64_t end = std::min<std::int64_t>(position_ + ahead, static_cast<std::int64_t>(audio_.size() / 2));
    if (end > analyser_.Pushed())
      analyser_.Push(audio_.data() + 2 * analyser_.Pushed(), static_cast<std::size_t>(end - analyser_.Pushed()));
    loop_.AdvanceClock(static_cast<std::int64_t>(k) * 100 - loop_.Now());
    return loop_.Render(control_);
  }

  // The element's frame k against the control's, red, green and blue.
  void Expect(const Frame& frame, std::size_t k) {
    const host::Image& expected = Render(k);
    int wrong = 0;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x)
        if ((frame.At(x, y) & kRgb) != (expected.Row(y)[x] & kRgb) && wrong++ < 3)
          ADD_FAILURE() << "frame " << k << ", pixel (" << x << ", " << y << "): " << std::hex << (frame.At(x, y) & kRgb)
                        << " where the control paints " << (expected.Row(y)[x] & kRgb);
    EXPECT_EQ(wrong, 0) << "frame " << k;
  }

 private:
  host::headless::MessageLoop loop_;
  int rate_, width_, height_;
  TestVisualization control_;
  analysis::Analyser analyser_;
  std::int64_t position_ = 0;
  analysis::Connection link_;
  const std::vector<std::int16_t>& audio_;
};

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
    HeadlessControl control(kRate, kWidth, kHeight, mode, host::Color::FromArgb(255, 255, 128, 0), host::Color::Black,
                            audio);
    for (std::size_t k = 0; k < frames.size(); ++k) control.Expect(frames[k], k);
  }
}

// Downstream letting frames go soon, the element draws on the same few buffers again, each
// time only what changed since the picture a buffer holds: the frames are still the
// control's, whatever moves (bars up and down, markers sinking, dots), over any background,
// and however many frames went by since a buffer was last drawn on.
TEST_F(VisualizerTest, FramesDrawnAgainOnBuffersTheElementKeepsAreTheControls) {
  constexpr int kRate = 48000, kWidth = 150, kHeight = 70;
  // A tone gliding up, loud and soft by turns, over a second tone on the right, then silence.
  std::vector<std::int16_t> audio(2 * 3 * kRate, 0);
  double phase = 0;
  for (std::size_t n = 0; n < audio.size() / 4; ++n) {
    const double t = static_cast<double>(n) / kRate;
    phase += 2 * std::numbers::pi * (300 + 2000 * t) / kRate;
    const double loud = (n / (kRate / 7)) % 3 == 0 ? 0.02 : 0.7;
    audio[2 * n] = static_cast<std::int16_t>(std::lround(loud * std::sin(phase) * 32767));
    audio[2 * n + 1] = static_cast<std::int16_t>(std::lround(0.3 * std::sin(2 * std::numbers::pi * 5000 * t) * 32767));
  }
  const std::size_t frame = 2 * kRate / 10;  // samples of one frame
  struct Case {
    const char* view;
    const char* background;
    host::Color back;
  };
  const Case cases[] = {
      {"spectrum", "0xff000000", host::Color::Black},
      {"spectrum", "0xff204060", host::Color::FromArgb(255, 0x20, 0x40, 0x60)},
      {"scope", "0xff000000", host::Color::Black},
      {"scope", "0xff204060", host::Color::FromArgb(255, 0x20, 0x40, 0x60)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.view << " on " << c.background);
    const auto mode = std::string(c.view) == "scope" ? Visualization::VisualizationTypes::SCOPE
                                                     : Visualization::VisualizationTypes::SPECTRUM;
    Harness h(Audio(kRate), Video(kWidth, kHeight),
              {{"view", c.view}, {"foreground-color", "0xffff8000"}, {"background-color", c.background}});
    HeadlessControl control(kRate, kWidth, kHeight, mode, host::Color::FromArgb(255, 255, 128, 0), c.back, audio);
    // Frames taken one, two or three at a time: a buffer comes back after one frame or more.
    std::size_t pushed = 0, seen = 0;
    for (int group = 1; pushed + 3 * frame <= audio.size(); group = group % 3 + 1) {
      ASSERT_EQ(h.Push(std::span(audio).subspan(pushed, group * frame), 960), GST_FLOW_OK);
      pushed += group * frame;
      for (const Frame& f : h.Pull()) control.Expect(f, seen++);
    }
    EXPECT_GE(seen, 25u);
  }
}

// The index of the band whose bar stands tallest, and its top row.
std::pair<int, int> Tallest(const Frame& frame, int bands, std::uint32_t background = kBlack) {
  const auto layout = analysis::LayoutOf(frame.width, bands);
  int tallest = -1, top = frame.height;
  for (int b = 0; b < layout.drawn_bands; ++b) {
    const int t = frame.BarTopOf(MiddleOf(b, layout), background);
    if (t < top) top = t, tallest = b;
  }
  return {tallest, top};
}

int BandOf(analysis::FrequencyScale scale, int rate, double hz, int width, int bands) {
  return static_cast<int>(analysis::FrequencyMapping(scale, rate).PixelOf(hz, width, bands)) /
         analysis::LayoutOf(width, bands).band_width;
}

// A property set while the stream runs shows in the next frame, and not before.
TEST_F(VisualizerTest, PropertiesTakeEffectAtTheNextFrame) {
  constexpr int kRate = 48000, kWidth = 160, kHeight = 50;
  Harness h(Audio(kRate), Video(kWidth, kHeight));
  const auto tone = Sine(kRate, 1000, 3.0, 0.5, 0.5);
  const std::size_t frame = 2 * kRate / 10;  // samples of one frame
  std::size_t pushed = 0;
  auto next = [&](std::size_t frames) {
    EXPECT_EQ(h.Push(std::span(tone).subspan(pushed, frames * frame), 1200), GST_FLOW_OK);
    pushed += frames * frame;
    return h.Pull();
  };
  auto before = next(8);
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(Tallest(before.back(), 128).first, BandOf(analysis::FrequencyScale::Log, kRate, 1000, kWidth, 128));

  h.Set("frequency-scale", "linear");
  auto after = next(1);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(Tallest(after[0], 128).first, BandOf(analysis::FrequencyScale::Linear, kRate, 1000, kWidth, 128));

  // 8 bands of 20 pixels: every column of a band shows the same bar (but the first, where
  // the peak line of the band before ends).
  h.Set("bands", "8");
  after = next(1);
  ASSERT_EQ(after.size(), 1u);
  for (int x = 0; x < kWidth; ++x) {
    if (x % 20 != 0) {
      EXPECT_EQ(after[0].TopOf(x, kBlack), after[0].TopOf(x / 20 * 20 + 1, kBlack)) << "column " << x;
    }
  }
  EXPECT_EQ(Tallest(after[0], 8).first, BandOf(analysis::FrequencyScale::Linear, kRate, 1000, kWidth, 8));

  h.Set("background-color", "0xff102030");
  h.Set("view", "nothing");
  after = next(1);
  ASSERT_EQ(after.size(), 1u);
  for (std::uint32_t p : after[0].pixels) ASSERT_EQ(p & kRgb, 0x102030u);

  h.Set("view", "scope");
  h.Set("foreground-color", "0xffff0000");
  after = next(1);
  ASSERT_EQ(after.size(), 1u);
  int red = 0;
  for (std::uint32_t p : after[0].pixels) {
    if ((p & kRgb) == 0xff0000u) ++red;
    // Dots blend red over the background: its green and blue fade, never grow.
    EXPECT_LE((p >> 8) & 0xff, 0x20u);
    EXPECT_LE(p & 0xff, 0x30u);
  }
  EXPECT_GT(red, 0) << "no dot in the foreground colour";
}

// Each format the element gives keeps the colours where GStreamer's format says, alpha
// straight, not premultiplied.
TEST_F(VisualizerTest, ColoursLandWhereEachPixelFormatKeepsThem) {
  struct Case {
    const char* format;
    const char* background;
    std::uint32_t background_word, foreground_word, mask;
  };
  // Read as native-endian words, on a little-endian machine.
  const Case cases[] = {
      {"BGRx", "0xff102030", 0x102030, 0xff8040, 0xffffff},
      {"RGBx", "0xff102030", 0x302010, 0x4080ff, 0xffffff},
      {"BGRA", "0xff102030", 0xff102030, 0xffff8040, 0xffffffff},
      {"RGBA", "0xff102030", 0xff302010, 0xff4080ff, 0xffffffff},
      {"BGRA", "0x80102030", 0x80102030, 0xffff8040, 0xffffffff},
      {"RGBA", "0x80102030", 0x80302010, 0xff4080ff, 0xffffffff},
      {"BGRx", "0x80102030", 0x102030, 0xff8040, 0xffffff},  // no alpha to show: opaque
  };
  if (G_BYTE_ORDER != G_LITTLE_ENDIAN) GTEST_SKIP() << "the words are written for a little-endian machine";
  constexpr int kRate = 48000, kWidth = 128, kHeight = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.format << " on " << c.background);
    Harness h(Audio(kRate), Video(kWidth, kHeight, 10, 1, c.format),
              {{"foreground-color", "0xffff8040"}, {"background-color", c.background}});
    ASSERT_EQ(h.Push(Sine(kRate, 1000, 1.0, 0.5, 0.5)), GST_FLOW_OK);
    const auto frames = h.Pull();
    ASSERT_FALSE(frames.empty());
    const Frame& last = frames.back();
    // The top row is clear of bars and markers; the tone's peak marker is drawn in the pen's colour.
    for (int x = 0; x < kWidth; ++x) ASSERT_EQ(last.At(x, 0) & c.mask, c.background_word) << "column " << x;
    const auto [band, top] = Tallest(last, 128, last.At(0, 0));
    ASSERT_LT(top, kHeight);
    EXPECT_EQ(last.At(MiddleOf(band, analysis::LayoutOf(kWidth, 128)), top) & c.mask, c.foreground_word);
  }
}

// Values outside a property's range are refused with GLib's warning, band counts that are
// not powers of two with the element's own; either way the value stays as it was.
TEST_F(VisualizerTest, BadPropertyValuesAreRefusedWithAWarning) {
  Harness h(Audio(48000), Video(64, 40));
  GObject* element = G_OBJECT(h.Element());
  auto bands = [&] {
    guint value = 0;
    g_object_get(element, "bands", &value, nullptr);
    return value;
  };
  {
    LogCatcher glib("GLib-GObject");
    g_object_set(element, "bands", 1024u, nullptr);
    g_object_set(element, "bands", 4u, nullptr);
    g_object_set(element, "view", 3, nullptr);
    g_object_set(element, "frequency-scale", 7, nullptr);
    EXPECT_EQ(glib.Messages().size(), 4u);
    for (const auto& message : glib.Messages()) EXPECT_NE(message.find("out of range"), std::string::npos) << message;
  }
  EXPECT_EQ(bands(), 128u);
  gint view = -1;
  g_object_get(element, "view", &view, nullptr);
  EXPECT_EQ(view, 0);
  {
    LogCatcher ours("GStreamer-ZembraFunctions");
    g_object_set(element, "bands", 100u, nullptr);
    ASSERT_EQ(ours.Messages().size(), 1u);
    EXPECT_NE(ours.Messages()[0].find("100 bands"), std::string::npos) << ours.Messages()[0];
  }
  EXPECT_EQ(bands(), 128u);
  g_object_set(element, "bands", 256u, nullptr);
  EXPECT_EQ(bands(), 256u);
}

// New video caps mid-stream (a window resized, a new frame rate): the frames after take
// the new size and rate and go on from where the audio is, showing the same sound.
TEST_F(VisualizerTest, ANewSizeOrFrameRateDownstreamIsTakenMidStream) {
  constexpr int kRate = 48000;
  Harness h(Audio(kRate), Video(64, 40));
  const auto tone = Sine(kRate, 1000, 2.0, 0.5, 0.5);
  ASSERT_EQ(h.Push(std::span(tone).first(tone.size() / 2)), GST_FLOW_OK);
  auto frames = h.Pull();
  h.SetVideoCaps(Video(32, 20, 20));
  ASSERT_EQ(h.Push(std::span(tone).subspan(tone.size() / 2)), GST_FLOW_OK);
  h.Eos();
  for (Frame& f : h.Pull()) frames.push_back(std::move(f));
  ASSERT_GT(frames.size(), 15u);
  GstClockTime last = GST_CLOCK_TIME_NONE;
  bool resized = false;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    const Frame& f = frames[k];
    SCOPED_TRACE(::testing::Message() << "frame " << k << " at " << f.pts);
    if (f.width == 32) resized = true;
    // Once resized, it stays so, at 20 frames a second, each frame after the one before.
    EXPECT_EQ(f.width, resized ? 32 : 64);
    EXPECT_EQ(f.height, resized ? 20 : 40);
    if (last != GST_CLOCK_TIME_NONE) {
      EXPECT_EQ(f.pts - last, (resized && frames[k - 1].width == 32 ? 50 : 100) * GST_MSECOND);
    }
    EXPECT_EQ(f.duration, (resized ? 50 : 100) * GST_MSECOND);
    last = f.pts;
    if (k > 3) {
      EXPECT_EQ(Tallest(f, 128).first, BandOf(analysis::FrequencyScale::Log, kRate, 1000, f.width, 128));
    }
  }
  EXPECT_TRUE(resized);
  EXPECT_EQ(frames.back().pts + frames.back().duration, 2 * GST_SECOND);
}

// New audio caps (the next track at another rate and channel count): the analyser starts
// over with the new format, the frames go on from the new buffers' times.
TEST_F(VisualizerTest, NewAudioCapsStartTheAnalysisOver) {
  Harness h(Audio(44100), Video(200, 64), {{"view", "scope"}});
  ASSERT_EQ(h.Push(Samples(kHighSine, kRamp, 0, 44100)), GST_FLOW_OK);
  h.Pull();
  h.SetAudioCaps(Audio(8000), GST_SECOND);
  ASSERT_EQ(h.Push(Samples(kRamp, kHighSine, 0, 8000), 300), GST_FLOW_OK);
  const auto frames = h.Pull();
  ASSERT_GE(frames.size(), 5u);
  for (std::size_t k = 0; k < frames.size(); ++k) {
    SCOPED_TRACE(::testing::Message() << "frame " << k);
    EXPECT_EQ(frames[k].pts, GST_SECOND + k * 100 * GST_MSECOND);
    // Before the new audio's first samples the scope shows silence, not the old audio.
    const std::int64_t position = static_cast<std::int64_t>(k) * 800;
    auto silent_before = [](const Signal& s) {
      return Signal([s](std::int64_t n) { return n < 0 ? 0.0 : s(n); });
    };
    ExpectScope(frames[k], position, silent_before(kRamp), silent_before(kHighSine));
  }
}

// A flushing seek: the frames go on from the new segment's time and show only audio from
// after the seek, though the peak markers go on sinking from where they were.
TEST_F(VisualizerTest, ASeekForgetsTheAudioBeforeIt) {
  constexpr int kRate = 48000, kWidth = 128, kHeight = 60;
  Harness h(Audio(kRate), Video(kWidth, kHeight), {{"bands", "32"}});
  ASSERT_EQ(h.Push(Sine(kRate, 1000, 1.0, 0.9, 0.9)), GST_FLOW_OK);
  const auto before = h.Pull();
  ASSERT_FALSE(before.empty());
  const auto [band, top] = Tallest(before.back(), 32);
  ASSERT_LT(top, kHeight / 4);
  h.Seek(30 * GST_SECOND);
  ASSERT_EQ(h.Push(std::vector<std::int16_t>(2 * kRate / 2, 0)), GST_FLOW_OK);
  h.Eos();
  const auto after = h.Pull();
  ASSERT_EQ(after.size(), 5u);
  const int x = MiddleOf(band, analysis::LayoutOf(kWidth, 32));
  for (std::size_t k = 0; k < after.size(); ++k) {
    SCOPED_TRACE(::testing::Message() << "frame " << k << " after the seek");
    EXPECT_EQ(after[k].pts, 30 * GST_SECOND + k * 100 * GST_MSECOND);
    EXPECT_EQ(after[k].BarTopOf(x, kBlack), kHeight) << "a bar of the audio before the seek";
    EXPECT_LT(after[k].TopOf(x, kBlack), kHeight) << "the peak marker was dropped";
  }
}

// Frames the sink is too late for are dropped (QoS), and the analyser still hears their
// audio: the first frame drawn after them shows the samples just before it.
TEST_F(VisualizerTest, FramesDroppedForQosStillFeedTheAnalyser) {
  constexpr int kRate = 8000;
  Harness h(Audio(kRate), Video(300, 64), {{"view", "scope"}});
  const auto audio = Samples(kRamp, kHighSine, 0, 3 * kRate);
  // A second: the frames up to 0.4 s, whose windows (over half a second at this rate) it completes.
  const std::size_t second = audio.size() / 3;
  ASSERT_EQ(h.Push(std::span(audio).first(second), 400), GST_FLOW_OK);
  ASSERT_EQ(h.Pull().size(), 5u);
  // Late by 0.4 s at 0.5 s: the base class draws nothing before 0.5 + 2 × 0.4 s and a frame.
  h.Late(500 * GST_MSECOND, 400 * GST_MSECOND);
  ASSERT_EQ(h.Push(std::span(audio).subspan(second), 400), GST_FLOW_OK);
  const auto frames = h.Pull();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames[0].pts, 1400 * GST_MSECOND);
  for (const Frame& f : frames) {
    SCOPED_TRACE(::testing::Message() << "frame at " << f.pts);
    ExpectScope(f, static_cast<std::int64_t>(gst_util_uint64_scale(f.pts, kRate, GST_SECOND)), kRamp, kHighSine);
  }
}

// With one of the base class's shaders the last frame stays, shaded, under the next one:
// the scope leaves fading trails where without it only the dots of the frame show.
TEST_F(VisualizerTest, AShaderKeepsTheLastFrameUnderTheNext) {
  constexpr int kRate = 8000;
  auto lit = [](const Frame& f) {
    int count = 0;
    for (std::uint32_t p : f.pixels) count += (p & kRgb) != kBlack;
    return count;
  };
  int lit_pixels[2] = {};
  for (int shaded : {0, 1}) {
    Harness h(Audio(kRate), Video(200, 64), {{"view", "scope"}, {"shader", shaded ? "fade" : "none"}});
    ASSERT_EQ(h.Push(Samples(kRamp, kHighSine, 0, 2 * kRate), 512), GST_FLOW_OK);
    const auto frames = h.Pull();
    ASSERT_GE(frames.size(), 5u);
    lit_pixels[shaded] = lit(frames.back());
  }
  EXPECT_GT(lit_pixels[1], 2 * lit_pixels[0]);
}

}  // namespace
}  // namespace ZembraFunctions::testing::gst
