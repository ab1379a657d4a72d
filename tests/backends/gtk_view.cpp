// The cases of the GTK views' table, for whichever GTK this is built against.
#include "gtk_view.h"

#ifdef ZF_TEST_GTK4
#include <ZembraFunctions/host/gtk4/control_view.h>
#else
#include <ZembraFunctions/host/gtk3/control_view.h>
#endif

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include <ZembraFunctions/host/toolkit.h>

#include "gtk_view_from_c.h"
#include "player/player_pulse_server.h"

namespace ZembraFunctions::testing::backends {
namespace {

using host::MouseButtons;
using player::testing::PulseServer;

bool Pump(GtkViewDriver& d, const Driver::Done& done) { return d.Serve(std::chrono::seconds(10), done); }
void Settle(GtkViewDriver& d, std::chrono::milliseconds time) {
  d.Serve(time, [] { return false; });
}

// Records GLib's warnings and criticals from the view and from GObject while it lives.
class Warnings {
 public:
  Warnings() {
    for (const char* domain : {"ZembraFunctions", "GLib-GObject"})
      handlers_.emplace_back(domain, g_log_set_handler(domain, kLevels, Record, this));
  }
  ~Warnings() {
    for (const auto& [domain, id] : handlers_) g_log_remove_handler(domain, id);
  }
  Warnings(const Warnings&) = delete;
  Warnings& operator=(const Warnings&) = delete;

  // What was told since the last call.
  std::vector<std::string> Take() { return std::exchange(messages_, {}); }

 private:
  static constexpr auto kLevels =
      static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION);
  static void Record(const gchar*, GLogLevelFlags, const gchar* message, gpointer self) {
    static_cast<Warnings*>(self)->messages_.emplace_back(message);
  }
  std::vector<std::pair<const char*, guint>> handlers_;
  std::vector<std::string> messages_;
};

// How many times a view notified each property, and what its signals carried.
class Watch {
 public:
  explicit Watch(gpointer view) : view_(G_OBJECT(view)) {
    handlers_ = {g_signal_connect(view_, "notify", G_CALLBACK(OnNotify), this),
                 g_signal_connect(view_, "bands-changed", G_CALLBACK(OnBands), this),
                 g_signal_connect(view_, "view-changed", G_CALLBACK(OnView), this)};
  }
  ~Watch() {
    for (gulong id : handlers_) g_signal_handler_disconnect(view_, id);
  }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  int Notified(const std::string& name) const {
    int n = 0;
    for (const std::string& seen : notified) n += seen == name;
    return n;
  }

  std::vector<std::string> notified;
  std::vector<int> bands_changed;
  std::vector<int> view_changed;

