// The zembravisualizer element. The base class negotiates, allocates, stamps, drops late
// frames and shades; the element paces the audio it hands the base class (frame_pacer.h)
// and draws each frame with a Renderer. Without a shader it makes the frames itself, on
// buffers of its own that keep their pictures (see State::DrawOwn). Properties are set from
// any thread under the object lock and read once per frame; everything else runs on the
// streaming thread. No C++ exception leaves a function GStreamer calls.
#include "gstreamer/visualizer.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

#include "gstreamer/frame_pacer.h"
#include "gstreamer/renderer.h"

GST_DEBUG_CATEGORY_STATIC(zembra_visualizer_debug);
#define GST_CAT_DEFAULT zembra_visualizer_debug

namespace {

namespace zg = ZembraFunctions::gstreamer;
using ViewType = ZembraFunctions::Visualization::VisualizationTypes;
using ZembraFunctions::analysis::FrequencyScale;

enum Property {
  PROP_0,
  PROP_VIEW,
  PROP_BANDS,
  PROP_FREQUENCY_SCALE,
  PROP_FOREGROUND_COLOR,
  PROP_BACKGROUND_COLOR,
  PROP_SHADER,
};

constexpr GstAudioVisualizerShader kDefaultShader = GST_AUDIO_VISUALIZER_SHADER_NONE;

// The properties' enumerations hold the values of the control's and the analyser's own.
static_assert(GST_ZEMBRA_VISUALIZER_VIEW_SPECTRUM == static_cast<int>(ViewType::SPECTRUM) &&
              GST_ZEMBRA_VISUALIZER_VIEW_SCOPE == static_cast<int>(ViewType::SCOPE) &&
              GST_ZEMBRA_VISUALIZER_VIEW_NOTHING == static_cast<int>(ViewType::NOTHING));
static_assert(GST_ZEMBRA_VISUALIZER_FREQUENCY_SCALE_LOG == static_cast<int>(FrequencyScale::Log) &&
              GST_ZEMBRA_VISUALIZER_FREQUENCY_SCALE_LINEAR == static_cast<int>(FrequencyScale::Linear));

#define ZF_AUDIO_CAPS(channels)                                                                          \
  "audio/x-raw, format = (string) { " GST_AUDIO_NE(F32) ", " GST_AUDIO_NE(S16) ", " GST_AUDIO_NE(S32) " }, " \
  "layout = (string) interleaved, rate = (int) [ 8000, 384000 ], channels = (int) " channels
// One or two channels in any layout; more only in the layouts the analyser folds (analyser.h),
// which audioconvert turns any other into.
GstStaticPadTemplate sink_template = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS,
    GST_STATIC_CAPS(ZF_AUDIO_CAPS("[ 1, 2 ]") "; "
                    ZF_AUDIO_CAPS("3") ", channel-mask = (bitmask) 0x7; "
                    ZF_AUDIO_CAPS("4") ", channel-mask = (bitmask) { 0x33, 0xc03 }; "
                    ZF_AUDIO_CAPS("5") ", channel-mask = (bitmask) { 0x37, 0xc07 }; "
                    ZF_AUDIO_CAPS("6") ", channel-mask = (bitmask) { 0x3f, 0xc0f }; "
                    ZF_AUDIO_CAPS("7") ", channel-mask = (bitmask) 0xd0f; "
                    ZF_AUDIO_CAPS("8") ", channel-mask = (bitmask) 0xc3f"));

// Cairo's ARGB32 word in memory first, then the same with red and blue exchanged.
#if G_BYTE_ORDER == G_LITTLE_ENDIAN
#define ZF_VIDEO_FORMATS "{ BGRx, BGRA, RGBx, RGBA }"
#else
#define ZF_VIDEO_FORMATS "{ xRGB, ARGB, xBGR, ABGR }"
#endif
GstStaticPadTemplate src_template = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("video/x-raw, format = (string) " ZF_VIDEO_FORMATS ", width = (int) [ 1, 16384 ], "
                    "height = (int) [ 1, 16384 ], framerate = (fraction) [ 1/1, 1000/1 ]"));

// GST_OBJECT_LOCK for a scope. GLib's mutexes are futexes of its own, which
// ThreadSanitizer does not see, so it is told what the lock orders.
class ObjectLock {
 public:
  explicit ObjectLock(gpointer object) : object_(GST_OBJECT(object)) {
    GST_OBJECT_LOCK(object_);
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(GST_OBJECT_GET_LOCK(object_));
#endif
  }
  ~ObjectLock() {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(GST_OBJECT_GET_LOCK(object_));
#endif
    GST_OBJECT_UNLOCK(object_);
  }
  ObjectLock(const ObjectLock&) = delete;
  ObjectLock& operator=(const ObjectLock&) = delete;

