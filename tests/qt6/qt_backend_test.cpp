// The Qt backend on a private X server: painting, size, clicks, the context menu, timers,
// hidden windows, handlers' exceptions, and the lifetime of widget, control and loop.
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <stdexcept>
#include <vector>

#include "qt_test_env.h"
#include <ZembraFunctions/host/headless.h>
#include <ZembraFunctions/host/toolkit.h>

namespace ZembraFunctions::testing {
namespace {

// Most tests here wrap a Probe's control in a ControlWidget, show it in a window, run the loop
// until an effect appears, and then check either what the Probe recorded or the pixels of a
// screenshot. Clicks are real pointer events sent to the X server, so they take the whole path
// through Qt to the control's handlers. QtMenuTest adds a context menu to the same probe. The
// timer tests need no widget, only the loop that the fixture holds. The environment is registered
// while the program's globals are set up, before any test runs, and googletest takes ownership of
// it and deletes it.
const auto* const screen = ::testing::AddGlobalTestEnvironment(new QtOnXvfb);

using host::Color;
using host::MouseButtons;
using host::UserControl;
using host::qt::ControlWidget;

// A control that paints a 10 x 10 square at (5, 5) and records what reaches it.
struct Probe {
  // Declared before the delegates subscribed to it, so it is destroyed after them.
  UserControl control;
  host::SolidBrush brush{Color::FromArgb(200, 0, 0)};
  int paints = 0;
  // Gains one entry per Paint, in step with paints, so entry n is the size the control had at
  // frame n + 1.
  std::vector<std::pair<int, int>> painted_sizes;
  std::vector<host::MouseEventArgs> clicks;
  // The lambda keeps this, so a Probe has to stay at one address for its whole life; tests that
  // need to destroy one early hold it by unique_ptr.
  host::Delegate<void(UserControl&, host::PaintEventArgs&)> on_paint{[this](UserControl& c, host::PaintEventArgs& e) {
    ++paints;
    painted_sizes.emplace_back(c.Width(), c.Height());
    // Covers the pixels 5 to 14 in both directions; 15 is the first one outside.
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

// The probe is a member of the fixture, so it outlives the widgets that are local to a test body,
// unless a test chooses another order itself.
class QtBackendTest : public QtTest {
 protected:
  // Screenshots until the widget's pixel at (x, y) has the colour; the last one.
  Screenshot ShownWith(const QWidget* widget, Rgb colour, int x = 0, int y = 0) {
    // The result of PumpUntil is ignored: if the colour never shows, the last screenshot comes
    // back all the same, and the caller's own pixel checks report the failure. The place on screen
    // is worked out anew for each capture, because the window may still be moving.
    Screenshot shot;
    PumpUntil([&] {
      shot = TestServer().Capture();
      const QPoint at = OnScreen(widget, x, y);
      return shot.At(at.x(), at.y()) == colour;
    });
    return shot;
  }

  Probe probe_;
};

// A Paint event only proves that the handler ran, not that the frame is on the screen. So the test
// first waits for paints, then for a pixel inside the square, and only then compares single
// pixels.
TEST_F(QtBackendTest, PaintsOverTheBackColorAtTheWidgetsSize) {
  Owned<ControlWidget> widget(probe_.control);
  ShowInWindow(widget.get(), 120, 80);
  ASSERT_TRUE(PumpUntil([&] { return probe_.paints > 0; }));
  EXPECT_EQ(probe_.control.Width(), 120);
  EXPECT_EQ(probe_.control.Height(), 80);
  const Rgb back{10, 20, 30}, square{200, 0, 0};
  const Screenshot shot = ShownWith(widget.get(), square, 10, 10);
  const QPoint o = OnScreen(widget.get(), 0, 0);
  // The screenshot covers the whole screen, so widget coordinates are shifted by the widget's
  // origin.
  auto at = [&](int x, int y) { return shot.At(o.x() + x, o.y() + y); };
  EXPECT_EQ(at(0, 0), back) << "background";
  // The last pixel of a 120 x 80 widget, which shows that the background reaches the far corner.
  EXPECT_EQ(at(119, 79), back) << "background, saved " << shot.Save("qt_paint");
  EXPECT_EQ(at(5, 5), square) << "square";
  EXPECT_EQ(at(14, 14), square) << "square";
  // The first pixel past the square, as 5 + 10 = 15; with (14, 14) above it pins the edge to the
  // pixel.
  EXPECT_EQ(at(15, 15), back) << "right of and below the square";
  EXPECT_EQ(at(4, 4), back) << "left of and above the square";
}

TEST_F(QtBackendTest, ATranslucentBackColorIsPaintedAsItIs) {
  // The frame replaces what is under the widget, as the GTK backend's does; over the
  // X server's opaque window only the premultiplied colour shows.
  probe_.control.BackColor(Color::FromArgb(128, 200, 100, 0));
  Owned<ControlWidget> widget(probe_.control);
  ShowInWindow(widget.get(), 40, 40);
  ASSERT_TRUE(PumpUntil([&] { return probe_.paints > 0; }));
  // Premultiplied by the alpha of 128: 200 * 128 / 255 is about 100, and 100 * 128 / 255 is about
  // 50. Blended over white instead, the red would come out near 227.
  const Rgb expected{100, 50, 0};
  const Screenshot shot = ShownWith(widget.get(), expected);
  // Well away from the probe's square, which ends at pixel 14, so only the background is measured.
  const QPoint o = OnScreen(widget.get(), 30, 30);
  EXPECT_EQ(shot.At(o.x(), o.y()), expected) << "saved " << shot.Save("qt_translucent");
}

TEST_F(QtBackendTest, InvalidateQueuesARepaintForLater) {
  Owned<ControlWidget> widget(probe_.control);
  ShowInWindow(widget.get(), 50, 50);
  ASSERT_TRUE(PumpUntil([&] { return probe_.paints > 0; }));
  // A frame still due from showing the window would otherwise be counted as one that Invalidate
  // caused.
  PumpFor(std::chrono::milliseconds(50));  // let the first frames settle
  const int before = probe_.paints;
  probe_.control.Invalidate();
  probe_.control.Invalidate();
  // The loop has not run since the count was taken, so only a paint from within Invalidate itself
  // could have changed it.
  EXPECT_EQ(probe_.paints, before) << "Invalidate painted inside the call";
  ASSERT_TRUE(PumpUntil([&] { return probe_.paints > before; }));
  // Gives a second frame time to arrive, should the two calls not have been merged.
  PumpFor(std::chrono::milliseconds(50));
  EXPECT_EQ(probe_.paints, before + 1) << "two Invalidates before a frame make one frame";
}

TEST_F(QtBackendTest, SizeFollowsTheWidgetAndChangesBeforeTheNextFrame) {
  Owned<ControlWidget> widget(probe_.control);
  std::vector<std::pair<int, int>> sizes;
  // The number of frames painted before the latest size change, which is also the index in
  // painted_sizes of the next frame. With one frame painted at 100 x 60 before the resize, it is
  // 1, and painted_sizes[1] must be 210 x 90. It stays -1 if the handler never ran.
  int paints_at_size_change = -1;
  host::Delegate<void(UserControl&)> on_size([&](UserControl& c) {
    sizes.emplace_back(c.Width(), c.Height());
    paints_at_size_change = probe_.paints;
  });
  // Subscribed before the window is shown, so that the first size, 100 x 60, is recorded too.
  widget->SizeChanged += on_size;
  QWidget* window = ShowInWindow(widget.get(), 100, 60);
  ASSERT_TRUE(PumpUntil([&] { return probe_.paints > 0; }));
  window->resize(210, 90);
  // Waits for the size of the latest frame, not for a higher count, since a frame at the old size
  // may still come after resize.
  ASSERT_TRUE(PumpUntil([&] { return !probe_.painted_sizes.empty() && probe_.painted_sizes.back() == std::pair{210, 90}; }));
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.front(), std::make_pair(100, 60));
  EXPECT_EQ(sizes.back(), std::make_pair(210, 90));
  // The first frame at the new size comes after the handler could set the control up for it.
  ASSERT_GE(paints_at_size_change, 0);
  EXPECT_EQ(probe_.painted_sizes[static_cast<std::size_t>(paints_at_size_change)], std::make_pair(210, 90));
}

TEST_F(QtBackendTest, FitsInALayoutBesideOtherWidgets) {
  Owned<QWidget> window;
  auto layout = std::make_unique<QVBoxLayout>();
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto label = std::make_unique<QLabel>("above");
  label->setFixedHeight(30);
  layout->addWidget(label.release());
  // Declared after the window, so it is destroyed before it, although the window becomes its Qt
  // parent.
  Owned<ControlWidget> owned(probe_.control);
  ControlWidget* widget = owned.get();
  layout->addWidget(widget);
  window->setLayout(layout.release());
  window->resize(150, 130);
  window->show();
  // The window is 130 high and the label takes 30, with no margins or spacing, which leaves 100
  // for the control.
  ASSERT_TRUE(PumpUntil([&] { return probe_.paints > 0 && probe_.control.Height() == 100; }));
  EXPECT_EQ(probe_.control.Width(), 150);
  const Screenshot shot = ShownWith(widget, {200, 0, 0}, 6, 6);
  const QPoint o = OnScreen(widget, 0, 0);
  EXPECT_EQ(shot.At(o.x() + 6, o.y() + 6), (Rgb{200, 0, 0})) << "the square, saved " << shot.Save("qt_layout");
}

TEST_F(QtBackendTest, ClicksReachMouseClickWithTheirButtonAndPlace) {
  Owned<ControlWidget> widget(probe_.control);
  ShowInWindow(widget.get(), 100, 100);
  const struct {
    int x11_button;
    MouseButtons button;
  } cases[] = {{1, MouseButtons::Left}, {2, MouseButtons::Middle}, {3, MouseButtons::Right}};
  // The clicks land at x = 10, 40 and 70, so a position left over from the previous click would
  // fail the check.
  int x = 10;
  for (const auto& c : cases) {
    const std::size_t before = probe_.clicks.size();
    Click(widget.get(), x, 40, c.x11_button);
    ASSERT_TRUE(PumpUntil([&] { return probe_.clicks.size() > before; })) << "button " << c.x11_button;
    EXPECT_EQ(probe_.clicks.back().Button, c.button) << "button " << c.x11_button;
    EXPECT_EQ(probe_.clicks.back().X, x) << "button " << c.x11_button;
    EXPECT_EQ(probe_.clicks.back().Y, 40) << "button " << c.x11_button;
    EXPECT_EQ(probe_.clicks.back().Clicks, 1) << "button " << c.x11_button;
    x += 30;
  }
  // Time for a surplus MouseClick to arrive before the total is compared.
  PumpFor(std::chrono::milliseconds(50));
  EXPECT_EQ(probe_.clicks.size(), std::size(cases)) << "one MouseClick per click";
}

TEST_F(QtBackendTest, ADragOutOfTheWidgetIsNoClick) {
  Owned<ControlWidget> widget(probe_.control);
  QWidget* window = ShowInWindow(widget.get(), 100, 100);
  window->move(100, 100);
  // The screen positions below are worked out from the widget's place, so the move has to be
  // complete first.
  ASSERT_TRUE(PumpUntil([&] { return widget->mapToGlobal(QPoint(0, 0)).x() == 100; }));
  // The outside point is 50 pixels beyond the right edge of the 100-pixel-wide window, at the same
  // height as the press.
  const QPoint inside = OnScreen(widget.get(), 50, 50), outside = OnScreen(widget.get(), 150, 50);
  // X keeps sending pointer events to the window where the button went down, so the widget does
  // get this release. It has to look at the position to see that this is no click.
  const Finished dragged = RunProgram({"xdotool", "mousemove", std::to_string(inside.x()), std::to_string(inside.y()),
                                       "mousedown", "1", "mousemove", std::to_string(outside.x()),
                                       std::to_string(outside.y()), "mouseup", "1"},
                                      {"DISPLAY=" + TestServer().Display()});
  ASSERT_EQ(dragged.exit_code, 0) << dragged.err;
  PumpFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(probe_.clicks.empty());
  // An ordinary click must still count afterwards: the abandoned press may not leave any state
  // behind that swallows it.
  Click(widget.get(), 50, 50, 1);
  EXPECT_TRUE(PumpUntil([&] { return probe_.clicks.size() == 1; })) << "a click after the drag";
}

// A menu of three items on the probe, recording Popup and Click.
class QtMenuTest : public QtBackendTest {
 protected:
  // The body runs after all members are initialised, so on_popup_ and on_item_, although declared
  // further down, are ready to be subscribed here. The unique_ptr goes on owning the menu; the
  // control is given a plain pointer.
  QtMenuTest() {
    std::vector<std::unique_ptr<host::MenuItem>> items;
    for (const char* text : {"one", "two", "three"}) items.push_back(std::make_unique<host::MenuItem>(text));
    menu_ = std::make_unique<host::ContextMenu>(std::move(items));
    menu_->Popup += on_popup_;
    for (const auto& item : menu_->MenuItems()) item->Click += on_item_;
    probe_.control.ContextMenu(menu_.get());
  }

  QMenu* OpenedMenu(ControlWidget& widget) {
    // A menu has no window handle until its native window is made, and a real click can only hit
    // it once it is exposed. On a timeout this records a failure and returns whatever OpenMenu
    // gives, possibly null, so callers check the result before they use it.
    EXPECT_TRUE(PumpUntil([&] { return widget.OpenMenu() && widget.OpenMenu()->windowHandle() &&
                                       widget.OpenMenu()->windowHandle()->isExposed(); }))
        << "no menu showed";
    return widget.OpenMenu();
  }

  // Picks an action of the open menu with a real click on it.
  void Pick(QMenu& menu, int index) {
    // Geometry in the menu's own coordinates, which is what Click expects along with the menu as
    // its widget.
    const QRect box = menu.actionGeometry(menu.actions().at(index));
    Click(&menu, box.center().x(), box.center().y(), 1);
  }

  std::unique_ptr<host::ContextMenu> menu_;
  // Set only by the test that asks whether the menu was already open at Popup; where it is null,
  // menu_was_showing_at_popup_ stays false.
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

TEST_F(QtMenuTest, RightClickPopsUpTheMenuAfterPopupWithItsCheckMarks) {
  Owned<ControlWidget> widget(probe_.control);
  widget_ = widget.get();
  ShowInWindow(widget.get(), 100, 100);
  Click(widget.get(), 20, 20, 3);
  QMenu* menu = OpenedMenu(*widget);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(popups_, 1);
  EXPECT_FALSE(menu_was_showing_at_popup_) << "Popup must come before the menu shows";
  // The right click is reported as a MouseClick as well as opening the menu.
  ASSERT_EQ(probe_.clicks.size(), 1u);
  EXPECT_EQ(probe_.clicks[0].Button, MouseButtons::Right);
  const auto actions = menu->actions();
  ASSERT_EQ(actions.size(), 3);
  const char* texts[] = {"one", "two", "three"};
  for (int i = 0; i < actions.size(); ++i) {
    EXPECT_EQ(actions[i]->text().toStdString(), texts[i]);
    EXPECT_TRUE(actions[i]->isCheckable()) << texts[i];
    // Only "two" is checked, as the Popup handler set it, so the marks were read after the handler
    // ran.
    EXPECT_EQ(actions[i]->isChecked(), i == 1) << texts[i];
  }
  // It opens where the pointer is.
  const QPoint pointer = widget->mapToGlobal(QPoint(20, 20));
  // manhattanLength is |dx| + |dy|: an offset of (1, 1) passes, while (2, 1) gives 3 and fails.
  EXPECT_LE((menu->geometry().topLeft() - pointer).manhattanLength(), 2);
  // QAction's setChecked emits toggled but not triggered, and only a real pick may raise Click.
  EXPECT_TRUE(picked_.empty()) << "showing the marks must not pick an item";
}

TEST_F(QtMenuTest, PickingAnItemRaisesItsClickOnce) {
  Owned<ControlWidget> widget(probe_.control);
  ShowInWindow(widget.get(), 100, 100);
  Click(widget.get(), 20, 20, 3);
  QMenu* menu = OpenedMenu(*widget);
  ASSERT_NE(menu, nullptr);
  Pick(*menu, 2);
  ASSERT_TRUE(PumpUntil([&] { return !picked_.empty(); }));
  // Leaves room for a second Click from the same pick, which the comparison with a single "three"
  // would catch.
  PumpFor(std::chrono::milliseconds(50));
  EXPECT_EQ(picked_, std::vector<std::string>{"three"});
  EXPECT_EQ(widget->OpenMenu(), nullptr);
}

TEST_F(QtMenuTest, APickIsDroppedWhenTheControlHasAnotherMenuByThen) {
  Owned<ControlWidget> widget(probe_.control);
  ShowInWindow(widget.get(), 100, 100);
  Click(widget.get(), 20, 20, 3);
  QMenu* menu = OpenedMenu(*widget);
  ASSERT_NE(menu, nullptr);
  host::ContextMenu other({});
  // The menu on screen was built from menu_, so a pick from it now belongs to a menu the control
  // no longer has.
  probe_.control.ContextMenu(&other);
  Pick(*menu, 0);
  // That nothing happens cannot be waited for as a condition, so the test runs the loop for a
  // fixed time.
  PumpFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(picked_.empty());
  // The local menu is about to be destroyed, so the control is pointed back at the one the fixture
  // owns.
  probe_.control.ContextMenu(menu_.get());
}

TEST_F(QtMenuTest, DisposingTheControlClosesItsMenu) {
  Owned<ControlWidget> widget(probe_.control);
  ShowInWindow(widget.get(), 100, 100);
  Click(widget.get(), 20, 20, 3);
  ASSERT_NE(OpenedMenu(*widget), nullptr);
  probe_.control.Dispose();
  // Checked before the loop runs again: the menu must be gone when Dispose returns, not at some
  // later event.
  EXPECT_EQ(widget->OpenMenu(), nullptr);
  PumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(picked_.empty());
}

TEST_F(QtBackendTest, TimersTickOnTheLoopUntilStopped) {
  // The second timer measures time on the same loop. It starts only after the first has stopped,
  // and its five ticks of 10 ms show that the loop ran long enough for a stray tick.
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
  ASSERT_TRUE(PumpUntil([&] { return clock_ticks >= 5; }));
  EXPECT_EQ(ticks, stopped_at) << "a stopped timer ticked";
}

TEST_F(QtBackendTest, ANewIntervalRestartsARunningTimer) {
  host::Timer timer;
  int ticks = 0;
  host::Delegate<void(host::Timer&, const host::EventArgs&)> count([&](host::Timer&, const host::EventArgs&) { ++ticks; });
  timer.Tick += count;
  timer.Interval(10000);
  timer.Start();
  PumpFor(std::chrono::milliseconds(30));
  // The old interval of 10 seconds is far beyond the 2-second limit below, so ticks in time prove
  // that the new interval took effect on the running timer. Waiting for two shows that it also
  // repeats.
  timer.Interval(10);
  EXPECT_TRUE(PumpUntil([&] { return ticks >= 2; }, std::chrono::seconds(2)));
}

TEST_F(QtBackendTest, ATickMayStopItsTimerOrDestroyAnother) {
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
    // Does its work on the first tick; on later ones the pointer is already empty and reset does
    // nothing.
    doomed.reset();
  });
  stopping.Tick += stop_self;
  doomed->Tick += count_doomed;
  clock.Tick += destroy_other;
  // All three share one interval, so the order of their first ticks follows from the order in
  // which they are started.
  for (host::Timer* t : {&stopping, doomed.get(), &clock}) t->Interval(5);
  // The clock is started first, so its Tick comes before the doomed timer's first.
  clock.Start();
  doomed->Start();
  stopping.Start();
  ASSERT_TRUE(PumpUntil([&] { return clock_ticks >= 5; }));
  EXPECT_EQ(stopping_ticks, 1);
  EXPECT_EQ(doomed_ticks, 0) << "a destroyed timer ticked";
}

TEST_F(QtBackendTest, ATickMayDestroyItsOwnTimer) {
  auto timer = std::make_unique<host::Timer>();
  host::Timer clock;
  int ticks = 0, clock_ticks = 0;
  host::Delegate<void(host::Timer&, const host::EventArgs&)> destroy_self([&](host::Timer&, const host::EventArgs&) {
    ++ticks;
    // The timer goes while its own Tick is still being raised, so the backend must not touch it
    // once the handler returns. The clock's further ticks show that the loop carries on.
    timer.reset();
  });
  host::Delegate<void(host::Timer&, const host::EventArgs&)> count([&](host::Timer&, const host::EventArgs&) { ++clock_ticks; });
  timer->Tick += destroy_self;
  clock.Tick += count;
  timer->Interval(5);
  clock.Interval(5);
  timer->Start();
  clock.Start();
  ASSERT_TRUE(PumpUntil([&] { return clock_ticks >= 5; }));
  EXPECT_EQ(ticks, 1);
}

// Hidden, or minimised as far as Qt knows: the control's timer goes on, no frame is painted.
TEST_F(QtBackendTest, AWindowNotShowingPaintsNothingWhileTimersTick) {
  for (const char* how : {"hidden", "minimised"}) {
    // A fresh probe for each round, so the frame counts start at zero and nothing carries over
    // from the hidden window to the minimised one.
    Probe probe;
    Owned<ControlWidget> widget(probe.control);
    QWidget* window = ShowInWindow(widget.get(), 60, 60);
    ASSERT_TRUE(PumpUntil([&] { return probe.paints > 0; })) << how;
    host::Timer timer;
    int ticks = 0;
    host::Delegate<void(host::Timer&, const host::EventArgs&)> refresh([&](host::Timer&, const host::EventArgs&) {
      ++ticks;
      // Asks for a frame at each tick, so a count that stands still is due to the window's state
      // and not to a lack of requests.
      probe.control.Invalidate();
    });
    timer.Tick += refresh;
    timer.Interval(10);
    timer.Start();
    const bool hide = std::string(how) == "hidden";
    if (hide)
      window->hide();
    else
      window->setWindowState(Qt::WindowMinimized);
    // A frame queued before the window went away may still be painted, so the count is taken after
    // this pause.
    PumpFor(std::chrono::milliseconds(30));
    const int paints = probe.paints;
    ASSERT_TRUE(PumpUntil([&] { return ticks >= 10; })) << how;
    EXPECT_EQ(probe.paints, paints) << "painted while " << how;
    if (hide)
      window->show();
    else
      window->setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(PumpUntil([&] { return probe.paints > paints; })) << "no paint once shown again after " << how;
  }
}

TEST_F(QtBackendTest, ExceptionsFromHandlersComeOutOfTheLoop) {
  Owned<ControlWidget> widget(probe_.control);
  host::Delegate<void(UserControl&, host::PaintEventArgs&)> fail(
      [](UserControl&, host::PaintEventArgs&) { throw std::runtime_error("paint failed"); });
  probe_.control.Paint += fail;
  widget->show();
  // The five seconds are only a limit, as the first paint ends the pumping with its exception.
  EXPECT_THROW(PumpFor(std::chrono::seconds(5)), std::runtime_error) << "Iterate rethrows a Paint handler's exception";
  // Without this, a later frame would throw "paint failed" in the middle of the timer checks
  // below.
  probe_.control.Paint -= fail;

  host::Timer timer;
  host::Delegate<void(host::Timer&, const host::EventArgs&)> tick_fail([&](host::Timer& t, const host::EventArgs&) {
    // Stopping before the throw means one exception for each Start, which is why the timer is
    // started again for the second part.
    t.Stop();
    throw std::runtime_error("tick failed");
  });
  timer.Tick += tick_fail;
  timer.Interval(5);
  timer.Start();
  EXPECT_THROW(loop_->Run(), std::runtime_error) << "Run returns on a handler's exception";

  // A program that runs QApplication::exec itself: exec returns, the next Iterate throws.
  timer.Start();
  QTimer guard;  // ends exec should the failure not
  guard.setSingleShot(true);
  // Exits with 0, which differs from EXIT_FAILURE, so a run that the guard had to end fails the
  // check below.
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(0); });
  guard.start(5000);
  // The exception cannot pass through Qt's own exec, so the exit code reports the failure and the
  // exception is kept for the next call to Iterate.
  EXPECT_EQ(QApplication::exec(), EXIT_FAILURE);
  EXPECT_THROW(loop_->Iterate(false), std::runtime_error);
}

TEST_F(QtBackendTest, QuitEndsRun) {
  // Fires from inside the loop, so Quit is called while Run is under way and not before it.
  QTimer later;
  later.setSingleShot(true);
  QObject::connect(&later, &QTimer::timeout, [&] { loop_->Quit(); });
  later.start(10);
  loop_->Run();
}

TEST_F(QtBackendTest, RunEndsWhenTheLastWindowCloses) {
  Owned<ControlWidget> widget(probe_.control);
  QWidget* window = ShowInWindow(widget.get(), 40, 40);
  // This setting belongs to the whole application, so it is set back to false after Run to keep it
  // from reaching the tests that follow.
  QApplication::setQuitOnLastWindowClosed(true);
  QTimer later, guard;
  later.setSingleShot(true);
  guard.setSingleShot(true);
  bool timed_out = false;
  QObject::connect(&later, &QTimer::timeout, [&] { window->close(); });
  QObject::connect(&guard, &QTimer::timeout, [&] {
    // Ends Run after five seconds and notes it, which turns a loop that would go on for ever into
    // a failed expectation.
    timed_out = true;
    loop_->Quit();
  });
  later.start(20);
  guard.start(5000);
  loop_->Run();
  QApplication::setQuitOnLastWindowClosed(false);
  EXPECT_FALSE(timed_out) << "Run went on after the last window closed";
}

TEST_F(QtBackendTest, TheWidgetMayBeDestroyedFirst) {
  // Held by pointer so that the window can be destroyed in the middle of the test. It is the
  // widget's Qt parent and deletes it as a child.
  auto window = std::make_unique<Owned<QWidget>>();
  Owned<ControlWidget> widget(probe_.control, window->get());
  window->get()->resize(40, 40);
  window->get()->show();
  ASSERT_TRUE(PumpUntil([&] { return probe_.paints > 0; }));
  window.reset();
  // The holder notices that Qt has deleted the widget, so it gives null and will not delete it a
  // second time.
  EXPECT_EQ(widget.get(), nullptr) << "the window took its child along";
  probe_.control.Invalidate();  // reaches no widget
  PumpFor(std::chrono::milliseconds(30));
  // The control is free for another widget.
  Owned<ControlWidget> again(probe_.control);
  ShowInWindow(again.get(), 40, 40);
  const int paints = probe_.paints;
  probe_.control.Invalidate();
  EXPECT_TRUE(PumpUntil([&] { return probe_.paints > paints; }));
}

TEST_F(QtBackendTest, TheControlMayGoFirst) {
  // The first round disposes of the control and keeps the probe; the second destroys the probe
  // with the control in it. The widget has to let go of the control in both.
  for (bool destroy : {false, true}) {
    auto probe = std::make_unique<Probe>();
    Owned<ControlWidget> widget(probe->control);
    ShowInWindow(widget.get(), 40, 40);
    ASSERT_TRUE(PumpUntil([&] { return probe->paints > 0; }));
    if (destroy)
      probe.reset();
    else
      probe->control.Dispose();
    EXPECT_EQ(widget->Control(), nullptr);
    // The widget stays, blank: it shows its palette, not the control's last frame.
    const QColor blank = widget->palette().window().color();
    const Screenshot shot = ShownWith(widget.get(), Rgb{blank.red(), blank.green(), blank.blue()});
    // This point lies inside the square the probe painted, so red here would mean the last frame
    // was still showing.
    const QPoint o = OnScreen(widget.get(), 6, 6);
    EXPECT_NE(shot.At(o.x(), o.y()), (Rgb{200, 0, 0})) << (destroy ? "destroyed" : "disposed");
    // Empty in the round that destroyed the probe, where there is no control left to invalidate.
    if (probe) {
      probe->control.Invalidate();
      PumpFor(std::chrono::milliseconds(30));
      // Exactly one frame is expected: the one before Dispose, and none for the Invalidate after
      // it.
      EXPECT_EQ(probe->paints, 1) << "a disposed control was painted";
    }
  }
}

TEST_F(QtBackendTest, TheLoopMayGoBeforeTheWidget) {
  Owned<ControlWidget> widget(probe_.control);
  ShowInWindow(widget.get(), 40, 40);
  ASSERT_TRUE(PumpUntil([&] { return probe_.paints > 0; }));
  // Destroying the loop also parts the widget from its control, though both are still alive.
  loop_.reset();
  EXPECT_EQ(widget->Control(), nullptr);
  probe_.control.Invalidate();  // no loop: nothing happens
  // A plain Qt repaint, run by Qt's own processEvents now that loop_ is gone: the widget must cope
  // with having neither loop nor control.
  widget->update();
  QCoreApplication::processEvents();
}

TEST_F(QtBackendTest, AWidgetNeedsTheQtLoopAndOneControlHasOneWidget) {
  {
    // The block ends this widget's life before the later checks, so that they fail for want of a
    // loop and not because the control is already taken.
    Owned<ControlWidget> widget(probe_.control);
    EXPECT_THROW(ControlWidget second(probe_.control), std::logic_error);
  }
  {
    UserControl disposed;
    disposed.Dispose();
    EXPECT_THROW(ControlWidget none(disposed), std::logic_error);
  }
  loop_.reset();
  EXPECT_THROW(ControlWidget none(probe_.control), std::logic_error);
  // With a message loop of another kind in place the constructor still throws, so it is the Qt
  // loop that counts and not just any loop.
  host::headless::MessageLoop headless;
  EXPECT_THROW(ControlWidget wrong(probe_.control), std::logic_error);
}

}  // namespace
}  // namespace ZembraFunctions::testing