 private:
  static void OnNotify(GObject*, GParamSpec* pspec, gpointer self) {
    static_cast<Watch*>(self)->notified.emplace_back(pspec->name);
  }
  static void OnBands(GObject*, gint bands, gpointer self) { static_cast<Watch*>(self)->bands_changed.push_back(bands); }
  static void OnView(GObject*, gint type, gpointer self) { static_cast<Watch*>(self)->view_changed.push_back(type); }
  GObject* view_;
  std::vector<gulong> handlers_;
};

// A view of our own reference, unparented until shown.
struct OwnedView {
  GtkWidget* widget = GTK_WIDGET(g_object_ref_sink(zf_control_view_new()));
  ~OwnedView() { g_object_unref(widget); }
  ZfControlView* view() const { return ZF_CONTROL_VIEW(widget); }
};

GdkRGBA Rgba(double r, double g, double b, double a) {
  GdkRGBA c;
  c.red = r;
  c.green = g;
  c.blue = b;
  c.alpha = a;
  return c;
}

bool SameRgba(const GdkRGBA& a, const GdkRGBA& b) {
  return std::abs(a.red - b.red) < 1e-6 && std::abs(a.green - b.green) < 1e-6 && std::abs(a.blue - b.blue) < 1e-6 &&
         std::abs(a.alpha - b.alpha) < 1e-6;
}

Rgb RgbOf(const GdkRGBA& c) {
  return {static_cast<int>(std::lround(c.red * 255)), static_cast<int>(std::lround(c.green * 255)),
          static_cast<int>(std::lround(c.blue * 255))};
}

GdkRGBA ReadColor(gpointer view, const char* property) {
  GdkRGBA* c = nullptr;
  g_object_get(view, property, &c, nullptr);
  const GdkRGBA copy = c ? *c : Rgba(-1, -1, -1, -1);
  if (c) gdk_rgba_free(c);
  return copy;
}

// Channels that are whole multiples of 1/255, which the control keeps exactly.
const GdkRGBA kFore = Rgba(51 / 255.0, 102 / 255.0, 153 / 255.0, 1);
const GdkRGBA kBack = Rgba(200 / 255.0, 30 / 255.0, 40 / 255.0, 1);

// A property, a value to set and a check that the view holds it, read through GObject and
// through the view's own getter.
struct PropertyCase {
  const char* name;
  std::function<void(gpointer)> set;
  std::function<bool(gpointer)> holds;
};

std::vector<PropertyCase> PropertyCases() {
  return {
      {"view", [](gpointer v) { g_object_set(v, "view", ZF_VISUALIZATION_TYPE_SCOPE, nullptr); },
       [](gpointer v) {
         gint type = -1;
         g_object_get(v, "view", &type, nullptr);
         return type == ZF_VISUALIZATION_TYPE_SCOPE && zf_control_view_get_view(ZF_CONTROL_VIEW(v)) == type;
       }},
      {"bands", [](gpointer v) { g_object_set(v, "bands", 32, nullptr); },
       [](gpointer v) {
         gint bands = -1;
         g_object_get(v, "bands", &bands, nullptr);
         return bands == 32 && zf_control_view_get_bands(ZF_CONTROL_VIEW(v)) == 32;
       }},
      {"fore-color", [](gpointer v) { g_object_set(v, "fore-color", &kFore, nullptr); },
       [](gpointer v) {
         GdkRGBA direct;
         zf_control_view_get_fore_color(ZF_CONTROL_VIEW(v), &direct);
         return SameRgba(ReadColor(v, "fore-color"), kFore) && SameRgba(direct, kFore);
       }},
      {"back-color", [](gpointer v) { g_object_set(v, "back-color", &kBack, nullptr); },
       [](gpointer v) {
         GdkRGBA direct;
         zf_control_view_get_back_color(ZF_CONTROL_VIEW(v), &direct);
         return SameRgba(ReadColor(v, "back-color"), kBack) && SameRgba(direct, kBack);
       }},
      {"scale", [](gpointer v) { g_object_set(v, "scale", ZF_FREQUENCY_SCALE_LINEAR, nullptr); },
       [](gpointer v) {
         gint scale = -1;
         g_object_get(v, "scale", &scale, nullptr);
         return scale == ZF_FREQUENCY_SCALE_LINEAR && zf_control_view_get_scale(ZF_CONTROL_VIEW(v)) == scale;
       }},
  };
}

// Each property reads back what was set, before the view is shown (when it keeps the value)
// and while it shows its own control; it notifies once, and not when set to what it holds.
void PropertiesReadBackAndNotifyOnce(GtkViewDriver& d) {
  for (bool shown : {false, true}) {
    OwnedView v;
    if (shown) d.ShowWidget(v.widget, 120, 60);
    g_object_set(v.widget, "bands", 128, nullptr);
    for (const PropertyCase& c : PropertyCases()) {
      const Watch watch(v.widget);
      c.set(v.widget);
      EXPECT_TRUE(c.holds(v.widget)) << c.name << (shown ? " (shown)" : "");
      EXPECT_EQ(watch.Notified(c.name), 1) << c.name << (shown ? " (shown)" : "");
      c.set(v.widget);
      EXPECT_EQ(watch.Notified(c.name), 1) << c.name << " notified again for the same value";
      EXPECT_EQ(watch.notified.size(), 1u) << c.name << " notified another property too";
    }
    if (shown) {
      // The control shows them: the background clears to back-color.
      EXPECT_TRUE(Pump(d, [&] { return d.PixelOf(d.Screen(), v.widget, 2, 2) == RgbOf(kBack); })) << "not painted";
    }
  }
  // The C setters are the same properties.
  OwnedView v;
  const Watch watch(v.widget);
  zf_control_view_set_view(v.view(), ZF_VISUALIZATION_TYPE_NOTHING);
  zf_control_view_set_bands(v.view(), 256);
  zf_control_view_set_fore_color(v.view(), &kBack);
  zf_control_view_set_back_color(v.view(), &kFore);
  zf_control_view_set_scale(v.view(), ZF_FREQUENCY_SCALE_LINEAR);
  EXPECT_EQ(zf_control_view_get_view(v.view()), ZF_VISUALIZATION_TYPE_NOTHING);
  EXPECT_EQ(zf_control_view_get_bands(v.view()), 256);
  EXPECT_TRUE(SameRgba(ReadColor(v.widget, "fore-color"), kBack));
  EXPECT_TRUE(SameRgba(ReadColor(v.widget, "back-color"), kFore));
  EXPECT_EQ(zf_control_view_get_scale(v.view()), ZF_FREQUENCY_SCALE_LINEAR);
  for (const char* name : {"view", "bands", "fore-color", "back-color", "scale"})
    EXPECT_EQ(watch.Notified(name), 1) << name;
}

// Every property from a GtkBuilder file, by the forms GtkBuilder reads: enums by nick,
// colours as CSS colours.
void ABuilderFileSetsEveryProperty(GtkViewDriver& d) {
  static const char kUi[] =
      "<interface>"
      "  <object class='ZfControlView' id='view'>"
      "    <property name='view'>scope</property>"
      "    <property name='bands'>16</property>"
      "    <property name='fore-color'>#336699</property>"
      "    <property name='back-color'>rgb(200,30,40)</property>"
      "    <property name='scale'>linear</property>"
      "  </object>"
      "</interface>";
  GError* error = nullptr;
  GtkBuilder* builder = gtk_builder_new();
  ASSERT_TRUE(gtk_builder_add_from_string(builder, kUi, -1, &error)) << (error ? error->message : "");
  GObject* view = gtk_builder_get_object(builder, "view");
  ASSERT_TRUE(view && ZF_IS_CONTROL_VIEW(view));
  g_object_ref_sink(view);
  g_object_unref(builder);
  gint type = -1, bands = -1, scale = -1;
  g_object_get(view, "view", &type, "bands", &bands, "scale", &scale, nullptr);
  EXPECT_EQ(type, ZF_VISUALIZATION_TYPE_SCOPE);
  EXPECT_EQ(bands, 16);
  EXPECT_EQ(scale, ZF_FREQUENCY_SCALE_LINEAR);
  EXPECT_TRUE(SameRgba(ReadColor(view, "fore-color"), kFore));
  EXPECT_TRUE(SameRgba(ReadColor(view, "back-color"), kBack));
  // And the control it makes when shown starts with them.
  d.ShowWidget(GTK_WIDGET(view), 100, 50);
  EXPECT_TRUE(Pump(d, [&] { return d.PixelOf(d.Screen(), GTK_WIDGET(view), 2, 2) == RgbOf(kBack); }));
  g_object_unref(view);
}

// The band count is one value for the process: a pick from one view's menu, or the property
// set on another, reaches every view, shown or not, through notify::bands and bands-changed.
void ABandCountReachesEveryView(GtkViewDriver& d) {
  OwnedView a, b, hidden;
  d.ShowWidget(a.widget, 160, 60);
  d.ShowWidget(b.widget, 160, 60);  // its window over a's
  const Watch wa(a.widget), wb(b.widget), wh(hidden.widget);
  ASSERT_TRUE(d.PickFromMenuOf(b.widget, 0)) << "the menu did not open and close";
  ASSERT_TRUE(Pump(d, [&] { return wa.Notified("bands") && wb.Notified("bands") && wh.Notified("bands"); }));
  for (const Watch* w : {&wa, &wb, &wh}) {
    EXPECT_EQ(w->Notified("bands"), 1);
    EXPECT_EQ(w->bands_changed, std::vector<int>{8});
  }
  EXPECT_EQ(zf_control_view_get_bands(a.view()), 8);
  // Picking the count in use changes nothing.
  ASSERT_TRUE(d.PickFromMenuOf(b.widget, 0));
  Settle(d, std::chrono::milliseconds(150));
  EXPECT_EQ(wa.Notified("bands"), 1);
  // The property, set on one view, the same.
  g_object_set(a.widget, "bands", 512, nullptr);
  for (const Watch* w : {&wa, &wb, &wh}) EXPECT_EQ(w->bands_changed, (std::vector<int>{8, 512}));
}

// A left click steps the view on and says so.
void ALeftClickChangesTheView(GtkViewDriver& d) {
  OwnedView v;
  d.ShowWidget(v.widget, 100, 50);
  const Watch watch(v.widget);
  d.ClickWidget(v.widget, 50, 25, MouseButtons::Left);
  ASSERT_TRUE(Pump(d, [&] { return !watch.view_changed.empty(); }));
  EXPECT_EQ(watch.view_changed, std::vector<int>{ZF_VISUALIZATION_TYPE_SCOPE});
  EXPECT_EQ(watch.Notified("view"), 1);
  EXPECT_EQ(zf_control_view_get_view(v.view()), ZF_VISUALIZATION_TYPE_SCOPE);
}

// A handler of the view's signals may destroy the view's window, and with it the view and
// its control, from inside the click or the menu pick that raised it (the ASan build checks
// that nothing freed is touched); the views left go on.
void ASignalHandlerMayDestroyTheView(GtkViewDriver& d) {
  struct Case {
    const char* signal;
    std::function<void(GtkWidget*)> raise;
  };
  const Case cases[] = {
      {"view-changed", [&](GtkWidget* view) { d.ClickWidget(view, 20, 20, MouseButtons::Left); }},
      {"notify::view", [&](GtkWidget* view) { d.ClickWidget(view, 20, 20, MouseButtons::Left); }},
      {"bands-changed", [&](GtkWidget* view) { d.PickFromMenuOf(view, 1); }},
  };
  for (const Case& c : cases) {
    OwnedView other;
    d.ShowWidget(other.widget, 100, 50);
    GtkWidget* view = zf_control_view_new();
    GtkWidget* window = d.ShowWidget(view, 100, 50);
    struct Ending {
      GtkViewDriver* driver;
      GtkWidget* window;
      bool ended = false;
    } ending{&d, window};
    g_signal_connect(view, c.signal, G_CALLBACK(+[](GtkWidget*, gpointer, Ending* e) {
                       if (e->ended) return;
                       e->ended = true;
                       e->driver->CloseWindow(e->window);
                     }),
                     &ending);
    c.raise(view);
    EXPECT_TRUE(Pump(d, [&] { return ending.ended; })) << c.signal;
    Settle(d, std::chrono::milliseconds(100));
    g_object_set(other.widget, "bands", 128, "back-color", &kBack, nullptr);
    EXPECT_TRUE(Pump(d, [&] { return d.PixelOf(d.Screen(), other.widget, 2, 2) == RgbOf(kBack); })) << c.signal;
  }
}

// Values the view refuses: GLib's warning, the value kept, nothing notified, no crash.
void BadValuesAreWarnedAndRefused(GtkViewDriver& d) {
  OwnedView v;
  d.ShowWidget(v.widget, 100, 50);
  g_object_set(v.widget, "bands", 64, "fore-color", &kFore, "back-color", &kBack, "view", ZF_VISUALIZATION_TYPE_SCOPE,
               nullptr);
  GtkWidget* label = GTK_WIDGET(g_object_ref_sink(gtk_label_new("x")));
  const double nan = std::nan("");
  const GdkRGBA negative = Rgba(-0.5, 0.2, 0.2, 1), above = Rgba(0.2, 2.0, 0.2, 1), not_a_number = Rgba(0.2, 0.2, nan, 1),
                huge = Rgba(1e300, 0, 0, 1);
  const struct {
    const char* what;
    std::function<void()> refused;
  } cases[] = {
      {"bands 100, not on the menu", [&] { g_object_set(v.widget, "bands", 100, nullptr); }},
      {"bands 1000, out of range", [&] { g_object_set(v.widget, "bands", 1000, nullptr); }},
      {"bands 0 through the C setter", [&] { zf_control_view_set_bands(v.view(), 0); }},
      {"bands 48 through the C setter", [&] { zf_control_view_set_bands(v.view(), 48); }},
      {"a negative channel", [&] { g_object_set(v.widget, "fore-color", &negative, nullptr); }},
      {"a channel above 1", [&] { g_object_set(v.widget, "back-color", &above, nullptr); }},
      {"a NaN channel", [&] { zf_control_view_set_fore_color(v.view(), &not_a_number); }},
      {"an absurd channel", [&] { zf_control_view_set_back_color(v.view(), &huge); }},
      {"no colour", [&] { g_object_set(v.widget, "fore-color", nullptr, nullptr); }},
      {"no colour through the C setter", [&] { zf_control_view_set_back_color(v.view(), nullptr); }},
      {"view 7", [&] { zf_test_set_view_as(v.view(), 7); }},
      {"view 7 through GObject", [&] { g_object_set(v.widget, "view", 7, nullptr); }},
      {"scale 5", [&] { zf_test_set_scale_as(v.view(), 5); }},
      {"scale -1", [&] { zf_test_set_scale_as(v.view(), -1); }},
      {"no view", [&] { zf_control_view_set_bands(nullptr, 8); }},
      {"not a view", [&] { zf_control_view_set_bands(reinterpret_cast<ZfControlView*>(label), 8); }},
  };
  const Watch watch(v.widget);
  for (const auto& c : cases) {
    Warnings warnings;
    c.refused();
    EXPECT_FALSE(warnings.Take().empty()) << c.what << ": no warning";
    EXPECT_EQ(zf_control_view_get_bands(v.view()), 64) << c.what;
    EXPECT_EQ(zf_control_view_get_view(v.view()), ZF_VISUALIZATION_TYPE_SCOPE) << c.what;
    EXPECT_EQ(zf_control_view_get_scale(v.view()), ZF_FREQUENCY_SCALE_LOG) << c.what;
    EXPECT_TRUE(SameRgba(ReadColor(v.widget, "fore-color"), kFore)) << c.what;
    EXPECT_TRUE(SameRgba(ReadColor(v.widget, "back-color"), kBack)) << c.what;
    EXPECT_TRUE(watch.notified.empty()) << c.what << " notified " << watch.notified.front();
  }
  g_object_unref(label);
  // The view still works.
  EXPECT_TRUE(Pump(d, [&] { return d.PixelOf(d.Screen(), v.widget, 2, 2) == RgbOf(kBack); }));
}

// The bands of the tone cases: 64 over 512 pixels, on the log scale of a 48 kHz analyser.
constexpr int kToneWidth = 512, kToneHeight = 120, kToneBands = 64, kToneRate = 48000;
constexpr int kToneBand = 40;

// The middle of band 40, worked out from the log scale's definition (20 Hz to half the rate,
// each bin the same ratio wide, over the bins the drawn bands reach).
double ToneHz() {
  constexpr int kBins = 512, kBinsPerBand = kBins / kToneBands;
  return 20 * std::pow(kToneRate / 2 / 20.0, (kToneBand + 0.5) * kBinsPerBand / double(kBins));
}

// The top of each band's bar: its highest pixel that is not the background (black).
std::vector<int> BarHeights(GtkViewDriver& d, const Screenshot& shot, GtkWidget* view) {
  constexpr int kBandWidth = kToneWidth / kToneBands;
  std::vector<int> heights(kToneBands, 0);
  for (int band = 0; band < kToneBands; ++band) {
    const int x = band * kBandWidth + kBandWidth / 2;
    for (int y = 0; y < kToneHeight; ++y)
      if (d.PixelOf(shot, view, x, y) != Rgb{0, 0, 0}) {
        heights[band] = kToneHeight - y;
        break;
      }
  }
  return heights;
}

// Waits until the tone's band stands at least that high and every band well away from it
// below -75 dB, half the height (a capture starts with a step from silence, whose peaks take
// a while to sink).
void ExpectToneInItsBand(GtkViewDriver& d, GtkWidget* view, int least) {
  std::vector<int> heights;
  const auto others_low = [&] {
    for (int band = 0; band < kToneBands; ++band)
      if (std::abs(band - kToneBand) > 3 && heights[band] >= kToneHeight / 2) return false;
    return true;
  };
  Pump(d, [&] {
    heights = BarHeights(d, d.Screen(), view);
    return heights[kToneBand] >= least && others_low();
  });
  EXPECT_GE(heights[kToneBand], least) << "band " << kToneBand;
  for (int band = 0; band < kToneBands; ++band) {
    if (std::abs(band - kToneBand) <= 3) continue;
    EXPECT_LT(heights[band], kToneHeight / 2) << "band " << band;
  }
}

// A view made, given an analyser and PCM by a C program (view_from_c.c): the tone it pushed
// stands in its band.
void ATonePushedFromCShowsInItsBand(GtkViewDriver& d) {
  ZfControlView* view = zf_test_view_with_tone(ToneHz(), kToneRate, kToneBands);
  ASSERT_NE(view, nullptr);
  d.ShowWidget(GTK_WIDGET(view), kToneWidth, kToneHeight);
  // A tone at half of full scale is 6 dB down, 96% of the 150 dB scale.
  ExpectToneInItsBand(d, GTK_WIDGET(view), kToneHeight * 90 / 100);
}

// The capture cases' private sound server with its null sink, which this process's captures
// reach while it lives.
struct SoundServer {
  PulseServer server;
  PulseServer::InProcess env = server.UseInThisProcess();

