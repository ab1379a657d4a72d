// ZfControlView's properties, signals, band count and analyser, and the C functions that take
// no GTK type, for GTK 3 and GTK 4 alike. The comment blocks are what GObject Introspection
// reads about them.
#include "common/gobject/view_core.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <utility>

#include "common/gobject/hold.h"
#include "common/raise.h"

extern "C" GType zf_control_view_get_type(void);
#define ZF_TYPE_CONTROL_VIEW (zf_control_view_get_type())
#include <ZembraFunctions/host/gobject/control_view.h>

G_DEFINE_ENUM_TYPE(ZfVisualizationType, zf_visualization_type,
                   G_DEFINE_ENUM_VALUE(ZF_VISUALIZATION_TYPE_SPECTRUM, "spectrum"),
                   G_DEFINE_ENUM_VALUE(ZF_VISUALIZATION_TYPE_SCOPE, "scope"),
                   G_DEFINE_ENUM_VALUE(ZF_VISUALIZATION_TYPE_NOTHING, "nothing"))

G_DEFINE_ENUM_TYPE(ZfViewCaptureState, zf_view_capture_state,
                   G_DEFINE_ENUM_VALUE(ZF_VIEW_CAPTURE_STATE_NONE, "none"),
                   G_DEFINE_ENUM_VALUE(ZF_VIEW_CAPTURE_STATE_CONNECTING, "connecting"),
                   G_DEFINE_ENUM_VALUE(ZF_VIEW_CAPTURE_STATE_RECORDING, "recording"),
                   G_DEFINE_ENUM_VALUE(ZF_VIEW_CAPTURE_STATE_FAILED, "failed"))

namespace ZembraFunctions::host::gobject {
namespace {

using Mode = Visualization::VisualizationTypes;

enum Property : guint { kView = 1, kBands, kForeColor, kBackColor, kScale, kCaptureState, kCaptureError, kProperties };
enum Signal { kViewChanged, kBandsChanged, kSignals };

GParamSpec* g_properties[kProperties] = {};
guint g_signals[kSignals] = {};
const ColorType* g_colors = nullptr;

// Every view alive, so that a band count changed anywhere reaches them all.
std::vector<GObject*>& Views() {
  static std::vector<GObject*> views;
  return views;
}
// The count the views last announced, and the idle that announces a count changed elsewhere.
gint g_announced = 0;
guint g_sync_source = 0;

// What the control throws stays on this side of GLib, told as a critical: a property's
// setter has no Run to rethrow it from.
template <typename F>
bool Guarded(const char* what, F&& f) noexcept {
  return backend::Guarded(std::forward<F>(f), [what](std::exception_ptr error) {
    try {
      std::rethrow_exception(std::move(error));
    } catch (const std::exception& e) {
      g_critical("ZfControlView: %s: %s", what, e.what());
    } catch (...) {
      g_critical("ZfControlView: %s failed", what);
    }
  });
}

// GObject's own words for a value its range check refuses.
void WarnRefused(GObject* view, GParamSpec* pspec, const GValue* value) {
  gchar* contents = g_strdup_value_contents(value);
  g_warning("value \"%s\" of type '%s' is invalid or out of range for property '%s' of type '%s'", contents,
            G_VALUE_TYPE_NAME(value), pspec->name, G_OBJECT_TYPE_NAME(view));
  g_free(contents);
}

void WarnRefusedInt(GObject* view, Property property, gint refused) {
  GValue value = G_VALUE_INIT;
  g_value_init(&value, G_TYPE_INT);
  g_value_set_int(&value, refused);
  WarnRefused(view, g_properties[property], &value);
  g_value_unset(&value);
}

bool IsBandCount(gint bands) { return bands >= 8 && bands <= 512 && (bands & (bands - 1)) == 0; }

bool IsMode(gint type) { return type >= ZF_VISUALIZATION_TYPE_SPECTRUM && type <= ZF_VISUALIZATION_TYPE_NOTHING; }

bool IsScale(gint scale) { return scale == ZF_FREQUENCY_SCALE_LOG || scale == ZF_FREQUENCY_SCALE_LINEAR; }

// The rate and channels of the analyser a view makes for a capture when it has none: what
// sound servers commonly run at, so the server seldom converts.
constexpr int kCaptureRate = 48000, kCaptureChannels = 2;

ZfViewCaptureState ViewStateOf(zf_capture_state state) {
  switch (state) {
    case ZF_CAPTURE_CONNECTING: return ZF_VIEW_CAPTURE_STATE_CONNECTING;
    case ZF_CAPTURE_RECORDING: return ZF_VIEW_CAPTURE_STATE_RECORDING;
    case ZF_CAPTURE_FAILED: break;
  }
  return ZF_VIEW_CAPTURE_STATE_FAILED;
}

gboolean SyncSoon(gpointer) {
  g_sync_source = 0;
  ViewCore::SyncBands();
  return G_SOURCE_REMOVE;
}

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  CoreOf(object).SetProperty(id, value, pspec);
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  CoreOf(object).GetProperty(id, value, pspec);
}

}  // namespace

