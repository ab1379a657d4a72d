// The GTK backend on a private X server: painting, clicks, the context menu, timers,
// hidden widgets, and the lifetime of widget, control and loop in either order.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <stdexcept>
#include <vector>

#include "gtk_test_env.h"
#include <ZembraFunctions/host/headless.h>
#include <ZembraFunctions/host/toolkit.h>

namespace ZembraFunctions::host {
// Failures name colours as (r, g, b).
static void PrintTo(Color c, std::ostream* out) { *out << "(" << int(c.R) << ", " << int(c.G) << ", " << int(c.B) << ")"; }
}  // namespace ZembraFunctions::host

namespace ZembraFunctions::testing {
namespace {

using host::Color;
using host::MouseButtons;
using host::UserControl;
using host::gtk3::ControlWidget;

// A control that paints a 10 x 10 square at (5, 5) and records what reaches it.
struct Probe {
  // The delegates below capture this, so a Probe must stay where it was built; tests that end one
  // early hold it in a unique_ptr.
  UserControl control;
  host::SolidBrush brush{Color::FromArgb(200, 0, 0)};
  int paints = 0;
  std::vector<host::MouseEventArgs> clicks;
  // Kept as a named member so that a test can take it off Paint again with -= and put its own
  // painter in its place.
  host::Delegate<void(UserControl&, host::PaintEventArgs&)> on_paint{[this](UserControl&, host::PaintEventArgs& e) {
    ++paints;
    e.Graphics().FillRectangle(brush, 5, 5, 10, 10);
  }};
  host::Delegate<void(UserControl&, const host::MouseEventArgs&)> on_click{
      [this](UserControl&, const host::MouseEventArgs& e) { clicks.push_back(e); }};

