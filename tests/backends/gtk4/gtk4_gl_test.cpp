// The GTK 4 backend under GTK's GL renderer (Mesa's software GL under Xvfb): frames reach
// GTK as textures, at device resolution on a scaled screen too.
#include "gtk4_env.h"
#include <ZembraFunctions/host/toolkit.h>

// Mesa keeps what its driver sets up for the process's life, from a module it has unloaded
// by then, so LeakSanitizer's report names no module to suppress; the slow unwinder that
// would name one makes GTK's start take minutes. The frames' own leaks are checked by the
// frame pool test, and everything else by the other window tests.
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() { return "detect_leaks=0"; }

namespace ZembraFunctions::testing {
namespace {

using host::Color;

class GlScreen : public ::testing::Environment {
 public:
  void SetUp() override { StartGtk4OnXvfb({"GSK_RENDERER=gl", "GDK_DEBUG=", "GDK_SCALE=2", "GDK_DPI_SCALE=1"}); }
};
const auto* const gl_screen = ::testing::AddGlobalTestEnvironment(new GlScreen);

class Gtk4GlTest : public Gtk4Test {};

TEST_F(Gtk4GlTest, PaintsThroughATextureAtDeviceResolution) {
  host::UserControl control;
  control.BackColor(Color::FromArgb(250, 240, 0));
  host::SolidBrush blue{Color::FromArgb(0, 0, 255)};
  int paints = 0;
  const host::Subscription paint = control.Paint.Subscribe([&](host::UserControl&, host::PaintEventArgs& e) {
    ++paints;
    e.Graphics().FillRectangle(blue, 10, 10.5f, 20, 1);
  });
  host::gtk4::ControlWidget widget(control);
  GtkWidget* window = ShowInWindow(widget.Widget(), 60, 40);
  ASSERT_TRUE(PumpUntil([&] { return paints > 0; }));
  GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window));
  ASSERT_FALSE(GSK_IS_CAIRO_RENDERER(renderer)) << "not the GL renderer: " << G_OBJECT_TYPE_NAME(renderer);
  ASSERT_EQ(gtk_widget_get_scale_factor(widget.Widget()), 2);
  // The line at logical row 10.5 covers device rows 21 and 22 exactly.
  const auto [x0, y0] = OnScreen(widget.Widget(), 0, 0);
  const Rgb line{0, 0, 255}, back{250, 240, 0};
  EXPECT_TRUE(EventuallyShows("gl_line", [&](const Screenshot& s) {
    const int x = x0 + 30;
    return s.At(x, y0 + 20) == back && s.At(x, y0 + 21) == line && s.At(x, y0 + 22) == line && s.At(x, y0 + 23) == back &&
           s.At(x0 + 2, y0 + 2) == back;
  }));
  // And a new frame replaces it.
  control.BackColor(Color::FromArgb(0, 128, 0));
  control.Invalidate();
  EXPECT_TRUE(EventuallyShows("gl_repaint", [&](const Screenshot& s) { return s.At(x0 + 2, y0 + 2) == Rgb{0, 128, 0}; }));
}

}  // namespace
}  // namespace ZembraFunctions::testing