bool IsView(gpointer object) { return G_TYPE_CHECK_INSTANCE_TYPE(object, ZF_TYPE_CONTROL_VIEW); }

void InstallViewClass(GObjectClass* view_class, const ColorType& colors) {
  g_colors = &colors;
  view_class->set_property = SetProperty;
  view_class->get_property = GetProperty;
  const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_EXPLICIT_NOTIFY | G_PARAM_STATIC_STRINGS);

  /**
   * ZfControlView:view:
   *
   * What the control shows. A left click steps it on: spectrum, scope, nothing.
   */
  g_properties[kView] = g_param_spec_enum("view", "View", "What the control shows", ZF_TYPE_VISUALIZATION_TYPE,
                                          ZF_VISUALIZATION_TYPE_SPECTRUM, flags);
  /**
   * ZfControlView:bands:
   *
   * The band count of every control in the process, as the band menu sets it: 8, 16, 32, 64,
   * 128, 256 or 512. A change from any view, menu or control notifies every view.
   */
  g_properties[kBands] =
      g_param_spec_int("bands", "Bands", "The band count of every control in the process", 8, 512, 128, flags);
  /**
   * ZfControlView:fore-color:
   *
   * The control's foreground: its bars' gradient and its scope's dots. Each channel lies from
   * 0 to 1; the control keeps 8 bits a channel.
   */
  g_properties[kForeColor] = g_param_spec_boxed("fore-color", "Foreground", "The bars' and dots' colour", colors.type, flags);
  /**
   * ZfControlView:back-color:
   *
   * What each repaint clears the control to. Each channel lies from 0 to 1; the control keeps
   * 8 bits a channel.
   */
  g_properties[kBackColor] = g_param_spec_boxed("back-color", "Background", "What each repaint clears to", colors.type, flags);
  /**
   * ZfControlView:scale:
   *
   * How the spectrum's bins spread over frequency, when an analyser is attached.
   */
  g_properties[kScale] = g_param_spec_enum("scale", "Scale", "The frequency scale of the analyser's spectra",
                                           ZF_TYPE_FREQUENCY_SCALE, ZF_FREQUENCY_SCALE_LOG, flags);
  const auto read_only = static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_EXPLICIT_NOTIFY | G_PARAM_STATIC_STRINGS);
  /**
   * ZfControlView:capture-state: (getter get_capture_state)
   *
   * Where the view's capture (zf_control_view_attach_capture()) stands. Its notify comes on
   * GTK's thread; none comes for a capture that has ended.
   */
  g_properties[kCaptureState] = g_param_spec_enum("capture-state", "Capture state", "Where the view's capture stands",
                                                  ZF_TYPE_VIEW_CAPTURE_STATE, ZF_VIEW_CAPTURE_STATE_NONE, read_only);
  /**
   * ZfControlView:capture-error: (getter get_capture_error)
   *
   * Why the view's capture failed, one line of English; %NULL unless it has.
   */
  g_properties[kCaptureError] =
      g_param_spec_string("capture-error", "Capture error", "Why the view's capture failed", nullptr, read_only);
  g_object_class_install_properties(view_class, kProperties, g_properties);

  const GType type = G_OBJECT_CLASS_TYPE(view_class);
  /**
   * ZfControlView::view-changed:
   * @view: the view
   * @type: what the view shows now
   *
   * A left click changed what the view shows, after notify::view.
   */
  g_signals[kViewChanged] = g_signal_new("view-changed", type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr,
                                         G_TYPE_NONE, 1, ZF_TYPE_VISUALIZATION_TYPE);
  /**
   * ZfControlView::bands-changed:
   * @view: the view
   * @bands: the band count now
   *
   * The band count of every control changed (from a property, a menu or a control). Every
   * view emits it, and notifies #ZfControlView:bands.
   */
  g_signals[kBandsChanged] =
      g_signal_new("bands-changed", type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 1, G_TYPE_INT);
}

