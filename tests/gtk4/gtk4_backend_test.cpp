// The GTK 4 backend on a private X server: painting, clicks, the popover menu, timers,
// hidden and minimised windows, handlers' exceptions, and the lifetime of view, handle,
// control and loop in either order.
#include <stdexcept>
#include <vector>

#include "gtk4_test_env.h"
#include "view_from_builder.h"
#include <ZembraFunctions/host/headless.h>
#include <ZembraFunctions/host/toolkit.h>

// Last: Xlib's macros would clash with names above.
#include <gdk/x11/gdkx.h>

namespace ZembraFunctions::testing {
namespace {

using host::Color;
using host::MouseButtons;
using host::UserControl;
using host::gtk4::ControlWidget;

// Drops the alpha so that a toolkit colour can be compared exactly with a pixel of a Screenshot.
Rgb RgbOf(Color c) { return {c.R, c.G, c.B}; }

// The two colours differ in every channel, so one pixel tells whether the background or the square
// is showing.
const Color kBack = Color::FromArgb(10, 20, 30);
const Color kSquare = Color::FromArgb(200, 0, 0);

// A control that paints a 10 x 10 square at (5, 5) and records what reaches it.
struct Probe {
  // The delegates below capture this, so a Probe must stay at the address where it was built. A
  // test that needs to end one early keeps it on the heap.
  UserControl control;
  host::SolidBrush brush{kSquare};
  int paints = 0;
  std::vector<host::MouseEventArgs> clicks;
  host::Delegate<void(UserControl&, host::PaintEventArgs&)> on_paint{[this](UserControl&, host::PaintEventArgs& e) {
    ++paints;
    // Covers the pixels 5 to 14 in both directions; 15 is background again.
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
    // Pointer input and screenshots use screen coordinates, so the widget's own point is
    // translated first.
    const auto [sx, sy] = OnScreen(widget, x, y);
    return shot.At(sx, sy);
  }

  // Belongs to the fixture and so outlives the ControlWidget locals of the test bodies. Tests in
  // which the control goes first make a Probe of their own.
  Probe probe_;
};

TEST_F(Gtk4BackendTest, PaintsOverTheBackColorAtTheWidgetsSize) {
  ControlWidget widget(probe_.control);
  ShowInWindow(widget.Widget(), 120, 80);
  // A counted paint means the handler ran, not that the frame has reached the screen, which is why
  // the pixels below are waited for as well.
  ASSERT_TRUE(PumpUntil([&] { return probe_.paints > 0; }));
  EXPECT_EQ(probe_.control.Width(), 120);
  EXPECT_EQ(probe_.control.Height(), 80);
  GtkWidget* w = widget.Widget();
  EXPECT_TRUE(EventuallyShows("square", [&](const Screenshot& s) {
    // The two far corners show that the whole 120 x 80 area is filled. The pixels 5, 14 and 15 pin
    // the square's first pixel, its last one and the first beyond it.
    return At(s, w, 0, 0) == RgbOf(kBack) && At(s, w, 119, 79) == RgbOf(kBack) && At(s, w, 5, 5) == RgbOf(kSquare) &&
           At(s, w, 14, 14) == RgbOf(kSquare) && At(s, w, 15, 15) == RgbOf(kBack);
  }));
}

TEST_F(Gtk4BackendTest, InvalidatePaintsOnceLaterAndOnlyThen) {
  ControlWidget widget(probe_.control);
  ShowInWindow(widget.Widget(), 50, 50);
  ASSERT_TRUE(PumpUntil([&] { return probe_.paints > 0; }));
  PumpFor(std::chrono::milliseconds(100));  // let the first frames settle
  // Counted after the pause, so paints caused by showing the window are not taken for the one
  // asked for below.
  const int before = probe_.paints;
  probe_.control.Invalidate();
  probe_.control.Invalidate();
  // The main loop has not run since the two calls, so a higher count could come only from painting
  // inside Invalidate.
  EXPECT_EQ(probe_.paints, before) << "Invalidate painted inside the call";
  EXPECT_TRUE(PumpUntil([&] { return probe_.paints > before; }));
  // Leaves time for a second paint to turn up, which the exact count below would then catch.
  PumpFor(std::chrono::milliseconds(100));
  EXPECT_EQ(probe_.paints, before + 1) << "two invalidations before a paint are one paint";
  // GTK drawing the view again on its own reuses the frame.
  gtk_widget_queue_draw(widget.Widget());
  // The parent is redrawn as well, and still the control's Paint must not be raised: without an
  // Invalidate its picture has not changed.
  gtk_widget_queue_draw(gtk_widget_get_parent(widget.Widget()));
  PumpFor(std::chrono::milliseconds(100));
  EXPECT_EQ(probe_.paints, before + 1);
}

TEST_F(Gtk4BackendTest, SizeFollowsTheAllocationAndSizeChangedComesBeforeThePaint) {
  ControlWidget widget(probe_.control);
  std::vector<std::pair<int, int>> sizes;
  // Starts at -1, which no paint count can equal, so a SizeChanged that is never raised cannot
  // pass for a match.
  int paints_at_last_size = -1;
  host::Delegate<void(UserControl&)> on_size([&](UserControl& c) {
    sizes.emplace_back(c.Width(), c.Height());
    // Notes how many paints had happened when the size last changed; the end of the test uses it
    // to tell which came first.
    paints_at_last_size = probe_.paints;
  });
  widget.SizeChanged += on_size;
  GtkWidget* window = ShowInWindow(widget.Widget(), 100, 60);
  ASSERT_TRUE(PumpUntil([&] { return probe_.paints > 0; }));
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.front(), std::make_pair(100, 60));
  const int paints = probe_.paints;
  const Window xid = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window)));
  // Resizes the window through the X server, so the new size reaches GTK from outside and not
  // through a call on the widget.
  Xdotool({"windowsize", std::to_string(xid), "210", "90"});
  EXPECT_TRUE(PumpUntil([&] { return probe_.control.Width() == 210 && probe_.control.Height() == 90; }));
  ASSERT_TRUE(PumpUntil([&] { return probe_.paints > paints; }));
  EXPECT_EQ(sizes.back(), std::make_pair(210, 90));
  // With one paint before the resize, SizeChanged must note 1 and the paint at the new size then
  // makes it 2. Painting first would have made it note 2.
  EXPECT_EQ(paints_at_last_size, paints) << "the control was painted at the new size before SizeChanged";
}

