// The cases of the backends' table.
#include "conformance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include <ZembraFunctions/host/cairo_graphics.h>
#include <ZembraFunctions/host/headless.h>
#include <ZembraFunctions/host/image.h>
#include <ZembraFunctions/host/toolkit.h>

#include "test_visualization.h"

namespace ZembraFunctions::host {
// Failures name buttons by their name.
static void PrintTo(MouseButtons b, std::ostream* out) {
  switch (b) {
    case MouseButtons::Left: *out << "Left"; return;
    case MouseButtons::Middle: *out << "Middle"; return;
    case MouseButtons::Right: *out << "Right"; return;
    case MouseButtons::XButton1: *out << "XButton1"; return;
    case MouseButtons::XButton2: *out << "XButton2"; return;
    default: *out << "None"; return;
  }
}
}  // namespace ZembraFunctions::host

namespace ZembraFunctions::testing {
// Failures name colours as (r, g, b).
static void PrintTo(const Rgb& c, std::ostream* out) { *out << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }
}  // namespace ZembraFunctions::testing

namespace ZembraFunctions::testing::backends {
namespace {

using host::Color;
using host::MouseButtons;
using host::UserControl;
using std::chrono::milliseconds;
using std::chrono::seconds;

const Rgb kBack{10, 20, 30}, kSquare{200, 0, 0};
const auto kNever = [] { return false; };

// A control that paints a 10 x 10 square at (5, 5), or what its painter says, and records
// what reaches it.
struct Probe {
  UserControl control;
  host::SolidBrush brush{Color::FromArgb(kSquare.r, kSquare.g, kSquare.b)};
  int paints = 0;
  std::vector<std::pair<int, int>> painted_sizes;
  std::vector<host::MouseEventArgs> clicks;
  std::function<void(host::Graphics&)> painter = [this](host::Graphics& g) { g.FillRectangle(brush, 5, 5, 10, 10); };
  host::Subscription paint = control.Paint.Subscribe([this](UserControl& c, host::PaintEventArgs& e) {
    ++paints;
    painted_sizes.emplace_back(c.Width(), c.Height());
    painter(e.Graphics());
  });
  host::Subscription click =
      control.MouseClick.Subscribe([this](UserControl&, const host::MouseEventArgs& e) { clicks.push_back(e); });