ViewCore::ViewCore(GObject* view) : view_(view) {
  if (Views().empty()) g_announced = Bands();
  Views().push_back(view);
}

ViewCore::~ViewCore() {
  Dispose();
  std::erase(Views(), view_);
  if (Views().empty() && g_sync_source) g_source_remove(std::exchange(g_sync_source, 0));
}

void ViewCore::Dispose() {
  disposed_ = true;
  if (EndCapture()) TakeCaptureState();
  Attach(nullptr);
  own_binding_.reset();
  own_.reset();
  own_loop_.reset();
  shown_events_.clear();
  shown_ = nullptr;
  shown_visualization_ = nullptr;
}

void ViewCore::SetProperty(guint id, const GValue* value, GParamSpec* pspec) {
  switch (id) {
    case kView:
      View(g_value_get_enum(value));
      break;
    case kBands:
      Bands(g_value_get_int(value));
      break;
    case kForeColor:
    case kBackColor: {
      const gconstpointer rgba = g_value_get_boxed(value);
      if (!rgba) {
        WarnRefused(view_, pspec, value);
        break;
      }
      double channels[4];
      g_colors->read(rgba, channels);
      SetColor(id == kForeColor, channels);
      break;
    }
    case kScale:
      Scale(g_value_get_enum(value));
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(view_, id, pspec);
  }
}

void ViewCore::GetProperty(guint id, GValue* value, GParamSpec* pspec) {
  switch (id) {
    case kView:
      g_value_set_enum(value, View());
      break;
    case kBands:
      g_value_set_int(value, Bands());
      break;
    case kForeColor:
    case kBackColor: {
      const host::Color c = ColorOf(id == kForeColor);
      const double channels[4] = {c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0};
      g_colors->write(channels, value);
      break;
    }
    case kScale:
      g_value_set_enum(value, Scale());
      break;
    case kCaptureState:
      g_value_set_enum(value, CaptureState());
      break;
    case kCaptureError:
      g_value_set_string(value, CaptureError());
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(view_, id, pspec);
  }
}

ViewCore::Settings ViewCore::Current() const {
  Settings now = stored_;
  if (shown_visualization_) now.view = static_cast<ZfVisualizationType>(shown_visualization_->VisualizationType());
  if (shown_) {
    now.fore = shown_->ForeColor();
    now.back = shown_->BackColor();
  }
  return now;
}

void ViewCore::NotifyChanges(const Settings& before) {
  if (disposed_) return;
  const Settings now = Current();
  if (now == before) return;
  const Hold hold(view_);
  g_object_freeze_notify(view_);
  if (now.view != before.view) g_object_notify_by_pspec(view_, g_properties[kView]);
  if (now.fore != before.fore) g_object_notify_by_pspec(view_, g_properties[kForeColor]);
  if (now.back != before.back) g_object_notify_by_pspec(view_, g_properties[kBackColor]);
  g_object_thaw_notify(view_);
}