  // Plays a sine into the null sink from now on: an idle sink's monitor records nothing.
  void PlaySine(long hz) const {
    const auto sine = server.Pactl(
        {"load-module", "module-sine", std::string("sink=") + PulseServer::kSink, "frequency=" + std::to_string(hz)});
    ASSERT_EQ(sine.exit_code, 0) << sine.err;
  }
};
#define ZF_START_SOUND_SERVER(name)                                                               \
  if (const std::string missing = PulseServer::Missing(); !missing.empty()) GTEST_SKIP() << missing; \
  const SoundServer name

// The capture states a view notified, and whether any came on another thread than GTK's.
class CaptureStates {
 public:
  explicit CaptureStates(gpointer view) : view_(G_OBJECT(view)) {
    id_ = g_signal_connect(view_, "notify::capture-state", G_CALLBACK(OnNotify), this);
  }
  ~CaptureStates() {
    if (view_) g_signal_handler_disconnect(view_, id_);
  }
  CaptureStates(const CaptureStates&) = delete;
  CaptureStates& operator=(const CaptureStates&) = delete;
  // For a view that has gone.
  void Forget() { view_ = nullptr; }

  std::vector<ZfViewCaptureState> seen;
  bool other_thread = false;

 private:
  static void OnNotify(GObject* view, GParamSpec*, gpointer data) {
    auto* self = static_cast<CaptureStates*>(data);
    self->other_thread |= g_thread_self() != self->thread_;
    self->seen.push_back(zf_control_view_get_capture_state(ZF_CONTROL_VIEW(view)));
  }
  GObject* view_;
  gulong id_ = 0;
  GThread* const thread_ = g_thread_self();
};

std::string CaptureErrorOf(gpointer view) {
  gchar* error = nullptr;
  g_object_get(view, "capture-error", &error, nullptr);
  std::string copy = error ? error : "(null)";
  g_free(error);
  return copy;
}

bool Records(GtkViewDriver& d, ZfControlView* view) {
  return Pump(d, [&] { return zf_control_view_get_capture_state(view) == ZF_VIEW_CAPTURE_STATE_RECORDING; });
}

// Whether something pushes into the analyser: within a few seconds (a null sink's monitor
// starts late), or over a few of the capture's fragments once pushes have stopped.
bool Pushes(GtkViewDriver& d, ZfAnalyser* analyser) {
  const std::int64_t before = zf_analyser_pushed(analyser);
  return Pump(d, [&] { return zf_analyser_pushed(analyser) != before; });
}
bool StillPushed(GtkViewDriver& d, ZfAnalyser* analyser) {
  const std::int64_t before = zf_analyser_pushed(analyser);
  Settle(d, std::chrono::milliseconds(300));
  return zf_analyser_pushed(analyser) != before;
}

// A view capturing the null sink's monitor from C shows the tone played into the sink in its
// band, through an analyser the view made; its state reaches "recording", told on GTK's thread.
void ACaptureShowsWhatTheSinkPlaysInItsBand(GtkViewDriver& d) {
  ZF_START_SOUND_SERVER(sound);
  sound.PlaySine(std::lround(ToneHz()));
  ZfControlView* view = zf_test_view_capturing("zembra_test.monitor", kToneBands);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(zf_control_view_get_capture_state(view), ZF_VIEW_CAPTURE_STATE_CONNECTING);
  CaptureStates states(view);
  d.ShowWidget(GTK_WIDGET(view), kToneWidth, kToneHeight);
  ASSERT_TRUE(Records(d, view)) << CaptureErrorOf(view) << "; the server's log is " << sound.server.Log();
  EXPECT_EQ(states.seen, std::vector<ZfViewCaptureState>{ZF_VIEW_CAPTURE_STATE_RECORDING});
  EXPECT_FALSE(states.other_thread) << "notified on the capture's thread";
  EXPECT_EQ(CaptureErrorOf(view), "(null)");
  ZfAnalyser* analyser = zf_control_view_get_analyser(view);
  EXPECT_EQ(zf_analyser_sample_rate(analyser), kToneRate);
  EXPECT_EQ(zf_analyser_channels(analyser), 2);
  // The server's sine is at a tenth of full scale or more: above -20 dB, 86% of the scale.
  ExpectToneInItsBand(d, GTK_WIDGET(view), kToneHeight * 80 / 100);
}

// A capture that fails is the state "failed" with a message, notified once each, never a
// warning; the view goes on showing.
void ACaptureThatFailsSaysWhy(GtkViewDriver& d) {
  ZF_START_SOUND_SERVER(sound);
  const struct {
    const char* what;
    const char* source;
    std::vector<std::string> env;
    std::string error;  // its start
  } cases[] = {
      {"no such source", "no_such_source", {}, "the sound server has no source named 'no_such_source'"},
      {"no server", nullptr, {"PULSE_SERVER=unix:/nonexistent/zembra-no-server"}, "no sound server ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const PulseServer::InProcess env(c.env);
    OwnedView v;
    g_object_set(v.widget, "back-color", &kBack, nullptr);
    d.ShowWidget(v.widget, 100, 50);
    Warnings warnings;
    const Watch watch(v.widget);
    zf_control_view_attach_capture(v.view(), c.source);
    ASSERT_TRUE(Pump(d, [&] { return zf_control_view_get_capture_state(v.view()) == ZF_VIEW_CAPTURE_STATE_FAILED; }));
    const std::string error = CaptureErrorOf(v.widget);
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    EXPECT_EQ(error, zf_control_view_get_capture_error(v.view()));
    EXPECT_EQ(watch.Notified("capture-state"), 2) << "connecting, then failed";
    EXPECT_EQ(watch.Notified("capture-error"), 1);
    EXPECT_TRUE(warnings.Take().empty());
    EXPECT_TRUE(Pump(d, [&] { return d.PixelOf(d.Screen(), v.widget, 2, 2) == RgbOf(kBack); }));
    // Detached, the error goes with the state.
    zf_control_view_detach_capture(v.view());
    EXPECT_EQ(zf_control_view_get_capture_state(v.view()), ZF_VIEW_CAPTURE_STATE_NONE);
    EXPECT_EQ(zf_control_view_get_capture_error(v.view()), nullptr);
    EXPECT_EQ(watch.Notified("capture-error"), 2);
  }
}

// A view that goes ends its capture at once, whatever the server does, and nothing of the
// capture runs after (the ASan build checks that nothing freed is touched): while it connects
// to a server that hangs, while it pushes, while it records from a server that hangs since,
// with a change told and not yet dispatched, and from inside the notify of its state.
void AViewThatGoesEndsItsCapturePromptly(GtkViewDriver& d) {
  ZF_START_SOUND_SERVER(sound);
  sound.PlaySine(1000);
  enum class When { Connecting, Pushing, RecordingFrozen, ChangeQueued, InItsNotify };
  const struct {
    When when;
    const char* what;
  } cases[] = {
      {When::Connecting, "connecting to a server that hangs"},
      {When::Pushing, "pushing"},
      {When::RecordingFrozen, "recording from a server that hangs since"},
      {When::ChangeQueued, "a change told and not yet dispatched"},
      {When::InItsNotify, "from inside notify::capture-state"},
  };
  struct Freezing {
    explicit Freezing(const PulseServer& server) : frozen(server.Freeze()) {}
    PulseServer::Frozen frozen;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GtkWidget* widget = zf_control_view_new();
    ZfControlView* view = ZF_CONTROL_VIEW(widget);
    GtkWidget* window = d.ShowWidget(widget, 100, 50);
    bool gone = false;
    g_object_weak_ref(G_OBJECT(view), [](gpointer gone, GObject*) { *static_cast<bool*>(gone) = true; }, &gone);
    struct Ending {
      GtkViewDriver* driver;
      GtkWidget* window;
      bool ended = false;
    } ending{&d, window};
    if (c.when == When::InItsNotify)
      g_signal_connect(view, "notify::capture-state", G_CALLBACK(+[](GtkWidget*, GParamSpec*, Ending* e) {
                         if (e->ended) return;
                         e->ended = true;
                         e->driver->CloseWindow(e->window);
                       }),
                       &ending);
    std::optional<Freezing> frozen;
    ZfAnalyser* analyser = zf_analyser_new(kToneRate, 2);
    zf_control_view_attach_analyser(view, analyser);
    if (c.when == When::Connecting) frozen.emplace(sound.server);
    zf_control_view_attach_capture(view, c.when == When::ChangeQueued ? "no_such_source" : nullptr);
    if (c.when == When::Pushing || c.when == When::RecordingFrozen) {
      ASSERT_TRUE(Records(d, view));
      ASSERT_TRUE(Pushes(d, analyser));
    }
    if (c.when == When::RecordingFrozen) frozen.emplace(sound.server);
    if (c.when == When::InItsNotify) {
      ASSERT_TRUE(Pump(d, [&] { return ending.ended; }));
    } else {
      // Meanwhile the bad source fails on the capture's thread, which tells so; GTK's loop
      // does not run.
      if (c.when == When::ChangeQueued) std::this_thread::sleep_for(std::chrono::milliseconds(300));
      const auto asked = std::chrono::steady_clock::now();
      d.CloseWindow(window);
      EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2)) << "ending the view waited";
    }
    ASSERT_TRUE(Pump(d, [&] { return gone; })) << "the view did not go";
    EXPECT_FALSE(StillPushed(d, analyser)) << "the capture outlived the view";
    frozen.reset();
    Settle(d, std::chrono::milliseconds(100));
    zf_analyser_unref(analyser);
  }
}

