// GTK 4 on a private X server for the in-process tests, and the fixture helpers.
#include "gtk4_env.h"

#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

#include <cstdlib>
#include <stdexcept>

// Fontconfig keeps its caches until the process ends, and Mesa (under the GL renderer) what it
// sets up; under LeakSanitizer that is no leak of ours.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
  // One suppression per line: a leak is dropped when a frame of its allocation stack matches the
  // pattern after "leak:".
  return "leak:libfontconfig.so\nleak:libEGL_mesa.so\n";
}

namespace ZembraFunctions::testing {
namespace {

// Null until StartGtk4OnXvfb() fills it through the returned reference; it then lives until the
// process exits, shared by every test.
std::unique_ptr<Xvfb>& Server() {
  static std::unique_ptr<Xvfb> server;
  return server;
}

// Walks depth first in sibling order, which gives the items their order in the menu. An invisible
// child is skipped with its whole subtree.
void CollectItems(GtkWidget* widget, std::vector<PopoverItem>& items) {
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    if (!gtk_widget_get_visible(child)) continue;
    // GTK 4 keeps this type private, so there is no cast or type macro to test with and the name
    // has to do.
    if (g_str_equal(G_OBJECT_TYPE_NAME(child), "GtkModelButton")) {
      gboolean active = FALSE;
      int role = 0;
      g_object_get(child, "active", &active, "role", &role, nullptr);
      // The role's type is GTK's own; its values are known by their nicks.
      GParamSpec* role_spec = g_object_class_find_property(G_OBJECT_GET_CLASS(child), "role");
      const GEnumValue* check = g_enum_get_value_by_nick(G_PARAM_SPEC_ENUM(role_spec)->enum_class, "check");
      std::string text;
      // Takes the first visible label with text among the direct children; once text is set, later
      // labels are ignored.
      for (GtkWidget* w = gtk_widget_get_first_child(child); w; w = gtk_widget_get_next_sibling(w))
        if (GTK_IS_LABEL(w) && gtk_widget_get_visible(w) && text.empty()) text = gtk_label_get_text(GTK_LABEL(w));
      items.push_back({child, text, active != FALSE, check && role == check->value});
      continue;
    }
    CollectItems(child, items);
  }
}

}  // namespace