void ViewCore::Shows(UserControl* control) {
  const Settings before = Current();
  // What the control had when it goes, unless it is going away itself.
  if (shown_ && !shown_->IsDisposed()) stored_ = before;
  shown_events_.clear();
  shown_ = control;
  shown_visualization_ = dynamic_cast<Visualization*>(control);
  if (shown_visualization_) {
    Visualization& v = *shown_visualization_;
    shown_events_.push_back(v.DrawModeChanged.Subscribe(
        Visualization::DrawModeChangedHandler([this](Mode mode) { OnDrawModeChanged(mode); })));
    shown_events_.push_back(v.SpectrumUpdateRequired.Subscribe(Visualization::UpdateHandler([this] { FeedSpectrum(); })));
    shown_events_.push_back(v.ScopeUpdateRequired.Subscribe(Visualization::UpdateHandler([this] { FeedScope(); })));
  }
  NotifyChanges(before);
}

void ViewCore::Claim() {
  claimed_ = true;
  own_binding_.reset();
  own_.reset();
  own_loop_.reset();
}

void ViewCore::ShowOwnControl(MakeOwnBinding make) {
  if (claimed_ || disposed_ || shown_ || own_binding_) return;
  Guarded("making the view's control", [&] {
    own_ = std::make_unique<OwnControl>();
    own_->ForeColor(stored_.fore);
    own_->BackColor(stored_.back);
    own_->VisualizationType(static_cast<Mode>(stored_.view));
    OwnShowing showing = make(view_, *own_);
    if (!showing.binding) {
      own_.reset();
      return;
    }
    own_loop_ = std::move(showing.loop);
    own_binding_ = std::move(showing.binding);
    own_->Start();
  });
}

ZfVisualizationType ViewCore::View() { return Current().view; }

void ViewCore::View(gint type) {
  if (!IsMode(type)) {
    GValue value = G_VALUE_INIT;
    g_value_init(&value, G_TYPE_INT);
    g_value_set_int(&value, type);
    WarnRefused(view_, g_properties[kView], &value);
    g_value_unset(&value);
    return;
  }
  const Settings before = Current();
  stored_.view = static_cast<ZfVisualizationType>(type);
  if (shown_visualization_)
    Guarded("setting the view", [&] {
      shown_visualization_->VisualizationType(static_cast<Mode>(type));
      shown_visualization_->Invalidate();
    });
  NotifyChanges(before);
}

gint ViewCore::Bands() { return SpectrumBands(); }

void ViewCore::Bands(gint bands) {
  if (!IsBandCount(bands)) {
    WarnRefusedInt(view_, kBands, bands);
    return;
  }
  if (!Guarded("setting the band count", [&] { SpectrumBands(bands); })) return;
  SyncBands();
}

void ViewCore::SyncBands() {
  const gint bands = Bands();
  if (bands == g_announced) return;
  g_announced = bands;
  // A handler may destroy any view, or make one.
  std::vector<GObject*> views;
  for (GObject* view : Views()) views.push_back(G_OBJECT(g_object_ref(view)));
  for (GObject* view : views) {
    if (!CoreOf(view).disposed_) {
      g_object_notify_by_pspec(view, g_properties[kBands]);
      g_signal_emit(view, g_signals[kBandsChanged], 0, bands);
    }
    g_object_unref(view);
  }
}

ZfFrequencyScale ViewCore::Scale() const { return analyser_ ? zf_analyser_get_scale(analyser_) : scale_; }

void ViewCore::Scale(gint value) {
  if (!IsScale(value)) {
    WarnRefusedInt(view_, kScale, value);
    return;
  }
  const auto scale = static_cast<ZfFrequencyScale>(value);
  const ZfFrequencyScale before = Scale();
  if (analyser_ && zf_analyser_set_scale(analyser_, scale) != ZF_ANALYSIS_OK) {
    WarnRefusedInt(view_, kScale, value);
    return;
  }
  scale_ = scale;
  scale_set_ = true;
  if (scale != before) {
    Refresh();
    if (!disposed_) g_object_notify_by_pspec(view_, g_properties[kScale]);
  }
}

host::Color ViewCore::ColorOf(bool fore) const {
  const Settings now = Current();
  return fore ? now.fore : now.back;
}