TEST_F(Gtk4BackendTest, ClicksReachMouseClickWithTheirButtonAndPlace) {
  ControlWidget widget(probe_.control);
  ShowInWindow(widget.Widget(), 100, 100);
  // X11 reports wheel movement as buttons 4 to 7, so the first side button arrives as number 8.
  const struct {
    int x11_button;
    MouseButtons button;
  } cases[] = {{1, MouseButtons::Left}, {2, MouseButtons::Middle}, {3, MouseButtons::Right}, {8, MouseButtons::XButton1}};
  // Moves on by 20 with each case (10, 30, 50, 70), so a position left over from the click before
  // would not match.
  int x = 10;
  for (const auto& c : cases) {
    const std::size_t before = probe_.clicks.size();
    Click(widget.Widget(), x, 40, c.x11_button);
    ASSERT_TRUE(PumpUntil([&] { return probe_.clicks.size() > before; })) << "button " << c.x11_button;
    EXPECT_EQ(probe_.clicks.back().Button, c.button) << "button " << c.x11_button;
    EXPECT_EQ(probe_.clicks.back().X, x) << "button " << c.x11_button;
    EXPECT_EQ(probe_.clicks.back().Y, 40) << "button " << c.x11_button;
    x += 20;
  }
  // Gives a duplicate event time to arrive before the total is compared with the number of cases.
  PumpFor(std::chrono::milliseconds(50));
  EXPECT_EQ(probe_.clicks.size(), std::size(cases)) << "one MouseClick per click";
}

TEST_F(Gtk4BackendTest, APressDraggedOutOfTheViewIsNoClick) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  ControlWidget widget(probe_.control);
  // With the view 60 wide in a window of 200, the point x = 150 lies outside the view but still
  // inside the window.
  gtk_widget_set_size_request(widget.Widget(), 60, 60);
  gtk_box_append(GTK_BOX(box), widget.Widget());
  gtk_box_append(GTK_BOX(box), gtk_label_new("beside"));
  ShowInWindow(box, 200, 60);
  const auto [x0, y0] = OnScreen(widget.Widget(), 30, 30);
  const auto [x1, y1] = OnScreen(widget.Widget(), 150, 30);
  Xdotool({"mousemove", std::to_string(x0), std::to_string(y0), "mousedown", "1", "mousemove", std::to_string(x1),
           std::to_string(y1), "mouseup", "1"});
  Click(widget.Widget(), 30, 30, 1);  // a real click after it, to know the drag was seen
  ASSERT_TRUE(PumpUntil([&] { return !probe_.clicks.empty(); }));
  PumpFor(std::chrono::milliseconds(50));
  // The click at the end accounts for the one entry. Had the drag counted too, there would be two.
  EXPECT_EQ(probe_.clicks.size(), 1u);
}