 private:
  GstObject* object_;
};

bool IsBandCount(guint bands) { return bands >= 8 && bands <= 512 && (bands & (bands - 1)) == 0; }

std::optional<zg::SampleFormat> SampleFormatOf(GstAudioFormat format) {
  switch (format) {
    case GST_AUDIO_FORMAT_F32:
      return zg::SampleFormat::F32;
    case GST_AUDIO_FORMAT_S16:
      return zg::SampleFormat::S16;
    case GST_AUDIO_FORMAT_S32:
      return zg::SampleFormat::S32;
    default:
      return std::nullopt;
  }
}

std::optional<zg::PixelFormat> PixelFormatOf(GstVideoFormat format) {
  switch (format) {
#if G_BYTE_ORDER == G_LITTLE_ENDIAN
    case GST_VIDEO_FORMAT_BGRx:
      return zg::PixelFormat{false, false};
    case GST_VIDEO_FORMAT_BGRA:
      return zg::PixelFormat{false, true};
    case GST_VIDEO_FORMAT_RGBx:
      return zg::PixelFormat{true, false};
    case GST_VIDEO_FORMAT_RGBA:
      return zg::PixelFormat{true, true};
#else
    case GST_VIDEO_FORMAT_xRGB:
      return zg::PixelFormat{false, false};
    case GST_VIDEO_FORMAT_ARGB:
      return zg::PixelFormat{false, true};
    case GST_VIDEO_FORMAT_xBGR:
      return zg::PixelFormat{true, false};
    case GST_VIDEO_FORMAT_ABGR:
      return zg::PixelFormat{true, true};
#endif
    default:
      return std::nullopt;
  }
}

struct BufferUnref {
  void operator()(GstBuffer* buffer) const { gst_buffer_unref(buffer); }
};

// Everything an element keeps, built in instance_init and destroyed in finalize.
class State final : public zg::FramePacer::Sink {
 public:
  // Under the object lock: what the properties say, and the QoS events' news as the base
  // class keeps it (for the frames the element makes itself).
  zg::Settings settings;
  GstAudioVisualizerShader shader = kDefaultShader;
  double proportion = 1.0;
  GstClockTime earliest = GST_CLOCK_TIME_NONE;

  // The streaming thread's.
  GstPad* sink_pad = nullptr;  // the element's, which it owns
  GstPad* src_pad = nullptr;
  GstPadChainFunction base_chain = nullptr;
  GstPadEventFunction base_event = nullptr, base_src_event = nullptr;
  zg::FramePacer pacer;
  std::optional<zg::Renderer> renderer;
  GstSegment segment{};
  std::int64_t index = 0;  // where the frame being handed over starts
  bool rendered = false;   // the frame was drawn
  bool restart = false;    // the renderer forgets its audio before the next frame

  explicit State(GstZembraVisualizer* element) noexcept : element_(element) {
    gst_segment_init(&segment, GST_FORMAT_UNDEFINED);
  }

  gboolean Setup(GstAudioVisualizer* scope);
  gboolean Render(GstBuffer* audio, GstVideoFrame* video);
  // Forgets the QoS news and the counts, as the base class does at a flush and a start.
  void ResetQos();
  // Lets the element's own buffers go (a new size, a stop).
  void DropOwn() { own_.clear(); }

  void Restart() override { restart = true; }
  GstFlowReturn Frame(GstBuffer* window, std::int64_t first) override;

 private:
  // A buffer of the element's own and what was last drawn on it.
  struct Own {
    std::unique_ptr<GstBuffer, BufferUnref> buffer;
    zg::Canvas canvas;
    std::uint64_t drawn = 0;  // when, counted in frames
  };
  // The most buffers of its own the element keeps: downstream holding more gets pool
  // buffers drawn by the base class.
  static constexpr std::size_t kMostOwn = 8;

  bool DrawsOwn();
  Own* FreeOwn();
  bool Late(GstClockTime pts, GstClockTime duration);
  GstFlowReturn DrawOwn(GstBuffer* window, Own& own);
  bool Draw(GstBuffer* audio, const zg::Frame& frame, zg::Backdrop backdrop, zg::Canvas* canvas);