  Probe() {
    control.BackColor(Color::FromArgb(10, 20, 30));
    control.Paint += on_paint;
    control.MouseClick += on_click;
  }
};

// What the X server shows of a widget, read back at the screen's resolution.
struct Shown {
  // Owned by this object, and null when GDK could not read the window. Tests assert that it is set
  // before they call At, which does not check.
  GdkPixbuf* pixbuf;
  // The read starts at (0, 0) of the widget's GdkWindow. A widget without a window of its own
  // shares its parent's, so At takes widget coordinates only where the two origins coincide. The
  // widget must be realized, as it has no window before that.
  explicit Shown(GtkWidget* widget)
      : pixbuf(gdk_pixbuf_get_from_window(gtk_widget_get_window(widget), 0, 0, gtk_widget_get_allocated_width(widget),
                                          gtk_widget_get_allocated_height(widget))) {}
  ~Shown() {
    if (pixbuf) g_object_unref(pixbuf);
  }
  Color At(int x, int y) const {
    // Rows are stepped by the rowstride because a pixbuf may pad them. With 3 channels and rows of
    // 360 bytes, pixel (5, 5) starts at byte 5 * 360 + 5 * 3 = 1815. The coordinates must lie
    // inside the pixbuf.
    const guchar* p = gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) + x * gdk_pixbuf_get_n_channels(pixbuf);
    return Color::FromArgb(p[0], p[1], p[2]);
  }
};

class GtkBackendTest : public GtkTest {
 protected:
  // Lives in the fixture, so it outlasts a ControlWidget that is local to a test body, and its
  // counts start at zero for each test.
  Probe probe_;
};

TEST_F(GtkBackendTest, PaintsOverTheBackColorAtTheWidgetsSize) {
  ControlWidget widget(probe_.control);
  ShowInWindow(widget.Widget(), 120, 80);
  ASSERT_TRUE(PumpUntil([&] { return probe_.paints > 0; }));
  EXPECT_EQ(probe_.control.Width(), 120);
  EXPECT_EQ(probe_.control.Height(), 80);
  Shown shown(widget.Widget());
  ASSERT_NE(shown.pixbuf, nullptr);
  EXPECT_EQ(shown.At(0, 0), Color::FromArgb(10, 20, 30)) << "background";
  EXPECT_EQ(shown.At(119, 79), Color::FromArgb(10, 20, 30)) << "background";
  // The square starts at 5 and is 10 wide and high, so it covers pixels 5 to 14: (14, 14) is its
  // last pixel and (15, 15) the first outside it.
  EXPECT_EQ(shown.At(5, 5), Color::FromArgb(200, 0, 0)) << "square";
  EXPECT_EQ(shown.At(14, 14), Color::FromArgb(200, 0, 0)) << "square";
  EXPECT_EQ(shown.At(15, 15), Color::FromArgb(10, 20, 30)) << "right of and below the square";
}

// Repaints reach the window as the tiles this painting or the one before touched. What the
// window lost meanwhile (another window lay over it) must be painted again too, or it would
// keep what covered it.
TEST_F(GtkBackendTest, RepaintsShowTheNewFrameAndRestoreWhatAWindowCovered) {
  ControlWidget widget(probe_.control);
  ShowInWindow(widget.Widget(), 300, 120);
  ASSERT_TRUE(PumpUntil([&] { return probe_.paints > 0; }));
  // Counts before it invalidates, so that only a later paint satisfies the wait. True means that
  // the handler has run again; it does not by itself say that the frame has reached the X server.
  auto repaint = [&] {
    const int before = probe_.paints;
    probe_.control.Invalidate();
    return PumpUntil([&] { return probe_.paints > before; });
  };
  // The square moves to the far corner: the old one must go, the new one show.
  ASSERT_TRUE(repaint());
  // Counts in the same probe_.paints as the handler it replaces, because repaint waits on that
  // counter. It covers x 280 to 289 and y 100 to 109, which holds the (285, 105) sampled below.
  host::Delegate<void(UserControl&, host::PaintEventArgs&)> moved{[this](UserControl&, host::PaintEventArgs& e) {
    ++probe_.paints;
    e.Graphics().FillRectangle(probe_.brush, 280, 100, 10, 10);
  }};
  // The old handler has to come off first: with both attached, the first square would be painted
  // on every frame and could not vanish.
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
  // A popup window is left alone by window managers, so it lands exactly at the given screen
  // position. It covers x 100 to 199 and y 20 to 99 of the widget, clear of both places of the
  // square, so only background lies beneath it.
  GtkWidget* cover = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_move(GTK_WINDOW(cover), x, y);
  gtk_window_set_default_size(GTK_WINDOW(cover), 100, 80);
  bool covered = false;
  // The flag tells the test that the cover has really been drawn, since showing a window only asks
  // for that. Returning TRUE ends the emission, so nothing else draws over the green. The flag
  // outlives the signal because the cover is destroyed further down in this same scope.
  g_signal_connect(cover, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer done) -> gboolean {
                     cairo_set_source_rgb(cr, 0, 1, 0);
                     cairo_paint(cr);
                     *static_cast<bool*>(done) = true;
                     return TRUE;
                   }),
                   &covered);
  gtk_widget_show(cover);
  ASSERT_TRUE(PumpUntil([&] { return covered; }));
  // This repaint runs while the cover is up, so the backend also sends a frame to a window that is
  // partly hidden.
  ASSERT_TRUE(repaint());
  gtk_widget_destroy(cover);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(repaint());
  // A condition that is never true makes PumpUntil run the loop for the whole time given. It is
  // used here to let the last frame reach the screen, and its result is not checked because a
  // timeout is what is wanted.
  PumpUntil([] { return false; }, std::chrono::milliseconds(100));
  Shown shown(widget.Widget());
  ASSERT_NE(shown.pixbuf, nullptr);
  // The cover's first pixel, its middle and its last pixel: 100 + 100 - 1 = 199 and 20 + 80 - 1 =
  // 99.
  for (const auto& [px, py] : {std::pair{100, 20}, {150, 60}, {199, 99}})
    EXPECT_EQ(shown.At(px, py), Color::FromArgb(10, 20, 30)) << "under the window that covered it, at " << px << "," << py;
  EXPECT_EQ(shown.At(285, 105), Color::FromArgb(200, 0, 0)) << "the square";
}