// Attaching a capture again replaces the one before, into the same analyser; attaching
// another analyser ends it, and a capture then feeds that one; detached, the analyser stays.
void AttachingAgainReplacesTheCapture(GtkViewDriver& d) {
  ZF_START_SOUND_SERVER(sound);
  sound.PlaySine(1000);
  OwnedView v;
  ZfControlView* view = v.view();
  const Watch watch(v.widget);
  zf_control_view_attach_capture(view, nullptr);
  ASSERT_TRUE(Records(d, view)) << CaptureErrorOf(view);
  ZfAnalyser* made = zf_analyser_ref(zf_control_view_get_analyser(view));
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(Pushes(d, made));

  // The new capture fails; the old one has stopped pushing.
  zf_control_view_attach_capture(view, "no_such_source");
  EXPECT_EQ(zf_control_view_get_analyser(view), made);
  ASSERT_TRUE(Pump(d, [&] { return zf_control_view_get_capture_state(view) == ZF_VIEW_CAPTURE_STATE_FAILED; }));
  EXPECT_FALSE(StillPushed(d, made)) << "the replaced capture still pushes";
  zf_control_view_attach_capture(view, "zembra_test.monitor");
  EXPECT_EQ(zf_control_view_get_capture_error(view), nullptr) << "the error outlived its capture";
  ASSERT_TRUE(Records(d, view));
  EXPECT_TRUE(Pushes(d, made));

  // The capture is the analyser's one producer.
  const std::int16_t pcm[4] = {};
  EXPECT_FALSE(zf_control_view_push_pcm(view, ZF_SAMPLE_FORMAT_S16, reinterpret_cast<const guint8*>(pcm), sizeof pcm));

  // Another analyser ends the capture; the same one attached again does not.
  zf_control_view_attach_analyser(view, made);
  EXPECT_EQ(zf_control_view_get_capture_state(view), ZF_VIEW_CAPTURE_STATE_RECORDING);
  ZfAnalyser* other = zf_analyser_new(44100, 1);
  const int before = watch.Notified("capture-state");
  zf_control_view_attach_analyser(view, other);
  EXPECT_EQ(zf_control_view_get_capture_state(view), ZF_VIEW_CAPTURE_STATE_NONE);
  EXPECT_EQ(watch.Notified("capture-state"), before + 1);
  EXPECT_FALSE(StillPushed(d, made));
  EXPECT_FALSE(StillPushed(d, other));

  // A capture attached now feeds the analyser attached, at its rate and channels.
  zf_control_view_attach_capture(view, nullptr);
  EXPECT_EQ(zf_control_view_get_analyser(view), other);
  ASSERT_TRUE(Records(d, view));
  EXPECT_TRUE(Pushes(d, other));
  zf_control_view_detach_capture(view);
  EXPECT_EQ(zf_control_view_get_capture_state(view), ZF_VIEW_CAPTURE_STATE_NONE);
  EXPECT_EQ(zf_control_view_get_analyser(view), other);
  EXPECT_FALSE(StillPushed(d, other));
  EXPECT_TRUE(zf_control_view_push_pcm(view, ZF_SAMPLE_FORMAT_S16, reinterpret_cast<const guint8*>(pcm), sizeof pcm));
  zf_analyser_unref(other);
  zf_analyser_unref(made);
}