  GstZembraVisualizer* element_;
  int rate_ = 0, channels_ = 0;
  std::optional<zg::SampleFormat> format_;
  std::vector<Own> own_;
  std::uint64_t frames_ = 0;
  std::uint64_t processed_ = 0, dropped_ = 0;  // the frames this element made or dropped itself
};

}  // namespace

struct _GstZembraVisualizer {
  GstAudioVisualizer parent;
  // GObject allocates the instance as plain memory: constructed in instance_init, destroyed
  // in finalize.
  State state;
};

G_DEFINE_TYPE(GstZembraVisualizer, gst_zembra_visualizer, GST_TYPE_AUDIO_VISUALIZER)

GST_ELEMENT_REGISTER_DEFINE(zembravisualizer, "zembravisualizer", GST_RANK_NONE, GST_TYPE_ZEMBRA_VISUALIZER)

GType gst_zembra_visualizer_view_get_type(void) {
  static gsize type = 0;
  if (g_once_init_enter(&type)) {
    static const GEnumValue values[] = {
        {GST_ZEMBRA_VISUALIZER_VIEW_SPECTRUM, "Spectrum bars with sinking peak markers", "spectrum"},
        {GST_ZEMBRA_VISUALIZER_VIEW_SCOPE, "Both channels' samples as dots", "scope"},
        {GST_ZEMBRA_VISUALIZER_VIEW_NOTHING, "The background alone", "nothing"},
        {0, nullptr, nullptr},
    };
    g_once_init_leave(&type, g_enum_register_static("GstZembraVisualizerView", values));
  }
  return type;
}

GType gst_zembra_visualizer_frequency_scale_get_type(void) {
  static gsize type = 0;
  if (g_once_init_enter(&type)) {
    static const GEnumValue values[] = {
        {GST_ZEMBRA_VISUALIZER_FREQUENCY_SCALE_LOG, "From 20 Hz to half the sample rate, even in pitch", "log"},
        {GST_ZEMBRA_VISUALIZER_FREQUENCY_SCALE_LINEAR, "From 0 Hz to half the sample rate, even in hertz", "linear"},
        {0, nullptr, nullptr},
    };
    g_once_init_leave(&type, g_enum_register_static("GstZembraVisualizerFrequencyScale", values));
  }
  return type;
}

