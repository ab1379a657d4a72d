// The process's one message loop, which runs timers, repaints and menus on the
// user-interface thread, and the access its backends have to the toolkit's events.
#pragma once

#include "cxx_standard.h"

#include "context_menu.h"
#include "event_args.h"
#include "timer.h"
#include "user_control.h"
#include <ZembraFunctions/export.h>

namespace ZembraFunctions::host {

// A backend derives from this; constructing it makes it the current loop.
class ZF_EXPORT MessageLoop {
 public:
  // The loop of this process, or null while none exists.
  static MessageLoop* Current();
  virtual ~MessageLoop();
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

 protected:
  // Throws std::logic_error when another loop already exists.
  MessageLoop();

 private:
  friend class UserControl;
  friend class Timer;

  virtual void Invalidate(UserControl& control) = 0;
  // The control is being disposed or destroyed: drop every reference to it.
  virtual void Forget(UserControl& control) = 0;
  // Schedules the first Tick one Interval from now; restarts a timer already running.
  virtual void StartTimer(Timer& timer) = 0;
  virtual void StopTimer(Timer& timer) = 0;
};

// How a backend raises the toolkit's events; nothing else may.
class Backend {
 public:
  static void Paint(UserControl& control, PaintEventArgs& e) { control.Paint.Raise(control, e); }
  static void MouseClick(UserControl& control, const MouseEventArgs& e) { control.MouseClick.Raise(control, e); }
  static void Popup(ContextMenu& menu) { menu.Popup.Raise(menu, EventArgs::Empty); }
  static void Click(MenuItem& item) { item.Click.Raise(item, EventArgs::Empty); }
  static void Tick(Timer& timer) { timer.Tick.Raise(timer, EventArgs::Empty); }
};

}  // namespace ZembraFunctions::host
