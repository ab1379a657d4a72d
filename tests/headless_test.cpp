// The headless message loop: virtual clock, repaints, frames, clicks and menus.
#include <ZembraFunctions/host/headless.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <ZembraFunctions/host/toolkit.h>

namespace ZembraFunctions::host {
namespace {

using headless::MessageLoop;

// A control that paints one opaque square and records what happens to it.
class Probe : public UserControl {
 public:
  // Not owned; it must outlive the probe, since both handlers write through it.
  std::vector<std::string>* journal;
  explicit Probe(std::vector<std::string>* j) : journal(j) {
    Paint += Delegate<void(UserControl&, PaintEventArgs&)>([this](UserControl&, PaintEventArgs& e) {
      // Journaled before any drawing, so a paint that later throws from on_paint still leaves its
      // entry.
      journal->push_back("paint");
      SolidBrush brush(Color::FromArgb(255, 0, 0));
      e.Graphics().FillRectangle(brush, 1, 1, 2, 2);
      if (on_paint) on_paint();
    });
    MouseClick += Delegate<void(UserControl&, const MouseEventArgs&)>([this](UserControl&, const MouseEventArgs& e) {
      journal->push_back(e.Button == MouseButtons::Left ? "left click" : "other click");
    });
  }
  // Optional hook, run after the square is drawn. An exception from it leaves through the Paint
  // handler.
  std::function<void()> on_paint;
};

class HeadlessTest : public ::testing::Test {
 protected:
  // Each test gets a new fixture and so a new loop, with its clock at 0. Controls and timers local
  // to a test are destroyed before it.
  MessageLoop loop;
  std::vector<std::string> log;
};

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

// Slow is started before fast although it is due later, so the order of the log shows whether due
// time or start order decides. Due time comes first: fast at 30, slow at 50.
TEST_F(HeadlessTest, TicksArriveInOrderDueAndOnlyWhileEnabled) {
  Timer fast, slow;
  fast.Interval(30);
  slow.Interval(50);
  fast.Tick += Delegate<void(Timer&, const EventArgs&)>(
      [&](Timer&, const EventArgs&) { log.push_back("fast " + std::to_string(loop.Now())); });
  slow.Tick += Delegate<void(Timer&, const EventArgs&)>(
      [&](Timer&, const EventArgs&) { log.push_back("slow " + std::to_string(loop.Now())); });
  slow.Start();
  fast.Start();
  // One long step still delivers every tick on the way, and Now() inside a handler gives that
  // tick's due time, not 149.
  loop.AdvanceClock(149);
  // At 150 both are due; the one started first comes first.
  loop.AdvanceClock(1);
  EXPECT_EQ(log, (std::vector<std::string>{"fast 30", "slow 50", "fast 60", "fast 90", "slow 100", "fast 120",
                                           "slow 150", "fast 150"}));
  EXPECT_EQ(loop.Now(), 150);
  log.clear();
  fast.Stop();
  // The clock goes from 150 to 250 and the end point counts, so slow ticks at 200 and at 250.
  loop.AdvanceClock(100);
  EXPECT_EQ(log, (std::vector<std::string>{"slow 200", "slow 250"}));
}

// Both timers are due at 10. The stopper ticks first and destroys the other one, whose tick for
// the same moment must then be dropped.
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
  // The stopper has to start first: with equal due times the other order would let doomed tick
  // once before it is destroyed.
  stopper.Start();
  doomed->Start();
  loop.AdvanceClock(1000);
  EXPECT_EQ(doomed_ticks, 0);
}

TEST_F(HeadlessTest, ATimerMayDestroyItselfInItsOwnTick) {
  auto timer = std::make_unique<Timer>();
  int later_handler_calls = 0;
  timer->Interval(10);
  // Frees the timer while its own Tick is still being raised, so the loop and the event must not
  // touch the timer afterwards.
  timer->Tick += Delegate<void(Timer&, const EventArgs&)>([&](Timer&, const EventArgs&) { timer.reset(); });
  // Already in the list when the tick began, so it still runs.
  timer->Tick +=
      Delegate<void(Timer&, const EventArgs&)>([&](Timer&, const EventArgs&) { ++later_handler_calls; });
  timer->Start();
  loop.AdvanceClock(100);
  EXPECT_EQ(timer, nullptr);
  // Ten intervals fit into the 100 ms, yet the second handler runs once, because no tick follows
  // the one that destroyed the timer.
  EXPECT_EQ(later_handler_calls, 1);
}

TEST_F(HeadlessTest, IntervalBelowOneIsRefused) {
  Timer timer;
  EXPECT_THROW(timer.Interval(0), std::out_of_range);
  // The refused value leaves the interval as it was, here the default of 100.
  EXPECT_EQ(timer.Interval(), 100);
}

// Two calls before the loop runs merge into one repaint. The second RunPendingRepaints returns 0
// because the first cleared the request.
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

TEST_F(HeadlessTest, RepaintClearsToTheBackgroundThenPresentsThePaint) {
  Probe probe(&log);
  probe.Width(4);
  probe.Height(4);
  probe.BackColor(Color::FromArgb(0, 0, 255));
  const Image& frame = loop.Render(probe);
  ASSERT_EQ(frame.Width(), 4);
  EXPECT_EQ(frame.Pixel(0, 0), Color::FromArgb(0, 0, 255));
  // The probe's square starts at (1, 1) and is 2 wide and 2 high, so it covers pixels 1 and 2 on
  // both axes. In a 4 by 4 frame, 0 and 3 remain background.
  EXPECT_EQ(frame.Pixel(1, 1), Color::FromArgb(255, 0, 0));
  EXPECT_EQ(frame.Pixel(2, 2), Color::FromArgb(255, 0, 0));
  EXPECT_EQ(frame.Pixel(3, 3), Color::FromArgb(0, 0, 255));
  // Compares addresses: Render returns the very image that the loop keeps as presented, not a
  // copy.
  EXPECT_EQ(loop.Presented(probe), &frame);

  const auto path = std::filesystem::path(ZF_TEST_OUTPUT_DIR) / "headless_frame.png";
  std::filesystem::create_directories(path.parent_path());
  frame.SavePng(path.string());
  EXPECT_GT(std::filesystem::file_size(path), 0u);
  EXPECT_THROW(frame.SavePng("/nonexistent-dir/frame.png"), std::runtime_error);
}

TEST_F(HeadlessTest, AFailingPaintPresentsNothing) {
  Probe probe(&log);
  probe.Width(4);
  probe.Height(4);
  // Presents a good frame with the default background, which the failed paint below must leave in
  // place.
  loop.Render(probe);
  probe.BackColor(Color::FromArgb(0, 255, 0));
  probe.on_paint = [] { throw std::out_of_range("short array"); };
  EXPECT_THROW(loop.Render(probe), std::out_of_range);
  // Still the first frame's background. Green here would mean that the failed paint had replaced
  // the frame.
  EXPECT_EQ(loop.Presented(probe)->Pixel(0, 0), Color::Control);
}

TEST_F(HeadlessTest, TheClockCannotMoveInsideAPaint) {
  Probe probe(&log);
  probe.on_paint = [&] { loop.AdvanceClock(100); };
  // The error is raised by AdvanceClock inside the handler and travels out through Render.
  EXPECT_THROW(loop.Render(probe), std::logic_error);
  probe.on_paint = nullptr;
  // Rendering works again, so the exception did not leave the loop believing it is still inside a
  // paint.
  EXPECT_NO_THROW(loop.Render(probe));
}

TEST_F(HeadlessTest, RightClickRaisesPopupThenOpensTheMenu) {
  Probe probe(&log);
  std::vector<std::unique_ptr<MenuItem>> items;
  items.push_back(std::make_unique<MenuItem>("one"));
  items.push_back(std::make_unique<MenuItem>("two"));
  ContextMenu menu(std::move(items));
  menu.Popup += Delegate<void(ContextMenu&, const EventArgs&)>([&](ContextMenu& m, const EventArgs&) {
    log.push_back("popup");
    // Popup handlers run before the menu opens, which gives them the chance to update its items.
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
  // With two items, index 2 is out of range. The failed pick leaves the menu open, so the next
  // pick succeeds.
  EXPECT_THROW(loop.PickMenuItem(2), std::out_of_range);
  loop.PickMenuItem(1);
  EXPECT_EQ(loop.OpenMenu(), nullptr);
  // The click is journaled before the popup, and the first right click adds no popup entry because
  // no menu was attached.
  EXPECT_EQ(log, (std::vector<std::string>{"other click", "left click", "other click", "popup", "picked two"}));
  // Picking closed the menu, so even a valid index now fails, and with a different exception than
  // a bad index.
  EXPECT_THROW(loop.PickMenuItem(0), std::logic_error);
}

TEST_F(HeadlessTest, ADestroyedControlIsForgotten) {
  auto probe = std::make_unique<Probe>(&log);
  probe->Invalidate();
  probe.reset();
  // The pending request must go with the control, or the loop would paint through a dangling
  // pointer.
  EXPECT_EQ(loop.RunPendingRepaints(), 0);
}

TEST_F(HeadlessTest, ADisposedControlIsNotPainted) {
  Probe probe(&log);
  probe.Invalidate();
  probe.Dispose();
  // A second Dispose is allowed and changes nothing.
  probe.Dispose();
  EXPECT_EQ(loop.RunPendingRepaints(), 0);
  // A pending repaint is dropped silently, while asking for a render directly is an error.
  EXPECT_THROW(loop.Render(probe), std::logic_error);
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace ZembraFunctions::host