// A program's control put into a view that shows its own replaces it for good: the view's
// properties then read and write the program's control, and once its handle goes the view
// stays blank rather than making another control of its own.
void AProgramsControlReplacesTheViewsOwn(GtkViewDriver& d) {
  OwnedView v;
  g_object_set(v.widget, "back-color", &kBack, nullptr);
  d.ShowWidget(v.widget, 100, 50);
  ASSERT_TRUE(Pump(d, [&] { return d.PixelOf(d.Screen(), v.widget, 2, 2) == RgbOf(kBack); })) << "its own control";
  host::UserControl control;
  control.BackColor(host::Color::FromArgb(10, 200, 30));
  const Watch watch(v.widget);
  {
    const std::shared_ptr<void> widget = d.ShowIn(control, v.view());
    EXPECT_EQ(watch.Notified("back-color"), 1) << "the program's control has another colour";
    EXPECT_TRUE(SameRgba(ReadColor(v.widget, "back-color"), Rgba(10 / 255.0, 200 / 255.0, 30 / 255.0, 1)));
    ASSERT_TRUE(Pump(d, [&] { return d.PixelOf(d.Screen(), v.widget, 2, 2) == (Rgb{10, 200, 30}); }));
    zf_control_view_set_back_color(v.view(), &kFore);
    EXPECT_EQ(control.BackColor(), host::Color::FromArgb(51, 102, 153));
    ASSERT_TRUE(Pump(d, [&] { return d.PixelOf(d.Screen(), v.widget, 2, 2) == RgbOf(kFore); }));
    // A second program's control does not take a view that shows one.
    host::UserControl other;
    EXPECT_THROW(d.ShowIn(other, v.view()), std::logic_error);
  }
  Settle(d, std::chrono::milliseconds(150));
  const Rgb blank = d.PixelOf(d.Screen(), v.widget, 2, 2);
  EXPECT_NE(blank, RgbOf(kFore));
  EXPECT_NE(blank, RgbOf(kBack)) << "the view made a control of its own again";
  // The properties still answer, from what the view keeps.
  EXPECT_TRUE(SameRgba(ReadColor(v.widget, "back-color"), kFore));
}