namespace {

GstZembraVisualizer* ElementOf(gpointer object) { return GST_ZEMBRA_VISUALIZER(object); }

// The base class's "shader", which this element shadows to change its default.
GParamSpec* BaseShader() {
  static GParamSpec* pspec =
      g_object_class_find_property(G_OBJECT_CLASS(gst_zembra_visualizer_parent_class), "shader");
  return pspec;
}

void SetBaseShader(GObject* object, GstAudioVisualizerShader shader) {
  GValue value = G_VALUE_INIT;
  g_value_init(&value, GST_TYPE_AUDIO_VISUALIZER_SHADER);
  g_value_set_enum(&value, shader);
  GParamSpec* base = BaseShader();
  G_OBJECT_CLASS(gst_zembra_visualizer_parent_class)->set_property(object, base->param_id, &value, base);
  g_value_unset(&value);
}

void ReportFailure(GstZembraVisualizer* self, const char* what) {
  GST_ELEMENT_ERROR(self, STREAM, FAILED, ("Could not draw the visualisation."), ("%s", what));
}

gboolean State::Setup(GstAudioVisualizer* scope) {
  const GstAudioInfo& audio = scope->ainfo;
  const GstVideoInfo& video = scope->vinfo;
  const auto format = SampleFormatOf(GST_AUDIO_INFO_FORMAT(&audio));
  const auto pixels = PixelFormatOf(GST_VIDEO_INFO_FORMAT(&video));
  if (!format || !pixels || GST_VIDEO_INFO_FPS_N(&video) <= 0) {
    GST_WARNING_OBJECT(element_, "formats the element does not take");
    return FALSE;
  }
  const int rate = GST_AUDIO_INFO_RATE(&audio), channels = GST_AUDIO_INFO_CHANNELS(&audio);
  const int width = GST_VIDEO_INFO_WIDTH(&video), height = GST_VIDEO_INFO_HEIGHT(&video);
  if (!renderer) {
    renderer.emplace(rate, channels, *format, width, height, *pixels);
  } else {
    if (rate != rate_ || channels != channels_ || format != format_) renderer->Reformat(rate, channels, *format);
    renderer->Resize(width, height, *pixels);
  }
  rate_ = rate;
  channels_ = channels;
  format_ = format;
  // The base class has negotiated new caps, perhaps of another size.
  DropOwn();
  pacer.Configure(rate, GST_AUDIO_INFO_BPF(&audio), static_cast<int>(*format), GST_VIDEO_INFO_FPS_N(&video),
                  GST_VIDEO_INFO_FPS_D(&video));
  pacer.Window(renderer->LookAhead());
  scope->req_spf = static_cast<guint>(pacer.Window());
  GST_DEBUG_OBJECT(element_, "%d Hz, %d channels; %dx%d; frames %d samples apart, windows of %d", rate, channels,
                   width, height, pacer.Spacing(), pacer.Window());
  return TRUE;
}

GstFlowReturn State::Frame(GstBuffer* window, std::int64_t first) {
  try {
    if (restart && renderer) renderer->Reset();
    restart = false;
  } catch (const std::exception& e) {
    gst_buffer_unref(window);
    ReportFailure(element_, e.what());
    return GST_FLOW_ERROR;
  }
  index = first;
  rendered = false;
  GstBuffer* kept = gst_buffer_ref(window);
  Own* own = DrawsOwn() ? FreeOwn() : nullptr;
  const GstFlowReturn ret = own ? DrawOwn(window, *own) : base_chain(sink_pad, GST_OBJECT(element_), window);
  // A frame dropped for QoS was not drawn; the analyser still hears its audio.
  if (!rendered && renderer) {
    GstMapInfo map;
    if (gst_buffer_map(kept, &map, GST_MAP_READ)) {
      renderer->Feed(first, map.data, map.size / static_cast<gsize>(GST_AUDIO_INFO_BPF(&element_->parent.ainfo)));
      gst_buffer_unmap(kept, &map);
    }
  }
  gst_buffer_unref(kept);
  // A new frequency scale may read further ahead: later windows are made to match.
  if (renderer) {
    pacer.Window(renderer->LookAhead());
    const auto window = static_cast<guint>(pacer.Window());
    if (element_->parent.req_spf != window) element_->parent.req_spf = window;
  }
  return ret;
}

zg::Frame FrameOf(GstVideoFrame* video) {
  return {static_cast<unsigned char*>(GST_VIDEO_FRAME_PLANE_DATA(video, 0)), GST_VIDEO_FRAME_PLANE_STRIDE(video, 0),
          GST_VIDEO_FRAME_WIDTH(video), GST_VIDEO_FRAME_HEIGHT(video)};
}

bool State::Draw(GstBuffer* audio, const zg::Frame& frame, zg::Backdrop backdrop, zg::Canvas* canvas) {
  zg::Settings now;
  {
    const ObjectLock lock(element_);
    now = settings;
  }
  GstMapInfo map;
  if (!gst_buffer_map(audio, &map, GST_MAP_READ)) return false;
  renderer->Feed(index, map.data, map.size / static_cast<gsize>(GST_AUDIO_INFO_BPF(&element_->parent.ainfo)));
  gst_buffer_unmap(audio, &map);
  renderer->Draw(now, index, frame, backdrop, canvas);
  rendered = true;
  return true;
}

gboolean State::Render(GstBuffer* audio, GstVideoFrame* video) {
  if (!renderer) return FALSE;
  bool shaded;
  {
    const ObjectLock lock(element_);
    shaded = shader != GST_AUDIO_VISUALIZER_SHADER_NONE;
  }
  return Draw(audio, FrameOf(video), shaded ? zg::Backdrop::Shaded : zg::Backdrop::Zeros, nullptr);
}

void State::ResetQos() {
  {
    const ObjectLock lock(element_);
    proportion = 1.0;
    earliest = GST_CLOCK_TIME_NONE;
  }
  processed_ = dropped_ = 0;
}

// Without a shader the base class would clear a pool's buffer for every frame, all of it,
// before the frame is drawn; the element's own buffers instead keep their pictures, so each
// frame draws again only what changed since the picture its buffer holds. Downstream gets
// them shared, the element keeping a reference: whatever writes into a frame there writes
// into a copy of its own, and a buffer is drawn on again once nothing else holds it. The
// base class still negotiates (the element leaves a frame to it when downstream asks for
// new caps) and keeps its pool for the frames it draws.
bool State::DrawsOwn() {
  GstAudioVisualizer* base = &element_->parent;
  {
    const ObjectLock lock(element_);
    if (shader != GST_AUDIO_VISUALIZER_SHADER_NONE) return false;
  }
  return renderer && GST_VIDEO_INFO_FPS_N(&base->vinfo) > 0 && gst_pad_has_current_caps(src_pad) &&
         !gst_pad_needs_reconfigure(src_pad);
}

State::Own* State::FreeOwn() {
  Own* best = nullptr;
  for (Own& own : own_) {
    GstBuffer* buffer = own.buffer.get();
    // Free once downstream holds neither the buffer nor its memory.
    const bool free = GST_MINI_OBJECT_REFCOUNT_VALUE(buffer) == 1 &&
                      GST_MINI_OBJECT_REFCOUNT_VALUE(gst_buffer_peek_memory(buffer, 0)) == 1 &&
                      gst_buffer_is_all_memory_writable(buffer);
    if (free && (!best || own.drawn > best->drawn)) best = &own;
  }
  if (best || own_.size() >= kMostOwn) return best;
  GstAllocationParams params;
  gst_allocation_params_init(&params);
  params.align = 31;  // whole vectors for the row fills
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&element_->parent.vinfo), &params);
  if (!buffer) return nullptr;
  own_.push_back({std::unique_ptr<GstBuffer, BufferUnref>(buffer), {}, 0});
  return &own_.back();
}