// Frames are kept from paint to paint and cleared only where their last painting reached:
// rows painted across the whole width, tile band after tile band down to the bottom edge,
// must all be cleared again, the last of them too.
TEST_F(GtkBackendTest, RowsPaintedAcrossTheWholeWidthAreClearedWhenLeftOut) {
  constexpr int kWidth = 200, kHeight = 48, kBand = 48;  // three bands of 16-row tiles
  // Captured by reference and read at each paint, so clearing it later changes what the next frame
  // holds without swapping handlers.
  bool band = true;
  host::Delegate<void(UserControl&, host::PaintEventArgs&)> across{[&](UserControl&, host::PaintEventArgs& e) {
    ++probe_.paints;
    if (band) e.Graphics().FillRectangle(probe_.brush, 0, 0, kWidth, kBand);
  }};
  probe_.control.Paint -= probe_.on_paint;
  probe_.control.Paint += across;
  ControlWidget widget(probe_.control);
  ShowInWindow(widget.Widget(), kWidth, kHeight);
  ASSERT_TRUE(PumpUntil([&] { return probe_.paints > 0; }));
  auto repaint = [&] {
    const int before = probe_.paints;
    probe_.control.Invalidate();
    return PumpUntil([&] { return probe_.paints > before; });
  };
  // Both frames hold the band, then both are painted without it.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(repaint());
  band = false;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(repaint());
  PumpUntil([] { return false; }, std::chrono::milliseconds(100));
  Shown shown(widget.Widget());
  ASSERT_NE(shown.pixbuf, nullptr);
  // Each row is checked at the left edge, the middle and the right edge, 48 * 3 = 144 pixels.
  // ASSERT stops at the first wrong one, so the message names the topmost row that was not
  // cleared.
  for (int y = 0; y < kHeight; ++y)
    for (const int x : {0, kWidth / 2, kWidth - 1}) ASSERT_EQ(shown.At(x, y), Color::FromArgb(10, 20, 30)) << x << "," << y;
}

TEST_F(GtkBackendTest, InvalidateQueuesARepaintForLater) {
  ControlWidget widget(probe_.control);
  ShowInWindow(widget.Widget(), 50, 50);
  ASSERT_TRUE(PumpUntil([&] { return probe_.paints > 0; }));
  PumpUntil([] { return false; }, std::chrono::milliseconds(50));  // let the first frames settle
  const int before = probe_.paints;
  probe_.control.Invalidate();
  // A second request while the first is still pending must do no harm. How many paints the two
  // lead to is left open; the test only wants at least one.
  probe_.control.Invalidate();
  // The loop has not run since the count was taken, so a higher count could only come from
  // painting inside Invalidate.
  EXPECT_EQ(probe_.paints, before) << "Invalidate painted inside the call";
  EXPECT_TRUE(PumpUntil([&] { return probe_.paints > before; }));
}

TEST_F(GtkBackendTest, SizeFollowsTheAllocation) {
  ControlWidget widget(probe_.control);
  std::vector<std::pair<int, int>> sizes;
  host::Delegate<void(UserControl&)> on_size([&](UserControl& c) { sizes.emplace_back(c.Width(), c.Height()); });
  // Subscribed before the window is shown, so that the very first allocation is recorded too.
  widget.SizeChanged += on_size;
  GtkWidget* window = ShowInWindow(widget.Widget(), 100, 60);
  gtk_window_resize(GTK_WINDOW(window), 210, 90);
  EXPECT_TRUE(PumpUntil([&] { return probe_.control.Width() == 210 && probe_.control.Height() == 90; }));
  ASSERT_FALSE(sizes.empty());
  // Only the first and last sizes are fixed; GTK may allocate others on the way from one to the
  // other.
  EXPECT_EQ(sizes.front(), std::make_pair(100, 60));
  EXPECT_EQ(sizes.back(), std::make_pair(210, 90));
}