void ViewCore::SetColor(bool fore, const double channels[4]) {
  const bool valid = std::all_of(channels, channels + 4, [](double c) { return std::isfinite(c) && c >= 0 && c <= 1; });
  if (!valid) {
    g_warning("colour (%g, %g, %g, %g) is out of range for property '%s' of type '%s': each channel lies from 0 to 1",
              channels[0], channels[1], channels[2], channels[3], fore ? "fore-color" : "back-color",
              G_OBJECT_TYPE_NAME(view_));
    return;
  }
  const auto byte = [](double c) { return static_cast<int>(std::lround(c * 255)); };
  const host::Color color = host::Color::FromArgb(byte(channels[3]), byte(channels[0]), byte(channels[1]), byte(channels[2]));
  const Settings before = Current();
  (fore ? stored_.fore : stored_.back) = color;
  if (shown_)
    Guarded("setting a colour", [&] {
      if (fore)
        shown_->ForeColor(color);
      else
        shown_->BackColor(color);
      // The gradient and pen are made from the colour when the view is set up.
      if (fore && shown_visualization_) shown_visualization_->VisualizationType(shown_visualization_->VisualizationType());
      shown_->Invalidate();
    });
  NotifyChanges(before);
}

void ViewCore::Attach(ZfAnalyser* analyser) {
  if (analyser == analyser_) return;
  // The capture pushes into the analyser it was started with, and into no other.
  if (EndCapture()) TakeCaptureState();
  AttachAnalyser(analyser);
}

void ViewCore::AttachAnalyser(ZfAnalyser* analyser) {
  if (analyser == analyser_) return;
  const ZfFrequencyScale before = Scale();
  zf_analyser_ref(analyser);
  zf_analyser_unref(std::exchange(analyser_, analyser));
  if (analyser_) {
    if (scale_set_)
      zf_analyser_set_scale(analyser_, scale_);
    else
      scale_ = zf_analyser_get_scale(analyser_);
  }
  Refresh();
  if (Scale() != before && !disposed_) g_object_notify_by_pspec(view_, g_properties[kScale]);
}

void ViewCore::AttachCapture(const char* source) {
  if (disposed_) return;
  // The old capture stops before the new one starts: an analyser has one producer at a time.
  EndCapture();
  if (!analyser_) {
    ZfAnalyser* made = zf_analyser_new(kCaptureRate, kCaptureChannels);
    if (!made) {
      g_critical("ZfControlView: no analyser for the capture: out of memory");
      TakeCaptureState();
      return;
    }
    AttachAnalyser(made);
    zf_analyser_unref(made);
  }
  // A notify::scale handler may have ended the view meanwhile.
  if (disposed_ || !analyser_) return;
  Guarded("starting the capture",
          [&] { capture_ = std::make_unique<CaptureFeed>(source, analyser_, OnCaptureChanged, this); });
  TakeCaptureState();
}

void ViewCore::DetachCapture() {
  if (EndCapture()) TakeCaptureState();
}

bool ViewCore::EndCapture() { return std::exchange(capture_, nullptr) != nullptr; }

void ViewCore::TakeCaptureState() {
  ZfViewCaptureState state = ZF_VIEW_CAPTURE_STATE_NONE;
  std::string error;
  if (capture_) {
    state = ViewStateOf(capture_->State());
    // Out of memory, the message is left out; no exception leaves for GLib or C.
    if (state == ZF_VIEW_CAPTURE_STATE_FAILED) Guarded("reading the capture's error", [&] { error = capture_->Error(); });
  }
  const bool state_changed = state != capture_state_;
  // The error reads as null unless the capture failed.
  const bool failed = state == ZF_VIEW_CAPTURE_STATE_FAILED, failed_before = capture_state_ == ZF_VIEW_CAPTURE_STATE_FAILED;
  const bool error_changed = failed != failed_before || (failed && error != capture_error_);
  capture_state_ = state;
  capture_error_ = std::move(error);
  if (disposed_ || (!state_changed && !error_changed)) return;
  // A handler may destroy the view, or end the capture.
  const Hold hold(view_);
  g_object_freeze_notify(view_);
  if (state_changed) g_object_notify_by_pspec(view_, g_properties[kCaptureState]);
  if (error_changed) g_object_notify_by_pspec(view_, g_properties[kCaptureError]);
  g_object_thaw_notify(view_);
}