  Probe() { control.BackColor(Color::FromArgb(kBack.r, kBack.g, kBack.b)); }
};

bool Painted(Driver& d, const Probe& p) { return d.Serve(seconds(10), [&] { return p.paints > 0; }); }

// Invalidates the control and waits for its paint.
bool Repaint(Driver& d, Probe& p) {
  const int before = p.paints;
  p.control.Invalidate();
  return d.Serve(seconds(10), [&] { return p.paints > before; });
}

void Settle(Driver& d, milliseconds time) { d.Serve(time, kNever); }

// Clears the Driver's SizeChanged handler when the case ends, however it ends.
struct SizeChangedHandler {
  Driver& d;
  SizeChangedHandler(Driver& driver, std::function<void(UserControl&)> handler) : d(driver) {
    d.on_size_changed = std::move(handler);
  }
  ~SizeChangedHandler() { d.on_size_changed = nullptr; }
};

struct Pixel {
  int x, y;  // logical
  Rgb colour;
  const char* what;
};

// Waits until the screen shows every pixel as expected, then names each one that is not.
void ExpectPixels(Driver& d, const std::string& name, std::initializer_list<Pixel> pixels) {
  const std::vector<Pixel> expected(pixels);
  Shown shown;
  if (d.Shows(name, [&](const Shown& s) {
        for (const Pixel& p : expected)
          if (s.AtLogical(p.x, p.y) != p.colour) return false;
        return true;
      }, &shown))
    return;
  for (const Pixel& p : expected)
    EXPECT_EQ(shown.AtLogical(p.x, p.y), p.colour) << p.what << " at " << p.x << "," << p.y;
}

#define ZF_NEEDS(what, reason) \
  if (!(what)) GTEST_SKIP() << d.Name() << " has no " << reason

// --- Painting.

void PaintsOverTheBackColorAtTheWidgetsSize(Driver& d) {
  Probe p;
  d.Show(p.control, 120, 80);
  ASSERT_TRUE(Painted(d, p));
  EXPECT_EQ(p.control.Width(), 120);
  EXPECT_EQ(p.control.Height(), 80);
  ExpectPixels(d, "square",
               {{0, 0, kBack, "background"},
                {119, 79, kBack, "background"},
                {5, 5, kSquare, "square"},
                {14, 14, kSquare, "square"},
                {15, 15, kBack, "right of and below the square"},
                {4, 4, kBack, "left of and above the square"}});
}

// Frames may be kept from paint to paint and cleared only where their last painting reached:
// rows painted across the whole width, tile band after tile band down to the bottom edge,
// must all be cleared again once a painting leaves them out, the last of them too.
void RowsPaintedAcrossTheWholeWidthAreClearedWhenLeftOut(Driver& d) {
  constexpr int kWidth = 200, kHeight = 48;  // three bands of 16-row tiles
  Probe p;
  bool band = true;
  p.painter = [&](host::Graphics& g) {
    if (band) g.FillRectangle(p.brush, 0, 0, kWidth, kHeight);
  };
  d.Show(p.control, kWidth, kHeight);
  ASSERT_TRUE(Painted(d, p));
  // Every frame a backend keeps holds the band, then every one is painted without it.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(Repaint(d, p));
  band = false;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Repaint(d, p));
  Settle(d, milliseconds(100));
  Shown shown;
  const auto cleared = [&](const Shown& s) {
    for (int y = 0; y < kHeight; ++y)
      for (const int x : {0, kWidth / 2, kWidth - 1})
        if (s.AtLogical(x, y) != kBack) return false;
    return true;
  };
  if (d.Shows("cleared", cleared, &shown)) return;
  for (int y = 0; y < kHeight; ++y)
    for (const int x : {0, kWidth / 2, kWidth - 1}) ASSERT_EQ(shown.AtLogical(x, y), kBack) << x << "," << y;
}

// A backend keeps its frames from paint to paint and repaints them, and puts them on the
// screen, only where they change: after each frame of bars rising and falling under a
// gradient, with peak lines and a box that comes and goes, the screen shows exactly what
// painting that frame from scratch gives.
void FramesThatChangeShowWhatAFullRepaintPaints(Driver& d) {
  constexpr int kWidth = 160, kHeight = 60, kBand = 10;
  Probe p;
  const host::LinearGradientBrush gradient({0, 0, kWidth, kHeight}, Color::FromArgb(0, 110, 200), Color::Transparent,
                                           host::LinearGradientMode::Vertical);
  const host::Pen pen(Color::FromArgb(250, 250, 250));
  int frame = 0;
  const auto paint = [&](host::Graphics& g, int f) {
    g.SmoothingMode(host::SmoothingMode::HighQuality);
    for (int b = 0; b * kBand < kWidth; ++b) {
      const int bar = (b * 7 + f * (b % 3 + 1) * 5) % kHeight, peak = std::min(kHeight - 1, bar + (f + b) % 6);
      g.FillRectangle(gradient, static_cast<float>(b * kBand), static_cast<float>(kHeight - bar), kBand,
                      static_cast<float>(bar));
      g.DrawLine(pen, b * kBand, kHeight - 1 - peak, b * kBand + kBand, kHeight - 1 - peak);
    }
    if (f % 3 == 1) g.FillRectangle(p.brush, static_cast<float>(20 + f), 10, 30, 8);
  };
  p.painter = [&](host::Graphics& g) { paint(g, frame); };
  d.Show(p.control, kWidth, kHeight);
  ASSERT_TRUE(Painted(d, p));
  for (frame = 1; frame <= 7; ++frame) {
    ASSERT_TRUE(Repaint(d, p));
    host::Image expected(kWidth, kHeight);
    expected.Clear(p.control.BackColor());
    {
      host::CairoGraphics g(expected);
      g.Cleared();
      paint(g, frame);
    }
    std::string mismatch;
    const auto same = [&](const Shown& s) {
      if (s.scale != 1) return true;  // the reference is painted at a scale of 1
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          const std::uint32_t w = expected.Row(y)[x];
          const Rgb want{static_cast<int>(w >> 16 & 255), static_cast<int>(w >> 8 & 255), static_cast<int>(w & 255)};
          if (s.At(x, y) != want) {
            mismatch = std::to_string(x) + "," + std::to_string(y);
            return false;
          }
        }
      return true;
    };
    ASSERT_TRUE(d.Shows("changing_frame_" + std::to_string(frame), same)) << "frame " << frame << " differs at " << mismatch;
  }
}

void InvalidatePaintsOnceLaterAndOnlyThen(Driver& d) {
  Probe p;
  d.Show(p.control, 50, 50);
  ASSERT_TRUE(Painted(d, p));
  Settle(d, milliseconds(100));  // let the first frames settle
  const int before = p.paints;
  p.control.Invalidate();
  p.control.Invalidate();
  EXPECT_EQ(p.paints, before) << "Invalidate painted inside the call";
  EXPECT_TRUE(d.Serve(seconds(10), [&] { return p.paints > before; }));
  Settle(d, milliseconds(100));
  EXPECT_EQ(p.paints, before + 1) << "two invalidations before a paint are one paint";
  if (d.RedrawPaints()) return;
  d.Redraw();
  Settle(d, milliseconds(100));
  EXPECT_EQ(p.paints, before + 1) << "the toolkit drawing the widget again painted the control again";
}

// --- Size.

void SizeFollowsTheWidgetAndSizeChangedComesBeforeThePaint(Driver& d) {
  ZF_NEEDS(d.HasWindows(), "windows");
  Probe p;
  std::vector<std::pair<int, int>> sizes;
  int paints_at_last_size = -1;
  const SizeChangedHandler handler(d, [&](UserControl& c) {
    sizes.emplace_back(c.Width(), c.Height());
    paints_at_last_size = p.paints;
  });
  d.Show(p.control, 100, 60);
  ASSERT_TRUE(Painted(d, p));
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.front(), std::make_pair(100, 60));
  const int paints = p.paints;
  d.Resize(210, 90);
  EXPECT_TRUE(d.Serve(seconds(10), [&] { return p.control.Width() == 210 && p.control.Height() == 90; }));
  ASSERT_TRUE(d.Serve(seconds(10), [&] { return p.painted_sizes.back() == std::make_pair(210, 90); }));
  EXPECT_EQ(sizes.back(), std::make_pair(210, 90));
  EXPECT_EQ(paints_at_last_size, paints) << "the control was painted between the resize and SizeChanged";
  // The first frame after SizeChanged comes at the new size, once the handler could set the control up for it.
  ASSERT_GE(paints_at_last_size, 0);
  ASSERT_LT(static_cast<std::size_t>(paints_at_last_size), p.painted_sizes.size());
  EXPECT_EQ(p.painted_sizes[static_cast<std::size_t>(paints_at_last_size)], std::make_pair(210, 90));
}

