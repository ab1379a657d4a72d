// What the GStreamer tests share: a GStreamer of the test process's own (the plugin from the
// build, a registry in a temporary folder of its own), a harness around one element with
// audio pushed in and frames pulled out, and a catcher of GLib warnings.
#pragma once

#include <gst/check/gstharness.h>
#include <gst/gst.h>

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ZembraFunctions::testing::gst {

/// The plugins a test process may load besides the element's.
enum class Plugins {
  ElementOnly,  ///< none but GStreamer's own tracers
  Playback,     ///< the ones playbin needs to play a WAV file (core, -base and -good)
};

/// Sets GStreamer up for the process, once, before anything else of it: the plugin from this
/// build, the registry in a temporary folder of the test's own, scanned in the process (so a
/// sanitizer sees the plugin load), then gst_init. gst_deinit runs at exit.
void Init(Plugins plugins);
/// The test process's temporary folder, removed at exit.
const std::string& TempDir();

/// One decoded video frame: 32-bit pixels as the format keeps them, rows packed.
struct Frame {
  GstClockTime pts = GST_CLOCK_TIME_NONE;
  GstClockTime duration = GST_CLOCK_TIME_NONE;
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  /// The topmost row of column x whose pixel is not `background`, or height if none is.
  int TopOf(int x, std::uint32_t background) const;
  /// The top row of the spectrum bar in column x, below a peak marker that floats above it
  /// (a lone row with background under it); height if the column shows no bar.
  int BarTopOf(int x, std::uint32_t background) const;
  /// Whether every pixel is `word`.
  bool AllAre(std::uint32_t word) const;
};

/// A zembravisualizer between the harness's pads, the audio caps set on its sink pad and
/// the video caps on its source pad's peer.
class Harness {
 public:
  Harness(const std::string& audio_caps, const std::string& video_caps,
          const std::vector<std::pair<std::string, std::string>>& properties = {});
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  GstHarness* Get() const { return harness_; }
  GstElement* Element() const { return harness_->element; }
  /// Sets a property as gst-launch would parse it.
  void Set(const std::string& name, const std::string& value);

  /// Pushes interleaved 16-bit samples (rate and channels of the caps) in buffers of
  /// `per_buffer` frames, stamped with their times counted on from the last push (or from
  /// `Restart`). Returns the first flow that is not GST_FLOW_OK.
  GstFlowReturn Push(std::span<const std::int16_t> samples, std::size_t per_buffer = 1024);
  /// As Push, for 32-bit floats.
  GstFlowReturn Push(std::span<const float> samples, std::size_t per_buffer = 1024);
  /// New audio caps from now on; the next buffer is stamped `start`.
  void SetAudioCaps(const std::string& audio_caps, GstClockTime start);
  /// New caps downstream, which the element renegotiates to.
  void SetVideoCaps(const std::string& video_caps);
  /// Sends a QoS event upstream, as a sink that is late by `late` at `timestamp` does.
  void Late(GstClockTime timestamp, GstClockTimeDiff late);
  /// Flushes as a flushing seek does, then starts a segment at `start`: the next buffer
  /// pushed is stamped `start` and marked as a discontinuity.
  void Seek(GstClockTime start);
  /// Ends the stream.
  void Eos();
  /// Pulls every frame the element has pushed so far.
  std::vector<Frame> Pull();
  /// Pulls and drops every frame pushed so far, allocating nothing of its own; returns how many.
  int Drop();

 private:
  void ReadAudioCaps(GstCaps* caps, const std::string& text);
  template <typename Sample>
  GstFlowReturn PushSamples(std::span<const Sample> samples, std::size_t per_buffer);

  GstHarness* harness_;
  int rate_ = 0, channels_ = 0;
  GstClockTime start_ = 0;
  std::uint64_t pushed_ = 0;  // frames since start_
  bool discont_ = false;
};

/// Collects the warnings and criticals logged in a GLib log domain while it lives, instead
/// of printing them.
class LogCatcher {
 public:
  explicit LogCatcher(const char* domain);
  ~LogCatcher();
  LogCatcher(const LogCatcher&) = delete;
  LogCatcher& operator=(const LogCatcher&) = delete;
  const std::vector<std::string>& Messages() const { return messages_; }

 private:
  std::string domain_;
  guint handler_;
  std::vector<std::string> messages_;
};

/// Interleaved stereo 16-bit samples: `seconds` of a sine of `hz` at amplitude `left` on the
/// left and `right` on the right, at `rate` Hz.
std::vector<std::int16_t> Sine(int rate, double hz, double seconds, double left, double right);

}  // namespace ZembraFunctions::testing::gst