// Whether a frame at pts is too late for the sink, as the base class judges it (and tells
// it in the same QoS message).
bool State::Late(GstClockTime pts, GstClockTime duration) {
  if (!GST_CLOCK_TIME_IS_VALID(pts) || segment.format != GST_FORMAT_TIME) return false;
  const GstClockTime running = gst_segment_to_running_time(&segment, GST_FORMAT_TIME, pts);
  if (!GST_CLOCK_TIME_IS_VALID(running)) return false;
  const GstClockTime qos_time = running + duration;
  GstClockTime earliest_time;
  double now_proportion;
  {
    const ObjectLock lock(element_);
    earliest_time = earliest;
    now_proportion = proportion;
  }
  if (!GST_CLOCK_TIME_IS_VALID(earliest_time) || qos_time > earliest_time) return false;
  ++dropped_;
  GST_DEBUG_OBJECT(element_, "QoS: dropping the frame at %" GST_TIME_FORMAT, GST_TIME_ARGS(pts));
  GstMessage* message = gst_message_new_qos(GST_OBJECT(element_), FALSE, qos_time,
                                            gst_segment_to_stream_time(&segment, GST_FORMAT_TIME, pts), pts, duration);
  gst_message_set_qos_values(message, GST_CLOCK_DIFF(qos_time, earliest_time), now_proportion, 1000000);
  gst_message_set_qos_stats(message, GST_FORMAT_BUFFERS, processed_, dropped_);
  gst_element_post_message(GST_ELEMENT(element_), message);
  return true;
}

// The audio's metas on its frame, as the base class copies them: the metas without tags
// that can be copied, and of the reference timestamps the last for each reference.
void CopyMetas(GstBuffer* audio, GstBuffer* frame) {
  struct Pass {
    GstBuffer* audio;
    GstBuffer* frame;
  } pass{audio, frame};
  gst_buffer_foreach_meta(
      audio,
      [](GstBuffer*, GstMeta** meta, gpointer data) -> gboolean {
        const Pass& p = *static_cast<const Pass*>(data);
        const GstMetaInfo* info = (*meta)->info;
        if (gst_meta_api_type_get_tags(info->api)) return TRUE;
        if (info->api != GST_REFERENCE_TIMESTAMP_META_API_TYPE) {
          GstMetaTransformCopy copy = {FALSE, 0, static_cast<gsize>(-1)};
          if (info->transform_func) info->transform_func(p.frame, *meta, p.audio, _gst_meta_transform_copy, &copy);
          return TRUE;
        }
        const auto* stamp = reinterpret_cast<const GstReferenceTimestampMeta*>(*meta);
        const GstStructure* reference = stamp->reference ? gst_caps_get_structure(stamp->reference, 0) : nullptr;
        const char* name = reference ? gst_structure_get_name(reference) : nullptr;
        if (!name) return TRUE;
        // A later one of the same reference replaces it.
        gpointer state = nullptr;
        bool seen = false;
        for (GstMeta* m; (m = gst_buffer_iterate_meta_filtered(p.audio, &state, GST_REFERENCE_TIMESTAMP_META_API_TYPE));) {
          if (m == *meta) {
            seen = true;
            continue;
          }
          const auto* later = reinterpret_cast<const GstReferenceTimestampMeta*>(m);
          const GstStructure* s = later->reference ? gst_caps_get_structure(later->reference, 0) : nullptr;
          if (seen && s && g_strcmp0(gst_structure_get_name(s), name) == 0) return TRUE;
        }
        gst_buffer_add_reference_timestamp_meta(p.frame, stamp->reference, stamp->timestamp, stamp->duration);
        return TRUE;
      },
      &pass);
}

