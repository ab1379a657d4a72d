// Frames put straight into the X window (the Cairo renderer on X11): they reach the screen
// without GTK drawing, come back after GTK draws over them, are sent in changed tiles yet
// leave exactly the new frame on screen, stay inside scrolled viewports, and are left to GTK
// where something may draw over the view or the view is translucent.
#include <vector>

#include "gtk4_env.h"
#include <ZembraFunctions/host/toolkit.h>

// Last: Xlib's macros would clash with names above.
#include <gdk/x11/gdkx.h>

namespace ZembraFunctions::testing {
namespace {

using host::Color;
using host::gtk4::ControlWidget;

const Color kBack = Color::FromArgb(10, 20, 30);
const Color kSquare = Color::FromArgb(200, 0, 0);
Rgb RgbOf(Color c) { return {c.R, c.G, c.B}; }

// A 10 x 10 square wherever it is told, its edges anti-aliased if smooth.
struct Square {
  host::UserControl control;
  host::SolidBrush brush{kSquare};
  float x = 5, y = 5;
  bool smooth = false;
  int paints = 0;
  host::Subscription paint = control.Paint.Subscribe([this](host::UserControl&, host::PaintEventArgs& e) {
    ++paints;
    if (smooth) e.Graphics().SmoothingMode(host::SmoothingMode::HighQuality);
    e.Graphics().FillRectangle(brush, x, y, 10, 10);
  });
  Square() { control.BackColor(kBack); }
};

// How often GTK draws a window, seen from an emission hook: GTK's own handler stops the signal.
class RenderCount {
 public:
  explicit RenderCount(GtkWidget* window)
      : surface_(gtk_native_get_surface(GTK_NATIVE(window))), signal_(g_signal_lookup("render", GDK_TYPE_SURFACE)) {
    hook_ = g_signal_add_emission_hook(signal_, 0, &Count, this, nullptr);
  }
  ~RenderCount() { g_signal_remove_emission_hook(signal_, hook_); }
  int count = 0;

 private:
  static gboolean Count(GSignalInvocationHint*, guint, const GValue* params, gpointer data) {
    auto* self = static_cast<RenderCount*>(data);
    if (g_value_get_object(&params[0]) == self->surface_) ++self->count;
    return TRUE;
  }
  GdkSurface* surface_;
  guint signal_;
  gulong hook_ = 0;
};

class Gtk4X11FramesTest : public Gtk4Test {
 protected:
  static Rgb At(const Screenshot& shot, GtkWidget* widget, int x, int y) {
    const auto [sx, sy] = OnScreen(widget, x, y);
    return shot.At(sx, sy);
  }
  bool ShowsSquareAt(GtkWidget* view, float fx, float fy) {
    const int x = static_cast<int>(fx), y = static_cast<int>(fy);
    return EventuallyShows("square", [&](const Screenshot& s) {
      return At(s, view, x, y) == RgbOf(kSquare) && At(s, view, x + 9, y + 9) == RgbOf(kSquare) &&
             At(s, view, x - 1, y) == RgbOf(kBack) && At(s, view, x + 10, y + 10) == RgbOf(kBack);
    });
  }
  void Repaint(Square& square) {
    const int paints = square.paints;
    square.control.Invalidate();
    ASSERT_TRUE(PumpUntil([&] { return square.paints > paints; }));
  }

