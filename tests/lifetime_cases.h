// The lifetime table every backend runs: each handler a host can attach, times each way that
// handler can end what raised it (dispose the control, destroy it, destroy its widget, the
// backend's handle of the widget, or the window). Each cell must end cleanly (the ASan build
// checks that no freed memory is read), and the loop must then serve a new control.
//
// A backend's test implements Driver on top of its fixture and instantiates the table:
//   class MyLifetimeTest : public MyFixture, public lifetime::Driver,
//                          public ::testing::WithParamInterface<lifetime::Case> { ... };
//   TEST_P(MyLifetimeTest, EndsCleanlyAndTheLoopServesAnotherControl) { lifetime::Run(*this, GetParam()); }
//   INSTANTIATE_TEST_SUITE_P(Table, MyLifetimeTest,
//       ::testing::ValuesIn(lifetime::Cases({lifetime::Ending::Dispose, ...})), lifetime::CaseName);
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <ZembraFunctions/host/toolkit.h>
#include <ZembraFunctions/visualization/visualization.h>

namespace ZembraFunctions::testing::lifetime {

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
};

enum class Ending {
  Dispose,         // control.Dispose()
  DestroyControl,  // the control's destructor
  DestroyWidget,   // the toolkit's widget is destroyed (gtk_widget_destroy, delete of a QWidget)
  DestroyHandle,   // the backend's object that owns the widget is destroyed
  DestroyWindow,   // the window holding the widget is destroyed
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

// Every trigger with each of the endings a backend has.
inline std::vector<Case> Cases(std::initializer_list<Ending> endings) {
  const Trigger triggers[] = {Trigger::Paint,     Trigger::SpectrumUpdateRequired, Trigger::ScopeUpdateRequired,
                              Trigger::DrawModeChanged, Trigger::LeftClick, Trigger::RightClick,
                              Trigger::Popup,     Trigger::MenuItemClick,          Trigger::Tick};
  std::vector<Case> cases;
  for (Trigger t : triggers)
    for (Ending e : endings) cases.push_back({t, e});
  return cases;
}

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

// What the table needs of a backend. Each call serves the backend's loop until `done` holds
// or a few seconds have passed (at once, for a loop without real time), and returns.
// Calls after the shown control has gone reach nothing and return.
class Driver {
 public:
  using Done = std::function<bool()>;
  virtual ~Driver() = default;

  // Whether this backend has what the ending destroys.
  virtual bool Has(Ending ending) const = 0;
  // Shows the control the way a host would (in a widget, on a window).
  virtual void Show(Visualization& control) = 0;
  // Asks the backend to repaint the shown control.
  virtual void Repaint(const Done& done) = 0;
  // Clicks the middle of the shown control.
  virtual void Click(host::MouseButtons button, const Done& done) = 0;
  // Whether the menu a right click opened is showing.
  virtual bool MenuIsOpen() = 0;
  // Picks an item of the open menu, as a user would.
  virtual void PickMenuItem(std::size_t index, const Done& done) = 0;
  // Lets the loop run timers and repaints for the given time, or until done.
  virtual void Serve(std::chrono::milliseconds time, const Done& done) = 0;
  // Carries out DestroyWidget, DestroyHandle or DestroyWindow; called from inside a handler.
  virtual void Destroy(Ending ending) = 0;
  // Drops whatever Show made, as much of it as an ending has left.
  virtual void Close() = 0;
};

// The cell: attaches the ending to the trigger's handler, provokes it, then checks that
// the loop serves a new control.
inline void Run(Driver& driver, const Case& c) {
  if (!driver.Has(c.ending)) GTEST_SKIP() << "this backend has nothing for " << Name(c.ending);
  using Mode = Visualization::VisualizationTypes;
  auto control = std::make_unique<Subject>(c.trigger == Trigger::ScopeUpdateRequired ? Mode::SCOPE : Mode::SPECTRUM);
  Subject* const seen = control.get();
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

  driver.Show(*control);
  driver.Repaint([&] { return seen->paints > 0; });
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
  }

  switch (c.trigger) {
    case Trigger::Paint:
    case Trigger::SpectrumUpdateRequired:
    case Trigger::ScopeUpdateRequired:
      driver.Repaint(ended);
      break;
    case Trigger::DrawModeChanged:
    case Trigger::LeftClick:
      driver.Click(host::MouseButtons::Left, ended);
      break;
    case Trigger::RightClick:
    case Trigger::Popup:
      driver.Click(host::MouseButtons::Right, ended);
      break;
    case Trigger::MenuItemClick:
      driver.Click(host::MouseButtons::Right, [&] { return driver.MenuIsOpen(); });
      ASSERT_TRUE(driver.MenuIsOpen()) << "a right click opened no menu";
      driver.PickMenuItem(0, ended);
      break;
    case Trigger::Tick:
      driver.Serve(std::chrono::seconds(5), ended);
      break;
  }
  ASSERT_TRUE(fired) << "the handler that ends the control was never called";
  EXPECT_FALSE(driver.MenuIsOpen()) << "a menu is showing for a control that has gone";

  // What is left keeps working, or stays quiet: more ticks, repaints and clicks.
  const auto a_while = [] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    return [until] { return std::chrono::steady_clock::now() >= until; };
  };
  driver.Serve(std::chrono::milliseconds(150), [] { return false; });
  driver.Repaint(a_while());
  driver.Click(host::MouseButtons::Left, a_while());
  if (control) {
    EXPECT_EQ(control->IsDisposed(), c.ending == Ending::Dispose);
    const int paints = control->paints;
    driver.Serve(std::chrono::milliseconds(150), [] { return false; });
    driver.Repaint(a_while());
    EXPECT_EQ(control->paints, paints) << "a control that is no longer shown was painted";
  }
  driver.Close();
  handlers.clear();
  control.reset();

  // The loop serves another control.
  Subject fresh(Mode::SPECTRUM);
  int mode_changes = 0;
  fresh.DrawModeChanged += Visualization::DrawModeChangedHandler([&](Mode) { ++mode_changes; });
  driver.Show(fresh);
  driver.Repaint([&] { return fresh.paints > 0; });
  EXPECT_GT(fresh.paints, 0) << "a new control was not painted after the cell";
  driver.Click(host::MouseButtons::Left, [&] { return mode_changes > 0; });
  EXPECT_EQ(mode_changes, 1) << "a new control's click did not arrive after the cell";
  EXPECT_EQ(fresh.VisualizationType(), Mode::SCOPE);
  driver.Close();
}

}  // namespace ZembraFunctions::testing::lifetime