GstFlowReturn State::DrawOwn(GstBuffer* window, Own& own) {
  const std::unique_ptr<GstBuffer, BufferUnref> audio(window);
  GstAudioVisualizer* base = &element_->parent;
  const GstClockTime pts = GST_BUFFER_PTS(window);
  const GstClockTime duration =
      gst_util_uint64_scale_int(GST_SECOND, GST_VIDEO_INFO_FPS_D(&base->vinfo), GST_VIDEO_INFO_FPS_N(&base->vinfo));
  if (Late(pts, duration)) return GST_FLOW_OK;
  ++processed_;
  GstBuffer* out = own.buffer.get();
  // The buffer goes out as new: stamped as the base class stamps a frame, nothing else of
  // its last trip kept.
  GST_MINI_OBJECT_FLAGS(out) &= GST_MINI_OBJECT_FLAG_LAST - 1;
  gst_buffer_foreach_meta(
      out, [](GstBuffer*, GstMeta** meta, gpointer) -> gboolean {
        *meta = nullptr;
        return TRUE;
      },
      nullptr);
  GST_BUFFER_PTS(out) = pts;
  GST_BUFFER_DTS(out) = GST_CLOCK_TIME_NONE;
  GST_BUFFER_DURATION(out) = duration;
  GST_BUFFER_OFFSET(out) = GST_BUFFER_OFFSET_NONE;
  GST_BUFFER_OFFSET_END(out) = GST_BUFFER_OFFSET_NONE;
  CopyMetas(window, out);
  if (GST_CLOCK_TIME_IS_VALID(pts)) gst_object_sync_values(GST_OBJECT(element_), pts);
  GstVideoFrame video;
  if (!gst_video_frame_map(&video, &base->vinfo, out, GST_MAP_WRITE)) {
    GST_ELEMENT_ERROR(element_, RESOURCE, WRITE, ("Could not draw the visualisation."), ("cannot map a frame"));
    return GST_FLOW_ERROR;
  }
  const bool drawn = Draw(window, FrameOf(&video), zg::Backdrop::Kept, &own.canvas);
  gst_video_frame_unmap(&video);
  if (!drawn) return GST_FLOW_ERROR;
  own.drawn = ++frames_;
  return gst_pad_push(src_pad, gst_buffer_ref(out));
}

gboolean Setup(GstAudioVisualizer* scope) {
  GstZembraVisualizer* self = ElementOf(scope);
  try {
    return self->state.Setup(scope);
  } catch (const std::exception& e) {
    GST_WARNING_OBJECT(self, "cannot set up: %s", e.what());
    return FALSE;
  } catch (...) {
    return FALSE;
  }
}

gboolean Render(GstAudioVisualizer* scope, GstBuffer* audio, GstVideoFrame* video) {
  GstZembraVisualizer* self = ElementOf(scope);
  try {
    return self->state.Render(audio, video);
  } catch (const std::exception& e) {
    ReportFailure(self, e.what());
  } catch (...) {
    ReportFailure(self, "unknown failure");
  }
  return FALSE;
}

GstFlowReturn Chain(GstPad* pad, GstObject* parent, GstBuffer* buffer) {
  State& state = ElementOf(parent)->state;
  // Until caps come, the base class refuses the buffer as not negotiated.
  if (!state.pacer.Configured()) return state.base_chain(pad, parent, buffer);
  try {
    return state.pacer.Push(buffer, state);
  } catch (const std::exception& e) {
    ReportFailure(ElementOf(parent), e.what());
  } catch (...) {
    ReportFailure(ElementOf(parent), "unknown failure");
  }
  return GST_FLOW_ERROR;
}

gboolean SinkEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
  State& state = ElementOf(parent)->state;
  switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_EOS:
      try {
        if (state.pacer.Configured()) state.pacer.Drain(state);
      } catch (const std::exception& e) {
        ReportFailure(ElementOf(parent), e.what());
      }
      break;
    case GST_EVENT_FLUSH_STOP: {
      const gboolean handled = state.base_event(pad, parent, event);
      state.ResetQos();
      state.pacer.Resync();
      gst_segment_init(&state.segment, GST_FORMAT_UNDEFINED);
      return handled;
    }
    case GST_EVENT_SEGMENT: {
      const GstSegment* segment = nullptr;
      gst_event_parse_segment(event, &segment);
      // The audio before a new segment (a seek without flushing, the next track) is a run of
      // its own.
      if (!gst_segment_is_equal(segment, &state.segment)) {
        state.pacer.Resync();
        gst_segment_copy_into(segment, &state.segment);
      }
      break;
    }
    default:
      break;
  }
  return state.base_event(pad, parent, event);
}