// A menu of three check items on the probe, recording Popup and Click.
class Gtk4MenuTest : public Gtk4BackendTest {
 protected:
  // The menu takes over the items, while the control is given a plain pointer. menu_ stays the
  // owner and has to live for as long as the control may open it.
  Gtk4MenuTest() {
    std::vector<std::unique_ptr<host::MenuItem>> items;
    for (const char* text : {"one", "two", "snake_case"}) items.push_back(std::make_unique<host::MenuItem>(text));
    menu_ = std::make_unique<host::ContextMenu>(std::move(items));
    menu_->Popup += on_popup_;
    for (const auto& item : menu_->MenuItems()) item->Click += on_item_;
    probe_.control.ContextMenu(menu_.get());
  }

  // A mapped popover is not enough for the tests to go on: they click in the middle of an item,
  // which needs a width. The last item stands for the whole list.
  bool MenuShows(ControlWidget& widget) {
    return PumpUntil([&] {
      GtkWidget* menu = widget.OpenMenu();
      if (!menu || !gtk_widget_get_mapped(menu)) return false;
      const auto items = ShownItems(menu);
      return !items.empty() && gtk_widget_get_mapped(items.back().button) && gtk_widget_get_width(items.back().button) > 0;
    });
  }

  std::unique_ptr<host::ContextMenu> menu_;
  // Set just by the test that checks the order of Popup and showing. While it is null,
  // menu_was_showing_at_popup_ stays false.
  ControlWidget* widget_ = nullptr;
  int popups_ = 0;
  bool menu_was_showing_at_popup_ = false;
  std::vector<std::string> picked_;
  host::Delegate<void(host::ContextMenu&, const host::EventArgs&)> on_popup_{[this](host::ContextMenu& m, const host::EventArgs&) {
    ++popups_;
    // OpenMenu is asked while Popup is being raised, so a menu already made at that moment is
    // noticed.
    menu_was_showing_at_popup_ = widget_ && widget_->OpenMenu();
    // What the handler sets is what shows.
    for (const auto& item : m.MenuItems()) item->Checked(item->Text() != "one");
  }};
  host::Delegate<void(host::MenuItem&, const host::EventArgs&)> on_item_{
      [this](host::MenuItem& item, const host::EventArgs&) { picked_.push_back(item.Text()); }};
};

TEST_F(Gtk4MenuTest, RightClickPopsUpTheMenuAfterPopupWithItsCheckMarks) {
  ControlWidget widget(probe_.control);
  // Must be set before the click; otherwise the check that Popup came first would pass whatever
  // happened.
  widget_ = &widget;
  ShowInWindow(widget.Widget(), 100, 100);
  Click(widget.Widget(), 20, 20, 3);
  ASSERT_TRUE(MenuShows(widget));
  EXPECT_EQ(popups_, 1);
  EXPECT_FALSE(menu_was_showing_at_popup_) << "Popup must come before the menu shows";
  // The right button opens the menu and is still delivered as an ordinary click.
  ASSERT_EQ(probe_.clicks.size(), 1u);
  EXPECT_EQ(probe_.clicks[0].Button, MouseButtons::Right);
  EXPECT_TRUE(GTK_IS_POPOVER_MENU(widget.OpenMenu()));
  const auto items = ShownItems(widget.OpenMenu());
  ASSERT_EQ(items.size(), 3u);
  // Follows from the Popup handler, which checks every item but "one". The marks thus show that
  // its changes were in place before the menu was built.
  const struct {
    const char* text;
    bool checked;
  } expected[] = {{"one", false}, {"two", true}, {"snake_case", true}};
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].text, expected[i].text) << "an underscore is no mnemonic mark";
    EXPECT_EQ(items[i].checked, expected[i].checked) << expected[i].text;
  }
  // It opens where the click was, below and to the right.
  const auto [mx, my] = OnScreen(items.front().button, 0, 0);
  const auto [cx, cy] = OnScreen(widget.Widget(), 20, 20);
  EXPECT_GE(mx, cx);
  EXPECT_GE(my, cy);
  // The 40 leaves room for the popover's own border and padding around the first item, yet still
  // ties the menu to the click.
  EXPECT_LT(mx - cx, 40);
  EXPECT_LT(my - cy, 40);
  // A pick caused by setting the check marks could arrive late, so the loop runs a little before
  // the list is checked.
  PumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(picked_.empty()) << "showing the marks must not pick an item";
}