// SizeChanged is raised from GTK's allocation, which a handler may cut short in every way.
TEST_F(GtkBackendTest, ASizeChangedHandlerMayEndTheControlTheHandleOrTheWindow) {
  enum class End { Dispose, DestroyControl, DestroyHandle, DestroyWindow };
  for (End end : {End::Dispose, End::DestroyControl, End::DestroyHandle, End::DestroyWindow}) {
    // Control and handle are both on the heap so that the handler can destroy either of them in
    // the middle of the event.
    auto probe = std::make_unique<Probe>();
    auto widget = std::make_unique<ControlWidget>(probe->control);
    GtkWidget* window = ShowInWindow(widget->Widget(), 60, 40);
    bool ended = false;
    host::Delegate<void(UserControl&)> on_size([&](UserControl&) {
      // The flag is set before the switch, so a SizeChanged raised by the ending itself, or by a
      // later allocation, returns here and does not touch objects that are already gone.
      if (ended) return;
      ended = true;
      switch (end) {
        case End::Dispose: probe->control.Dispose(); break;
        case End::DestroyControl: probe.reset(); break;
        case End::DestroyHandle: widget.reset(); break;
        case End::DestroyWindow: gtk_widget_destroy(window); break;
      }
    });
    widget->SizeChanged += on_size;
    gtk_window_resize(GTK_WINDOW(window), 90, 70);
    EXPECT_TRUE(PumpUntil([&] { return ended; })) << static_cast<int>(end);
    // Gives GTK time to work through what the ending left queued, where a stale pointer to the
    // control or widget would show up.
    PumpUntil([] { return false; }, std::chrono::milliseconds(30));
    // Whichever of the two the handler already reset is null by now, and reset on an empty
    // unique_ptr does nothing. The handle goes before its control here.
    widget.reset();
    probe.reset();
  }
  // The loop serves another control.
  ControlWidget again(probe_.control);
  ShowInWindow(again.Widget(), 40, 40);
  const int paints = probe_.paints;
  probe_.control.Invalidate();
  EXPECT_TRUE(PumpUntil([&] { return probe_.paints > paints; }));
}

TEST_F(GtkBackendTest, ClicksReachMouseClickWithTheirButtonAndPlace) {
  ControlWidget widget(probe_.control);
  ShowInWindow(widget.Widget(), 100, 100);
  const struct {
    int x11_button;
    MouseButtons button;
  } cases[] = {{1, MouseButtons::Left}, {2, MouseButtons::Middle}, {3, MouseButtons::Right}};
  // The clicks land at x 10, 40 and 70, so a position left over from the click before would fail
  // the check on X.
  int x = 10;
  for (const auto& c : cases) {
    const std::size_t before = probe_.clicks.size();
    Click(widget.Widget(), x, 40, c.x11_button);
    ASSERT_TRUE(PumpUntil([&] { return probe_.clicks.size() > before; })) << "button " << c.x11_button;
    EXPECT_EQ(probe_.clicks.back().Button, c.button) << "button " << c.x11_button;
    EXPECT_EQ(probe_.clicks.back().X, x) << "button " << c.x11_button;
    EXPECT_EQ(probe_.clicks.back().Y, 40) << "button " << c.x11_button;
    x += 30;
  }
  // Counted after all three clicks, so a doubled event for an earlier button is caught here even
  // though the wait inside the loop accepted it.
  EXPECT_EQ(probe_.clicks.size(), std::size(cases)) << "one MouseClick per click";
}

// A menu of three check items on the probe, recording Popup and Click.
class GtkMenuTest : public GtkBackendTest {
 protected:
  GtkMenuTest() {
    std::vector<std::unique_ptr<host::MenuItem>> items;
    for (const char* text : {"one", "two", "three"}) items.push_back(std::make_unique<host::MenuItem>(text));
    menu_ = std::make_unique<host::ContextMenu>(std::move(items));
    menu_->Popup += on_popup_;
    for (const auto& item : menu_->MenuItems()) item->Click += on_item_;
    // The control gets a plain pointer; menu_ stays the owner.
    probe_.control.ContextMenu(menu_.get());
  }

