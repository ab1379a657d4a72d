// What the GTK 3 and GTK 4 ZfControlView share: the GObject properties and signals, the band
// count kept in step across every view, the Visualization a view makes for itself when no
// C++ program puts a control in it, and the analyser (and the capture into it) that feeds
// whatever control it shows.
// It knows GLib and GObject, no GTK: each GTK backend builds it in with its own GTK, hands
// it GdkRGBA's type, and says how it shows its own control.
//
// Everything runs on GTK's thread. No C++ exception leaves a GObject entry point: what the
// control throws there is told as a g_critical.
#pragma once

#include <glib-object.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include <ZembraFunctions/analysis/gobject.h>
#include <ZembraFunctions/host/color.h>
#include <ZembraFunctions/host/event.h>
#include <ZembraFunctions/host/gobject/view_capture_state.h>
#include <ZembraFunctions/host/gobject/visualization_type.h>
#include <ZembraFunctions/host/message_loop.h>
#include <ZembraFunctions/visualization/visualization.h>

#include "common/bindings.h"
#include "common/gobject/capture_feed.h"

// The toolkit's header declares the type; this part sees it only as a GObject.
typedef struct _ZfControlView ZfControlView;

namespace ZembraFunctions::host::gobject {

// GdkRGBA as the toolkit stores it (doubles in GTK 3, floats in GTK 4).
struct ColorType {
  GType type;
  // Red, green, blue and alpha of the boxed GdkRGBA.
  void (*read)(gconstpointer rgba, double channels[4]);
  // Stores a GdkRGBA of those channels in the value.
  void (*write)(const double channels[4], GValue* value);
};

// Installs the properties and signals on the view's class, from its class_init.
void InstallViewClass(GObjectClass* view_class, const ColorType& colors);

// A view's own control: a Visualization whose timer the view may start.
class OwnControl final : public Visualization {
 public:
  using Visualization::Start;
};

// How the toolkit shows a view's own control (a ControlWidget), and the loop it runs on,
// which the view keeps until the control has gone; the binding goes before the control.
class OwnBinding {
 public:
  virtual ~OwnBinding() = default;
};
struct OwnShowing {
  std::shared_ptr<void> loop;
  std::unique_ptr<OwnBinding> binding;  // null: the control cannot be shown
};
using MakeOwnBinding = OwnShowing (*)(GObject* view, OwnControl& control);

// The process's loop as a toolkit's views need it for their own controls (the faces' loop,
// common/bindings.h); null, with a warning, when another backend's loop exists or none can
// be made.
template <typename Loop>
std::shared_ptr<Loop> LoopForOwnControls() {
  try {
    return backend::LoopForFaces<Loop>("the process's message loop is not this toolkit's; the view shows nothing");
  } catch (const std::logic_error& e) {
    g_warning("ZfControlView: %s", e.what());
  } catch (const std::exception& e) {
    g_warning("ZfControlView: no message loop for the view's control: %s", e.what());
  }
  return nullptr;
}

// A view's own control, shown as a C++ program shows its own (in the toolkit's
// ControlWidget), and set up again for each new size.
template <typename ControlWidget>
class OwnView final : public OwnBinding {
 public:
  OwnView(OwnControl& control, ZfControlView* view) : widget_(control, view) {
    refit_ = widget_.SizeChanged.Subscribe(Delegate<void(UserControl&)>(
        [&control](UserControl&) { control.VisualizationType(control.VisualizationType()); }));
  }

 private:
  ControlWidget widget_;
  Subscription refit_;
};

// The MakeOwnBinding of a toolkit: its ControlWidget, on the loop its views share.
template <typename Loop, typename ControlWidget>
OwnShowing ShowOwnControl(GObject* view, OwnControl& control) {
  std::shared_ptr<Loop> loop = LoopForOwnControls<Loop>();
  if (!loop) return {};
  return {loop, std::make_unique<OwnView<ControlWidget>>(control, reinterpret_cast<ZfControlView*>(view))};
}

// One per view, from instance init to finalize.
class ViewCore : private Visualization::Feeder {
 public:
  explicit ViewCore(GObject* view);
  ~ViewCore();
  ViewCore(const ViewCore&) = delete;
  ViewCore& operator=(const ViewCore&) = delete;

  // GObject's property calls.
  void SetProperty(guint id, const GValue* value, GParamSpec* pspec);
  void GetProperty(guint id, GValue* value, GParamSpec* pspec);

  // What the toolkit's bindings tell: the view shows this control from now on, or (null)
  // none. The view's properties then read and write it, and its analyser feeds it.
  void Shows(UserControl* control);
  // A C++ program puts its control into the view: the view's own control goes for good.
  void Claim();
  bool IsOwn(const UserControl& control) const { return own_ && own_.get() == &control; }
  bool ShowsControl() const { return shown_ != nullptr; }
  // Makes the view's own control and shows it through make, unless the view shows a control
  // or was claimed; from the toolkit's map.
  void ShowOwnControl(MakeOwnBinding make);
  // The own control and its binding go; from the toolkit's dispose.
  void Dispose();