void ViewCore::OnCaptureChanged(gpointer self) { static_cast<ViewCore*>(self)->TakeCaptureState(); }

bool ViewCore::Push(gint format, const guint8* data, gsize length) {
  if (format < ZF_SAMPLE_FORMAT_S16 || format > ZF_SAMPLE_FORMAT_F32) return false;
  // The capture is the analyser's one producer while it lives.
  return analyser_ && !capture_ &&
         zf_analyser_push_pcm(analyser_, static_cast<ZfSampleFormat>(format), data, length) == ZF_ANALYSIS_OK;
}

void ViewCore::Refresh() {
  if (shown_ && !disposed_) Guarded("repainting", [&] { shown_->Invalidate(); });
}

void ViewCore::OnDrawModeChanged(Mode mode) {
  stored_.view = static_cast<ZfVisualizationType>(mode);
  if (disposed_) return;
  // Raised inside the click; a handler may destroy the view, or dispose the control.
  const Hold hold(view_);
  g_object_notify_by_pspec(view_, g_properties[kView]);
  g_signal_emit(view_, g_signals[kViewChanged], 0, static_cast<ZfVisualizationType>(mode));
}

void ViewCore::FeedSpectrum() {
  // A count set by C++ code, not through a view or a menu, is announced once the paint is over.
  if (Bands() != g_announced && !g_sync_source) g_sync_source = g_idle_add(SyncSoon, nullptr);
  if (!analyser_ || !shown_visualization_) return;
  Visualization& control = *shown_visualization_;
  if (zf_analyser_spectrum(analyser_, control.Width(), Bands(), left_.data(), right_.data()) == ZF_ANALYSIS_OK)
    UpdateSpectrumData(control, left_, right_);
}

void ViewCore::FeedScope() {
  if (!analyser_ || !shown_visualization_) return;
  Visualization& control = *shown_visualization_;
  const auto width = static_cast<std::size_t>(control.Width());
  if (scope_left_.size() != width) {
    scope_left_.resize(width);
    scope_right_.resize(width);
  }
  if (zf_analyser_scope(analyser_, control.Width(), scope_left_.data(), scope_right_.data()) == ZF_ANALYSIS_OK)
    UpdateScopeData(control, scope_left_, scope_right_);
}

}  // namespace ZembraFunctions::host::gobject

namespace gobject = ZembraFunctions::host::gobject;

/**
 * zf_control_view_get_view:
 * @view: the view
 *
 * Returns: what the view shows
 */
ZfVisualizationType zf_control_view_get_view(ZfControlView* view) {
  g_return_val_if_fail(gobject::IsView(view), ZF_VISUALIZATION_TYPE_SPECTRUM);
  return gobject::CoreOf(view).View();
}

/**
 * zf_control_view_set_view:
 * @view: the view
 * @type: what it shows from now on
 */
void zf_control_view_set_view(ZfControlView* view, ZfVisualizationType type) {
  g_return_if_fail(gobject::IsView(view));
  gobject::CoreOf(view).View(gobject::RawEnum(type));
}

/**
 * zf_control_view_get_bands:
 * @view: the view
 *
 * Returns: the band count of every control in the process
 */
gint zf_control_view_get_bands(ZfControlView* view) {
  g_return_val_if_fail(gobject::IsView(view), 0);
  return gobject::ViewCore::Bands();
}

/**
 * zf_control_view_set_bands:
 * @view: the view
 * @bands: 8, 16, 32, 64, 128, 256 or 512
 *
 * Sets the band count of every control in the process; every view notifies.
 */
void zf_control_view_set_bands(ZfControlView* view, gint bands) {
  g_return_if_fail(gobject::IsView(view));
  gobject::CoreOf(view).Bands(bands);
}

