// The lifetime table every backend runs: each handler a host can attach, times each way that
// handler can end what raised it (dispose the control, destroy it, destroy its widget, the
// backend's handle of the widget, or the window). Each cell must end cleanly (the ASan build
// checks that no freed memory is read), and the loop must then serve a new control.
//
// A backend runs it with its Driver (driver.h), naming the endings it has:
//   ZF_LIFETIME_TABLE(Gtk3Lifetime, Gtk3Driver, Ending::Dispose, Ending::DestroyControl, ...);
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <ZembraFunctions/host/toolkit.h>
#include <ZembraFunctions/visualization/visualization.h>

#include "driver.h"

namespace ZembraFunctions::testing::backends::lifetime {

// The handler that does the ending, and what makes the backend raise it.
enum class Trigger {
  Paint,                   // the control's Paint, after the control's own painter
  SpectrumUpdateRequired,  // inside the spectrum painter
  ScopeUpdateRequired,     // inside the scope painter
  DrawModeChanged,         // inside the left-click handler of the control
  LeftClick,               // MouseClick, left button
  RightClick,              // MouseClick, right button, before the menu would open
  Popup,                   // the band menu's Popup
  MenuItemClick,           // the Click of the band menu's first item
  Tick,                    // the Tick of a timer the control owns
  SizeChanged,             // the widget's SizeChanged, as its window is resized
};

struct Case {
  Trigger trigger;
  Ending ending;
};

inline const char* Name(Trigger t) {
  switch (t) {
    case Trigger::Paint: return "Paint";
    case Trigger::SpectrumUpdateRequired: return "SpectrumUpdateRequired";
    case Trigger::ScopeUpdateRequired: return "ScopeUpdateRequired";
    case Trigger::DrawModeChanged: return "DrawModeChanged";
    case Trigger::LeftClick: return "LeftClick";
    case Trigger::RightClick: return "RightClick";
    case Trigger::Popup: return "Popup";
    case Trigger::MenuItemClick: return "MenuItemClick";
    case Trigger::Tick: return "Tick";
    case Trigger::SizeChanged: return "SizeChanged";
  }
  return "?";
}

inline const char* Name(Ending e) {
  switch (e) {
    case Ending::Dispose: return "Dispose";
    case Ending::DestroyControl: return "DestroyControl";
    case Ending::DestroyWidget: return "DestroyWidget";
    case Ending::DestroyHandle: return "DestroyHandle";
    case Ending::DestroyWindow: return "DestroyWindow";
  }
  return "?";
}

enum class Windows { No, Yes };

// Every trigger with each of the endings a backend has; SizeChanged only where the backend
// has windows.
inline std::vector<Case> Cases(Windows windows, std::initializer_list<Ending> endings) {
  std::vector<Trigger> triggers = {Trigger::Paint,         Trigger::SpectrumUpdateRequired, Trigger::ScopeUpdateRequired,
                                   Trigger::DrawModeChanged, Trigger::LeftClick,            Trigger::RightClick,
                                   Trigger::Popup,         Trigger::MenuItemClick,          Trigger::Tick};
  if (windows == Windows::Yes) triggers.push_back(Trigger::SizeChanged);
  std::vector<Case> cases;
  for (Trigger t : triggers)
    for (Ending e : endings) cases.push_back({t, e});
  return cases;
}

inline void PrintTo(const Case& c, std::ostream* out) { *out << Name(c.trigger) << " ending in " << Name(c.ending); }

// For INSTANTIATE_TEST_SUITE_P: "Popup_DestroyControl".
inline std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return std::string(Name(info.param.trigger)) + "_" + Name(info.param.ending);
}

// The control as a host has it: fed from a derived class in both update events, ticking,
// with a timer of its own that dies with it. Its handlers are Subscriptions, which end with
// it: a dispatch in progress when another handler destroys it then skips them.
class Subject : public Visualization {
 public:
  explicit Subject(VisualizationTypes mode) : Visualization(mode) { Start(); }

  host::Timer timer;
  int paints = 0;

 private:
  void FeedSpectrum() { UpdateSpectrumData(bins_, bins_); }
  void FeedScope() {
    samples_.assign(static_cast<std::size_t>(Width()), 0.25f);
    UpdateScopeData(samples_, samples_);
  }
  void CountPaint(host::UserControl&, host::PaintEventArgs&) { ++paints; }