  ZfVisualizationType View();
  // Any int a C caller passed; one that is no view is refused with a warning.
  void View(gint type);
  static gint Bands();
  void Bands(gint bands);
  ZfFrequencyScale Scale() const;
  void Scale(gint scale);
  // Fore (true) or back colour; a colour out of range is refused with a warning.
  host::Color ColorOf(bool fore) const;
  void SetColor(bool fore, const double channels[4]);

  // Another analyser than the one attached ends the capture.
  void Attach(ZfAnalyser* analyser);
  ZfAnalyser* Analyser() const { return analyser_; }
  // A capture of the source into the analyser attached, or into one made for it.
  void AttachCapture(const char* source);
  void DetachCapture();
  ZfViewCaptureState CaptureState() const { return capture_state_; }
  // Null unless the capture failed.
  const gchar* CaptureError() const { return capture_state_ == ZF_VIEW_CAPTURE_STATE_FAILED ? capture_error_.c_str() : nullptr; }
  bool Push(gint format, const guint8* data, gsize length);

  // After anything that may have changed the band count (a menu pick): if it did, every
  // view notifies "bands" and emits "bands-changed".
  static void SyncBands();

 private:
  struct Settings {
    ZfVisualizationType view = ZF_VISUALIZATION_TYPE_SPECTRUM;
    host::Color fore = host::Color::Black;
    host::Color back = host::Color::Control;
    friend bool operator==(const Settings&, const Settings&) = default;
  };

  Settings Current() const;
  // Notifies what differs between before and now.
  void NotifyChanges(const Settings& before);
  void OnDrawModeChanged(Visualization::VisualizationTypes mode);
  // Ends the capture without notifying; true if there was one.
  bool EndCapture();
  void AttachAnalyser(ZfAnalyser* analyser);
  // Takes the capture's state as it stands now, and notifies what changed.
  void TakeCaptureState();
  static void OnCaptureChanged(gpointer self);
  void FeedSpectrum();
  void FeedScope();
  void Refresh();

  GObject* view_;  // not a reference: the core lives inside it
  Settings stored_;  // while no control shows, and what the own control starts with
  UserControl* shown_ = nullptr;
  Visualization* shown_visualization_ = nullptr;
  std::vector<Subscription> shown_events_;
  // Declared so that they go in this order: binding, control, loop.
  std::shared_ptr<void> own_loop_;
  std::unique_ptr<OwnControl> own_;
  std::unique_ptr<OwnBinding> own_binding_;
  bool claimed_ = false;
  bool disposed_ = false;  // nothing is notified or shown any more
  ZfAnalyser* analyser_ = nullptr;  // our reference
  ZfFrequencyScale scale_ = ZF_FREQUENCY_SCALE_LOG;
  bool scale_set_ = false;  // the property was set, so an analyser attached takes it
  std::unique_ptr<CaptureFeed> capture_;  // pushes into analyser_
  ZfViewCaptureState capture_state_ = ZF_VIEW_CAPTURE_STATE_NONE;
  std::string capture_error_;
  // The arrays handed to the control, kept from frame to frame.
  std::array<float, Visualization::SPECTRUM_BINS> left_{}, right_{};
  std::vector<float> scope_left_, scope_right_;
};

// What a C caller passed for an enum, as its bytes: C++ must not read a value that is none of
// the enum's as the enum.
template <typename Enum>
gint RawEnum(const Enum& value) {
  std::underlying_type_t<Enum> raw;
  std::memcpy(&raw, &value, sizeof raw);
  return static_cast<gint>(raw);
}

// The core inside a view, which each toolkit's ZfControlView defines.
ViewCore& CoreOf(gpointer view);
// Whether the object is a ZfControlView.
bool IsView(gpointer object);

// GdkRGBA as one GTK stores it (doubles in GTK 3, floats in GTK 4): what its ColorType reads
// and writes, and the view's colour getters and setters for C.
template <typename Rgba>
struct RgbaChannels {
  using Channel = decltype(Rgba::red);

  static void Read(gconstpointer boxed, double channels[4]) {
    const auto* rgba = static_cast<const Rgba*>(boxed);
    channels[0] = rgba->red;
    channels[1] = rgba->green;
    channels[2] = rgba->blue;
    channels[3] = rgba->alpha;
  }
  static void Write(const double channels[4], GValue* value) {
    const Rgba rgba{Channel(channels[0]), Channel(channels[1]), Channel(channels[2]), Channel(channels[3])};
    g_value_set_boxed(value, &rgba);
  }
  // Fore (true) or back colour; a critical for what is no view or no colour.
  static void Get(gpointer view, bool fore, Rgba* color) {
    g_return_if_fail(IsView(view));
    g_return_if_fail(color != nullptr);
    const host::Color c = CoreOf(view).ColorOf(fore);
    *color = Rgba{Channel(c.R / 255.0), Channel(c.G / 255.0), Channel(c.B / 255.0), Channel(c.A / 255.0)};
  }
  static void Set(gpointer view, bool fore, const Rgba* color) {
    g_return_if_fail(IsView(view));
    g_return_if_fail(color != nullptr);
    double channels[4];
    Read(color, channels);
    CoreOf(view).SetColor(fore, channels);
  }
};

}  // namespace ZembraFunctions::host::gobject
