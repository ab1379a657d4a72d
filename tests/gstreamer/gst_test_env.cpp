/*
 * Gives the test process a GStreamer set up from a temporary folder and drives one
 * zembravisualizer element through a GstHarness. Init has to run before a Harness is built,
 * because it sets the environment that gst_init reads. Audio goes in through PushSamples, which
 * stamps each buffer from start_ and pushed_; SetAudioCaps and Seek restart that count. Finished
 * frames queue in the harness until Pull copies them out or Drop discards them.
 */
#include "gst_test_env.h"

#include <gst/audio/audio.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <numbers>
#include <span>
#include <stdexcept>

namespace ZembraFunctions::testing::gst {
namespace {

namespace fs = std::filesystem;

// GStreamer's own tracers (its leak tracer among them), part of its core.
constexpr const char* kTracerPlugins[] = {"coretracers"};
// What playbin needs to play a WAV file into fake sinks, with a visualiser.
constexpr const char* kPlaybackPlugins[] = {
    "coretracers", "coreelements", "playback", "typefindfunctions", "wavparse", "audioconvert",
    "audioresample", "videoconvertscale", "volume",
};

// Set once by TempDir and read again by CleanUp at exit. It is built before main, so it is still
// alive when the handler that Init registers runs.
std::string temp_dir;

// Shuts GStreamer down before its registry and plugin links are deleted. The error_code overload
// keeps a failed removal from throwing out of an exit handler, which would terminate the process.
void CleanUp() {
  gst_deinit();
  std::error_code ignored;
  fs::remove_all(temp_dir, ignored);
}

// The last argument of setenv overwrites, so values inherited from the caller's shell do not reach
// GStreamer.
void SetEnv(const char* name, const std::string& value) {
  if (setenv(name, value.c_str(), 1) != 0) throw std::runtime_error(std::string("cannot set ") + name);
}

}  // namespace

// A throw inside call_once leaves the flag unset, so the next call tries again.
const std::string& TempDir() {
  static std::once_flag once;
  std::call_once(once, [] {
    fs::create_directories(ZF_TEST_OUTPUT_DIR);
    std::string pattern = std::string(ZF_TEST_OUTPUT_DIR) + "/gst-XXXXXX";
    // mkdtemp replaces the X's in place, hence the writable string; temp_dir is assigned only once
    // the folder exists.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder in " ZF_TEST_OUTPUT_DIR);
    temp_dir = pattern;
  });
  return temp_dir;
}

// Only the first call in a process has an effect: a later call with another value of plugins keeps
// the set chosen first.
void Init(Plugins plugins) {
  static std::once_flag once;
  std::call_once(once, [plugins] {
    const fs::path dir = TempDir();
    // The machine's plugins come only from a folder of links to the few a test may use.
    const fs::path system = dir / "system-plugins";
    fs::create_directories(system);
    for (const char* name : plugins == Plugins::Playback ? std::span<const char* const>(kPlaybackPlugins)
                                                         : std::span<const char* const>(kTracerPlugins)) {
      const fs::path plugin = fs::path(ZF_GST_SYSTEM_PLUGIN_DIR) / ("libgst" + std::string(name) + ".so");
      if (!fs::exists(plugin)) throw std::runtime_error("missing GStreamer plugin " + plugin.string());
      fs::create_symlink(plugin, system / plugin.filename());
    }
    // All five variables must be set before gst_init, which reads them while it loads or builds
    // the registry.
    SetEnv("GST_PLUGIN_SYSTEM_PATH_1_0", system.string());
    SetEnv("GST_PLUGIN_PATH_1_0", ZF_GST_PLUGIN_DIR);
    SetEnv("GST_REGISTRY_1_0", (dir / "registry.bin").string());
    SetEnv("GST_REGISTRY_FORK", "no");
    SetEnv("GST_REGISTRY_UPDATE", "yes");
    gst_init(nullptr, nullptr);
    std::atexit(CleanUp);
  });
}

// Compares whole 32-bit words, so a padding or alpha byte that differs from background counts as
// drawn. x must lie in 0 to width - 1.
int Frame::TopOf(int x, std::uint32_t background) const {
  for (int y = 0; y < height; ++y)
    if (At(x, y) != background) return y;
  return height;
}

// With height 10, a marker on row 3 and a bar from row 6, TopOf gives 3, row 4 is background, and
// the scan goes on to return 6. With no bar it returns 10. A marker resting on its bar has no gap
// below it, so row 3 would be the answer.
int Frame::BarTopOf(int x, std::uint32_t background) const {
  const int top = TopOf(x, background);
  // The height test comes first: an empty column has top == height and a bar one row high has top
  // == height - 1, and in both cases row top + 1 is outside the frame.
  if (top + 1 >= height || At(x, top + 1) != background) return top;
  for (int y = top + 1; y < height; ++y)
    if (At(x, y) != background) return y;
  return height;
}

bool Frame::AllAre(std::uint32_t word) const {
  for (std::uint32_t p : pixels)
    if (p != word) return false;
  return true;
}

Harness::Harness(const std::string& audio_caps, const std::string& video_caps,
                 const std::vector<std::pair<std::string, std::string>>& properties)
    : harness_(gst_harness_new("zembravisualizer")) {
  // Properties go in before either side's caps, so the element already has them when it
  // negotiates.
  for (const auto& [name, value] : properties) Set(name, value);
  gst_harness_set_sink_caps_str(harness_, video_caps.c_str());
  GstCaps* caps = gst_caps_from_string(audio_caps.c_str());
  // Must come before the caps are handed over, since gst_harness_set_src_caps takes ownership of
  // them.
  ReadAudioCaps(caps, audio_caps);
  gst_harness_set_src_caps(harness_, caps);
}

// Keeps the rate and channel count that PushSamples uses to size and stamp buffers. Caps that do
// not parse as audio throw; the caller keeps its reference.
void Harness::ReadAudioCaps(GstCaps* caps, const std::string& text) {
  GstAudioInfo info;
  if (!caps || !gst_audio_info_from_caps(&info, caps)) throw std::invalid_argument("audio caps " + text);
  rate_ = GST_AUDIO_INFO_RATE(&info);
  channels_ = GST_AUDIO_INFO_CHANNELS(&info);
}

void Harness::SetAudioCaps(const std::string& audio_caps, GstClockTime start) {
  GstCaps* caps = gst_caps_from_string(audio_caps.c_str());
  ReadAudioCaps(caps, audio_caps);
  gst_harness_push_event(harness_, gst_event_new_caps(caps));
  // Unlike gst_harness_set_src_caps, the caps event takes a reference of its own, so this one has
  // to be released.
  gst_caps_unref(caps);
  start_ = start;
  pushed_ = 0;
}

void Harness::SetVideoCaps(const std::string& video_caps) { gst_harness_set_sink_caps_str(harness_, video_caps.c_str()); }

void Harness::Late(GstClockTime timestamp, GstClockTimeDiff late) {
  gst_harness_push_upstream_event(harness_, gst_event_new_qos(GST_QOS_TYPE_UNDERFLOW, 1.0, late, timestamp));
}

Harness::~Harness() { gst_harness_teardown(harness_); }

void Harness::Set(const std::string& name, const std::string& value) {
  gst_util_set_object_arg(G_OBJECT(Element()), name.c_str(), value.c_str());
}

// Cuts the samples into buffers: 5000 stereo samples are 2500 frames, sent as 1024, 1024 and 452
// with the default size. Samples short of a whole frame at the end are left out. per_buffer must
// not be 0, or the loop would not advance.
template <typename Sample>
GstFlowReturn Harness::PushSamples(std::span<const Sample> samples, std::size_t per_buffer) {
  const std::size_t frames = samples.size() / static_cast<std::size_t>(channels_);
  for (std::size_t first = 0; first < frames; first += per_buffer) {
    const std::size_t count = std::min(per_buffer, frames - first);
    const std::size_t bytes = count * static_cast<std::size_t>(channels_) * sizeof(Sample);
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
    gst_buffer_fill(buffer, 0, samples.data() + first * static_cast<std::size_t>(channels_), bytes);
    // Scaled from the running total instead of adding up durations, so rounding does not build up.
    // At 48000 Hz, buffers of 1024 start at 0, 21333333 and 42666666 ns after start_.
    GST_BUFFER_PTS(buffer) = start_ + gst_util_uint64_scale(pushed_, GST_SECOND, static_cast<guint64>(rate_));
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(count, GST_SECOND, static_cast<guint64>(rate_));
    if (discont_) GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
    discont_ = false;
    pushed_ += count;
    // The push takes ownership of the buffer, so it is not released here, even on failure. A
    // refused buffer is already counted in pushed_.
    const GstFlowReturn ret = gst_harness_push(harness_, buffer);
    if (ret != GST_FLOW_OK) return ret;
  }
  return GST_FLOW_OK;
}

GstFlowReturn Harness::Push(std::span<const std::int16_t> samples, std::size_t per_buffer) {
  return PushSamples(samples, per_buffer);
}

GstFlowReturn Harness::Push(std::span<const float> samples, std::size_t per_buffer) {
  return PushSamples(samples, per_buffer);
}

// The order matters: the flush discards the old segment, so a new one must follow before any
// buffer does.
void Harness::Seek(GstClockTime start) {
  gst_harness_push_event(harness_, gst_event_new_flush_start());
  gst_harness_push_event(harness_, gst_event_new_flush_stop(TRUE));
  GstSegment segment;
  gst_segment_init(&segment, GST_FORMAT_TIME);
  // With start and time equal, stream time matches the buffer timestamps.
  segment.start = segment.time = start;
  gst_harness_push_event(harness_, gst_event_new_segment(&segment));
  start_ = start;
  pushed_ = 0;
  discont_ = true;
}

void Harness::Eos() { gst_harness_push_event(harness_, gst_event_new_eos()); }

std::vector<Frame> Harness::Pull() {
  std::vector<Frame> frames;
  while (GstBuffer* buffer = gst_harness_try_pull(harness_)) {
    // Frames are read with the caps the pad has at the time of the pull, so pull what is queued
    // before changing the video caps.
    GstCaps* caps = gst_pad_get_current_caps(harness_->sinkpad);
    GstVideoInfo info;
    const bool parsed = caps && gst_video_info_from_caps(&info, caps);
    if (caps) gst_caps_unref(caps);
    GstVideoFrame video;
    if (!parsed || !gst_video_frame_map(&video, &info, buffer, GST_MAP_READ)) {
      gst_buffer_unref(buffer);
      ADD_FAILURE() << "a frame that cannot be read as its caps say";
      continue;
    }
    Frame frame;
    frame.pts = GST_BUFFER_PTS(buffer);
    frame.duration = GST_BUFFER_DURATION(buffer);
    frame.width = GST_VIDEO_FRAME_WIDTH(&video);
    frame.height = GST_VIDEO_FRAME_HEIGHT(&video);
    frame.pixels.resize(static_cast<std::size_t>(frame.width) * frame.height);
    const auto* data = static_cast<const unsigned char*>(GST_VIDEO_FRAME_PLANE_DATA(&video, 0));
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&video, 0);
    // Copied row by row because the stride may exceed width × 4 bytes; the copy assumes 4-byte
    // pixels in a single plane.
    for (int y = 0; y < frame.height; ++y)
      std::memcpy(&frame.pixels[static_cast<std::size_t>(y) * frame.width], data + static_cast<std::ptrdiff_t>(y) * stride,
                  static_cast<std::size_t>(frame.width) * 4);
    gst_video_frame_unmap(&video);
    gst_buffer_unref(buffer);
    frames.push_back(std::move(frame));
  }
  return frames;
}