  Square square_;
};

TEST_F(Gtk4X11FramesTest, FramesReachTheScreenWithoutGtkDrawing) {
  ControlWidget widget(square_.control);
  GtkWidget* window = ShowInWindow(widget.Widget(), 120, 80);
  ASSERT_TRUE(ShowsSquareAt(widget.Widget(), 5, 5));
  PumpFor(std::chrono::milliseconds(100));
  const RenderCount renders(window);
  square_.x = 60;
  Repaint(square_);
  EXPECT_TRUE(ShowsSquareAt(widget.Widget(), 60, 5));
  EXPECT_EQ(renders.count, 0) << "GTK drew the window for a new frame";
}

TEST_F(Gtk4X11FramesTest, TheFrameComesBackAfterGtkDrawsOverIt) {
  ControlWidget widget(square_.control);
  GtkWidget* window = ShowInWindow(widget.Widget(), 120, 80);
  ASSERT_TRUE(ShowsSquareAt(widget.Widget(), 5, 5));
  const int paints = square_.paints;
  const RenderCount renders(window);
  // A new window background: GTK draws the whole window again, the view's part too.
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window.zf-test-other { background: rgb(0, 90, 0); }", -1);
  gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_widget_add_css_class(window, "zf-test-other");
  ASSERT_TRUE(PumpUntil([&] { return renders.count > 0; }));
  EXPECT_TRUE(ShowsSquareAt(widget.Widget(), 5, 5)) << "after GTK drew";
  // Covered by another window and uncovered: the X server restores the view or asks GTK
  // to draw it; either way the frame shows again.
  GtkWidget* cover = gtk_window_new();
  windows_.push_back(cover);
  g_object_add_weak_pointer(G_OBJECT(cover), reinterpret_cast<gpointer*>(&windows_.back()));
  gtk_window_set_default_size(GTK_WINDOW(cover), 300, 200);
  gtk_window_present(GTK_WINDOW(cover));
  ASSERT_TRUE(EventuallyShows("covered", [&](const Screenshot& s) { return At(s, widget.Widget(), 8, 8) != RgbOf(kSquare); }));
  gtk_window_destroy(GTK_WINDOW(cover));
  EXPECT_TRUE(ShowsSquareAt(widget.Widget(), 5, 5)) << "after an expose";
  EXPECT_EQ(square_.paints, paints) << "the frame on show is put back, not painted again";
  gtk_style_context_remove_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css));
  g_object_unref(css);
}

// The square walks across tiles and rows; each screenshot must be exactly the new frame.
TEST_F(Gtk4X11FramesTest, ChangedTilesLeaveExactlyTheNewFrame) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_box_append(GTK_BOX(box), gtk_label_new("left of the view"));
  ControlWidget widget(square_.control);
  gtk_widget_set_hexpand(widget.Widget(), TRUE);
  gtk_box_append(GTK_BOX(box), widget.Widget());
  ShowInWindow(box, 400, 100);
  GtkWidget* view = widget.Widget();
  const int width = gtk_widget_get_width(view), height = gtk_widget_get_height(view);
  const struct {
    int x, y;
  } steps[] = {{5, 5}, {62, 5}, {130, 40}, {131, 41}, {width - 10, height - 10}, {0, 0}, {60, 14}};
  for (const auto& step : steps) {
    square_.x = step.x;
    square_.y = step.y;
    Repaint(square_);
    const auto [x0, y0] = OnScreen(view, 0, 0);
    EXPECT_TRUE(EventuallyShows("walk", [&](const Screenshot& s) {
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          const bool inside = x >= step.x && x < step.x + 10 && y >= step.y && y < step.y + 10;
          if (s.At(x0 + x, y0 + y) != RgbOf(inside ? kSquare : kBack)) return false;
        }
      return true;
    })) << "square at " << step.x << ", " << step.y;
  }
}

TEST_F(Gtk4X11FramesTest, AViewHiddenInAWindowThatStaysLeavesNoFrameBehind) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  ControlWidget widget(square_.control);
  gtk_widget_set_size_request(widget.Widget(), 60, 60);
  gtk_box_append(GTK_BOX(box), widget.Widget());
  ShowInWindow(box, 120, 60);
  GtkWidget* view = widget.Widget();
  ASSERT_TRUE(ShowsSquareAt(view, 5, 5));
  const auto [x, y] = OnScreen(view, 6, 6);
  gtk_widget_set_visible(view, FALSE);
  EXPECT_TRUE(EventuallyShows("hidden_view", [&](const Screenshot& s) {
    return s.At(x, y) != RgbOf(kSquare) && s.At(x + 30, y + 30) != RgbOf(kBack);
  }));
}

// Anti-aliased edges across tile borders: once the square has moved on, nothing of it is left.
TEST_F(Gtk4X11FramesTest, AntiAliasedEdgesLeaveNothingBehind) {
  square_.smooth = true;
  ControlWidget widget(square_.control);
  ShowInWindow(widget.Widget(), 200, 60);
  GtkWidget* view = widget.Widget();
  const int width = gtk_widget_get_width(view), height = gtk_widget_get_height(view);
  const auto [x0, y0] = OnScreen(view, 0, 0);
  const struct {
    float x, y;
  } steps[] = {{53.5f, 5.5f}, {118.25f, 6.75f}, {5, 40}, {180.5f, 1.5f}};
  for (const auto& step : steps) {
    square_.x = step.x;
    square_.y = step.y;
    Repaint(square_);
    // Outside the square and the pixel around it, only the background.
    EXPECT_TRUE(EventuallyShows("smooth", [&](const Screenshot& s) {
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          const bool near = x >= step.x - 1 && x < step.x + 11 && y >= step.y - 1 && y < step.y + 11;
          if (!near && s.At(x0 + x, y0 + y) != RgbOf(kBack)) return false;
        }
      return s.At(x0 + static_cast<int>(step.x) + 5, y0 + static_cast<int>(step.y) + 5) == RgbOf(kSquare);
    })) << "square at " << step.x << ", " << step.y;
  }
}