// --- Input.

void ClicksReachMouseClickWithTheirButtonAndPlace(Driver& d) {
  Probe p;
  d.Show(p.control, 100, 100);
  ASSERT_TRUE(Painted(d, p));
  const MouseButtons buttons[] = {MouseButtons::Left, MouseButtons::Middle, MouseButtons::Right, MouseButtons::XButton1,
                                  MouseButtons::XButton2};
  int x = 10;
  for (const MouseButtons button : buttons) {
    const std::size_t before = p.clicks.size();
    d.Click(x, 40, button);
    ASSERT_TRUE(d.Serve(seconds(10), [&] { return p.clicks.size() > before; })) << ::testing::PrintToString(button);
    EXPECT_EQ(p.clicks.back().Button, button);
    EXPECT_EQ(p.clicks.back().X, x) << ::testing::PrintToString(button);
    EXPECT_EQ(p.clicks.back().Y, 40) << ::testing::PrintToString(button);
    EXPECT_EQ(p.clicks.back().Clicks, 1) << ::testing::PrintToString(button);
    x += 15;
  }
  Settle(d, milliseconds(50));
  EXPECT_EQ(p.clicks.size(), std::size(buttons)) << "one MouseClick per click";
}

void APressDraggedOutOfTheWidgetIsNoClick(Driver& d) {
  ZF_NEEDS(d.HasWindows(), "windows");
  Probe p;
  d.Show(p.control, 60, 60, 140);
  ASSERT_TRUE(Painted(d, p));
  d.Drag(30, 30, 150, 30);  // onto the widget beside it
  d.Drag(30, 30, 260, 30);  // out of the window
  d.Click(30, 30, MouseButtons::Left);  // a real click after them, to know the drags were seen
  ASSERT_TRUE(d.Serve(seconds(10), [&] { return !p.clicks.empty(); }));
  Settle(d, milliseconds(50));
  EXPECT_EQ(p.clicks.size(), 1u);
}

// --- The menu.

// Four check items on the probe, recording Popup and Click; Popup sets the marks.
struct Menu {
  static constexpr const char* kTexts[] = {"one", "two", "snake_case", "four"};
  static bool Marked(const std::string& text) { return text == "two" || text == "snake_case"; }

  Driver& d;
  Probe& p;
  std::unique_ptr<host::ContextMenu> menu;
  int popups = 0;
  bool showing_at_popup = false;
  std::vector<std::string> picked;
  std::vector<host::Subscription> subscriptions;

  Menu(Driver& driver, Probe& probe) : d(driver), p(probe) {
    std::vector<std::unique_ptr<host::MenuItem>> items;
    for (const char* text : kTexts) items.push_back(std::make_unique<host::MenuItem>(text));
    menu = std::make_unique<host::ContextMenu>(std::move(items));
    subscriptions.push_back(menu->Popup.Subscribe([this](host::ContextMenu& m, const host::EventArgs&) {
      ++popups;
      showing_at_popup = d.MenuIsOpen();
      // What the handler sets is what shows.
      for (const auto& item : m.MenuItems()) item->Checked(Marked(item->Text()));
    }));
    for (const auto& item : menu->MenuItems())
      subscriptions.push_back(
          item->Click.Subscribe([this](host::MenuItem& i, const host::EventArgs&) { picked.push_back(i.Text()); }));
    p.control.ContextMenu(menu.get());
  }
  ~Menu() { p.control.ContextMenu(nullptr); }

  // Opens it with a right click; true once the toolkit shows it, laid out.
  bool Open() {
    d.Click(20, 20, MouseButtons::Right);
    return d.Serve(seconds(10), [&] { return d.MenuIsOpen() && !d.MenuItems().empty(); });
  }
};

void RightClickPopsUpTheMenuAfterPopupWithItsCheckMarks(Driver& d) {
  Probe p;
  Menu m(d, p);
  d.Show(p.control, 100, 100);
  ASSERT_TRUE(Painted(d, p));
  ASSERT_TRUE(m.Open()) << "no menu showed";
  EXPECT_EQ(m.popups, 1);
  EXPECT_FALSE(m.showing_at_popup) << "Popup must come before the menu shows";
  ASSERT_EQ(p.clicks.size(), 1u);
  EXPECT_EQ(p.clicks[0].Button, MouseButtons::Right);
  const std::vector<ShownItem> items = d.MenuItems();
  ASSERT_EQ(items.size(), std::size(Menu::kTexts));
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].text, Menu::kTexts[i]) << "an underscore is no mnemonic mark";
    EXPECT_EQ(items[i].checked, Menu::Marked(Menu::kTexts[i])) << Menu::kTexts[i];
    EXPECT_TRUE(items[i].checkable) << Menu::kTexts[i];
  }
  // It opens where the click was, below and to the right.
  if (const auto offset = d.MenuOffset()) {
    EXPECT_GE(offset->first, 0);
    EXPECT_GE(offset->second, 0);
    EXPECT_LT(offset->first, d.MenuReach());
    EXPECT_LT(offset->second, d.MenuReach());
  }
  Settle(d, milliseconds(50));
  EXPECT_TRUE(m.picked.empty()) << "showing the marks must not pick an item";
}