  std::vector<float> bins_ = std::vector<float>(SPECTRUM_BINS, 0.5f);
  std::vector<float> samples_;
  host::Subscription spectrum_ = SpectrumUpdateRequired.Subscribe({this, &Subject::FeedSpectrum});
  host::Subscription scope_ = ScopeUpdateRequired.Subscribe({this, &Subject::FeedScope});
  host::Subscription paint_ = Paint.Subscribe({this, &Subject::CountPaint});
};

constexpr int kWidth = 120, kHeight = 80;
constexpr std::chrono::seconds kPatience(5);

// The control invalidated if it still lives, and the widget drawn again by the toolkit, so
// a widget that outlived its control is drawn too; then served until done.
inline void Repaint(Driver& driver, host::UserControl* control, const host::ControlWatch& watch,
                    const Driver::Done& done) {
  if (watch) control->Invalidate();
  driver.Redraw();
  driver.Serve(kPatience, done);
}

// Clicks the middle of the widget, then serves until done.
inline void Click(Driver& driver, host::MouseButtons button, const Driver::Done& done) {
  driver.Click(kWidth / 2, kHeight / 2, button);
  driver.Serve(kPatience, done);
}

// The cell: attaches the ending to the trigger's handler, provokes it, then checks that
// the loop serves a new control.
inline void Run(Driver& driver, const Case& c) {
  if (!driver.Has(c.ending)) GTEST_SKIP() << driver.Name() << " has nothing for " << Name(c.ending);
  using Mode = Visualization::VisualizationTypes;
  auto control = std::make_unique<Subject>(c.trigger == Trigger::ScopeUpdateRequired ? Mode::SCOPE : Mode::SPECTRUM);
  Subject* const seen = control.get();
  const host::ControlWatch watch(*control);
  bool fired = false;
  const auto end = [&] {
    if (fired) return;
    fired = true;
    switch (c.ending) {
      case Ending::Dispose:
        control->Dispose();
        break;
      case Ending::DestroyControl:
        control.reset();
        break;
      default:
        driver.Destroy(c.ending);
        break;
    }
  };
  const Driver::Done ended = [&] { return fired; };
  struct ClearSizeChanged {
    Driver& d;
    ~ClearSizeChanged() { d.on_size_changed = nullptr; }
  } clear_size_changed{driver};

  driver.Show(*control, kWidth, kHeight);
  driver.Serve(kPatience, [&] { return seen->paints > 0; });
  ASSERT_GT(seen->paints, 0) << "the control was never painted";

  // Subscribed after the control's own handlers, as a host's are; they outlive the control.
  std::vector<host::Subscription> handlers;
  using Args = const host::EventArgs&;
  switch (c.trigger) {
    case Trigger::Paint:
      handlers.push_back(control->Paint.Subscribe(
          host::Delegate<void(host::UserControl&, host::PaintEventArgs&)>([&](host::UserControl&, host::PaintEventArgs&) { end(); })));
      break;
    case Trigger::SpectrumUpdateRequired:
      handlers.push_back(control->SpectrumUpdateRequired.Subscribe(Visualization::UpdateHandler([&] { end(); })));
      break;
    case Trigger::ScopeUpdateRequired:
      handlers.push_back(control->ScopeUpdateRequired.Subscribe(Visualization::UpdateHandler([&] { end(); })));
      break;
    case Trigger::DrawModeChanged:
      handlers.push_back(control->DrawModeChanged.Subscribe(Visualization::DrawModeChangedHandler([&](Mode) { end(); })));
      break;
    case Trigger::LeftClick:
    case Trigger::RightClick: {
      const auto button = c.trigger == Trigger::LeftClick ? host::MouseButtons::Left : host::MouseButtons::Right;
      handlers.push_back(control->MouseClick.Subscribe(host::Delegate<void(host::UserControl&, const host::MouseEventArgs&)>(
          [&, button](host::UserControl&, const host::MouseEventArgs& e) {
            if (e.Button == button) end();
          })));
      break;
    }
    case Trigger::Popup:
      handlers.push_back(control->ContextMenu()->Popup.Subscribe(
          host::Delegate<void(host::ContextMenu&, Args)>([&](host::ContextMenu&, Args) { end(); })));
      break;
    case Trigger::MenuItemClick:
      handlers.push_back(control->ContextMenu()->MenuItems()[0]->Click.Subscribe(
          host::Delegate<void(host::MenuItem&, Args)>([&](host::MenuItem&, Args) { end(); })));
      break;
    case Trigger::Tick:
      handlers.push_back(control->timer.Tick.Subscribe(host::Delegate<void(host::Timer&, Args)>([&](host::Timer&, Args) { end(); })));
      control->timer.Interval(10);
      control->timer.Start();
      break;
    case Trigger::SizeChanged:
      driver.on_size_changed = [&](host::UserControl&) { end(); };
      break;
  }

  switch (c.trigger) {
    case Trigger::Paint:
    case Trigger::SpectrumUpdateRequired:
    case Trigger::ScopeUpdateRequired:
      Repaint(driver, seen, watch, ended);
      break;
    case Trigger::DrawModeChanged:
    case Trigger::LeftClick:
      Click(driver, host::MouseButtons::Left, ended);
      break;
    case Trigger::RightClick:
    case Trigger::Popup:
      Click(driver, host::MouseButtons::Right, ended);
      break;
    case Trigger::MenuItemClick:
      Click(driver, host::MouseButtons::Right, [&] { return driver.MenuIsOpen() && !driver.MenuItems().empty(); });
      ASSERT_TRUE(driver.MenuIsOpen()) << "a right click opened no menu";
      driver.PickMenuItem(0);
      driver.Serve(kPatience, ended);
      break;
    case Trigger::Tick:
      driver.Serve(kPatience, ended);
      break;
    case Trigger::SizeChanged:
      driver.Resize(kWidth + 30, kHeight + 20);
      driver.Serve(kPatience, ended);
      break;
  }
  ASSERT_TRUE(fired) << "the handler that ends the control was never called";
  driver.on_size_changed = nullptr;
  EXPECT_FALSE(driver.MenuIsOpen()) << "a menu is showing for a control that has gone";

  // What is left keeps working, or stays quiet: more ticks, repaints and clicks.
  const auto a_while = [] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    return [until] { return std::chrono::steady_clock::now() >= until; };
  };
  driver.Serve(std::chrono::milliseconds(150), [] { return false; });
  Repaint(driver, seen, watch, a_while());
  Click(driver, host::MouseButtons::Left, a_while());
  if (control) {
    EXPECT_EQ(control->IsDisposed(), c.ending == Ending::Dispose);
    const int paints = control->paints;
    driver.Serve(std::chrono::milliseconds(150), [] { return false; });
    Repaint(driver, seen, watch, a_while());
    EXPECT_EQ(control->paints, paints) << "a control that is no longer shown was painted";
  }
  driver.Close();
  handlers.clear();
  control.reset();

  // The loop serves another control.
  Subject fresh(Mode::SPECTRUM);
  const host::ControlWatch fresh_watch(fresh);
  int mode_changes = 0;
  fresh.DrawModeChanged += Visualization::DrawModeChangedHandler([&](Mode) { ++mode_changes; });
  driver.Show(fresh, kWidth, kHeight);
  Repaint(driver, &fresh, fresh_watch, [&] { return fresh.paints > 0; });
  EXPECT_GT(fresh.paints, 0) << "a new control was not painted after the cell";
  Click(driver, host::MouseButtons::Left, [&] { return mode_changes > 0; });
  EXPECT_EQ(mode_changes, 1) << "a new control's click did not arrive after the cell";
  EXPECT_EQ(fresh.VisualizationType(), Mode::SCOPE);
  driver.Close();
}

}  // namespace ZembraFunctions::testing::backends::lifetime

#define ZF_LIFETIME_TABLE(Suite, DriverClass, windows, ...)                                                    \
  class Suite : public DriverClass,                                                                            \
                public ::testing::WithParamInterface<::ZembraFunctions::testing::backends::lifetime::Case> {}; \
  TEST_P(Suite, EndsCleanlyAndTheLoopServesAnotherControl) {                                                   \
    ::ZembraFunctions::testing::backends::lifetime::Run(*this, GetParam());                                    \
  }                                                                                                            \
  INSTANTIATE_TEST_SUITE_P(                                                                                    \
      Table, Suite,                                                                                            \
      ::testing::ValuesIn(::ZembraFunctions::testing::backends::lifetime::Cases(windows, {__VA_ARGS__})),     \
      ::ZembraFunctions::testing::backends::lifetime::CaseName)
