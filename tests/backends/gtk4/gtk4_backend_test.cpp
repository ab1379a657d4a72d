// What is particular to the GTK 4 backend on a private X server: its view, a GObject that
// may outlive its handle, move to another window or come from a GtkBuilder file. What every
// backend does is in the backends' table (gtk4_conformance_test.cpp).
#include <stdexcept>
#include <vector>

#include "gtk4_env.h"
#include "view_from_builder.h"
#include <ZembraFunctions/host/toolkit.h>

namespace ZembraFunctions::testing {
namespace {

using host::Color;
using host::UserControl;
using host::gtk4::ControlWidget;

Rgb RgbOf(Color c) { return {c.R, c.G, c.B}; }

const Color kBack = Color::FromArgb(10, 20, 30);
const Color kSquare = Color::FromArgb(200, 0, 0);

// A control that paints a 10 x 10 square at (5, 5) and records what reaches it.
struct Probe {
  UserControl control;
  host::SolidBrush brush{kSquare};
  int paints = 0;
  std::vector<host::MouseEventArgs> clicks;
  host::Delegate<void(UserControl&, host::PaintEventArgs&)> on_paint{[this](UserControl&, host::PaintEventArgs& e) {
    ++paints;
    e.Graphics().FillRectangle(brush, 5, 5, 10, 10);
  }};
  host::Delegate<void(UserControl&, const host::MouseEventArgs&)> on_click{
      [this](UserControl&, const host::MouseEventArgs& e) { clicks.push_back(e); }};

  Probe() {
    control.BackColor(kBack);
    control.Paint += on_paint;
    control.MouseClick += on_click;
  }
};

class Gtk4BackendTest : public Gtk4Test {
 protected:
  // The widget's pixel at a logical point, from the screen.
  static Rgb At(const Screenshot& shot, GtkWidget* widget, int x, int y) {
    const auto [sx, sy] = OnScreen(widget, x, y);
    return shot.At(sx, sy);
  }

  Probe probe_;
};

TEST_F(Gtk4BackendTest, AViewKeptByTheProgramMovesToAnotherWindow) {
  ControlWidget widget(probe_.control);
  GtkWidget* view = GTK_WIDGET(g_object_ref(widget.Widget()));
  GtkWidget* first = ShowInWindow(view, 40, 40);
  gtk_window_set_child(GTK_WINDOW(first), nullptr);
  ASSERT_EQ(widget.Widget(), view);
  ShowInWindow(view, 70, 50);
  g_object_unref(view);
  const int paints = probe_.paints;
  probe_.control.Invalidate();
  ASSERT_TRUE(PumpUntil([&] { return probe_.paints > paints; }));
  EXPECT_EQ(probe_.control.Width(), 70);
}

TEST_F(Gtk4BackendTest, TheHandleMayGoFirst) {
  GtkWidget* view = nullptr;
  {
    ControlWidget widget(probe_.control);
    view = widget.Widget();
    ShowInWindow(view, 40, 40);
    ASSERT_TRUE(PumpUntil([&] { return probe_.paints > 0; }));
  }
  // The window still holds the view, now blank and deaf.
  ASSERT_TRUE(ZF_IS_CONTROL_VIEW(view));
  EXPECT_TRUE(EventuallyShows("blank", [&](const Screenshot& s) { return At(s, view, 6, 6) != RgbOf(kSquare); }));
  const int paints = probe_.paints;
  probe_.control.Invalidate();
  Click(view, 10, 10, 1);
  PumpFor(std::chrono::milliseconds(50));
  EXPECT_EQ(probe_.paints, paints);
  EXPECT_TRUE(probe_.clicks.empty());
  // And the control may be shown again, in a new view or in that one.
  ControlWidget again(probe_.control, ZF_CONTROL_VIEW(view));
  EXPECT_TRUE(PumpUntil([&] { return probe_.paints > paints; }));
}

TEST_F(Gtk4BackendTest, AViewNoParentTookGoesWithItsHandle) {
  GtkWidget* seen = nullptr;
  {
    ControlWidget widget(probe_.control);
    seen = widget.Widget();
    g_object_add_weak_pointer(G_OBJECT(seen), reinterpret_cast<gpointer*>(&seen));
    EXPECT_TRUE(g_object_is_floating(seen));
  }
  EXPECT_EQ(seen, nullptr) << "the view outlived its handle";
}

TEST_F(Gtk4BackendTest, AViewShowingAControlTakesNoOther) {
  ControlWidget widget(probe_.control);
  Probe other;
  EXPECT_THROW(ControlWidget shared(other.control, ZF_CONTROL_VIEW(widget.Widget())), std::logic_error);
}

// The type is there for C and GtkBuilder, which find it by name in a fresh process.
TEST_F(Gtk4BackendTest, AViewFromAGtkBuilderFileShowsAControl) {
  GtkBuilder* builder = nullptr;
  GtkWidget* window = nullptr;
  ZfControlView* view = zf_test_view_from_builder(&builder, &window);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(g_type_is_a(G_OBJECT_TYPE(view), GTK_TYPE_WIDGET));
  windows_.push_back(window);
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&windows_.back()));
  ControlWidget widget(probe_.control, view);
  EXPECT_EQ(widget.Widget(), GTK_WIDGET(view));
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(PumpUntil([&] { return probe_.paints > 0; }));
  EXPECT_EQ(probe_.control.Width(), 90);
  EXPECT_TRUE(EventuallyShows("builder", [&](const Screenshot& s) {
    return At(s, GTK_WIDGET(view), 6, 6) == RgbOf(kSquare) && At(s, GTK_WIDGET(view), 30, 30) == RgbOf(kBack);
  }));
  g_object_unref(builder);
}

}  // namespace
}  // namespace ZembraFunctions::testing