void PickingAnItemRaisesItsClickOnceAndClosesTheMenu(Driver& d) {
  Probe p;
  Menu m(d, p);
  d.Show(p.control, 100, 100);
  ASSERT_TRUE(Painted(d, p));
  for (const std::size_t pick : {2u, 0u}) {
    ASSERT_TRUE(m.Open()) << "no menu showed";
    const std::size_t before = m.picked.size();
    d.PickMenuItem(pick);
    ASSERT_TRUE(d.Serve(seconds(10), [&] { return m.picked.size() > before; }));
    EXPECT_EQ(m.picked.back(), Menu::kTexts[pick]);
    EXPECT_TRUE(d.Serve(seconds(10), [&] { return !d.MenuIsOpen(); })) << "the menu stayed open";
  }
  Settle(d, milliseconds(50));
  EXPECT_EQ(m.picked.size(), 2u);
  EXPECT_EQ(m.popups, 2);
}

// The index of a pick means nothing once the control has another menu: neither the menu
// shown nor the control's new one hears of it, whether the new one has an item there or not.
void AMenuTheControlNoLongerHasPicksNothing(Driver& d) {
  Probe p;
  Menu m(d, p);
  std::vector<std::unique_ptr<host::MenuItem>> others;
  for (const char* text : {"a", "b"}) others.push_back(std::make_unique<host::MenuItem>(text));
  host::ContextMenu other(std::move(others));
  int other_clicks = 0;
  std::vector<host::Subscription> counting;
  for (const auto& item : other.MenuItems())
    counting.push_back(item->Click.Subscribe([&](host::MenuItem&, const host::EventArgs&) { ++other_clicks; }));
  d.Show(p.control, 100, 100);
  ASSERT_TRUE(Painted(d, p));
  for (const std::size_t pick : {1u, 3u}) {
    p.control.ContextMenu(m.menu.get());
    ASSERT_TRUE(m.Open()) << "no menu showed";
    p.control.ContextMenu(&other);
    d.PickMenuItem(pick);
    Settle(d, milliseconds(200));
    EXPECT_TRUE(m.picked.empty()) << "item " << pick;
    EXPECT_EQ(other_clicks, 0) << "item " << pick;
    if (d.MenuIsOpen()) d.Click(90, 90, MouseButtons::Left);  // what closes it, if the pick did not
    d.Serve(seconds(2), [&] { return !d.MenuIsOpen(); });
  }
}

void DisposingTheControlClosesItsMenu(Driver& d) {
  Probe p;
  Menu m(d, p);
  d.Show(p.control, 100, 100);
  ASSERT_TRUE(Painted(d, p));
  ASSERT_TRUE(m.Open()) << "no menu showed";
  p.control.Dispose();
  EXPECT_FALSE(d.MenuIsOpen()) << "the menu still shows";
  Settle(d, milliseconds(50));
  EXPECT_TRUE(m.picked.empty());
}

// --- Timers.

using TickHandler = std::function<void(host::Timer&)>;
host::Subscription OnTick(host::Timer& timer, TickHandler handler) {
  return timer.Tick.Subscribe([handler = std::move(handler)](host::Timer& t, const host::EventArgs&) { handler(t); });
}

void TimersTickOnTheLoopUntilStopped(Driver& d) {
  host::Timer timer, clock;
  int ticks = 0, clock_ticks = 0;
  const auto count = OnTick(timer, [&](host::Timer&) { ++ticks; });
  const auto count_clock = OnTick(clock, [&](host::Timer&) { ++clock_ticks; });
  timer.Interval(10);
  clock.Interval(10);
  timer.Start();
  EXPECT_EQ(ticks, 0) << "the first Tick comes one interval later";
  ASSERT_TRUE(d.Serve(seconds(10), [&] { return ticks >= 3; }));
  timer.Stop();
  const int stopped_at = ticks;
  clock.Start();
  ASSERT_TRUE(d.Serve(seconds(10), [&] { return clock_ticks >= 5; }));
  EXPECT_EQ(ticks, stopped_at) << "a stopped timer ticked";
}

void ATickMayStopItsTimerOrDestroyAnother(Driver& d) {
  host::Timer stopping, clock;
  auto doomed = std::make_unique<host::Timer>();
  int stopping_ticks = 0, doomed_ticks = 0, clock_ticks = 0;
  const auto stop_self = OnTick(stopping, [&](host::Timer& t) {
    ++stopping_ticks;
    t.Stop();
  });
  const auto count_doomed = OnTick(*doomed, [&](host::Timer&) { ++doomed_ticks; });
  const auto destroy_other = OnTick(clock, [&](host::Timer&) {
    ++clock_ticks;
    doomed.reset();
  });
  for (host::Timer* t : {&stopping, doomed.get(), &clock}) t->Interval(5);
  // The clock is started first, so its Tick comes before the doomed timer's first.
  clock.Start();
  doomed->Start();
  stopping.Start();
  ASSERT_TRUE(d.Serve(seconds(10), [&] { return clock_ticks >= 5; }));
  EXPECT_EQ(stopping_ticks, 1);
  EXPECT_EQ(doomed_ticks, 0) << "a destroyed timer ticked";
}

void ATickMayDestroyItsOwnTimer(Driver& d) {
  auto timer = std::make_unique<host::Timer>();
  host::Timer clock;
  int ticks = 0, clock_ticks = 0;
  const auto destroy_self = OnTick(*timer, [&](host::Timer&) {
    ++ticks;
    timer.reset();
  });
  const auto count = OnTick(clock, [&](host::Timer&) { ++clock_ticks; });
  timer->Interval(5);
  clock.Interval(5);
  timer->Start();
  clock.Start();
  ASSERT_TRUE(d.Serve(seconds(10), [&] { return clock_ticks >= 5; }));
  EXPECT_EQ(ticks, 1);
}

