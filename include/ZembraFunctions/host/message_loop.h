// The process's one message loop, which runs timers, repaints and menus on the
// user-interface thread, and the access its backends have to the toolkit's events.
//
// The rule every backend follows: any handler may dispose or destroy whatever raised it.
// A Paint, MouseClick, update or DrawModeChanged handler may dispose or destroy the control,
// and with it its menu and timers; a Popup or menu item's Click handler may do the same to
// the control that owns the menu; a Tick handler may destroy its timer or the timer's owner;
// any of them may destroy the backend's widget, its handle or its window. So:
//   - take a ControlWatch (user_control.h) before every raise of a control's event, and
//     check it before touching the control again:
//       ControlWatch watch(control);
//       Backend::MouseClick(control, e);
//       if (!watch) return;
//   - after a Popup or a menu item's Click, trust a menu only through a control that is
//     still alive and still has that menu as its ContextMenu;
//   - after a Tick, never touch the timer: reschedule it before raising, and let Stop (which
//     its destructor calls) remove whatever is left;
//   - hold a reference on toolkit objects (a GObject ref, a guarded pointer) across a raise,
//     and a liveness flag on the backend's own objects, for the same reason.
#pragma once

#include "cxx_standard.h"
#include <ZembraFunctions/push_macros.h>

#include <cstddef>
#include <unordered_set>

#include "context_menu.h"
#include "event_args.h"
#include "timer.h"
#include "user_control.h"
#include <ZembraFunctions/export.h>

namespace ZembraFunctions::host {

/// A backend derives from this; constructing it makes it the current loop.
class ZF_EXPORT MessageLoop {
 public:
  /// The loop of this process, or null while none exists.
  static MessageLoop* Current();
  /// How many timers run on this loop now (enabled, ticking until stopped).
  std::size_t RunningTimers() const { return running_.size(); }
  /// Every timer still running is left stopped (Enabled() false) and may be started again
  /// on a later loop.
  virtual ~MessageLoop();
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

 protected:
  /// Throws std::logic_error when another loop already exists.
  MessageLoop();

 private:
  friend class UserControl;
  friend class Timer;

  virtual void Invalidate(UserControl& control) = 0;
  /// The control is being disposed or destroyed: drop every reference to it.
  virtual void Forget(UserControl& control) = 0;
  /// Schedules the first Tick one Interval from now; restarts a timer already running.
  virtual void StartTimer(Timer& timer) = 0;
  virtual void StopTimer(Timer& timer) = 0;

  /// What Timer calls; the loop keeps the set of timers it runs.
  ZF_NO_EXPORT void Start(Timer& timer);
  ZF_NO_EXPORT void Stop(Timer& timer);
  bool Runs(const Timer& timer) const { return running_.contains(const_cast<Timer*>(&timer)); }

  std::unordered_set<Timer*> running_;
};

/// How a backend raises the toolkit's events; nothing else may. Each of them may end the
/// object it is raised on: see the rule at the top of this file.
class Backend {
 public:
  /// Raises the control's Paint.
  static void Paint(UserControl& control, PaintEventArgs& e) { control.Paint.Raise(control, e); }
  /// Raises the control's MouseClick.
  static void MouseClick(UserControl& control, const MouseEventArgs& e) { control.MouseClick.Raise(control, e); }
  /// Raises the menu's Popup.
  static void Popup(ContextMenu& menu) { menu.Popup.Raise(menu, EventArgs::Empty); }
  /// Raises the item's Click.
  static void Click(MenuItem& item) { item.Click.Raise(item, EventArgs::Empty); }
  /// Raises the timer's Tick.
  static void Tick(Timer& timer) { timer.Tick.Raise(timer, EventArgs::Empty); }
};

}  // namespace ZembraFunctions::host

#include <ZembraFunctions/pop_macros.h>