int Harness::Drop() {
  int frames = 0;
  while (GstBuffer* buffer = gst_harness_try_pull(harness_)) {
    gst_buffer_unref(buffer);
    ++frames;
  }
  return frames;
}

// The handler holds a pointer to this object, so the object must stay at one address until the
// destructor removes the handler.
LogCatcher::LogCatcher(const char* domain) : domain_(domain) {
  handler_ = g_log_set_handler(
      domain_.c_str(), static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
      [](const gchar*, GLogLevelFlags, const gchar* message, gpointer self) {
        static_cast<LogCatcher*>(self)->messages_.emplace_back(message);
      },
      this);
}

LogCatcher::~LogCatcher() { g_log_remove_handler(domain_.c_str(), handler_); }

// left and right must stay within -1 to 1 for the scaled values to fit 16 bits.
std::vector<std::int16_t> Sine(int rate, double hz, double seconds, double left, double right) {
  // Rounded, so a product just under a whole number does not lose a frame; 4 s at 48000 Hz gives
  // 192000 frames and 384000 samples.
  const auto frames = static_cast<std::size_t>(std::llround(seconds * rate));
  std::vector<std::int16_t> samples(2 * frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const double s = std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate);
    samples[2 * i] = static_cast<std::int16_t>(std::lround(32767 * left * s));
    samples[2 * i + 1] = static_cast<std::int16_t>(std::lround(32767 * right * s));
  }
  return samples;
}

}  // namespace ZembraFunctions::testing::gst