void ANewIntervalRestartsARunningTimer(Driver& d) {
  host::Timer timer;
  int ticks = 0;
  const auto count = OnTick(timer, [&](host::Timer&) { ++ticks; });
  timer.Interval(10000);
  timer.Start();
  Settle(d, milliseconds(30));
  timer.Interval(10);
  EXPECT_TRUE(d.Serve(seconds(2), [&] { return ticks >= 2; }));
}

void ATimerLeftRunningWhenTheLoopGoesStartsOnTheNextLoop(Driver& d) {
  host::Timer timer;
  int ticks = 0;
  const auto count = OnTick(timer, [&](host::Timer&) { ++ticks; });
  timer.Interval(5);
  timer.Start();
  ASSERT_TRUE(d.Serve(seconds(10), [&] { return ticks > 0; }));
  d.DropLoop();
  EXPECT_FALSE(timer.Enabled()) << "the loop went, yet the timer reports it runs";
  d.MakeLoop();
  const int before = ticks;
  timer.Start();
  EXPECT_TRUE(d.Serve(seconds(10), [&] { return ticks > before; })) << "the timer did not start on the next loop";
}

// --- Windows not seen.

template <Hiding hiding>
void PaintsNothingWhileNotSeenAndPaintsWhenSeenAgain(Driver& d) {
  const char* how = hiding == Hiding::Hidden ? "hidden" : "minimised";
  ZF_NEEDS(d.HasWindows() && d.Has(hiding), how << " windows");
  Probe p;
  d.Show(p.control, 60, 60);
  ASSERT_TRUE(Painted(d, p));
  host::Timer timer;
  int ticks = 0;
  const auto refresh = OnTick(timer, [&](host::Timer&) {
    ++ticks;
    p.control.Invalidate();
  });
  timer.Interval(10);
  timer.Start();
  d.Hide(hiding);
  Settle(d, milliseconds(30));  // a paint already under way may end
  const int paints = p.paints, ticks_then = ticks;
  ASSERT_TRUE(d.Serve(seconds(10), [&] { return ticks >= ticks_then + 10; }));
  EXPECT_EQ(p.paints, paints) << "painted while " << how;
  d.Reveal(hiding);
  EXPECT_TRUE(d.Serve(seconds(10), [&] { return p.paints > paints; })) << "no paint once shown again";
}

// --- The loop.

void ExceptionsFromHandlersComeOutOfTheLoop(Driver& d) {
  Probe p;
  d.Show(p.control, 40, 40);
  ASSERT_TRUE(Painted(d, p));
  {
    const host::Subscription fail =
        p.control.Paint.Subscribe([&](UserControl&, host::PaintEventArgs&) { throw std::runtime_error("paint failed"); });
    p.control.Invalidate();
    EXPECT_THROW(d.Serve(seconds(5), kNever), std::runtime_error) << "a Paint handler's exception";
  }
  {
    const host::Subscription fail = p.control.MouseClick.Subscribe(
        [&](UserControl&, const host::MouseEventArgs&) { throw std::logic_error("click failed"); });
    EXPECT_THROW(
        {
          d.Click(10, 10, MouseButtons::Left);
          d.Serve(seconds(5), kNever);
        },
        std::logic_error)
        << "a MouseClick handler's exception";
    // Nothing more comes of a click whose handler threw: a right click opens no menu.
    std::vector<std::unique_ptr<host::MenuItem>> items;
    items.push_back(std::make_unique<host::MenuItem>("one"));
    host::ContextMenu menu(std::move(items));
    int popups = 0;
    const host::Subscription count = menu.Popup.Subscribe([&](host::ContextMenu&, const host::EventArgs&) { ++popups; });
    p.control.ContextMenu(&menu);
    EXPECT_THROW(
        {
          d.Click(10, 10, MouseButtons::Right);
          d.Serve(seconds(5), kNever);
        },
        std::logic_error);
    Settle(d, milliseconds(100));
    EXPECT_EQ(popups, 0) << "the menu's Popup came after the click's handler threw";
    EXPECT_FALSE(d.MenuIsOpen()) << "a menu opened after the click's handler threw";
    p.control.ContextMenu(nullptr);
  }
  host::Timer timer;
  const auto tick_fail = OnTick(timer, [](host::Timer& t) {
    t.Stop();
    throw std::runtime_error("tick failed");
  });
  timer.Interval(5);
  timer.Start();
  if (d.HasRun())
    EXPECT_THROW(d.Run(), std::runtime_error) << "Run returns on a handler's exception";
  else
    EXPECT_THROW(d.Serve(seconds(5), kNever), std::runtime_error) << "a Tick handler's exception";
  // The loop runs on after it.
  EXPECT_TRUE(Repaint(d, p));
}

void RunNestsAndQuitEndsTheInnermost(Driver& d) {
  ZF_NEEDS(d.HasRun(), "Run");
  host::Timer outer, inner, guard;
  std::vector<std::string> seen;
  bool timed_out = false;
  const auto nest = OnTick(outer, [&](host::Timer& t) {
    t.Stop();
    seen.push_back("outer tick");
    inner.Start();
    d.Run();  // until the inner timer quits it
    seen.push_back("inner run returned");
    d.Quit();
  });
  const auto quit = OnTick(inner, [&](host::Timer& t) {
    t.Stop();
    seen.push_back("inner tick");
    d.Quit();
  });
  const auto give_up = OnTick(guard, [&](host::Timer& t) {
    t.Stop();
    timed_out = true;
    d.Quit();
  });
  outer.Interval(5);
  inner.Interval(5);
  guard.Interval(5000);
  outer.Start();
  guard.Start();
  d.Run();
  EXPECT_FALSE(timed_out) << "Run did not end when asked";
  EXPECT_EQ(seen, (std::vector<std::string>{"outer tick", "inner tick", "inner run returned"}));
}

