// How a backend raises the toolkit layer's events under the rule in message_loop.h: what a
// handler throws is kept for Run or Iterate to rethrow, never let through a toolkit's C
// frames, and after a raise nothing a handler may have ended is touched before it is asked
// whether it still lives. A control is asked through a ControlWatch, the backend's own
// objects through a Lifeline, the toolkit's through its own means (a GObject reference, a
// QPointer).
#pragma once

#include <exception>
#include <memory>
#include <utility>

#include <ZembraFunctions/host/user_control.h>

namespace ZembraFunctions::host::backend {

// The first exception a handler threw, until Run or Iterate rethrows it.
class PendingError {
 public:
  // Keeps the error unless one is pending: the program sees the first that happened.
  void Keep(std::exception_ptr error) {
    if (!error_) error_ = std::move(error);
  }
  bool Pending() const { return error_ != nullptr; }
  // Rethrows the pending error, which is then no longer pending; does nothing without one.
  void Rethrow() {
    if (std::exception_ptr error = std::exchange(error_, nullptr)) std::rethrow_exception(error);
  }

 private:
  std::exception_ptr error_;
};

// Whether a backend's own object (a binding, a widget's state) still lives: the object holds
// the Lifeline, and whoever raises an event takes a Watch of it first and reads it after.
class Lifeline {
 public:
  Lifeline() = default;
  ~Lifeline() { *alive_ = false; }
  Lifeline(const Lifeline&) = delete;
  Lifeline& operator=(const Lifeline&) = delete;

  class Watch {
   public:
    explicit Watch(const Lifeline& line) : alive_(line.alive_) {}
    explicit operator bool() const { return *alive_; }

   private:
    std::shared_ptr<const bool> alive_;
  };

 private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Runs raise(), handing what it throws to fail. True if it threw nothing.
template <typename Raise, typename Fail>
bool Guarded(Raise&& raise, Fail&& fail) noexcept {
  try {
    std::forward<Raise>(raise)();
    return true;
  } catch (...) {
    fail(std::current_exception());
    return false;
  }
}

// Raises an event of the control through raise(): true if no handler threw and, afterwards,
// the control lives and so does everything the watches watch. The watches are taken before
// the raise, as arguments are, e.g. RaiseFor(control, fail, raise, Lifeline::Watch(line)).
// After false nothing the event was raised for may be touched.
template <typename Raise, typename Fail, typename... Watches>
bool RaiseFor(const UserControl& control, Fail&& fail, Raise&& raise, const Watches&... watches) noexcept {
  const ControlWatch watch(control);
  const bool clean = Guarded(std::forward<Raise>(raise), std::forward<Fail>(fail));
  return clean && watch && (static_cast<bool>(watches) && ...);
}

}  // namespace ZembraFunctions::host::backend
