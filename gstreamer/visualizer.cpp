// The zembravisualizer element. The base class negotiates, allocates, stamps, drops late
// frames and shades; the element paces the audio it hands the base class (frame_pacer.h)
// and draws each frame with a Renderer. Properties are set from any thread under the object
// lock and read once per frame; everything else runs on the streaming thread. No C++
// exception leaves a function GStreamer calls.
#include "gstreamer/visualizer.h"

#include <exception>
#include <new>
#include <optional>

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

// Everything an element keeps, built in instance_init and destroyed in finalize.
class State final : public zg::FramePacer::Sink {
 public:
  // Under the object lock: what the properties say.
  zg::Settings settings;
  GstAudioVisualizerShader shader = kDefaultShader;

  // The streaming thread's.
  GstPad* sink_pad = nullptr;  // the element's, which it owns
  GstPadChainFunction base_chain = nullptr;
  GstPadEventFunction base_event = nullptr;
  zg::FramePacer pacer;
  std::optional<zg::Renderer> renderer;
  GstSegment segment{};
  std::int64_t index = 0;  // where the frame being handed over starts
  bool rendered = false;   // the base class drew it
  bool restart = false;    // the renderer forgets its audio before the next frame

  explicit State(GstZembraVisualizer* element) noexcept : element_(element) {
    gst_segment_init(&segment, GST_FORMAT_UNDEFINED);
  }

  gboolean Setup(GstAudioVisualizer* scope);
  gboolean Render(GstBuffer* audio, GstVideoFrame* video);

  void Restart() override { restart = true; }
  GstFlowReturn Frame(GstBuffer* window, std::int64_t first) override;

 private:
  GstZembraVisualizer* element_;
  int rate_ = 0, channels_ = 0;
  std::optional<zg::SampleFormat> format_;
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
  const GstFlowReturn ret = base_chain(sink_pad, GST_OBJECT(element_), window);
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

gboolean State::Render(GstBuffer* audio, GstVideoFrame* video) {
  if (!renderer) return FALSE;
  zg::Settings now;
  bool shaded;
  {
    const ObjectLock lock(element_);
    now = settings;
    shaded = shader != GST_AUDIO_VISUALIZER_SHADER_NONE;
  }
  GstMapInfo map;
  if (!gst_buffer_map(audio, &map, GST_MAP_READ)) return FALSE;
  renderer->Feed(index, map.data, map.size / static_cast<gsize>(GST_AUDIO_INFO_BPF(&element_->parent.ainfo)));
  gst_buffer_unmap(audio, &map);
  const zg::Frame frame{static_cast<unsigned char*>(GST_VIDEO_FRAME_PLANE_DATA(video, 0)),
                        GST_VIDEO_FRAME_PLANE_STRIDE(video, 0), GST_VIDEO_FRAME_WIDTH(video),
                        GST_VIDEO_FRAME_HEIGHT(video)};
  renderer->Draw(now, index, frame, shaded);
  rendered = true;
  return TRUE;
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
  SetBaseShader(G_OBJECT(self), kDefaultShader);
}

static void gst_zembra_visualizer_finalize(GObject* object) {
  ElementOf(object)->state.~State();
  G_OBJECT_CLASS(gst_zembra_visualizer_parent_class)->finalize(object);
}

static GstStateChangeReturn gst_zembra_visualizer_change_state(GstElement* element, GstStateChange transition) {
  if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) {
    State& state = ElementOf(element)->state;
    state.pacer.Resync();
    gst_segment_init(&state.segment, GST_FORMAT_UNDEFINED);
  }
  return GST_ELEMENT_CLASS(gst_zembra_visualizer_parent_class)->change_state(element, transition);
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