// --- Lifetime of widget, control and loop.

void TheWidgetMayGoFirst(Driver& d) {
  ZF_NEEDS(d.HasWindows() && d.Has(Ending::DestroyWindow), "windows");
  Probe p;
  d.Show(p.control, 40, 40);
  ASSERT_TRUE(Painted(d, p));
  d.Destroy(Ending::DestroyWindow);
  EXPECT_TRUE(d.WidgetGone()) << "the widget outlived its window";
  p.control.Invalidate();  // reaches no widget
  Settle(d, milliseconds(30));
  d.Close();
  // The control is free for another widget.
  d.Show(p.control, 40, 40);
  EXPECT_TRUE(Repaint(d, p));
}

// The control gone, the widget stays and shows the window's background, not the last frame.
void TheControlMayGoFirst(Driver& d) {
  ZF_NEEDS(d.HasWindows(), "windows");
  for (const bool destroy : {false, true}) {
    auto p = std::make_unique<Probe>();
    d.Show(p->control, 40, 40);
    ASSERT_TRUE(Painted(d, *p));
    ASSERT_TRUE(d.Shows("square", [](const Shown& s) { return s.AtLogical(6, 6) == kSquare; }));
    const void* widget = d.Widget();
    if (destroy)
      p.reset();
    else
      p->control.Dispose();
    d.Redraw();
    const std::optional<Rgb> blank = d.BlankColour();
    EXPECT_TRUE(d.Shows("blank", [&](const Shown& s) {
      return s.AtLogical(6, 6) != kSquare && (blank ? s.AtLogical(1, 1) == *blank : s.AtLogical(1, 1) != kBack);
    })) << (destroy ? "destroyed" : "disposed");
    if (p) {
      p->control.Invalidate();
      Settle(d, milliseconds(50));
      EXPECT_EQ(p->paints, 1) << "a disposed control was painted";
    }
    EXPECT_EQ(d.Widget(), widget) << "the widget did not stay with its control gone";
    d.Close();
  }
}

// The loop gone, the widget stays, detached: whatever the toolkit does to it no longer
// reaches the control, and it goes cleanly.
void TheLoopMayGoBeforeTheWidget(Driver& d) {
  ZF_NEEDS(d.HasWindows(), "windows");
  Probe p;
  d.Show(p.control, 40, 40);
  ASSERT_TRUE(Painted(d, p));
  const int paints = p.paints;
  d.DropLoop();
  p.control.Invalidate();  // no loop: nothing happens
  d.Redraw();
  d.Resize(60, 50);
  Settle(d, milliseconds(100));
  EXPECT_EQ(p.paints, paints) << "the widget still reached its control after the loop went";
  EXPECT_TRUE(p.clicks.empty());
  EXPECT_FALSE(d.WidgetGone());
  d.Close();
  d.MakeLoop();
}

void AWidgetNeedsItsLoopAndOneControlHasOneWidget(Driver& d) {
  ZF_NEEDS(d.HasWindows(), "widgets");
  Probe p;
  d.Show(p.control, 40, 40);
  EXPECT_THROW(d.TryWidget(p.control), std::logic_error) << "a second widget for one control";
  d.Close();
  {
    UserControl disposed;
    disposed.Dispose();
    EXPECT_THROW(d.TryWidget(disposed), std::logic_error) << "a widget for a disposed control";
  }
  d.DropLoop();
  EXPECT_THROW(d.TryWidget(p.control), std::logic_error) << "a widget with no loop";
  {
    host::headless::MessageLoop headless;
    EXPECT_THROW(d.TryWidget(p.control), std::logic_error) << "a widget under another backend's loop";
  }
  d.MakeLoop();
  d.Show(p.control, 40, 40);
  EXPECT_TRUE(Painted(d, p)) << "the control was not shown once its loop was back";
}

// --- The control itself.

bool Dark(Rgb c) { return c.r >= 0 && c.r < 200 && c.g < 200 && c.b < 200; }

// Shaded pixels per column of the control's area.
std::vector<int> DarkPerColumn(const Shown& s, int width, int height) {
  std::vector<int> counts(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x)
    for (int y = 0; y < height; ++y) counts[static_cast<std::size_t>(x)] += Dark(s.AtLogical(x, y));
  return counts;
}

// Bars: most columns have a long run of shaded pixels.
bool ShowsBars(const Shown& s, int width, int height) {
  std::vector<int> counts = DarkPerColumn(s, width, height);
  std::nth_element(counts.begin(), counts.begin() + width / 2, counts.end());
  return counts[static_cast<std::size_t>(width / 2)] >= 20;
}

// The scope: a dot or two per channel in nearly every column, never a bar.
bool ShowsScope(const Shown& s, int width, int height) {
  const std::vector<int> counts = DarkPerColumn(s, width, height);
  const auto dotted = std::count_if(counts.begin(), counts.end(), [](int n) { return n >= 1; });
  return *std::max_element(counts.begin(), counts.end()) <= 8 && dotted >= width * 8 / 10;
}

