// SIGINT, SIGTERM and SIGHUP during a render: the render stops at a safe point (no
// partial frame left under a frame's name) and the player then dies of the signal.
#pragma once

#include <exception>

namespace ZembraFunctions::player {

// Thrown where a render noticed a stop signal; unwinding removes what was half written.
struct Interrupted : std::exception {
  explicit Interrupted(int signal) : signal(signal) {}
  const char* what() const noexcept override { return "interrupted"; }
  int signal;
};

// While one exists, the three signals only note themselves (and interrupt blocking
// writes, which then fail with EINTR or come back short); one ignored when it is made
// stays ignored. One at a time, on the main thread.
class StopSignals {
 public:
  StopSignals();
  // Puts the previous handlers back.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
};

// The first stop signal caught, or 0.
int CaughtStopSignal();

// Throws Interrupted if a stop signal was caught.
void ThrowIfStopped();

// Ends the process by the signal, with its default action, as if it had never been caught.
[[noreturn]] void DieOf(int signal);

}  // namespace ZembraFunctions::player