TEST_F(Gtk4MenuTest, PickingAnItemRaisesItsClickOnceAndClosesTheMenu) {
  ControlWidget widget(probe_.control);
  ShowInWindow(widget.Widget(), 100, 100);
  // Opens the menu twice and picks the last item, then the first. A fixed or stale index would
  // name the wrong item in one of the rounds.
  for (std::size_t pick : {2u, 0u}) {
    Click(widget.Widget(), 20, 20, 3);
    ASSERT_TRUE(MenuShows(widget));
    // Looked up again in each round, because the button belongs to the menu that is open now.
    GtkWidget* item = ShownItems(widget.OpenMenu())[pick].button;
    const std::size_t before = picked_.size();
    Click(item, gtk_widget_get_width(item) / 2.0, gtk_widget_get_height(item) / 2.0, 1);
    ASSERT_TRUE(PumpUntil([&] { return picked_.size() > before; }));
    EXPECT_EQ(picked_.back(), menu_->MenuItems()[pick]->Text());
    // The menu may close a little after the Click is raised, so this is waited for and not checked
    // at once.
    EXPECT_TRUE(PumpUntil([&] { return widget.OpenMenu() == nullptr; })) << "the menu stayed open";
  }
  PumpFor(std::chrono::milliseconds(50));
  EXPECT_EQ(picked_.size(), 2u);
  // One Popup for each opening; picking an item raises none.
  EXPECT_EQ(popups_, 2);
}

TEST_F(Gtk4MenuTest, DisposingTheControlClosesItsMenu) {
  ControlWidget widget(probe_.control);
  ShowInWindow(widget.Widget(), 100, 100);
  Click(widget.Widget(), 20, 20, 3);
  ASSERT_TRUE(MenuShows(widget));
  // Fetched before Dispose, since OpenMenu returns null afterwards and the popover's visibility
  // could no longer be asked.
  GtkWidget* popover = widget.OpenMenu();
  probe_.control.Dispose();
  // Checked without running the loop: the menu has to be closed by the time Dispose returns.
  EXPECT_EQ(widget.OpenMenu(), nullptr);
  EXPECT_FALSE(gtk_widget_get_visible(popover)) << "the menu still shows";
  PumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(picked_.empty());
}

TEST_F(Gtk4MenuTest, AMenuTheControlNoLongerHasPicksNothing) {
  ControlWidget widget(probe_.control);
  ShowInWindow(widget.Widget(), 100, 100);
  Click(widget.Widget(), 20, 20, 3);
  ASSERT_TRUE(MenuShows(widget));
  // Index 1, the item "two", whose place in the other menu is taken by "b".
  GtkWidget* item = ShownItems(widget.OpenMenu())[1].button;
  // Another menu now, with an item at the same index.
  std::vector<std::unique_ptr<host::MenuItem>> others;
  for (const char* text : {"a", "b"}) others.push_back(std::make_unique<host::MenuItem>(text));
  host::ContextMenu other(std::move(others));
  int other_clicks = 0;
  host::Delegate<void(host::MenuItem&, const host::EventArgs&)> count(
      [&](host::MenuItem&, const host::EventArgs&) { ++other_clicks; });
  other.MenuItems()[1]->Click += count;
  // Swaps the menu while the old one is still open, so the click below lands where an item of the
  // replaced menu was shown.
  probe_.control.ContextMenu(&other);
  Click(item, gtk_widget_get_width(item) / 2.0, gtk_widget_get_height(item) / 2.0, 1);
  PumpFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(picked_.empty());
  // Looking up the picked index in the control's present menu would have raised the Click of "b"
  // here.
  EXPECT_EQ(other_clicks, 0);
  // other is a local and dies before probe_, so the control must not be left pointing at it.
  probe_.control.ContextMenu(menu_.get());
}

