// What is particular to the headless message loop: its virtual clock, its repaint passes and
// frames, its simulated clicks and menus. What every backend does is in the backends' table
// (headless_conformance_test.cpp).
#include <ZembraFunctions/host/headless.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <ZembraFunctions/host/toolkit.h>

namespace ZembraFunctions::host {
namespace {

using headless::MessageLoop;

// A control that paints one opaque square and records what happens to it.
class Probe : public UserControl {
 public:
  // Borrowed, not owned: the vector must outlive the probe, since the handlers write through this
  // pointer.
  std::vector<std::string>* journal;
  explicit Probe(std::vector<std::string>* j) : journal(j) {
    Paint += Delegate<void(UserControl&, PaintEventArgs&)>([this](UserControl&, PaintEventArgs& e) {
      journal->push_back("paint");
      SolidBrush brush(Color::FromArgb(255, 0, 0));
      e.Graphics().FillRectangle(brush, 1, 1, 2, 2);
      // Runs after the entry is logged and the square is filled, so a hook that throws leaves a
      // paint that was begun and partly drawn.
      if (on_paint) on_paint();
    });
    MouseClick += Delegate<void(UserControl&, const MouseEventArgs&)>([this](UserControl&, const MouseEventArgs& e) {
      journal->push_back(e.Button == MouseButtons::Left ? "left click" : "other click");
    });
  }
  // May be empty, in which case the paint ends after the square. Tests replace it between paints
  // to throw or to call back into the loop.
  std::function<void()> on_paint;
};

class HeadlessTest : public ::testing::Test {
 protected:
  // Made before each test's body and destroyed after the body's locals, so the controls, timers
  // and menus of a test go while the loop still exists.
  MessageLoop loop;
  std::vector<std::string> log;
};

// The fixture's loop is already the current one, so constructing a second must throw.
TEST_F(HeadlessTest, OneLoopPerProcess) {
  EXPECT_EQ(host::MessageLoop::Current(), &loop);
  EXPECT_THROW(MessageLoop second, std::logic_error);
}

TEST_F(HeadlessTest, NewControlHasTheToolkitDefaults) {
  UserControl control;
  EXPECT_EQ(control.Width(), 150);
  EXPECT_EQ(control.Height(), 150);
  EXPECT_EQ(control.ForeColor(), Color::FromArgb(255, 0, 0, 0));
  EXPECT_EQ(control.BackColor(), Color::FromArgb(255, 240, 240, 240));
  EXPECT_EQ(control.ContextMenu(), nullptr);
}

TEST_F(HeadlessTest, TicksArriveInOrderDueAndOnlyWhileEnabled) {
  Timer fast, slow;
  fast.Interval(30);
  slow.Interval(50);
  fast.Tick += Delegate<void(Timer&, const EventArgs&)>(
      [&](Timer&, const EventArgs&) { log.push_back("fast " + std::to_string(loop.Now())); });
  slow.Tick += Delegate<void(Timer&, const EventArgs&)>(
      [&](Timer&, const EventArgs&) { log.push_back("slow " + std::to_string(loop.Now())); });
  // Slow is started before fast although it was declared later; that order decides the tie at 150.
  slow.Start();
  fast.Start();
  loop.AdvanceClock(149);
  // At 150 both are due; the one started first comes first.
  loop.AdvanceClock(1);
  // The multiples of 30 and 50 interleave up to 120. At 150 both fall due, and slow comes first
  // because it was started first, not because of its interval.
  EXPECT_EQ(log, (std::vector<std::string>{"fast 30", "slow 50", "fast 60", "fast 90", "slow 100", "fast 120",
                                           "slow 150", "fast 150"}));
  EXPECT_EQ(loop.Now(), 150);
  log.clear();
  fast.Stop();
  loop.AdvanceClock(100);
  // With fast stopped, the clock goes from 150 to 250 and only slow's multiples of 50 remain.
  EXPECT_EQ(log, (std::vector<std::string>{"slow 200", "slow 250"}));
}

// Both timers fall due at 10, and stopper, started first, ticks first. It destroys doomed while
// that timer's own tick is due at the same moment, so the loop must look again at what is still
// alive before each tick rather than work from a list taken earlier.
TEST_F(HeadlessTest, ATimerStoppedOrDestroyedInsideATickNeverTicksAgain) {
  auto doomed = std::make_unique<Timer>();
  Timer stopper;
  int doomed_ticks = 0;
  doomed->Interval(10);
  doomed->Tick += Delegate<void(Timer&, const EventArgs&)>([&](Timer&, const EventArgs&) { ++doomed_ticks; });
  stopper.Interval(10);
  stopper.Tick += Delegate<void(Timer&, const EventArgs&)>([&](Timer& self, const EventArgs&) {
    doomed.reset();
    self.Stop();
  });
  stopper.Start();
  doomed->Start();
  // A hundred intervals long, so a tick that was merely postponed would still be counted.
  loop.AdvanceClock(1000);
  EXPECT_EQ(doomed_ticks, 0);
}

TEST_F(HeadlessTest, ATimerMayDestroyItselfInItsOwnTick) {
  auto timer = std::make_unique<Timer>();
  int later_handler_calls = 0;
  timer->Interval(10);
  // The captured unique_ptr is the timer's only owner, so this destroys the Timer while its Tick
  // event is still being raised.
  timer->Tick += Delegate<void(Timer&, const EventArgs&)>([&](Timer&, const EventArgs&) { timer.reset(); });
  // Already in the list when the tick began, so it still runs.
  timer->Tick +=
      Delegate<void(Timer&, const EventArgs&)>([&](Timer&, const EventArgs&) { ++later_handler_calls; });
  timer->Start();
  loop.AdvanceClock(100);
  EXPECT_EQ(timer, nullptr);
  // One call, though the clock passed ten intervals: the handler list finishes the tick at 10 and
  // no later tick comes.
  EXPECT_EQ(later_handler_calls, 1);
}

// The refused value leaves the interval untouched, so the default of 100 is read back.
TEST_F(HeadlessTest, IntervalBelowOneIsRefused) {
  Timer timer;
  EXPECT_THROW(timer.Interval(0), std::out_of_range);
  EXPECT_EQ(timer.Interval(), 100);
}

// Two requests before a pass merge into one paint, and the pass uses up the request, so the next
// one has nothing to do. The count returned is of controls repainted.
TEST_F(HeadlessTest, InvalidateRepaintsLaterNotInsideTheCall) {
  Probe probe(&log);
  probe.Invalidate();
  probe.Invalidate();
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(loop.IsInvalidated(probe));
  EXPECT_EQ(loop.RunPendingRepaints(), 1);
  EXPECT_EQ(log, std::vector<std::string>{"paint"});
  EXPECT_EQ(loop.RunPendingRepaints(), 0);
}

// An animation asks for its next frame from its paint: that frame waits for the next
// pass instead of keeping this one going for ever.
TEST_F(HeadlessTest, APaintThatInvalidatesItsControlIsRepaintedOnTheNextPass) {
  Probe animated(&log), still(&log);
  int frames = 0;
  // Added after the Probe's own Paint handler, and it asks for another repaint while the current
  // one is still running.
  const Delegate<void(UserControl&, PaintEventArgs&)> next_frame([&](UserControl& c, PaintEventArgs&) {
    ++frames;
    c.Invalidate();
  });
  animated.Paint += next_frame;
  animated.Invalidate();
  still.Invalidate();
  // Both controls are painted once. The request made during the paint stays pending for animated
  // alone, which is why the next pass counts 1.
  EXPECT_EQ(loop.RunPendingRepaints(), 2);
  EXPECT_EQ(frames, 1);
  EXPECT_TRUE(loop.IsInvalidated(animated));
  EXPECT_FALSE(loop.IsInvalidated(still));
  EXPECT_EQ(loop.RunPendingRepaints(), 1);
  EXPECT_EQ(frames, 2);
}

// The 4 by 4 frame holds a 2 by 2 square from (1, 1), so it covers 1 and 2 on each axis. Pixels
// (0, 0) and (3, 3) lie just outside it and must show the background.
TEST_F(HeadlessTest, RepaintClearsToTheBackgroundThenPresentsThePaint) {
  Probe probe(&log);
  probe.Width(4);
  probe.Height(4);
  probe.BackColor(Color::FromArgb(0, 0, 255));
  const Image& frame = loop.Render(probe);
  ASSERT_EQ(frame.Width(), 4);
  EXPECT_EQ(frame.Pixel(0, 0), Color::FromArgb(0, 0, 255));
  EXPECT_EQ(frame.Pixel(1, 1), Color::FromArgb(255, 0, 0));
  EXPECT_EQ(frame.Pixel(2, 2), Color::FromArgb(255, 0, 0));
  EXPECT_EQ(frame.Pixel(3, 3), Color::FromArgb(0, 0, 255));
  // Compares addresses: Render returns the very image the loop keeps as the control's presented
  // frame, not a copy.
  EXPECT_EQ(loop.Presented(probe), &frame);

  const auto path = std::filesystem::path(ZF_TEST_OUTPUT_DIR) / "headless_frame.png";
  // SavePng is shown below to throw for a directory that doesn't exist, so the output directory is
  // made first.
  std::filesystem::create_directories(path.parent_path());
  frame.SavePng(path.string());
  EXPECT_GT(std::filesystem::file_size(path), 0u);
  EXPECT_THROW(frame.SavePng("/nonexistent-dir/frame.png"), std::runtime_error);
}

// The first Render leaves a good frame. The second throws after the square was drawn on a green
// background, and the exception reaches the caller of Render. Pixel (0, 0) must still have the
// first frame's colour, not green.
TEST_F(HeadlessTest, AFailingPaintPresentsNothing) {
  Probe probe(&log);
  probe.Width(4);
  probe.Height(4);
  loop.Render(probe);
  probe.BackColor(Color::FromArgb(0, 255, 0));
  probe.on_paint = [] { throw std::out_of_range("short array"); };
  EXPECT_THROW(loop.Render(probe), std::out_of_range);
  EXPECT_EQ(loop.Presented(probe)->Pixel(0, 0), Color::Control);
}

// The refusal is thrown inside the Paint handler and passes out through Render. The second Render
// checks that the loop doesn't go on believing a paint is running after that exception.
TEST_F(HeadlessTest, TheClockCannotMoveInsideAPaint) {
  Probe probe(&log);
  probe.on_paint = [&] { loop.AdvanceClock(100); };
  EXPECT_THROW(loop.Render(probe), std::logic_error);
  probe.on_paint = nullptr;
  EXPECT_NO_THROW(loop.Render(probe));
}

TEST_F(HeadlessTest, RightClickRaisesPopupThenOpensTheMenu) {
  Probe probe(&log);
  std::vector<std::unique_ptr<MenuItem>> items;
  items.push_back(std::make_unique<MenuItem>("one"));
  items.push_back(std::make_unique<MenuItem>("two"));
  ContextMenu menu(std::move(items));
  // Checks an item from within Popup, as a program that refreshes its marks just before the menu
  // shows would do.
  menu.Popup += Delegate<void(ContextMenu&, const EventArgs&)>([&](ContextMenu& m, const EventArgs&) {
    log.push_back("popup");
    m.MenuItems()[1]->Checked(true);
  });
  menu.MenuItems()[1]->Click += Delegate<void(MenuItem&, const EventArgs&)>(
      [&](MenuItem& item, const EventArgs&) { log.push_back("picked " + item.Text()); });

  loop.Click(probe, MouseButtons::Right, 5, 5);  // no menu attached yet
  EXPECT_EQ(loop.OpenMenu(), nullptr);
  probe.ContextMenu(&menu);
  loop.Click(probe, MouseButtons::Left, 5, 5);
  EXPECT_EQ(loop.OpenMenu(), nullptr);
  loop.Click(probe, MouseButtons::Right, 5, 5);
  ASSERT_EQ(loop.OpenMenu(), &menu);
  EXPECT_TRUE(menu.MenuItems()[1]->Checked());
  // An index past the two items throws but leaves the menu open, as the valid pick after it needs.
  EXPECT_THROW(loop.PickMenuItem(2), std::out_of_range);
  loop.PickMenuItem(1);
  EXPECT_EQ(loop.OpenMenu(), nullptr);
  // MouseClick is raised for each of the three clicks, and the right click's comes before Popup.
  // The first right click has no popup entry because no menu was attached.
  EXPECT_EQ(log, (std::vector<std::string>{"other click", "left click", "other click", "popup", "picked two"}));
  // Picking closed the menu, so another pick is a logic_error even though index 0 exists.
  EXPECT_THROW(loop.PickMenuItem(0), std::logic_error);
}

// The control goes with its repaint still pending; the pass must drop that request rather than
// reach for a destroyed object.
TEST_F(HeadlessTest, ADestroyedControlIsForgotten) {
  auto probe = std::make_unique<Probe>(&log);
  probe->Invalidate();
  probe.reset();
  EXPECT_EQ(loop.RunPendingRepaints(), 0);
}

// A pending repaint is dropped at Dispose, and a second Dispose does no harm. Asking for a Render
// outright is an error, whereas the pass just skips the control.
TEST_F(HeadlessTest, ADisposedControlIsNotPainted) {
  Probe probe(&log);
  probe.Invalidate();
  probe.Dispose();
  probe.Dispose();
  EXPECT_EQ(loop.RunPendingRepaints(), 0);
  EXPECT_THROW(loop.Render(probe), std::logic_error);
  EXPECT_TRUE(log.empty());
}


// Compares the loop with a plain model: every due time is listed, sorted by time and then by start
// order. With 300 timers and only 97 possible intervals, some must share one, so ties are certain.
TEST_F(HeadlessTest, ManyTimersTickInOrderDueWhateverTheirIntervals) {
  constexpr int kTimers = 300, kTime = 2000;
  // A fixed seed keeps the intervals the same from run to run.
  std::mt19937 random(7);
  std::vector<std::unique_ptr<Timer>> timers;
  std::vector<std::pair<std::int64_t, int>> ticks, expected;
  for (int i = 0; i < kTimers; ++i) {
    auto timer = std::make_unique<Timer>();
    const int interval = 1 + static_cast<int>(random() % 97);
    timer->Interval(interval);
    timer->Tick += Delegate<void(Timer&, const EventArgs&)>(
        [&, i](Timer&, const EventArgs&) { ticks.emplace_back(loop.Now(), i); });
    timers.push_back(std::move(timer));
    // All timers start at clock 0, so the due times are the multiples of the interval up to and
    // including 2000. An interval of 97 gives 97, 194 and so on to 1940.
    for (int at = interval; at <= kTime; at += interval) expected.emplace_back(at, i);
  }
  // Started in a shuffled order: at the same moment, the one started first ticks first.
  std::vector<int> start_order(kTimers);
  for (int i = 0; i < kTimers; ++i) start_order[i] = i;
  std::shuffle(start_order.begin(), start_order.end(), random);
  std::vector<int> rank(kTimers);
  for (int k = 0; k < kTimers; ++k) {
    // Inverts the shuffled order: start_order maps a position to a timer, rank maps a timer to its
    // position. If timer 5 is started third, rank[5] is 2.
    rank[start_order[k]] = k;
    timers[start_order[k]]->Start();
  }
  // No two entries compare equal, since a timer has one entry per moment and ranks are distinct,
  // so the sorted order is fully determined.
  std::sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : rank[a.second] < rank[b.second];
  });
  // Eight steps of 250 reach 2000. Most intervals don't divide 250, so ticks must keep their due
  // times across separate calls.
  for (int step = 0; step < kTime; step += 250) loop.AdvanceClock(250);
  EXPECT_EQ(ticks, expected);
}

