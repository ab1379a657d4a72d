// The audio the element hands its base class, one window per video frame.
//
// GstAudioVisualizer renders from the head of its adapter whenever it holds a frame's
// samples, and flushes a whole frame's worth only when two frames' worth are waiting:
// otherwise it flushes what is beyond one frame and renders again from there when the
// next buffer comes. Fed buffers shorter than a frame, it renders once per buffer at the
// buffers' times (about 25 frames a second from a WAV file at 10 frames a second asked
// for); fed a frame's worth at a time, it renders each frame twice. The pacer keeps the
// audio itself and hands the base class one buffer per frame of the negotiated rate:
// the frame's window, starting at the frame's time and marked as a discontinuity so the
// base class starts from it alone. The base class then renders that frame exactly once
// (or drops it for QoS) and still does everything else: caps, the output buffer and its
// timestamp, QoS, shading and latency.
#pragma once

#include <gst/base/gstadapter.h>
#include <gst/gst.h>

#include <cstdint>
#include <memory>

namespace ZembraFunctions::gstreamer {

/// All of it runs on the streaming thread, or while no buffer flows.
class FramePacer {
 public:
  /// Where the windows go.
  class Sink {
   public:
    /// A new run of audio begins: stream index 0 is the first sample of the next window.
    virtual void Restart() = 0;
    /// The window of one frame: `window` samples starting at stream index `index`, stamped
    /// with the frame's time. Takes the buffer.
    virtual GstFlowReturn Frame(GstBuffer* window, std::int64_t index) = 0;

   protected:
    ~Sink() = default;
  };

  FramePacer();
  ~FramePacer();
  FramePacer(const FramePacer&) = delete;
  FramePacer& operator=(const FramePacer&) = delete;

  /// Audio of that rate, bytes per frame and format (any value that tells formats apart),
  /// video frames at fps_n / fps_d a second. New audio starts a new run; a new frame rate
  /// spaces the frames after the current one anew.
  void Configure(int rate, int bytes_per_frame, int format, int fps_n, int fps_d);
  /// Whether Configure has given it a format.
  bool Configured() const { return bytes_per_frame_ > 0; }
  /// Samples in a frame's window, at least one frame's spacing and 1.
  void Window(int samples);
  int Window() const { return window_; }
  /// Samples from one frame to the next, rounded up.
  int Spacing() const;

  /// Drops the audio it holds; the next buffer starts a new run (a flush, a new segment).
  void Resync();
  /// Takes an incoming buffer and hands over every frame whose window it completes. A buffer
  /// marked as a discontinuity, or whose time is more than 40 ms away from where the audio
  /// it holds ends, starts a new run. Returns the first flow that is not GST_FLOW_OK.
  GstFlowReturn Push(GstBuffer* buffer, Sink& sink);
  /// At the end of the stream: hands over the frames that start before the audio ends,
  /// their windows filled up with silence, then drops everything.
  GstFlowReturn Drain(Sink& sink);

 private:
  struct AdapterDeleter {
    void operator()(GstAdapter* adapter) const;
  };

  std::int64_t FrameStart(std::int64_t frame) const;
  GstClockTime TimeOf(std::int64_t index) const;
  bool Jumped(GstClockTime pts) const;
  void Start(GstClockTime pts, Sink& sink);
  GstFlowReturn Hand(GstBuffer* window, Sink& sink);

  std::unique_ptr<GstAdapter, AdapterDeleter> adapter_;
  int rate_ = 0, bytes_per_frame_ = 0, format_ = 0, fps_n_ = 0, fps_d_ = 1;
  int window_ = 1;
  bool running_ = false;                      // a run has started since the last Resync
  GstClockTime origin_ = GST_CLOCK_TIME_NONE;  // the time of stream index 0, if the audio has times
  std::int64_t head_ = 0;                     // the stream index of the adapter's first sample
  std::int64_t frame_ = 0;                    // the frame that starts at head_
  // Frames are spaced from this frame on, which starts here: where the frame rate last changed.
  std::int64_t grid_frame_ = 0, grid_index_ = 0;
};

}  // namespace ZembraFunctions::gstreamer