TEST_F(Gtk4BackendTest, TimersTickOnTheMainLoopUntilStopped) {
  // The second timer measures time for the first: it shows that the loop went on delivering ticks
  // after timer was stopped.
  host::Timer timer, clock;
  int ticks = 0, clock_ticks = 0;
  host::Delegate<void(host::Timer&, const host::EventArgs&)> count([&](host::Timer&, const host::EventArgs&) { ++ticks; });
  host::Delegate<void(host::Timer&, const host::EventArgs&)> count_clock(
      [&](host::Timer&, const host::EventArgs&) { ++clock_ticks; });
  timer.Tick += count;
  clock.Tick += count_clock;
  timer.Interval(10);
  clock.Interval(10);
  timer.Start();
  EXPECT_EQ(ticks, 0) << "the first Tick comes one interval later";
  ASSERT_TRUE(PumpUntil([&] { return ticks >= 3; }));
  timer.Stop();
  const int stopped_at = ticks;
  clock.Start();
  // Five ticks of 10 ms leave the stopped timer several intervals in which a stray tick would
  // show.
  ASSERT_TRUE(PumpUntil([&] { return clock_ticks >= 5; }));
  EXPECT_EQ(ticks, stopped_at) << "a stopped timer ticked";
}

TEST_F(Gtk4BackendTest, ATickMayStopItsTimerOrDestroyAnother) {
  host::Timer stopping, clock;
  // On the heap so that another timer's handler can destroy it while it is running.
  auto doomed = std::make_unique<host::Timer>();
  int stopping_ticks = 0, doomed_ticks = 0, clock_ticks = 0;
  host::Delegate<void(host::Timer&, const host::EventArgs&)> stop_self([&](host::Timer& t, const host::EventArgs&) {
    ++stopping_ticks;
    // Stops the timer from inside its own Tick; one further tick would make the count 2.
    t.Stop();
  });
  host::Delegate<void(host::Timer&, const host::EventArgs&)> count_doomed(
      [&](host::Timer&, const host::EventArgs&) { ++doomed_ticks; });
  host::Delegate<void(host::Timer&, const host::EventArgs&)> destroy_other([&](host::Timer&, const host::EventArgs&) {
    ++clock_ticks;
    // Runs on every tick of the clock, but after the first the pointer is empty and the call does
    // nothing.
    doomed.reset();
  });
  stopping.Tick += stop_self;
  doomed->Tick += count_doomed;
  clock.Tick += destroy_other;
  // Equal intervals make the three timers fall due together, the case in which a tick already due
  // could reach a destroyed timer.
  for (host::Timer* t : {&stopping, doomed.get(), &clock}) t->Interval(5);
  // The clock runs first, so the doomed timer dies with its first Tick due at the same time.
  clock.Start();
  doomed->Start();
  stopping.Start();
  // Several intervals pass, so both the stopped and the destroyed timer would have had time to
  // tick again.
  ASSERT_TRUE(PumpUntil([&] { return clock_ticks >= 5; }));
  EXPECT_EQ(stopping_ticks, 1);
  EXPECT_EQ(doomed_ticks, 0) << "a destroyed timer ticked";
}

// Ways a window stops being seen, and how it comes back.
struct Hiding {
  // Becomes part of the test's name, where GoogleTest allows just letters, digits and underscores.
  const char* name;
  // A plain function pointer, so the lambdas given for it cannot capture and receive the test and
  // the window as arguments.
  void (*hide)(Gtk4Test&, GtkWidget* window);
  void (*show)(Gtk4Test&, GtkWidget* window);
};

// The window must be realised, since a GTK window has no surface and so no X11 id before that.
std::string Xid(GtkWidget* window) {
  return std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
}

// GoogleTest finds this by argument lookup and prints the name in place of the object's bytes.
void PrintTo(const Hiding& h, std::ostream* out) { *out << h.name; }

class Gtk4HiddenTest : public Gtk4BackendTest, public ::testing::WithParamInterface<Hiding> {
 public:
  // Public so that the lambdas in the parameter list, which are not members of the class, can run
  // xdotool.
  void Xdo(const std::vector<std::string>& args) { Xdotool(args); }
};