// Bars, each of the given number of bands one bar: every row is constant within a band.
bool ShowsBands(const Shown& s, int width, int height, int bands) {
  if (!ShowsBars(s, width, height)) return false;
  const int band_width = width / bands;
  for (int y = 0; y < height; y += 5)
    for (int band = 0; band < bands; ++band)
      for (int x = 1; x < band_width - 1; ++x)
        if (s.AtLogical(band * band_width + x, y) != s.AtLogical(band * band_width + 1, y)) return false;
  return true;
}

// The control fed from its derived class, as a host feeds it: a spectrum rising across the
// bins, so that every band has a height of its own, and a slow sine for the scope. A left
// click steps through the views; the right click's band menu changes the band count.
void TheControlShowsBarsThenTheScopeThenTheBandMenu(Driver& d) {
  constexpr int kWidth = 640, kHeight = 200;
  using Mode = Visualization::VisualizationTypes;
  struct BandCount {
    ~BandCount() { TestVisualization::SpectrumBands(128); }  // shared by every control: put back
  } band_count;
  TestVisualization control;
  std::array<float, Visualization::SPECTRUM_BINS> bins{};
  for (int i = 0; i < Visualization::SPECTRUM_BINS; ++i)
    bins[static_cast<std::size_t>(i)] = 0.05f + 0.6f * static_cast<float>(i) / Visualization::SPECTRUM_BINS;
  std::vector<float> wave;
  control.on_spectrum = [&](TestVisualization& c) { c.UpdateSpectrumData(bins, bins); };
  control.on_scope = [&](TestVisualization& c) {
    wave.resize(static_cast<std::size_t>(c.Width()));
    for (std::size_t x = 0; x < wave.size(); ++x) wave[x] = 0.5f * std::sin(static_cast<float>(x) / 40.0f);
    c.UpdateScopeData(wave, wave);
  };
  // The gradient follows the size, as a host sets it up.
  const SizeChangedHandler refit(d, [&](UserControl&) { control.VisualizationType(control.VisualizationType()); });
  d.Show(control, kWidth, kHeight);
  control.Start();
  ASSERT_TRUE(d.Shows("bars", [&](const Shown& s) { return ShowsBars(s, kWidth, kHeight) && !ShowsBands(s, kWidth, kHeight, 8); }));

  d.Click(kWidth / 2, kHeight / 2, MouseButtons::Left);
  ASSERT_TRUE(d.Shows("scope", [&](const Shown& s) { return ShowsScope(s, kWidth, kHeight); }));

  d.Click(40, 20, MouseButtons::Right);
  ASSERT_TRUE(d.Serve(seconds(10), [&] { return d.MenuIsOpen() && d.MenuItems().size() == 7; })) << "no band menu showed";
  const std::vector<ShownItem> items = d.MenuItems();
  std::vector<bool> marked;
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].text, std::to_string(8 << i) + " bands");
    EXPECT_EQ(items[i].checked, i == 4) << items[i].text;
    marked.push_back(i == 4);
  }
  // And on the screen: a mark beside "128 bands" alone.
  Screenshot shot;
  std::optional<std::vector<bool>> marks;
  d.Serve(seconds(10), [&] { return (marks = d.MarksShown(shot)) == std::nullopt || *marks == marked; });
  if (marks && *marks != marked)
    ADD_FAILURE() << "the check mark is not on \"128 bands\" alone; screenshot in " << shot.Save(d.Name() + "_band_menu");

  // Pick "8 bands", then step round to the spectrum again: scope, nothing, spectrum.
  d.PickMenuItem(0);
  ASSERT_TRUE(d.Serve(seconds(10), [&] { return !d.MenuIsOpen() && TestVisualization::SpectrumBands() == 8; }))
      << "the pick did not reach the control, or the menu stayed";
  d.Click(kWidth / 2, kHeight / 2, MouseButtons::Left);
  ASSERT_TRUE(d.Serve(seconds(10), [&] { return control.VisualizationType() == Mode::NOTHING; }));
  d.Click(kWidth / 2, kHeight / 2, MouseButtons::Left);
  ASSERT_TRUE(d.Serve(seconds(10), [&] { return control.VisualizationType() == Mode::SPECTRUM; }));
  // At 8 bands each bar is 80 pixels wide.
  EXPECT_TRUE(d.Shows("8_bands", [&](const Shown& s) { return ShowsBands(s, kWidth, kHeight, 8); }));
}

// --- Device scale.

constexpr int kScaledWidth = 100, kScaledHeight = 64;
const Rgb kYellow{250, 240, 0}, kBlue{0, 0, 255};

// Left half: a black-to-white gradient over the full height; right half: a 1 px line at a
// fractional row.
struct Scene {
  UserControl control;
  std::unique_ptr<host::LinearGradientBrush> gradient;
  host::SolidBrush line{Color::FromArgb(kBlue.r, kBlue.g, kBlue.b)};
  int paints = 0;
  std::vector<host::MouseEventArgs> clicks;
  host::Subscription paint = control.Paint.Subscribe([this](UserControl& c, host::PaintEventArgs& e) {
    ++paints;
    gradient = std::make_unique<host::LinearGradientBrush>(host::RectangleF{0, 0, float(c.Width()), float(c.Height())},
                                                           Color::Black, Color::White, host::LinearGradientMode::Vertical);
    e.Graphics().FillRectangle(*gradient, 0, 0, float(c.Width() / 2), float(c.Height()));
    e.Graphics().FillRectangle(line, float(c.Width() / 2), 10.5f, 10, 1);
  });
  host::Subscription click =
      control.MouseClick.Subscribe([this](UserControl&, const host::MouseEventArgs& e) { clicks.push_back(e); });
  Scene() { control.BackColor(Color::FromArgb(kYellow.r, kYellow.g, kYellow.b)); }
};

