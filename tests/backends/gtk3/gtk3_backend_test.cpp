// What is particular to the GTK3 backend on a private X server: frames drawn straight into
// the widget's own X window, and a handle that owns its widget. What every backend does is
// in the backends' table (gtk3_conformance_test.cpp).
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <vector>

#include "gtk3_env.h"
#include <ZembraFunctions/host/toolkit.h>

namespace ZembraFunctions::host {
// Failures name colours as (r, g, b).
static void PrintTo(Color c, std::ostream* out) { *out << "(" << int(c.R) << ", " << int(c.G) << ", " << int(c.B) << ")"; }
}  // namespace ZembraFunctions::host

namespace ZembraFunctions::testing {
namespace {

using host::Color;
using host::UserControl;
using host::gtk3::ControlWidget;

// A control that paints a 10 x 10 square at (5, 5) and counts its paints.
struct Probe {
  UserControl control;
  host::SolidBrush brush{Color::FromArgb(200, 0, 0)};
  int paints = 0;
  host::Delegate<void(UserControl&, host::PaintEventArgs&)> on_paint{[this](UserControl&, host::PaintEventArgs& e) {
    ++paints;
    e.Graphics().FillRectangle(brush, 5, 5, 10, 10);
  }};

  Probe() {
    control.BackColor(Color::FromArgb(10, 20, 30));
    control.Paint += on_paint;
  }
};

// What the X server shows of a widget, read back at the screen's resolution.
struct Shown {
  GdkPixbuf* pixbuf;
  explicit Shown(GtkWidget* widget)
      : pixbuf(gdk_pixbuf_get_from_window(gtk_widget_get_window(widget), 0, 0, gtk_widget_get_allocated_width(widget),
                                          gtk_widget_get_allocated_height(widget))) {}
  ~Shown() {
    if (pixbuf) g_object_unref(pixbuf);
  }
  Color At(int x, int y) const {
    const guchar* p = gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) + x * gdk_pixbuf_get_n_channels(pixbuf);
    return Color::FromArgb(p[0], p[1], p[2]);
  }
};

class GtkBackendTest : public GtkTest {
 protected:
  Probe probe_;
};

// Repaints reach the window as the tiles this painting or the one before touched. What the
// window lost meanwhile (another window lay over it) must be painted again too, or it would
// keep what covered it.
TEST_F(GtkBackendTest, RepaintsShowTheNewFrameAndRestoreWhatAWindowCovered) {
  ControlWidget widget(probe_.control);
  ShowInWindow(widget.Widget(), 300, 120);
  ASSERT_TRUE(PumpUntil([&] { return probe_.paints > 0; }));
  auto repaint = [&] {
    const int before = probe_.paints;
    probe_.control.Invalidate();
    return PumpUntil([&] { return probe_.paints > before; });
  };
  // The square moves to the far corner: the old one must go, the new one show.
  ASSERT_TRUE(repaint());
  host::Delegate<void(UserControl&, host::PaintEventArgs&)> moved{[this](UserControl&, host::PaintEventArgs& e) {
    ++probe_.paints;
    e.Graphics().FillRectangle(probe_.brush, 280, 100, 10, 10);
  }};
  probe_.control.Paint -= probe_.on_paint;
  probe_.control.Paint += moved;
  ASSERT_TRUE(repaint());
  {
    Shown shown(widget.Widget());
    ASSERT_NE(shown.pixbuf, nullptr);
    EXPECT_EQ(shown.At(10, 10), Color::FromArgb(10, 20, 30)) << "where the square was";
    EXPECT_EQ(shown.At(285, 105), Color::FromArgb(200, 0, 0)) << "where it is now";
  }

  // A window over the middle, in another colour, then gone again while repaints go on.
  const auto [x, y] = OnScreen(widget.Widget(), 100, 20);
  GtkWidget* cover = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_move(GTK_WINDOW(cover), x, y);
  gtk_window_set_default_size(GTK_WINDOW(cover), 100, 80);
  bool covered = false;
  g_signal_connect(cover, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer done) -> gboolean {
                     cairo_set_source_rgb(cr, 0, 1, 0);
                     cairo_paint(cr);
                     *static_cast<bool*>(done) = true;
                     return TRUE;
                   }),
                   &covered);
  gtk_widget_show(cover);
  ASSERT_TRUE(PumpUntil([&] { return covered; }));
  ASSERT_TRUE(repaint());
  gtk_widget_destroy(cover);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(repaint());
  PumpUntil([] { return false; }, std::chrono::milliseconds(100));
  Shown shown(widget.Widget());
  ASSERT_NE(shown.pixbuf, nullptr);
  for (const auto& [px, py] : {std::pair{100, 20}, {150, 60}, {199, 99}})
    EXPECT_EQ(shown.At(px, py), Color::FromArgb(10, 20, 30)) << "under the window that covered it, at " << px << "," << py;
  EXPECT_EQ(shown.At(285, 105), Color::FromArgb(200, 0, 0)) << "the square";
}

TEST_F(GtkBackendTest, TheHandleTakesItsWidgetAlong) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  ShowInWindow(box, 40, 40);
  GtkWidget* seen = nullptr;
  {
    ControlWidget widget(probe_.control);
    seen = widget.Widget();
    g_object_add_weak_pointer(G_OBJECT(seen), reinterpret_cast<gpointer*>(&seen));
    gtk_box_pack_start(GTK_BOX(box), widget.Widget(), TRUE, TRUE, 0);
    gtk_widget_show(widget.Widget());
    ASSERT_TRUE(PumpUntil([&] { return probe_.paints > 0; }));
  }
  EXPECT_EQ(seen, nullptr) << "the widget outlived its handle";
  const int paints = probe_.paints;
  probe_.control.Invalidate();
  PumpUntil([] { return false; }, std::chrono::milliseconds(30));
  EXPECT_EQ(probe_.paints, paints);
}

}  // namespace
}  // namespace ZembraFunctions::testing