TEST_F(HeadlessTest, TheClockReadsEachTicksTimeAndEndsWhereItWasMoved) {
  Timer timer;
  timer.Interval(30);
  std::vector<std::int64_t> seen;
  timer.Tick += Delegate<void(Timer&, const EventArgs&)>([&](Timer&, const EventArgs&) { seen.push_back(loop.Now()); });
  timer.Start();
  loop.AdvanceClock(100);
  EXPECT_EQ(seen, (std::vector<std::int64_t>{30, 60, 90}));
  // The clock ends at the 100 asked for, not at the last tick's 90.
  EXPECT_EQ(loop.Now(), 100);
  // A negative step is refused before anything changes, so the clock still reads 100.
  EXPECT_THROW(loop.AdvanceClock(-1), std::invalid_argument);
  EXPECT_EQ(loop.Now(), 100);
}

// A Tick never comes while another handler runs, so no handler the loop raises may move the clock.
TEST_F(HeadlessTest, TheClockCannotMoveInsideAnyHandlerTheLoopRaises) {
  Probe probe(&log);
  std::vector<std::unique_ptr<MenuItem>> items;
  items.push_back(std::make_unique<MenuItem>("one"));
  ContextMenu menu(std::move(items));
  probe.ContextMenu(&menu);
  Timer timer;
  timer.Interval(10);
  std::vector<std::string> refused;
  // Catches the refusal inside the handler, so that the handler ends normally and the loop carries
  // on to the next one. The clock is compared as well, because a call that threw after moving it
  // would be just as wrong.
  auto try_to_move = [&](const char* where) {
    const std::int64_t before = loop.Now();
    try {
      loop.AdvanceClock(1000);
    } catch (const std::logic_error&) {
      refused.push_back(where);
    }
    EXPECT_EQ(loop.Now(), before) << "the clock moved inside " << where;
  };
  timer.Tick += Delegate<void(Timer&, const EventArgs&)>([&](Timer& t, const EventArgs&) {
    // Stopped first, so this timer adds a single entry to the list.
    t.Stop();
    try_to_move("Tick");
  });
  probe.MouseClick += Delegate<void(UserControl&, const MouseEventArgs&)>(
      [&](UserControl&, const MouseEventArgs&) { try_to_move("MouseClick"); });
  menu.Popup += Delegate<void(ContextMenu&, const EventArgs&)>([&](ContextMenu&, const EventArgs&) { try_to_move("Popup"); });
  menu.MenuItems()[0]->Click +=
      Delegate<void(MenuItem&, const EventArgs&)>([&](MenuItem&, const EventArgs&) { try_to_move("Click"); });
  probe.on_paint = [&] { try_to_move("Paint"); };
  timer.Start();
  loop.AdvanceClock(10);
  // One right click raises both MouseClick and Popup, and leaves the menu open for the pick on the
  // next line.
  loop.Click(probe, MouseButtons::Right, 1, 1);
  loop.PickMenuItem(0);
  loop.Render(probe);
  // The handlers appear in the order they were raised; a missing name means the loop let the clock
  // move there. The final time of 10 comes from the one permitted AdvanceClock.
  EXPECT_EQ(refused, (std::vector<std::string>{"Tick", "MouseClick", "Popup", "Click", "Paint"}));
  EXPECT_EQ(loop.Now(), 10);
}

