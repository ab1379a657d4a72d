// One window of audio per video frame, for the base class.
#include "gstreamer/frame_pacer.h"

#include <algorithm>
#include <cstring>

namespace ZembraFunctions::gstreamer {
namespace {

// How far a buffer's time may stray from where the audio before it ends and still continue
// it: GStreamer's audio sinks allow the same before they resynchronise.
constexpr GstClockTime kAlignmentThreshold = 40 * GST_MSECOND;

}  // namespace

void FramePacer::AdapterDeleter::operator()(GstAdapter* adapter) const { g_object_unref(adapter); }

FramePacer::FramePacer() : adapter_(gst_adapter_new()) {}

FramePacer::~FramePacer() = default;

// A new audio format drops what is held, as its bytes could no longer be measured in the new frame
// size. A new video rate keeps the audio and anchors the grid at the frame now due, so earlier
// frames keep their positions and later ones follow the new spacing.
void FramePacer::Configure(int rate, int bytes_per_frame, int format, int fps_n, int fps_d) {
  if (rate != rate_ || bytes_per_frame != bytes_per_frame_ || format != format_) {
    rate_ = rate;
    bytes_per_frame_ = bytes_per_frame;
    format_ = format;
    Resync();
  }
  if (fps_n != fps_n_ || fps_d != fps_d_) {
    fps_n_ = fps_n;
    fps_d_ = fps_d;
    grid_frame_ = frame_;
    grid_index_ = head_;
  }
}

// A window is at least one spacing long, so no audio falls between two frames. The clamp reads the
// rates of the moment, so Configure comes first.
void FramePacer::Window(int samples) { window_ = std::max({samples, Spacing(), 1}); }

// Rounded up, to cover the longest gap FrameStart can leave: 44100 Hz at 30000/1001 fps gives
// 1471.47, so 1472.
int FramePacer::Spacing() const {
  if (rate_ <= 0 || fps_n_ <= 0) return 1;
  return static_cast<int>(
      gst_util_uint64_scale_ceil(1, static_cast<guint64>(rate_) * static_cast<guint64>(fps_d_), fps_n_));
}

void FramePacer::Resync() {
  gst_adapter_clear(adapter_.get());
  running_ = false;
}

// Scales from the grid's anchor instead of adding up spacings, so rounding never accumulates: at
// 44100 Hz and 30000/1001 fps, frames 1, 2 and 3 start at 1471, 2942 and 4414.
std::int64_t FramePacer::FrameStart(std::int64_t frame) const {
  return grid_index_ + static_cast<std::int64_t>(gst_util_uint64_scale(
                           static_cast<guint64>(frame - grid_frame_),
                           static_cast<guint64>(rate_) * static_cast<guint64>(fps_d_), static_cast<guint64>(fps_n_)));
}

GstClockTime FramePacer::TimeOf(std::int64_t index) const {
  if (!GST_CLOCK_TIME_IS_VALID(origin_)) return GST_CLOCK_TIME_NONE;
  return origin_ + gst_util_uint64_scale(static_cast<guint64>(index), GST_SECOND, static_cast<guint64>(rate_));
}

// Compares pts with the end of the held audio. An untimed buffer continues the stream, while the
// first timed one after an untimed start counts as a jump, which gives the stream its origin.
bool FramePacer::Jumped(GstClockTime pts) const {
  if (!GST_CLOCK_TIME_IS_VALID(pts)) return false;
  if (!GST_CLOCK_TIME_IS_VALID(origin_)) return true;
  const GstClockTime expected = TimeOf(head_ + static_cast<std::int64_t>(gst_adapter_available(adapter_.get()) /
                                                                         static_cast<gsize>(bytes_per_frame_)));
  return (pts > expected ? pts - expected : expected - pts) > kAlignmentThreshold;
}

void FramePacer::Start(GstClockTime pts, Sink& sink) {
  gst_adapter_clear(adapter_.get());
  running_ = true;
  origin_ = pts;
  head_ = frame_ = grid_frame_ = grid_index_ = 0;
  sink.Restart();
}

GstFlowReturn FramePacer::Hand(GstBuffer* window, Sink& sink) {
  // The adapter may share this buffer's memory or metadata, so it must be writable before its
  // fields change.
  window = gst_buffer_make_writable(window);
  GST_BUFFER_PTS(window) = TimeOf(head_);
  GST_BUFFER_DTS(window) = GST_CLOCK_TIME_NONE;
  GST_BUFFER_DURATION(window) = GST_CLOCK_TIME_NONE;
  GST_BUFFER_OFFSET(window) = GST_BUFFER_OFFSET_NONE;
  GST_BUFFER_OFFSET_END(window) = GST_BUFFER_OFFSET_NONE;
  GST_BUFFER_FLAG_SET(window, GST_BUFFER_FLAG_DISCONT);
  const GstFlowReturn ret = sink.Frame(window, head_);
  // The next frame's window starts where that frame starts.
  const std::int64_t next = FrameStart(frame_ + 1);
  // The grid is read after the sink returns, since the sink may have reconfigured it. Less than
  // one spacing may be held, at the end of a drain or after a Resync, hence the min.
  const gsize held = gst_adapter_available(adapter_.get());
  gst_adapter_flush(adapter_.get(),
                    std::min(static_cast<gsize>(next - head_) * static_cast<gsize>(bytes_per_frame_), held));
  head_ = next;
  ++frame_;
  return ret;
}

GstFlowReturn FramePacer::Push(GstBuffer* buffer, Sink& sink) {
  const GstClockTime pts = GST_BUFFER_PTS(buffer);
  if (!running_ || GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DISCONT) || Jumped(pts)) Start(pts, sink);
  gst_adapter_push(adapter_.get(), buffer);
  // The window may change while a frame is handed over (new caps, a new scale).
  while (gst_adapter_available(adapter_.get()) >= static_cast<gsize>(window_) * static_cast<gsize>(bytes_per_frame_)) {
    GstBuffer* window =
        gst_adapter_get_buffer(adapter_.get(), static_cast<gsize>(window_) * static_cast<gsize>(bytes_per_frame_));
    const GstFlowReturn ret = Hand(window, sink);
    if (ret != GST_FLOW_OK) return ret;
  }
  return GST_FLOW_OK;
}

// Plays out the tail, padding short windows with silence. With 1000 samples held, a window of 1024
// and a spacing of 441, three frames go out, holding 1000, 559 and 118 samples of audio.
GstFlowReturn FramePacer::Drain(Sink& sink) {
  GstFlowReturn ret = GST_FLOW_OK;
  while (running_ && ret == GST_FLOW_OK) {
    const gsize held = gst_adapter_available(adapter_.get());
    if (held < static_cast<gsize>(bytes_per_frame_)) break;
    const gsize size = static_cast<gsize>(window_) * static_cast<gsize>(bytes_per_frame_);
    GstBuffer* window = gst_buffer_new_allocate(nullptr, size, nullptr);
    GstMapInfo map;
    if (!gst_buffer_map(window, &map, GST_MAP_WRITE)) {
      gst_buffer_unref(window);
      break;
    }
    const gsize audio = std::min(held, size);
    gst_adapter_copy(adapter_.get(), map.data, 0, audio);
    // Zero bytes are silence in every format the element takes.
    std::memset(map.data + audio, 0, size - audio);
    gst_buffer_unmap(window, &map);
    ret = Hand(window, sink);
  }
  Resync();
  return ret;
}

}  // namespace ZembraFunctions::gstreamer