// QoS events upstream: noted for the frames the element makes itself, as the base class
// notes them for its own, then handed to the base class.
gboolean SrcEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
  State& state = ElementOf(parent)->state;
  if (GST_EVENT_TYPE(event) == GST_EVENT_QOS) {
    GstQOSType type;
    double proportion;
    GstClockTimeDiff diff;
    GstClockTime timestamp;
    gst_event_parse_qos(event, &type, &proportion, &diff, &timestamp);
    const GstVideoInfo& video = ElementOf(parent)->parent.vinfo;
    const GstClockTime duration =
        GST_VIDEO_INFO_FPS_N(&video) > 0
            ? gst_util_uint64_scale_int(GST_SECOND, GST_VIDEO_INFO_FPS_D(&video), GST_VIDEO_INFO_FPS_N(&video))
            : 0;
    const ObjectLock lock(parent);
    state.proportion = proportion;
    // Late: the next frame the sink can show is about this far on.
    state.earliest = diff >= 0 ? timestamp + std::min<GstClockTime>(2 * diff, GST_SECOND) + duration : timestamp + diff;
  }
  return state.base_src_event(pad, parent, event);
}

}  // namespace

static void gst_zembra_visualizer_init(GstZembraVisualizer* self) {
  new (&self->state) State(self);
  State& state = self->state;
  // The base class made the pads in its own instance_init; its sink pad now goes through the
  // pacer first.
  state.sink_pad = gst_element_get_static_pad(GST_ELEMENT(self), "sink");
  state.base_chain = GST_PAD_CHAINFUNC(state.sink_pad);
  state.base_event = GST_PAD_EVENTFUNC(state.sink_pad);
  gst_pad_set_chain_function(state.sink_pad, Chain);
  gst_pad_set_event_function(state.sink_pad, SinkEvent);
  gst_object_unref(state.sink_pad);
  state.src_pad = gst_element_get_static_pad(GST_ELEMENT(self), "src");
  state.base_src_event = GST_PAD_EVENTFUNC(state.src_pad);
  gst_pad_set_event_function(state.src_pad, SrcEvent);
  gst_object_unref(state.src_pad);
  SetBaseShader(G_OBJECT(self), kDefaultShader);
}

static void gst_zembra_visualizer_finalize(GObject* object) {
  ElementOf(object)->state.~State();
  G_OBJECT_CLASS(gst_zembra_visualizer_parent_class)->finalize(object);
}

static GstStateChangeReturn gst_zembra_visualizer_change_state(GstElement* element, GstStateChange transition) {
  State& state = ElementOf(element)->state;
  if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) {
    state.pacer.Resync();
    gst_segment_init(&state.segment, GST_FORMAT_UNDEFINED);
    state.ResetQos();
  }
  const GstStateChangeReturn ret = GST_ELEMENT_CLASS(gst_zembra_visualizer_parent_class)->change_state(element, transition);
  if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) state.DropOwn();
  return ret;
}

static void gst_zembra_visualizer_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  GstZembraVisualizer* self = ElementOf(object);
  zg::Settings& settings = self->state.settings;
  switch (id) {
    case PROP_VIEW: {
      const ObjectLock lock(self);
      settings.view = static_cast<ViewType>(g_value_get_enum(value));
      break;
    }
    case PROP_BANDS: {
      const guint bands = g_value_get_uint(value);
      if (!IsBandCount(bands)) {
        g_warning("%s: %u bands is not one of 8, 16, 32, 64, 128, 256 and 512; the count stays as it was",
                  GST_OBJECT_NAME(self), bands);
        break;
      }
      const ObjectLock lock(self);
      settings.bands = static_cast<int>(bands);
      break;
    }
    case PROP_FREQUENCY_SCALE: {
      const ObjectLock lock(self);
      settings.scale = static_cast<FrequencyScale>(g_value_get_enum(value));
      break;
    }
    case PROP_FOREGROUND_COLOR: {
      const ObjectLock lock(self);
      settings.foreground = g_value_get_uint(value);
      break;
    }
    case PROP_BACKGROUND_COLOR: {
      const ObjectLock lock(self);
      settings.background = g_value_get_uint(value);
      break;
    }
    case PROP_SHADER: {
      const auto shader = static_cast<GstAudioVisualizerShader>(g_value_get_enum(value));
      SetBaseShader(object, shader);
      const ObjectLock lock(self);
      self->state.shader = shader;
      break;
    }
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
      break;
  }
}

