// A timer whose Tick the message loop raises on the user-interface thread.
#pragma once

#include "cxx_standard.h"
#include <ZembraFunctions/push_macros.h>

#include "event.h"
#include "event_args.h"
#include <ZembraFunctions/export.h>

namespace ZembraFunctions::host {

/// Tick comes about every Interval milliseconds while the timer is enabled, never
/// while a paint or another event handler is running. A timer ticks only if a
/// message loop exists when it is started; one started with none is Enabled() but idle
/// until started again under a loop. When the loop goes, it leaves every timer it ran
/// stopped, free to start on the next. A Tick handler may stop, restart or destroy the
/// timer, and destroy the timer's owner.
class ZF_EXPORT Timer {
 public:
  Timer();
  /// Stops the timer: no more Tick is raised after the destructor returns.
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  /// Milliseconds between ticks (100 for a new timer).
  int Interval() const { return interval_; }
  /// At least 1; throws std::out_of_range otherwise. Restarts a running timer.
  void Interval(int milliseconds);

  /// Whether the timer is running.
  bool Enabled() const { return enabled_; }
  /// Starts or stops the timer; starting a running one changes nothing.
  void Enabled(bool enabled);
  /// Starts the timer: the first Tick comes one Interval from now.
  void Start() { Enabled(true); }
  /// No more Tick is raised after Stop returns, also when called from a Tick handler.
  void Stop() { Enabled(false); }

  /// Raised about every Interval milliseconds while the timer is enabled; the sender is the timer.
  Event<Timer, Timer&, const EventArgs&> Tick;

 private:
  friend class MessageLoop;
  int interval_ = 100;
  bool enabled_ = false;
};

}  // namespace ZembraFunctions::host

#include <ZembraFunctions/pop_macros.h>