// The last due time is exactly the greatest int64 value, and the other would be one past it, so
// computing it as a plain sum would overflow.
TEST_F(HeadlessTest, TheClockEndsAtInt64MaxAndATickDuePastItNeverComes) {
  constexpr std::int64_t kEnd = std::numeric_limits<std::int64_t>::max();
  Timer last, never;
  std::vector<std::string> ticks;
  last.Interval(5);
  never.Interval(6);
  last.Tick += Delegate<void(Timer&, const EventArgs&)>([&](Timer&, const EventArgs&) { ticks.push_back("last"); });
  never.Tick += Delegate<void(Timer&, const EventArgs&)>([&](Timer&, const EventArgs&) { ticks.push_back("never"); });
  // Moved before either timer starts; with them running, this step would have to raise an enormous
  // number of ticks.
  loop.AdvanceClock(kEnd - 5);
  last.Start();   // due at the very end
  never.Start();  // due past it
  loop.AdvanceClock(5);
  EXPECT_EQ(loop.Now(), kEnd);
  EXPECT_EQ(ticks, std::vector<std::string>{"last"});
  // At the end of its range the clock refuses even 1 and stays put, while the zero step below is
  // still allowed and raises no tick again.
  EXPECT_THROW(loop.AdvanceClock(1), std::overflow_error);
  EXPECT_EQ(loop.Now(), kEnd);
  loop.AdvanceClock(0);
  EXPECT_EQ(ticks, std::vector<std::string>{"last"});
  EXPECT_TRUE(last.Enabled()) << "a timer whose next Tick cannot come is still enabled";
}

