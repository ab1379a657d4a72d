// The base class of controls: a rectangular area with its own size, colours, events and disposal.
#pragma once

#include "cxx_standard.h"
#include <ZembraFunctions/push_macros.h>

#include <cstdint>
#include <memory>

#include "color.h"
#include "event.h"
#include "event_args.h"
#include <ZembraFunctions/export.h>

namespace ZembraFunctions::host {

class ContextMenu;
class UserControl;

/// Tells whether a control still lives: true until it is disposed or destroyed. A watch may
/// outlive its control, and reading it is always safe (on the user-interface thread). Any
/// event handler may dispose or destroy the control that raised it, so whoever raises one
/// takes a watch first and checks it before touching the control again (the rule for
/// backends is in message_loop.h).
class ZF_EXPORT ControlWatch {
 public:
  /// Watches control, which must be alive now.
  explicit ControlWatch(const UserControl& control);
  /// True while the control is neither disposed nor destroyed.
  explicit operator bool() const { return *alive_; }

 private:
  std::shared_ptr<const bool> alive_;
};

enum class ControlStyles : std::uint32_t {
  UserPaint = 0x2,
  AllPaintingInWmPaint = 0x2000,
  OptimizedDoubleBuffer = 0x20000,
};
constexpr ControlStyles operator|(ControlStyles a, ControlStyles b) {
  return static_cast<ControlStyles>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}

enum class AutoScaleMode { None, Font, Dpi, Inherit };

/// All of it belongs to the user-interface thread, except subscribing to and
/// unsubscribing from its events. A new control is 150 × 150 pixels, draws in
/// opaque black on opaque (240, 240, 240).
class ZF_EXPORT UserControl {
 public:
  UserControl();
  /// Disposes the control if that has not happened; the backend forgets it.
  virtual ~UserControl();
  UserControl(const UserControl&) = delete;
  UserControl& operator=(const UserControl&) = delete;

  int Width() const { return width_; }    ///< The width of the drawing area, in pixels.
  void Width(int width);                  ///< Sets the width; negative counts as 0.
  int Height() const { return height_; }  ///< The height of the drawing area, in pixels.
  void Height(int height);                ///< Sets the height; negative counts as 0.

  host::Color ForeColor() const { return fore_color_; }       ///< The foreground colour.
  void ForeColor(host::Color color) { fore_color_ = color; }  ///< Sets the foreground colour.
  host::Color BackColor() const { return back_color_; }       ///< What each repaint clears to.
  void BackColor(host::Color color) { back_color_ = color; }  ///< Sets what each repaint clears to.

  /// Deprecated, to go in version 2: every backend scales a control by the screen's device
  /// scale, so this is always Dpi.
  [[deprecated("every backend scales by the device scale")]] host::AutoScaleMode AutoScaleMode() const {
    return host::AutoScaleMode::Dpi;
  }
  /// Deprecated, to go in version 2: does nothing, as no other scaling exists.
  [[deprecated("every backend scales by the device scale")]] void AutoScaleMode(host::AutoScaleMode) {}

  /// The menu a right click opens; not owned by the control.
  host::ContextMenu* ContextMenu() const { return context_menu_; }
  /// Sets the menu a right click opens, or none; the menu must outlive its use here.
  void ContextMenu(host::ContextMenu* menu) { context_menu_ = menu; }

  /// Marks the whole area for repainting by the message loop; never paints inside the call.
  void Invalidate();

  /// Releases what the control owns; calling it again does nothing. A disposed control is not painted.
  void Dispose();
  /// True from the moment disposal starts.
  bool IsDisposed() const { return disposed_; }

  /// Raised once per repaint, after the area has been cleared to BackColor.
  Event<UserControl, UserControl&, PaintEventArgs&> Paint;
  /// Raised when a button is pressed and released inside the control.
  Event<UserControl, UserControl&, const MouseEventArgs&> MouseClick;

 protected:
  /// Derived classes release their resources when disposing is true, then call the base.
  virtual void Dispose(bool disposing);

  /// Deprecated, to go in version 2: does nothing. Every backend paints a control the way
  /// these flags ask for (by the control itself, background and all, double-buffered) and has
  /// no other way.
  [[deprecated("every backend paints as these styles ask, always")]] void SetStyle(ControlStyles flags, bool value);

 private:
  int width_ = 150, height_ = 150;
  host::Color fore_color_ = Color::Black;
  host::Color back_color_ = Color::Control;
  std::int32_t reserved_ = 0;  // the scaling mode once; keeps derived classes' layout until version 2
  friend class ControlWatch;
  host::ContextMenu* context_menu_ = nullptr;
  std::uint32_t reserved_styles_ = 0;  // the style flags once; as above
  bool disposed_ = false;
  /// Shared with every ControlWatch; false from the moment disposal starts.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ZembraFunctions::host

#include <ZembraFunctions/pop_macros.h>
