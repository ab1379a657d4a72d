// A message loop without a display: a virtual clock the program drives, off-screen
// ARGB32 frames and simulated clicks and menus, so tests and renders are deterministic.
#pragma once

#include "cxx_standard.h"
#include <ZembraFunctions/push_macros.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "graphics.h"
#include "image.h"
#include "message_loop.h"
#include "paint_history.h"
#include <ZembraFunctions/export.h>

namespace ZembraFunctions::host::headless {

/// Single-threaded: every call belongs to the thread that drives the loop. Any handler may
/// dispose or destroy the control, menu or timer it was raised for (message_loop.h); the
/// loop touches none of them afterwards.
class ZF_EXPORT MessageLoop final : public host::MessageLoop {
 public:
  MessageLoop();
  ~MessageLoop() override;

  /// Milliseconds of virtual time since the loop was created.
  std::int64_t Now() const { return now_; }

  /// Moves the clock forward, raising every Tick due on the way in the order due (timers
  /// due at the same moment in the order they were started); while a Tick is raised, Now()
  /// is its time. An exception from a Tick handler propagates with the clock left there.
  /// The clock ends at INT64_MAX ms: a move past it throws std::overflow_error and moves
  /// nothing, and a Tick due past it never comes. A negative move throws
  /// std::invalid_argument. Since a Tick never comes while another handler runs, a call from
  /// inside any handler the loop raises (a paint, a Tick, a click, a Popup, a menu item's
  /// Click) throws std::logic_error.
  void AdvanceClock(std::int64_t milliseconds);

  /// Whether the control waits for a repaint.
  bool IsInvalidated(const UserControl& control) const;
  /// Repaints every control invalidated before the call, in the order first invalidated;
  /// returns how many. A control invalidated by a paint of this pass (an animation asking
  /// for its next frame) waits for the next call.
  int RunPendingRepaints();

  /// Repaints the control now: raises Paint with a Cairo Graphics on a back buffer of its
  /// size, then presents the buffer whole. The pixels are those of a buffer cleared to
  /// BackColor and painted from scratch, but the buffers are kept from frame to frame and
  /// only where a painting differs from the buffer's last is it cleared and repainted
  /// (CairoGraphics with a PaintHistory). An exception
  /// from a Paint handler propagates and nothing is presented. The frame returned is
  /// valid until the next repaint of the control; if a handler disposed or destroyed the
  /// control, nothing is presented and the frame is an empty one, valid while the loop lives.
  /// Throws std::logic_error for a disposed control.
  const Image& Render(UserControl& control);
  /// Raises Paint with the caller's Graphics, without clearing or presenting.
  void Paint(UserControl& control, Graphics& graphics);
  /// The frame last presented for the control, or null.
  const Image* Presented(const UserControl& control) const;

  /// Raises MouseClick; a right click then opens the control's ContextMenu, if any,
  /// raising its Popup first. The menu opens only if, after Popup, the control lives and
  /// still has it. A disposed control is deaf: nothing happens.
  void Click(UserControl& control, MouseButtons button, int x, int y);
  /// The menu a right click opened, until an item is picked, the menu closed, or its
  /// control gone or given another menu.
  ContextMenu* OpenMenu() const;
  /// Closes the open menu and raises the Click of its item at index;
  /// throws std::logic_error with no menu open, std::out_of_range for a bad index.
  void PickMenuItem(std::size_t index);
  /// Closes the open menu, if any, picking nothing.
  void CloseMenu();

 private:
  struct Frames {
    std::unique_ptr<Image> back, front;
    PaintHistory back_history, front_history;  // the paintings they hold
  };
  /// Timers tick in this order: by due time, then by the order they were started.
  struct Due {
    std::int64_t at;
    std::uint64_t order;
    friend auto operator<=>(const Due&, const Due&) = default;
  };
  using Schedule = std::map<Due, Timer*>;

  void Invalidate(UserControl& control) override;
  void Forget(UserControl& control) override;
  void StartTimer(Timer& timer) override;
  void StopTimer(Timer& timer) override;
  ZF_NO_EXPORT void CheckNotPainting(const char* what) const;

  std::int64_t now_ = 0;
  std::uint64_t next_order_ = 0;
  int painting_ = 0;
  int handling_ = 0;  // handlers the loop is running
  Schedule schedule_;
  std::unordered_map<const Timer*, Schedule::iterator> scheduled_;  // enabled timers with a Tick to come
  const Image empty_{0, 0};
  std::vector<UserControl*> invalidated_;
  std::unordered_map<const UserControl*, Frames> frames_;
  ContextMenu* open_menu_ = nullptr;
  const UserControl* menu_owner_ = nullptr;
};

}  // namespace ZembraFunctions::host::headless

#include <ZembraFunctions/pop_macros.h>