static void gst_zembra_visualizer_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  GstZembraVisualizer* self = ElementOf(object);
  State& state = self->state;
  const ObjectLock lock(self);
  switch (id) {
    case PROP_VIEW:
      g_value_set_enum(value, static_cast<gint>(state.settings.view));
      break;
    case PROP_BANDS:
      g_value_set_uint(value, static_cast<guint>(state.settings.bands));
      break;
    case PROP_FREQUENCY_SCALE:
      g_value_set_enum(value, static_cast<gint>(state.settings.scale));
      break;
    case PROP_FOREGROUND_COLOR:
      g_value_set_uint(value, state.settings.foreground);
      break;
    case PROP_BACKGROUND_COLOR:
      g_value_set_uint(value, state.settings.background);
      break;
    case PROP_SHADER:
      g_value_set_enum(value, state.shader);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
      break;
  }
}

static void gst_zembra_visualizer_class_init(GstZembraVisualizerClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
  GstAudioVisualizerClass* scope_class = GST_AUDIO_VISUALIZER_CLASS(klass);

  GST_DEBUG_CATEGORY_INIT(zembra_visualizer_debug, "zembravisualizer", 0, "ZembraFunctions visualiser");

  object_class->set_property = gst_zembra_visualizer_set_property;
  object_class->get_property = gst_zembra_visualizer_get_property;
  object_class->finalize = gst_zembra_visualizer_finalize;
  element_class->change_state = gst_zembra_visualizer_change_state;
  scope_class->setup = Setup;
  scope_class->render = Render;

  const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING);
  const zg::Settings defaults;
  g_object_class_install_property(
      object_class, PROP_VIEW,
      g_param_spec_enum("view", "View", "What the frames show", GST_TYPE_ZEMBRA_VISUALIZER_VIEW,
                        static_cast<gint>(defaults.view), flags));
  g_object_class_install_property(
      object_class, PROP_BANDS,
      g_param_spec_uint("bands", "Bands", "Spectrum bars across the frame: 8, 16, 32, 64, 128, 256 or 512", 8, 512,
                        static_cast<guint>(defaults.bands), flags));
  g_object_class_install_property(
      object_class, PROP_FREQUENCY_SCALE,
      g_param_spec_enum("frequency-scale", "Frequency scale", "How the spectrum spreads frequencies across the frame",
                        GST_TYPE_ZEMBRA_VISUALIZER_FREQUENCY_SCALE, static_cast<gint>(defaults.scale), flags));
  g_object_class_install_property(
      object_class, PROP_FOREGROUND_COLOR,
      g_param_spec_uint("foreground-color", "Foreground color",
                        "Colour of the dots and of the bars' tops, fading out towards the bottom (big-endian ARGB)",
                        0, G_MAXUINT32, defaults.foreground, flags));
  g_object_class_install_property(
      object_class, PROP_BACKGROUND_COLOR,
      g_param_spec_uint("background-color", "Background color",
                        "Colour each frame is cleared to while no shader is set (big-endian ARGB)", 0, G_MAXUINT32,
                        defaults.background, flags));
  // The control draws whole frames of its own, so by default nothing of the last one stays.
  g_object_class_install_property(
      object_class, PROP_SHADER,
      g_param_spec_enum("shader", "shader type", "Shader function to apply on each frame, over which the view is drawn",
                        GST_TYPE_AUDIO_VISUALIZER_SHADER, kDefaultShader, flags));

  gst_element_class_add_static_pad_template(element_class, &sink_template);
  gst_element_class_add_static_pad_template(element_class, &src_template);
  gst_element_class_set_static_metadata(
      element_class, "ZembraFunctions visualizer", "Visualization",
      "The ZembraFunctions display control: spectrum bars on a 150 dB scale with sinking peak markers, "
      "an oscilloscope, or nothing",
      "ZembraFunctions developers");
  gst_type_mark_as_plugin_api(GST_TYPE_ZEMBRA_VISUALIZER_VIEW, static_cast<GstPluginAPIFlags>(0));
  gst_type_mark_as_plugin_api(GST_TYPE_ZEMBRA_VISUALIZER_FREQUENCY_SCALE, static_cast<GstPluginAPIFlags>(0));
}