// The menu is detached before it is destroyed, and detaching it must make the loop let go of it;
// otherwise OpenMenu would return a dangling pointer.
TEST_F(HeadlessTest, AMenuTakenFromItsControlWhileOpenIsClosed) {
  Probe probe(&log);
  std::vector<std::unique_ptr<MenuItem>> items;
  items.push_back(std::make_unique<MenuItem>("one"));
  auto menu = std::make_unique<ContextMenu>(std::move(items));
  probe.ContextMenu(menu.get());
  loop.Click(probe, MouseButtons::Right, 1, 1);
  ASSERT_EQ(loop.OpenMenu(), menu.get());
  probe.ContextMenu(nullptr);
  menu.reset();
  EXPECT_EQ(loop.OpenMenu(), nullptr);
  EXPECT_THROW(loop.PickMenuItem(0), std::logic_error);
}

// Unlike Render, which throws for a disposed control, a click on one is silently ignored.
TEST_F(HeadlessTest, ADisposedControlIsDeafToClicks) {
  Probe probe(&log);
  probe.Dispose();
  loop.Click(probe, MouseButtons::Left, 1, 1);
  EXPECT_TRUE(log.empty());
}

// Timers outlive loops: a new loop runs them once they are started again.
TEST(HeadlessTimerTest, ATimerLeftEnabledWhenItsLoopGoesStartsOnTheNextLoop) {
  Timer timer;
  timer.Interval(10);
  int ticks = 0;
  timer.Tick += Delegate<void(Timer&, const EventArgs&)>([&](Timer&, const EventArgs&) { ++ticks; });
  {
    // Scoped so that the first loop is gone before the second is made, as only one may exist at a
    // time. The timer is declared outside and survives it.
    MessageLoop first;
    timer.Start();
    first.AdvanceClock(10);
  }
  EXPECT_EQ(ticks, 1);
  // The loop's end switches the timer off, so the Start below is a real start and not a call on a
  // timer that already counts as running.
  EXPECT_FALSE(timer.Enabled()) << "the loop went, yet the timer reports it runs";
  MessageLoop second;
  timer.Start();
  second.AdvanceClock(10);
  EXPECT_EQ(ticks, 2) << "the timer did not start on the next loop";
}

// Uses no fixture, because the first Start must happen while no loop exists.
TEST(HeadlessTimerTest, ATimerStartedWithoutALoopStartsWhenStartedAgainUnderOne) {
  Timer timer;
  timer.Interval(10);
  int ticks = 0;
  timer.Tick += Delegate<void(Timer&, const EventArgs&)>([&](Timer&, const EventArgs&) { ++ticks; });
  timer.Start();
  // Enabled is true though nothing can deliver a tick yet, so it tells that the timer was started,
  // not that a loop is serving it.
  EXPECT_TRUE(timer.Enabled());
  MessageLoop loop;
  loop.AdvanceClock(100);
  EXPECT_EQ(ticks, 0) << "started with no loop, it ticks only once started again";
  // Start has to take effect on a timer already enabled: it registers with the loop now, at 100,
  // and the first tick comes at 110.
  timer.Start();
  loop.AdvanceClock(10);
  EXPECT_EQ(ticks, 1);
}

}  // namespace
}  // namespace ZembraFunctions::host
