// GLib's default main context as both GTK backends run it: Run on a main loop of its own for
// each level, so Runs nest and Quit ends the innermost; Iterate; timers as GLib timeout
// sources; and a handler's exception kept until Run or Iterate rethrows it. It knows no GTK:
// each GTK backend builds it in with its own GTK, so GTK 3 and GTK 4 still never meet.
#pragma once

#include <glib.h>

#include <exception>
#include <memory>
#include <unordered_map>
#include <vector>

#include <ZembraFunctions/host/timer.h>

#include "common/raise.h"

namespace ZembraFunctions::host::glib {

// Lives inside a backend's MessageLoop, on the thread that initialised GTK.
class MainLoop {
 public:
  // How Run runs one level until it is quit: on the GMainLoop given, or by the toolkit's
  // own means (GTK 3's gtk_main, whose outermost level stores the clipboard as it ends).
  struct Levels {
    void (*run)(GMainLoop* level);
    void (*quit)(GMainLoop* level);
  };
  static const Levels kMainLoops;

  explicit MainLoop(Levels levels = kMainLoops);
  // Removes every timer's source.
  ~MainLoop();
  MainLoop(const MainLoop&) = delete;
  MainLoop& operator=(const MainLoop&) = delete;

  // The one that exists, or null. A handler's exception is handed to the loop looked up
  // afresh, since the handler may have ended whatever held the loop before.
  static MainLoop* Current();
  // Keeps the error in the current loop, if any, and ends its innermost Run.
  static void FailCurrent(std::exception_ptr error) noexcept;

  // Runs a level until Quit, or until a handler threw, which is then rethrown (at once if
  // one threw before).
  void Run();
  // Ends the innermost Run; does nothing outside one.
  void Quit();
  // One iteration of the main context, then a handler's exception is rethrown; returns
  // whether something was dispatched.
  bool Iterate(bool may_block);
  void Fail(std::exception_ptr error) noexcept;

  // The first Tick comes one Interval from now; restarts a timer already running.
  void StartTimer(Timer& timer);
  void StopTimer(Timer& timer);

 private:
  struct LevelDeleter {
    void operator()(GMainLoop* level) const { g_main_loop_unref(level); }
  };

  Levels levels_;
  std::unordered_map<const Timer*, guint> timers_;  // GLib source ids
  std::vector<std::unique_ptr<GMainLoop, LevelDeleter>> running_;  // innermost last
  backend::PendingError pending_;
};

}  // namespace ZembraFunctions::host::glib
