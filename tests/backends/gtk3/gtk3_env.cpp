// GTK3 on a private X server for the in-process tests, and the fixture helpers.
#include "gtk3_env.h"

#include <cstdlib>
#include <stdexcept>

// Fontconfig keeps its caches until the process ends; under LeakSanitizer that is no leak of ours.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace ZembraFunctions::testing {
namespace {

std::unique_ptr<Xvfb>& Server() {
  static std::unique_ptr<Xvfb> server;
  return server;
}

}  // namespace

void StartGtkOnXvfb(const std::vector<std::string>& extra_env) {
  if (Server()) return;
  Server() = std::make_unique<Xvfb>(1600, 1000);
  setenv("DISPLAY", Server()->Display().c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  // Keep GTK away from the session bus and the user's settings and theme.
  setenv("GDK_BACKEND", "x11", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
  setenv("GTK_THEME", "Adwaita", 1);
  for (const std::string& entry : extra_env) {
    const std::size_t eq = entry.find('=');
    setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
  }
  if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("GTK cannot open " + Server()->Display());
}

const Xvfb& TestServer() { return *Server(); }

GtkTest::GtkTest() {
  StartGtkOnXvfb();
  loop_ = std::make_unique<host::gtk3::MessageLoop>();
}

GtkTest::~GtkTest() {
  for (GtkWidget* window : windows_) gtk_widget_destroy(window);
  while (g_main_context_iteration(nullptr, false)) {
  }
  for (GtkWidget* window : windows_) g_object_unref(window);
}

bool GtkTest::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  // A heartbeat, so a blocking iteration returns even when nothing else happens.
  const guint heartbeat = g_timeout_add(5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool reached = done();
  try {
    while (!reached && std::chrono::steady_clock::now() < deadline) {
      if (loop_) loop_->Iterate(true);
      else g_main_context_iteration(nullptr, true);
      reached = done();
    }
  } catch (...) {
    g_source_remove(heartbeat);
    throw;
  }
  g_source_remove(heartbeat);
  return reached;
}

GtkWidget* GtkTest::ShowInWindow(GtkWidget* widget, int width, int height) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_ref(window);
  windows_.push_back(window);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_container_add(GTK_CONTAINER(window), widget);
  gtk_widget_show_all(window);
  EXPECT_TRUE(PumpUntil([&] {
    return gtk_widget_get_mapped(widget) && gtk_widget_get_allocated_width(widget) == width &&
           gtk_widget_get_allocated_height(widget) == height;
  })) << "the window did not come up at " << width << "x" << height;
  return window;
}

std::pair<int, int> GtkTest::OnScreen(GtkWidget* widget, int x, int y) const {
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget, &allocation);
  int ox = 0, oy = 0;
  gdk_window_get_origin(gtk_widget_get_window(widget), &ox, &oy);
  // A widget without a window of its own is allocated within its parent's.
  if (!gtk_widget_get_has_window(widget)) {
    ox += allocation.x;
    oy += allocation.y;
  }
  // GDK counts in logical pixels, the X server in device pixels.
  const int scale = gtk_widget_get_scale_factor(widget);
  return {(ox + x) * scale, (oy + y) * scale};
}

void GtkTest::Click(GtkWidget* widget, int x, int y, int button) {
  const auto [sx, sy] = OnScreen(widget, x, y);
  Xdotool({"mousemove", std::to_string(sx), std::to_string(sy), "click", std::to_string(button)});
}

void GtkTest::Xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  const Finished done = RunProgram(argv, {"DISPLAY=" + TestServer().Display()});
  ASSERT_EQ(done.exit_code, 0) << done.err;
}

}  // namespace ZembraFunctions::testing