// Green beside the viewport, whose pixels a put past the viewport would cover.
GtkWidget* GreenArea() {
  GtkWidget* area = gtk_drawing_area_new();
  gtk_widget_set_size_request(area, 60, 60);
  gtk_drawing_area_set_draw_func(
      GTK_DRAWING_AREA(area),
      [](GtkDrawingArea*, cairo_t* cr, int, int, gpointer) {
        cairo_set_source_rgb(cr, 0, 1, 0);
        cairo_paint(cr);
      },
      nullptr, nullptr);
  return area;
}

TEST_F(Gtk4X11FramesTest, AScrolledViewShowsItsScrolledPartInsideTheViewport) {
  ControlWidget widget(square_.control);
  gtk_widget_set_size_request(widget.Widget(), 400, 200);
  GtkWidget* scrolled = gtk_scrolled_window_new();
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_EXTERNAL, GTK_POLICY_EXTERNAL);
  gtk_widget_set_size_request(scrolled, 100, 60);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), widget.Widget());
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_box_append(GTK_BOX(box), scrolled);
  GtkWidget* green = GreenArea();
  gtk_box_append(GTK_BOX(box), green);
  ShowInWindow(box, 160, 60);
  square_.x = 125;
  square_.y = 25;
  gtk_adjustment_set_value(gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(scrolled)), 100);
  gtk_adjustment_set_value(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled)), 20);
  PumpFor(std::chrono::milliseconds(100));  // GTK moves the view at its next layout
  for (int i = 0; i < 3; ++i) Repaint(square_);
  EXPECT_TRUE(EventuallyShows("scrolled", [&](const Screenshot& s) {
    // The square at (125, 25) of the control shows at (25, 5) of the viewport.
    return At(s, scrolled, 25, 5) == RgbOf(kSquare) && At(s, scrolled, 34, 14) == RgbOf(kSquare) &&
           At(s, scrolled, 35, 15) == RgbOf(kBack) && At(s, green, 1, 1) == Rgb{0, 255, 0} &&
           At(s, green, 1, 58) == Rgb{0, 255, 0};
  }));
}

TEST_F(Gtk4X11FramesTest, AViewUnderAnOverlayIsLeftToGtk) {
  ControlWidget widget(square_.control);
  GtkWidget* overlay = gtk_overlay_new();
  gtk_overlay_set_child(GTK_OVERLAY(overlay), widget.Widget());
  GtkWidget* green = GreenArea();
  gtk_widget_set_halign(green, GTK_ALIGN_END);
  gtk_widget_set_valign(green, GTK_ALIGN_END);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), green);
  GtkWidget* window = ShowInWindow(overlay, 120, 80);
  ASSERT_TRUE(ShowsSquareAt(widget.Widget(), 5, 5));
  const RenderCount renders(window);
  square_.x = 30;
  Repaint(square_);
  EXPECT_TRUE(ShowsSquareAt(widget.Widget(), 30, 5));
  EXPECT_TRUE(EventuallyShows("overlay", [&](const Screenshot& s) { return At(s, green, 30, 30) == Rgb{0, 255, 0}; }))
      << "the frame covered what is drawn over the view";
  EXPECT_GT(renders.count, 0);
}

TEST_F(Gtk4X11FramesTest, ATranslucentViewIsLeftToGtk) {
  square_.control.BackColor(Color::FromArgb(128, 10, 20, 30));
  ControlWidget widget(square_.control);
  GtkWidget* window = ShowInWindow(widget.Widget(), 120, 80);
  ASSERT_TRUE(PumpUntil([&] { return square_.paints > 0; }));
  const RenderCount renders(window);
  Repaint(square_);
  ASSERT_TRUE(PumpUntil([&] { return renders.count > 0; })) << "GTK did not draw a translucent frame";
  // Half of the window's light background shows through.
  EXPECT_TRUE(EventuallyShows("translucent", [&](const Screenshot& s) {
    const Rgb c = At(s, widget.Widget(), 60, 60);
    return c.r > 100 && c.r < 150 && c.g > 100 && c.b > 100 && At(s, widget.Widget(), 6, 6) == RgbOf(kSquare);
  }));
}

}  // namespace
}  // namespace ZembraFunctions::testing