/**
 * zf_control_view_get_scale:
 * @view: the view
 *
 * Returns: the frequency scale of the attached analyser's spectra
 */
ZfFrequencyScale zf_control_view_get_scale(ZfControlView* view) {
  g_return_val_if_fail(gobject::IsView(view), ZF_FREQUENCY_SCALE_LOG);
  return gobject::CoreOf(view).Scale();
}

/**
 * zf_control_view_set_scale:
 * @view: the view
 * @scale: the frequency scale
 */
void zf_control_view_set_scale(ZfControlView* view, ZfFrequencyScale scale) {
  g_return_if_fail(gobject::IsView(view));
  gobject::CoreOf(view).Scale(gobject::RawEnum(scale));
}

/**
 * zf_control_view_attach_analyser:
 * @view: the view
 * @analyser: (nullable) (transfer none): what feeds the view's control from now on, or %NULL
 *
 * The view keeps a reference on the analyser until another is attached or the view is
 * disposed.
 */
void zf_control_view_attach_analyser(ZfControlView* view, ZfAnalyser* analyser) {
  g_return_if_fail(gobject::IsView(view));
  gobject::CoreOf(view).Attach(analyser);
}

/**
 * zf_control_view_get_analyser:
 * @view: the view
 *
 * Returns: (nullable) (transfer none): the analyser attached
 */
ZfAnalyser* zf_control_view_get_analyser(ZfControlView* view) {
  g_return_val_if_fail(gobject::IsView(view), nullptr);
  return gobject::CoreOf(view).Analyser();
}

/**
 * zf_control_view_attach_capture:
 * @view: the view
 * @source: (nullable): the sound server's name of the source to show (a monitor or a
 *   microphone), or %NULL for the monitor of the default output
 *
 * Shows what the source plays: a capture owned by the view records it into the attached
 * analyser, or into one the view makes and attaches when none is, in place of the view's
 * capture before. It ends when the view is disposed, when another analyser is attached or on
 * zf_control_view_detach_capture(). Failures are told through #ZfControlView:capture-state
 * and #ZfControlView:capture-error.
 */
void zf_control_view_attach_capture(ZfControlView* view, const gchar* source) {
  g_return_if_fail(gobject::IsView(view));
  gobject::CoreOf(view).AttachCapture(source);
}

/**
 * zf_control_view_detach_capture:
 * @view: the view
 *
 * Ends the view's capture, if any; the analyser stays attached.
 */
void zf_control_view_detach_capture(ZfControlView* view) {
  g_return_if_fail(gobject::IsView(view));
  gobject::CoreOf(view).DetachCapture();
}

/**
 * zf_control_view_get_capture_state:
 * @view: the view
 *
 * Returns: where the view's capture stands
 */
ZfViewCaptureState zf_control_view_get_capture_state(ZfControlView* view) {
  g_return_val_if_fail(gobject::IsView(view), ZF_VIEW_CAPTURE_STATE_NONE);
  return gobject::CoreOf(view).CaptureState();
}

/**
 * zf_control_view_get_capture_error:
 * @view: the view
 *
 * Returns: (nullable) (transfer none): why the view's capture failed, or %NULL unless it has
 */
const gchar* zf_control_view_get_capture_error(ZfControlView* view) {
  g_return_val_if_fail(gobject::IsView(view), nullptr);
  return gobject::CoreOf(view).CaptureError();
}

/**
 * zf_control_view_push_pcm:
 * @view: the view
 * @format: how the samples are stored
 * @data: (array length=length) (element-type guint8) (nullable): interleaved samples, in the
 *   machine's byte order
 * @length: the bytes of @data
 *
 * Pushes the whole frames of @data into the attached analyser.
 *
 * Returns: %FALSE when no analyser is attached, a capture feeds it or the analyser refused
 *   the arguments
 */
gboolean zf_control_view_push_pcm(ZfControlView* view, ZfSampleFormat format, const guint8* data, gsize length) {
  g_return_val_if_fail(gobject::IsView(view), FALSE);
  return gobject::CoreOf(view).Push(gobject::RawEnum(format), data, length);
}