TEST_P(Gtk4HiddenTest, PaintsNothingWhileTimersTickAndPaintsWhenSeenAgain) {
  ControlWidget widget(probe_.control);
  GtkWidget* window = ShowInWindow(widget.Widget(), 60, 60);
  ASSERT_TRUE(PumpUntil([&] { return probe_.paints > 0; }));
  host::Timer timer;
  int ticks = 0;
  // Asks for a paint at every tick, so the hidden window is kept under constant demand and not
  // merely left idle.
  host::Delegate<void(host::Timer&, const host::EventArgs&)> refresh([&](host::Timer&, const host::EventArgs&) {
    ++ticks;
    probe_.control.Invalidate();
  });
  timer.Tick += refresh;
  timer.Interval(10);
  timer.Start();
  GetParam().hide(*this, window);
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  // Each way of hiding shows itself differently. Hiding the window unmaps the widget; unmapping it
  // through X leaves the widgets mapped and shows in the surface or in the toplevel's state.
  ASSERT_TRUE(PumpUntil([&] {
    return !gtk_widget_get_mapped(widget.Widget()) || !gdk_surface_get_mapped(surface) ||
           (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED);
  }));
  PumpFor(std::chrono::milliseconds(30));  // a paint already under way may end
  const int paints = probe_.paints, ticks_then = ticks;
  // Ten more ticks mean ten more calls of Invalidate, none of which may lead to a paint. They also
  // prove that timers go on while nothing is visible.
  ASSERT_TRUE(PumpUntil([&] { return ticks >= ticks_then + 10; }));
  EXPECT_EQ(probe_.paints, paints) << "painted while " << GetParam().name;
  GetParam().show(*this, window);
  EXPECT_TRUE(PumpUntil([&] { return probe_.paints > paints; })) << "no paint once shown again";
}

INSTANTIATE_TEST_SUITE_P(
    Windows, Gtk4HiddenTest,
    ::testing::Values(
        Hiding{"hidden", [](Gtk4Test&, GtkWidget* w) { gtk_widget_set_visible(w, FALSE); },
               [](Gtk4Test&, GtkWidget* w) { gtk_widget_set_visible(w, TRUE); }},
        // What a window manager does to minimise a window: unmap it, widgets left mapped.
        Hiding{"minimised",
               [](Gtk4Test& t, GtkWidget* w) { static_cast<Gtk4HiddenTest&>(t).Xdo({"windowunmap", Xid(w)}); },
               [](Gtk4Test& t, GtkWidget* w) { static_cast<Gtk4HiddenTest&>(t).Xdo({"windowmap", Xid(w)}); }}),
    [](const ::testing::TestParamInfo<Hiding>& info) { return std::string(info.param.name); });

TEST_F(Gtk4BackendTest, ExceptionsFromHandlersComeOutOfTheLoop) {
  ControlWidget widget(probe_.control);
  // Added after the probe's own handler, so paints still goes up before the exception is thrown.
  host::Delegate<void(UserControl&, host::PaintEventArgs&)> fail(
      [](UserControl&, host::PaintEventArgs&) { throw std::runtime_error("paint failed"); });
  probe_.control.Paint += fail;
  ShowInWindow(widget.Widget(), 40, 40);
  // The condition is never true, so the wait can end early only by the exception coming out of the
  // loop.
  EXPECT_THROW(PumpUntil([] { return false; }, std::chrono::seconds(5)), std::runtime_error);
  // Taken off again, or the next paint would throw into the steps that follow.
  probe_.control.Paint -= fail;

  // Another exception type than the paint's, so a late paint failure cannot pass for this one.
  host::Delegate<void(UserControl&, const host::MouseEventArgs&)> click_fail(
      [](UserControl&, const host::MouseEventArgs&) { throw std::logic_error("click failed"); });
  probe_.control.MouseClick += click_fail;
  Click(widget.Widget(), 10, 10, 1);
  EXPECT_THROW(PumpUntil([] { return false; }, std::chrono::seconds(5)), std::logic_error);
  probe_.control.MouseClick -= click_fail;

  host::Timer timer;
  host::Delegate<void(host::Timer&, const host::EventArgs&)> tick_fail([&](host::Timer& t, const host::EventArgs&) {
    // Stopped before throwing, so the timer does not throw a second time when the loop runs again
    // below.
    t.Stop();
    throw std::runtime_error("tick failed");
  });
  timer.Tick += tick_fail;
  timer.Interval(5);
  timer.Start();
  // Nothing calls Quit here, so Run can return just by passing the exception on.
  EXPECT_THROW(loop_->Run(), std::runtime_error) << "Run returns on a handler's exception";
  // The loop runs on after it.
  const int paints = probe_.paints;
  probe_.control.Invalidate();
  EXPECT_TRUE(PumpUntil([&] { return probe_.paints > paints; }));
}