  // The check items of the menu that is showing.
  std::vector<GtkCheckMenuItem*> ShownItems(ControlWidget& widget) {
    std::vector<GtkCheckMenuItem*> result;
    // Needs an open menu. The list is a fresh one whose cells are freed below, but the items still
    // belong to the menu, so the returned pointers hold only as long as it lives.
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget.OpenMenu()));
    for (GList* c = children; c; c = c->next) result.push_back(GTK_CHECK_MENU_ITEM(c->data));
    g_list_free(children);
    return result;
  }

  std::unique_ptr<host::ContextMenu> menu_;
  // Set only by a test that wants on_popup_ to look at the widget. While it is null,
  // menu_was_showing_at_popup_ stays false and says nothing.
  ControlWidget* widget_ = nullptr;
  int popups_ = 0;
  bool menu_was_showing_at_popup_ = false;
  std::vector<std::string> picked_;
  host::Delegate<void(host::ContextMenu&, const host::EventArgs&)> on_popup_{[this](host::ContextMenu& m, const host::EventArgs&) {
    ++popups_;
    menu_was_showing_at_popup_ = widget_ && widget_->OpenMenu();
    // What the handler sets is what shows.
    for (const auto& item : m.MenuItems()) item->Checked(item->Text() == "two");
  }};
  host::Delegate<void(host::MenuItem&, const host::EventArgs&)> on_item_{
      [this](host::MenuItem& item, const host::EventArgs&) { picked_.push_back(item.Text()); }};
};

TEST_F(GtkMenuTest, RightClickPopsUpTheMenuAfterPopupWithItsCheckMarks) {
  ControlWidget widget(probe_.control);
  // Points to a local, so it is good only until the test body ends; no Popup may be raised after
  // that.
  widget_ = &widget;
  ShowInWindow(widget.Widget(), 100, 100);
  Click(widget.Widget(), 20, 20, 3);
  // OpenMenu may be set before the menu is on screen, so the wait asks for both.
  ASSERT_TRUE(PumpUntil([&] { return widget.OpenMenu() && gtk_widget_get_mapped(widget.OpenMenu()); }));
  EXPECT_EQ(popups_, 1);
  EXPECT_FALSE(menu_was_showing_at_popup_) << "Popup must come before the menu shows";
  // Opening the menu does not swallow the click: the right button raises MouseClick as well.
  ASSERT_EQ(probe_.clicks.size(), 1u);
  EXPECT_EQ(probe_.clicks[0].Button, MouseButtons::Right);
  const auto items = ShownItems(widget);
  ASSERT_EQ(items.size(), 3u);
  const char* texts[] = {"one", "two", "three"};
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(items[i])), texts[i]);
    EXPECT_EQ(gtk_check_menu_item_get_active(items[i]), i == 1) << texts[i];
  }
  // GTK emits an item's activate signal when its check mark is set from code, just as when a user
  // picks it. Marking "two" while the menu is built must therefore not come out as a Click.
  EXPECT_TRUE(picked_.empty()) << "showing the marks must not pick an item";
}

TEST_F(GtkMenuTest, PickingAnItemRaisesItsClick) {
  ControlWidget widget(probe_.control);
  ShowInWindow(widget.Widget(), 100, 100);
  Click(widget.Widget(), 20, 20, 3);
  ASSERT_TRUE(PumpUntil([&] { return widget.OpenMenu() && gtk_widget_get_mapped(widget.OpenMenu()); }));
  // Index 2 is "three", which Popup leaves unchecked. The menu had to be mapped first, because the
  // click is aimed at the item's place on screen.
  GtkWidget* third = GTK_WIDGET(ShownItems(widget)[2]);
  Click(third, gtk_widget_get_allocated_width(third) / 2, gtk_widget_get_allocated_height(third) / 2, 1);
  ASSERT_TRUE(PumpUntil([&] { return !picked_.empty(); }));
  EXPECT_EQ(picked_, std::vector<std::string>{"three"});
  EXPECT_EQ(widget.OpenMenu(), nullptr);
}

