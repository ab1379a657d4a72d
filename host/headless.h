// A message loop without a display: a virtual clock the program drives, off-screen
// ARGB32 frames and simulated clicks and menus, so tests and renders are deterministic.
#pragma once

#include "cxx_standard.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "graphics.h"
#include "image.h"
#include "message_loop.h"
#include <ZembraFunctions/export.h>

namespace ZembraFunctions::host::headless {

// Single-threaded: every call belongs to the thread that drives the loop.
class ZF_EXPORT MessageLoop final : public host::MessageLoop {
 public:
  MessageLoop();
  ~MessageLoop() override;

  // Milliseconds of virtual time since the loop was created.
  std::int64_t Now() const { return now_; }

  // Moves the clock forward, raising every Tick due on the way in the order due
  // (timers due at the same moment in the order they were started). Throws
  // std::logic_error when called from inside a paint.
  void AdvanceClock(std::int64_t milliseconds);

  bool IsInvalidated(const UserControl& control) const;
  // Repaints every invalidated control, in the order first invalidated; returns how many.
  int RunPendingRepaints();

  // Repaints the control now: clears a back buffer of its size to BackColor, raises
  // Paint with a Cairo Graphics on it, then presents the buffer whole. An exception
  // from a Paint handler propagates and nothing is presented. The frame returned is
  // valid until the next repaint of the control.
  const Image& Render(UserControl& control);
  // Raises Paint with the caller's Graphics, without clearing or presenting.
  void Paint(UserControl& control, Graphics& graphics);
  // The frame last presented for the control, or null.
  const Image* Presented(const UserControl& control) const;

  // Raises MouseClick; a right click then opens the control's ContextMenu, if any,
  // raising its Popup first.
  void Click(UserControl& control, MouseButtons button, int x, int y);
  // The menu a right click opened, until an item is picked or the menu closed.
  ContextMenu* OpenMenu() const { return open_menu_; }
  // Closes the open menu and raises the Click of its item at index;
  // throws std::logic_error with no menu open, std::out_of_range for a bad index.
  void PickMenuItem(std::size_t index);
  void CloseMenu();

 private:
  struct Frames {
    std::unique_ptr<Image> back, front;
  };
  struct ScheduledTimer {
    Timer* timer;
    std::int64_t due;
    std::uint64_t order;
  };

  void Invalidate(UserControl& control) override;
  void Forget(UserControl& control) override;
  void StartTimer(Timer& timer) override;
  void StopTimer(Timer& timer) override;
  void CheckNotPainting(const char* what) const;

  std::int64_t now_ = 0;
  std::uint64_t next_order_ = 0;
  int painting_ = 0;
  std::vector<ScheduledTimer> timers_;
  std::vector<UserControl*> invalidated_;
  std::unordered_map<const UserControl*, Frames> frames_;
  ContextMenu* open_menu_ = nullptr;
  const UserControl* menu_owner_ = nullptr;
};

}  // namespace ZembraFunctions::host::headless