TEST_F(Gtk4BackendTest, RunNestsAndQuitEndsTheInnermost) {
  host::Timer outer, inner;
  std::vector<std::string> seen;
  host::Delegate<void(host::Timer&, const host::EventArgs&)> nest([&](host::Timer& t, const host::EventArgs&) {
    t.Stop();
    seen.push_back("outer tick");
    // Started inside the outer tick, so the inner tick is delivered by the nested Run.
    inner.Start();
    loop_->Run();  // until the inner timer quits it
    seen.push_back("inner run returned");
    // The inner timer's Quit was used up by the nested Run; the outer one needs its own.
    loop_->Quit();
  });
  host::Delegate<void(host::Timer&, const host::EventArgs&)> quit([&](host::Timer& t, const host::EventArgs&) {
    t.Stop();
    seen.push_back("inner tick");
    loop_->Quit();
  });
  outer.Tick += nest;
  inner.Tick += quit;
  outer.Interval(5);
  inner.Interval(5);
  outer.Start();
  loop_->Run();
  // The last entry shows that the inner Quit ended the nested Run and let the outer handler carry
  // on.
  EXPECT_EQ(seen, (std::vector<std::string>{"outer tick", "inner tick", "inner run returned"}));
}

TEST_F(Gtk4BackendTest, TheViewMayGoFirst) {
  ControlWidget widget(probe_.control);
  GtkWidget* window = ShowInWindow(widget.Widget(), 40, 40);
  gtk_window_destroy(GTK_WINDOW(window));
  // The handle notices the end of its view at once, before the loop runs again.
  EXPECT_EQ(widget.Widget(), nullptr) << "the view outlived its window";
  probe_.control.Invalidate();  // reaches no view
  PumpFor(std::chrono::milliseconds(30));
  // The control is free for another view.
  ControlWidget again(probe_.control);
  ShowInWindow(again.Widget(), 40, 40);
  const int paints = probe_.paints;
  probe_.control.Invalidate();
  // Paints counted from here on belong to the second view, as the first is destroyed.
  EXPECT_TRUE(PumpUntil([&] { return probe_.paints > paints; }));
}

TEST_F(Gtk4BackendTest, AViewKeptByTheProgramMovesToAnotherWindow) {
  ControlWidget widget(probe_.control);
  // This reference keeps the view alive while it has no parent. Without it, taking the view out of
  // the first window could destroy it.
  GtkWidget* view = GTK_WIDGET(g_object_ref(widget.Widget()));
  GtkWidget* first = ShowInWindow(view, 40, 40);
  gtk_window_set_child(GTK_WINDOW(first), nullptr);
  ASSERT_EQ(widget.Widget(), view);
  ShowInWindow(view, 70, 50);
  // The second window holds the view by now, so the program's own reference is no longer needed.
  g_object_unref(view);
  const int paints = probe_.paints;
  probe_.control.Invalidate();
  ASSERT_TRUE(PumpUntil([&] { return probe_.paints > paints; }));
  // The width is the second window's 70 and not the 40 of the first, so the control followed its
  // view.
  EXPECT_EQ(probe_.control.Width(), 70);
}

// The control gone, the view stays and shows the window's background, not the last frame.
TEST_F(Gtk4BackendTest, TheControlMayGoFirst) {
  for (bool destroy : {false, true}) {
    // Made here and on the heap because the control has to go while the view, the window and the
    // handle all stay.
    auto probe = std::make_unique<Probe>();
    ControlWidget widget(probe->control);
    GtkWidget* w = widget.Widget();
    ShowInWindow(w, 40, 40);
    ASSERT_TRUE(PumpUntil([&] { return probe->paints > 0; }));
    // The square must have been on screen first, or the wait for it to disappear would prove
    // nothing.
    ASSERT_TRUE(EventuallyShows("square", [&](const Screenshot& s) { return At(s, w, 6, 6) == RgbOf(kSquare); }));
    if (destroy)
      probe.reset();
    else
      probe->control.Dispose();
    EXPECT_TRUE(EventuallyShows("blank", [&](const Screenshot& s) {
      // Pixel (6, 6) showed the square and (1, 1) the control's background. Both must change, so
      // neither part of the old frame may remain.
      return At(s, w, 6, 6) != RgbOf(kSquare) && At(s, w, 1, 1) != RgbOf(kBack);
    })) << (destroy ? "destroyed" : "disposed");
    if (probe) {
      probe->control.Invalidate();
      PumpFor(std::chrono::milliseconds(50));
      // The one paint is the frame shown at the start; the Invalidate after Dispose adds none.
      EXPECT_EQ(probe->paints, 1) << "a disposed control was painted";
    }
    // The end of the control leaves the handle with the same view.
    ASSERT_EQ(widget.Widget(), w);
  }
}