TEST_F(GtkMenuTest, DisposingTheControlClosesItsMenu) {
  ControlWidget widget(probe_.control);
  ShowInWindow(widget.Widget(), 100, 100);
  Click(widget.Widget(), 20, 20, 3);
  ASSERT_TRUE(PumpUntil([&] { return widget.OpenMenu() != nullptr; }));
  probe_.control.Dispose();
  // Checked without running the loop in between, so Dispose itself has to close the menu.
  EXPECT_EQ(widget.OpenMenu(), nullptr);
  PumpUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_TRUE(picked_.empty());
}

TEST_F(GtkBackendTest, TimersTickOnTheMainLoopUntilStopped) {
  host::Timer timer, clock;
  // The second timer only measures time: after the first one stops, five ticks of a clock with the
  // same interval leave it ample room to tick wrongly.
  int ticks = 0, clock_ticks = 0;
  host::Delegate<void(host::Timer&, const host::EventArgs&)> count([&](host::Timer&, const host::EventArgs&) { ++ticks; });
  host::Delegate<void(host::Timer&, const host::EventArgs&)> count_clock(
      [&](host::Timer&, const host::EventArgs&) { ++clock_ticks; });
  timer.Tick += count;
  clock.Tick += count_clock;
  timer.Interval(10);
  clock.Interval(10);
  timer.Start();
  // Nothing has run the loop yet, so this shows that Start does not tick inside the call.
  EXPECT_EQ(ticks, 0) << "the first Tick comes one interval later";
  ASSERT_TRUE(PumpUntil([&] { return ticks >= 3; }));
  timer.Stop();
  const int stopped_at = ticks;
  clock.Start();
  ASSERT_TRUE(PumpUntil([&] { return clock_ticks >= 5; }));
  EXPECT_EQ(ticks, stopped_at) << "a stopped timer ticked";
}

TEST_F(GtkBackendTest, ATickMayStopItsTimerOrDestroyAnother) {
  host::Timer stopping, clock;
  auto doomed = std::make_unique<host::Timer>();
  int stopping_ticks = 0, doomed_ticks = 0, clock_ticks = 0;
  host::Delegate<void(host::Timer&, const host::EventArgs&)> stop_self([&](host::Timer& t, const host::EventArgs&) {
    ++stopping_ticks;
    t.Stop();
  });
  host::Delegate<void(host::Timer&, const host::EventArgs&)> count_doomed(
      [&](host::Timer&, const host::EventArgs&) { ++doomed_ticks; });
  host::Delegate<void(host::Timer&, const host::EventArgs&)> destroy_other([&](host::Timer&, const host::EventArgs&) {
    ++clock_ticks;
    // The clock goes on ticking after the first time; doomed is null by then and the reset does
    // nothing.
    doomed.reset();
  });
  stopping.Tick += stop_self;
  doomed->Tick += count_doomed;
  clock.Tick += destroy_other;
  for (host::Timer* t : {&stopping, doomed.get(), &clock}) t->Interval(5);
  // The clock runs first, so the doomed timer dies with its first Tick due at the same time.
  clock.Start();
  doomed->Start();
  stopping.Start();
  // Five clock ticks give the other two timers several intervals in which to tick when they should
  // not.
  ASSERT_TRUE(PumpUntil([&] { return clock_ticks >= 5; }));
  EXPECT_EQ(stopping_ticks, 1);
  EXPECT_EQ(doomed_ticks, 0) << "a destroyed timer ticked";
}