// With no loop in the process, the first view shown makes one for the views' own controls,
// and it goes with the last of them.
void WithNoLoopTheViewsMakeOne(GtkViewDriver& d) {
  d.DropLoop();
  ASSERT_EQ(host::MessageLoop::Current(), nullptr);
  {
    OwnedView a, b;
    g_object_set(a.widget, "back-color", &kBack, nullptr);
    GtkWidget* first = d.ShowWidget(a.widget, 100, 50);
    ASSERT_TRUE(d.LoopIsTheToolkits());
    EXPECT_TRUE(Pump(d, [&] { return d.PixelOf(d.Screen(), a.widget, 2, 2) == RgbOf(kBack); }));
    GtkWidget* second = d.ShowWidget(b.widget, 100, 50);
    d.CloseWindow(first);
    Settle(d, std::chrono::milliseconds(150));
    EXPECT_NE(host::MessageLoop::Current(), nullptr) << "the loop went while a view still used it";
    d.CloseWindow(second);
  }
  Settle(d, std::chrono::milliseconds(150));
  EXPECT_EQ(host::MessageLoop::Current(), nullptr) << "the loop outlived the views";
}

}  // namespace

const std::vector<ViewCase>& GtkViewCases() {
  static const std::vector<ViewCase> cases = {
      {"PropertiesReadBackAndNotifyOnce", PropertiesReadBackAndNotifyOnce},
      {"ABuilderFileSetsEveryProperty", ABuilderFileSetsEveryProperty},
      {"ABandCountReachesEveryView", ABandCountReachesEveryView},
      {"ALeftClickChangesTheView", ALeftClickChangesTheView},
      {"ASignalHandlerMayDestroyTheView", ASignalHandlerMayDestroyTheView},
      {"BadValuesAreWarnedAndRefused", BadValuesAreWarnedAndRefused},
      {"ATonePushedFromCShowsInItsBand", ATonePushedFromCShowsInItsBand},
      {"ACaptureShowsWhatTheSinkPlaysInItsBand", ACaptureShowsWhatTheSinkPlaysInItsBand},
      {"ACaptureThatFailsSaysWhy", ACaptureThatFailsSaysWhy},
      {"AViewThatGoesEndsItsCapturePromptly", AViewThatGoesEndsItsCapturePromptly},
      {"AttachingAgainReplacesTheCapture", AttachingAgainReplacesTheCapture},
      {"AProgramsControlReplacesTheViewsOwn", AProgramsControlReplacesTheViewsOwn},
      {"WithNoLoopTheViewsMakeOne", WithNoLoopTheViewsMakeOne},
  };
  return cases;
}

BandsPutBack::~BandsPutBack() {
  const OwnedView view;
  zf_control_view_set_bands(view.view(), 128);
}

}  // namespace ZembraFunctions::testing::backends