TEST_F(Gtk4BackendTest, TheHandleMayGoFirst) {
  GtkWidget* view = nullptr;
  {
    // The inner block ends the handle's life while the window, which outlives the block, keeps the
    // view.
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
  // The view is still in the window and receives the press, but no control is attached to pass it
  // on to.
  Click(view, 10, 10, 1);
  PumpFor(std::chrono::milliseconds(50));
  EXPECT_EQ(probe_.paints, paints);
  EXPECT_TRUE(probe_.clicks.empty());
  // And the control may be shown again, in a new view or in that one.
  ControlWidget again(probe_.control, ZF_CONTROL_VIEW(view));
  // The same view is given to a new handle, and its first paint shows that it was released
  // completely the first time.
  EXPECT_TRUE(PumpUntil([&] { return probe_.paints > paints; }));
}

TEST_F(Gtk4BackendTest, AViewNoParentTookGoesWithItsHandle) {
  GtkWidget* seen = nullptr;
  {
    ControlWidget widget(probe_.control);
    seen = widget.Widget();
    // GObject sets seen to null when the widget goes, so its end can be checked without touching
    // freed memory.
    g_object_add_weak_pointer(G_OBJECT(seen), reinterpret_cast<gpointer*>(&seen));
    // A floating reference means that no parent has claimed the widget yet. Putting it in a
    // container would sink the reference and give the container ownership.
    EXPECT_TRUE(g_object_is_floating(seen));
  }
  EXPECT_EQ(seen, nullptr) << "the view outlived its handle";
}

TEST_F(Gtk4BackendTest, TheLoopMayGoBeforeTheView) {
  ControlWidget widget(probe_.control);
  ShowInWindow(widget.Widget(), 40, 40);
  // Ends the loop while a window with a live view is still open, the reverse of the usual order.
  loop_.reset();
  probe_.control.Invalidate();  // no loop: nothing happens
  // Runs whatever is still pending in GLib's default context without blocking, so callbacks left
  // behind by the loop would run here.
  while (g_main_context_iteration(nullptr, false)) {
  }
}

TEST_F(Gtk4BackendTest, AWidgetNeedsTheGtk4LoopAndOneControlHasOneView) {
  {
    ControlWidget widget(probe_.control);
    // The control already has a view, and a second one is refused while the first exists.
    EXPECT_THROW(ControlWidget second(probe_.control), std::logic_error);
    Probe other;
    // The refusal holds the other way round too: a view that shows one control cannot be given
    // another, even one that is free.
    EXPECT_THROW(ControlWidget shared(other.control, ZF_CONTROL_VIEW(widget.Widget())), std::logic_error);
  }
  Probe disposed;
  disposed.control.Dispose();
  EXPECT_THROW(ControlWidget none(disposed.control), std::logic_error);
  loop_.reset();
  EXPECT_THROW(ControlWidget none(probe_.control), std::logic_error);
  // A message loop exists now, but it is the headless backend's, so having just any loop is not
  // enough.
  host::headless::MessageLoop headless;
  EXPECT_THROW(ControlWidget wrong(probe_.control), std::logic_error);
}

// The type is there for C and GtkBuilder, which find it by name in a fresh process.
TEST_F(Gtk4BackendTest, AViewFromAGtkBuilderFileShowsAControl) {
  GtkBuilder* builder = nullptr;
  GtkWidget* window = nullptr;
  ZfControlView* view = zf_test_view_from_builder(&builder, &window);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(g_type_is_a(G_OBJECT_TYPE(view), GTK_TYPE_WIDGET));
  // Enters the window in the fixture's list, as it was made by the builder and not by
  // ShowInWindow.
  windows_.push_back(window);
  // Sets the list's entry to null if the window is destroyed. GObject keeps the address of that
  // element, so the vector must not grow and move it while the weak pointer is in use.
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&windows_.back()));
  ControlWidget widget(probe_.control, view);
  // The handle takes the view it is given and makes none of its own.
  EXPECT_EQ(widget.Widget(), GTK_WIDGET(view));
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(PumpUntil([&] { return probe_.paints > 0; }));
  EXPECT_EQ(probe_.control.Width(), 90);
  EXPECT_TRUE(EventuallyShows("builder", [&](const Screenshot& s) {
    return At(s, GTK_WIDGET(view), 6, 6) == RgbOf(kSquare) && At(s, GTK_WIDGET(view), 30, 30) == RgbOf(kBack);
  }));
  // Released last, since the builder holds references to the objects it made.
  g_object_unref(builder);
}

}  // namespace
}  // namespace ZembraFunctions::testing