TEST_F(GtkBackendTest, AHiddenWidgetPaintsNothingWhileTimersTick) {
  ControlWidget widget(probe_.control);
  GtkWidget* window = ShowInWindow(widget.Widget(), 60, 60);
  ASSERT_TRUE(PumpUntil([&] { return probe_.paints > 0; }));
  host::Timer timer;
  int ticks = 0;
  host::Delegate<void(host::Timer&, const host::EventArgs&)> refresh([&](host::Timer&, const host::EventArgs&) {
    ++ticks;
    probe_.control.Invalidate();
  });
  timer.Tick += refresh;
  timer.Interval(10);
  timer.Start();
  gtk_widget_hide(window);
  ASSERT_TRUE(PumpUntil([&] { return !gtk_widget_get_mapped(widget.Widget()); }));
  // Taken only once the widget is unmapped, so that a paint from before the hiding is not held
  // against it.
  const int paints = probe_.paints;
  // Each of these ticks also calls Invalidate, so at least ten repaint requests must pass without
  // a paint.
  ASSERT_TRUE(PumpUntil([&] { return ticks >= 10; }));
  EXPECT_EQ(probe_.paints, paints) << "painted while hidden";
  gtk_widget_show(window);
  EXPECT_TRUE(PumpUntil([&] { return probe_.paints > paints; })) << "no paint once shown again";
}

TEST_F(GtkBackendTest, ExceptionsFromHandlersComeOutOfTheLoop) {
  ControlWidget widget(probe_.control);
  host::Delegate<void(UserControl&, host::PaintEventArgs&)> fail(
      [](UserControl&, host::PaintEventArgs&) { throw std::runtime_error("paint failed"); });
  probe_.control.Paint += fail;
  gtk_widget_show_all(GTK_WIDGET(ShowInWindow(widget.Widget(), 40, 40)));
  // The exception has to leave through PumpUntil itself; the five seconds are only the limit for a
  // run in which nothing is thrown.
  EXPECT_THROW(PumpUntil([] { return false; }, std::chrono::seconds(5)), std::runtime_error);
  // Taken off so that a later paint cannot throw while Run is tested below. That would be a
  // std::runtime_error too, and the check could not tell it from the timer's.
  probe_.control.Paint -= fail;

  host::Timer timer;
  host::Delegate<void(host::Timer&, const host::EventArgs&)> tick_fail(
      [&](host::Timer& t, const host::EventArgs&) {
        // Stopped before the throw, as the line after it ends the handler; the timer then cannot
        // throw again when the loop next runs.
        t.Stop();
        throw std::runtime_error("tick failed");
      });
  timer.Tick += tick_fail;
  timer.Interval(5);
  timer.Start();
  // Nothing here asks the loop to quit, so the exception is the only way out of Run.
  EXPECT_THROW(loop_->Run(), std::runtime_error) << "Run returns on a handler's exception";
}

TEST_F(GtkBackendTest, TheWidgetMayBeDestroyedFirst) {
  ControlWidget widget(probe_.control);
  GtkWidget* window = ShowInWindow(widget.Widget(), 40, 40);
  // The fixture lets go of the window first, since the test now destroys it and drops the
  // remaining reference by itself.
  windows_.clear();
  gtk_widget_destroy(window);
  g_object_unref(window);
  EXPECT_EQ(widget.Widget(), nullptr);
  probe_.control.Invalidate();  // reaches no widget
  PumpUntil([] { return false; }, std::chrono::milliseconds(30));
  // The control is free for another widget.
  ControlWidget again(probe_.control);
  ShowInWindow(again.Widget(), 40, 40);
  const int paints = probe_.paints;
  probe_.control.Invalidate();
  EXPECT_TRUE(PumpUntil([&] { return probe_.paints > paints; }));
}