// Only the first call in a process has any effect; later ones return at once and drop their
// extra_env. A test that needs its own environment must call this before the first fixture is
// constructed, as a global test environment's SetUp() does.
void StartGtk4OnXvfb(const std::vector<std::string>& extra_env) {
  if (Server()) return;
  Server() = std::make_unique<Xvfb>(1600, 1000);
  // The variables have to be in place before gtk_init_check(), since GTK picks its display and
  // backend there.
  setenv("DISPLAY", Server()->Display().c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  setenv("GDK_BACKEND", "x11", 1);
  setenv("GSK_RENDERER", "cairo", 1);
  // Nor GL, which the Cairo renderer does not use: GDK would still load Mesa to probe it.
  setenv("GDK_DEBUG", "gl-disable", 1);
  // Keep GTK away from the session bus and the user's settings and theme.
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("GTK_A11Y", "none", 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
  setenv("GTK_THEME", "Adwaita", 1);
  // Applied last so that an entry overrides a default above: "GSK_RENDERER=gl" replaces cairo. The
  // split is at the first '=', so a value may contain more of them.
  for (const std::string& entry : extra_env) {
    const std::size_t eq = entry.find('=');
    setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
  }
  if (!gtk_init_check()) throw std::runtime_error("GTK 4 cannot open " + Server()->Display());
}

// StartGtk4OnXvfb() must have run, because the pointer is dereferenced unchecked.
const Xvfb& TestServer() { return *Server(); }

// Goes from widget to native widget to surface in logical units, then scales to device pixels and
// adds the X window's place on the root. With rx 100, nx 14, out.x 10.5 and scale 2 the result is
// 100 + 49 = 149.
std::pair<int, int> OnScreen(GtkWidget* widget, double x, double y) {
  GtkNative* native = gtk_widget_get_native(widget);
  double nx = 0, ny = 0;
  gtk_native_get_surface_transform(native, &nx, &ny);
  const graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
  graphene_point_t out;
  if (!gtk_widget_compute_point(widget, GTK_WIDGET(native), &in, &out)) throw std::runtime_error("widget is not shown");
  GdkSurface* surface = gtk_native_get_surface(native);
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  int rx = 0, ry = 0;
  Window child;
  XTranslateCoordinates(display, gdk_x11_surface_get_xid(surface), DefaultRootWindow(display), 0, 0, &rx, &ry, &child);
  const int scale = gdk_surface_get_scale_factor(surface);
  return {rx + static_cast<int>((nx + out.x) * scale), ry + static_cast<int>((ny + out.y) * scale)};
}

// A null popover gives an empty list, so a test can poll this while the menu is not open yet.
std::vector<PopoverItem> PopoverItems(GtkWidget* popover) {
  std::vector<PopoverItem> items;
  if (popover) CollectItems(popover, items);
  return items;
}

Gtk4Test::Gtk4Test() {
  StartGtk4OnXvfb();
  loop_ = std::make_unique<host::gtk4::MessageLoop>();
}

// Runs after a derived fixture's own members are gone, so their widgets may already have been
// taken down.
Gtk4Test::~Gtk4Test() {
  for (GtkWidget*& window : windows_) {
    if (!window) continue;
    // Should something still hold a reference to the window, its later end would otherwise write
    // into a deque that no longer exists.
    g_object_remove_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
    gtk_window_destroy(GTK_WINDOW(window));
  }
  while (g_main_context_iteration(nullptr, false)) {
  }
}

bool Gtk4Test::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  // A heartbeat, so a blocking iteration returns even when nothing else happens.
  const guint heartbeat = g_timeout_add(5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Checked before any iteration, so a condition that already holds returns without running the
  // loop.
  bool reached = done();
  try {
    while (!reached && std::chrono::steady_clock::now() < deadline) {
      if (loop_)
        loop_->Iterate(true);
      else
        g_main_context_iteration(nullptr, true);
      reached = done();
    }
  } catch (...) {
    // Left behind, the heartbeat would go on firing in the main context that later tests share.
    g_source_remove(heartbeat);
    throw;
  }
  g_source_remove(heartbeat);
  return reached;
}

GtkWidget* Gtk4Test::ShowInWindow(GtkWidget* widget, int width, int height) {
  GtkWidget* window = gtk_window_new();
  // The weak pointer keeps this slot's address, which works because a deque's emplace_back does
  // not move existing elements; a vector's could.
  GtkWidget*& slot = windows_.emplace_back(window);
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&slot));
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_window_set_child(GTK_WINDOW(window), widget);
  gtk_window_present(GTK_WINDOW(window));
  EXPECT_TRUE(PumpUntil([&] {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    return gtk_widget_get_mapped(widget) && surface && gdk_surface_get_mapped(surface) &&
           gtk_widget_get_width(widget) == width && gtk_widget_get_height(widget) == height;
  })) << "the window did not come up at " << width << "x" << height;
  return window;
}

void Gtk4Test::Xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  const Finished done = RunProgram(argv, {"DISPLAY=" + TestServer().Display()});
  ASSERT_EQ(done.exit_code, 0) << done.err;
}

// The click is only sent here; GTK handles it when the loop next runs, so callers pump or poll
// afterwards.
void Gtk4Test::Click(GtkWidget* widget, double x, double y, int button) {
  const auto [sx, sy] = OnScreen(widget, x, y);
  Xdotool({"mousemove", std::to_string(sx), std::to_string(sy), "click", std::to_string(button)});
}

Screenshot Gtk4Test::Capture() {
  // The loop runs first so GTK can issue its drawing; the sync then waits until the X server has
  // processed it.
  PumpFor(std::chrono::milliseconds(20));
  gdk_display_sync(gdk_display_get_default());
  return TestServer().Capture();
}

bool Gtk4Test::EventuallyShows(const std::string& name, const std::function<bool(const Screenshot&)>& check,
                               Screenshot* shown) {
  Screenshot shot;
  // Forty rounds of 20 ms in Capture() and 50 ms here give a check at least 2.8 seconds to pass.
  for (int attempt = 0; attempt < 40; ++attempt) {
    shot = Capture();
    if (check(shot)) {
      if (shown) *shown = std::move(shot);
      return true;
    }
    PumpFor(std::chrono::milliseconds(50));
  }
  // Records the failure itself, so the test fails even if the caller ignores the result; shown is
  // left untouched.
  ADD_FAILURE() << name << " not seen; screenshot in " << shot.Save("gtk4_" + name);
  return false;
}

}  // namespace ZembraFunctions::testing