// The control keeps logical sizes and its drawing lands at device resolution, not scaled up
// from logical pixels.
void DrawsAtDeviceResolutionWithLogicalSizes(Driver& d) {
  Scene scene;
  d.Show(scene.control, kScaledWidth, kScaledHeight);
  ASSERT_TRUE(d.Serve(seconds(10), [&] { return scene.paints > 0; }));
  ASSERT_EQ(d.Look().scale, 2) << "the screen is not scaled";
  EXPECT_EQ(scene.control.Width(), kScaledWidth);
  EXPECT_EQ(scene.control.Height(), kScaledHeight);
  const int column = 2 * (kScaledWidth / 2) + 4;  // device pixels
  Shown shot;
  // The line at logical row 10.5 covers device rows 21 and 22 exactly.
  ASSERT_TRUE(d.Shows("hidpi_line", [&](const Shown& s) {
    return s.At(column, 20) == kYellow && s.At(column, 21) == kBlue && s.At(column, 22) == kBlue && s.At(column, 23) == kYellow;
  }, &shot));
  ASSERT_LE(shot.x0 + 2 * kScaledWidth, shot.shot.width);
  ASSERT_LE(shot.y0 + 2 * kScaledHeight, shot.shot.height);
  // Scaled up from logical pixels, the gradient would repeat every row twice.
  std::set<int> shades;
  for (int y = 0; y < 2 * kScaledHeight; ++y) shades.insert(shot.At(20, y).g);
  EXPECT_GE(shades.size(), 2u * kScaledHeight * 9 / 10)
      << "gradient rows: " << shades.size() << ", saved " << shot.shot.Save(d.Name() + "_hidpi");
  // The frame covers the whole widget, its last device row and column too.
  EXPECT_EQ(shot.At(2 * kScaledWidth - 1, 2 * kScaledHeight - 1), kYellow);
}

void ClicksArriveInLogicalPixels(Driver& d) {
  Scene scene;
  d.Show(scene.control, kScaledWidth, kScaledHeight);
  ASSERT_TRUE(d.Serve(seconds(10), [&] { return scene.paints > 0; }));
  d.Click(70, 30, MouseButtons::Left);
  ASSERT_TRUE(d.Serve(seconds(10), [&] { return !scene.clicks.empty(); }));
  EXPECT_EQ(scene.clicks[0].X, 70);
  EXPECT_EQ(scene.clicks[0].Y, 30);
}

#define ZF_CASE(name) Case{#name, name}

}  // namespace

const std::vector<Case>& ConformanceCases() {
  static const std::vector<Case> cases{
      ZF_CASE(PaintsOverTheBackColorAtTheWidgetsSize),
      ZF_CASE(RowsPaintedAcrossTheWholeWidthAreClearedWhenLeftOut),
      ZF_CASE(FramesThatChangeShowWhatAFullRepaintPaints),
      ZF_CASE(InvalidatePaintsOnceLaterAndOnlyThen),
      ZF_CASE(SizeFollowsTheWidgetAndSizeChangedComesBeforeThePaint),
      ZF_CASE(ClicksReachMouseClickWithTheirButtonAndPlace),
      ZF_CASE(APressDraggedOutOfTheWidgetIsNoClick),
      ZF_CASE(RightClickPopsUpTheMenuAfterPopupWithItsCheckMarks),
      ZF_CASE(PickingAnItemRaisesItsClickOnceAndClosesTheMenu),
      ZF_CASE(AMenuTheControlNoLongerHasPicksNothing),
      ZF_CASE(DisposingTheControlClosesItsMenu),
      ZF_CASE(TimersTickOnTheLoopUntilStopped),
      ZF_CASE(ATickMayStopItsTimerOrDestroyAnother),
      ZF_CASE(ATickMayDestroyItsOwnTimer),
      ZF_CASE(ANewIntervalRestartsARunningTimer),
      ZF_CASE(ATimerLeftRunningWhenTheLoopGoesStartsOnTheNextLoop),
      Case{"AHiddenWindowPaintsNothingUntilSeenAgain", PaintsNothingWhileNotSeenAndPaintsWhenSeenAgain<Hiding::Hidden>},
      Case{"AMinimisedWindowPaintsNothingUntilSeenAgain",
           PaintsNothingWhileNotSeenAndPaintsWhenSeenAgain<Hiding::Minimised>},
      ZF_CASE(ExceptionsFromHandlersComeOutOfTheLoop),
      ZF_CASE(RunNestsAndQuitEndsTheInnermost),
      ZF_CASE(TheWidgetMayGoFirst),
      ZF_CASE(TheControlMayGoFirst),
      ZF_CASE(TheLoopMayGoBeforeTheWidget),
      ZF_CASE(AWidgetNeedsItsLoopAndOneControlHasOneWidget),
      ZF_CASE(TheControlShowsBarsThenTheScopeThenTheBandMenu),
  };
  return cases;
}

const std::vector<Case>& DeviceScaleCases() {
  static const std::vector<Case> cases{
      ZF_CASE(DrawsAtDeviceResolutionWithLogicalSizes),
      ZF_CASE(ClicksArriveInLogicalPixels),
  };
  return cases;
}

}  // namespace ZembraFunctions::testing::backends