TEST_F(GtkBackendTest, TheControlMayGoFirst) {
  for (bool destroy : {false, true}) {
    auto probe = std::make_unique<Probe>();
    ControlWidget widget(probe->control);
    ShowInWindow(widget.Widget(), 40, 40);
    ASSERT_TRUE(PumpUntil([&] { return probe->paints > 0; }));
    if (destroy)
      probe.reset();
    else
      probe->control.Dispose();
    // The widget stays and still draws, now without the control.
    int draws = 0;
    // The plus turns the lambda into a plain function pointer, as G_CALLBACK needs. Returning
    // FALSE lets the widget's other draw handlers run, so its own drawing is still put to the
    // test.
    auto counter = +[](GtkWidget*, cairo_t*, gpointer data) -> gboolean {
      ++*static_cast<int*>(data);
      return FALSE;
    };
    const gulong id = g_signal_connect(widget.Widget(), "draw", G_CALLBACK(counter), &draws);
    gtk_widget_queue_draw(widget.Widget());
    EXPECT_TRUE(PumpUntil([&] { return draws > 0; })) << (destroy ? "destroyed" : "disposed");
    // draws is destroyed before widget at the end of the pass, so the handler that writes to it
    // must be gone by then.
    g_signal_handler_disconnect(widget.Widget(), id);
    // Only a disposed control can still be asked. Its count stays at the 1 that ended the first
    // wait.
    if (probe) {
      EXPECT_EQ(probe->paints, 1) << "a disposed control was painted";
    }
    ASSERT_NE(widget.Widget(), nullptr);
  }
}

TEST_F(GtkBackendTest, TheHandleTakesItsWidgetAlong) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  ShowInWindow(box, 40, 40);
  GtkWidget* seen = nullptr;
  {
    ControlWidget widget(probe_.control);
    seen = widget.Widget();
    // GObject sets seen to null when the widget goes away, so the test can watch for its end
    // without holding a reference that would keep it alive.
    g_object_add_weak_pointer(G_OBJECT(seen), reinterpret_cast<gpointer*>(&seen));
    gtk_box_pack_start(GTK_BOX(box), widget.Widget(), TRUE, TRUE, 0);
    gtk_widget_show(widget.Widget());
    ASSERT_TRUE(PumpUntil([&] { return probe_.paints > 0; }));
  }
  // The box was still there and held the widget, so the handle's destructor must have destroyed it
  // rather than just dropped a reference of its own.
  EXPECT_EQ(seen, nullptr) << "the widget outlived its handle";
  const int paints = probe_.paints;
  probe_.control.Invalidate();
  PumpUntil([] { return false; }, std::chrono::milliseconds(30));
  EXPECT_EQ(probe_.paints, paints);
}

TEST_F(GtkBackendTest, ATimerLeftRunningWhenTheLoopGoesStartsOnTheNextLoop) {
  host::Timer timer;
  int ticks = 0;
  host::Delegate<void(host::Timer&, const host::EventArgs&)> count([&](host::Timer&, const host::EventArgs&) { ++ticks; });
  timer.Tick += count;
  timer.Interval(5);
  timer.Start();
  ASSERT_TRUE(PumpUntil([&] { return ticks > 0; }));
  loop_.reset();
  // The loop's end stops the timer, so a new loop does not resume it: Start has to be called
  // again.
  EXPECT_FALSE(timer.Enabled());
  loop_ = std::make_unique<host::gtk3::MessageLoop>();
  const int before = ticks;
  timer.Start();
  EXPECT_TRUE(PumpUntil([&] { return ticks > before; })) << "the timer did not start on the next loop";
}

TEST_F(GtkBackendTest, TheLoopMayGoBeforeTheWidget) {
  ControlWidget widget(probe_.control);
  ShowInWindow(widget.Widget(), 40, 40);
  // The handle is a local and so is destroyed after the loop, which means that its destructor has
  // to work without one too.
  loop_.reset();
  probe_.control.Invalidate();  // no loop: nothing happens
}

TEST_F(GtkBackendTest, AWidgetNeedsTheGtkLoopAndOneControlHasOneWidget) {
  {
    ControlWidget widget(probe_.control);
    // The failed constructor must leave the first widget in charge of the control. The block then
    // ends that widget, so that the throws below come from the loop and not from a control already
    // taken.
    EXPECT_THROW(ControlWidget second(probe_.control), std::logic_error);
  }
  loop_.reset();
  EXPECT_THROW(ControlWidget none(probe_.control), std::logic_error);
  // Having some message loop is not enough: with a headless one in place, the constructor must
  // still refuse.
  host::headless::MessageLoop headless;
  EXPECT_THROW(ControlWidget wrong(probe_.control), std::logic_error);
}

}  // namespace
}  // namespace ZembraFunctions::testing
