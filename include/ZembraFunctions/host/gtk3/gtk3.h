// A GTK3 backend: the message loop on GLib's main loop, and ControlWidget, which shows a
// control as a GtkWidget that a program packs into any container.
//
// Implemented features (the same list opens every backend's header):
//  [x] Loop: Run (nesting; Quit ends the innermost) and Iterate on GLib's default main
//      context; a handler's exception comes out of Run or Iterate, never through GTK.
//  [x] Timers: GLib timeout sources, never raised inside another handler.
//  [x] Invalidate: one repaint later from GTK's drawing, none inside the call.
//  [x] Paint: cleared to BackColor, then painted into a frame kept from paint to paint; on
//      X11 only the tiles that changed, and what the window lost, reach the screen.
//  [x] Clicks: a press and release of one button inside the widget, buttons 1 to 3, 8 and 9;
//      a drag out of it is no click.
//  [x] Band menu: a right click raises the ContextMenu's Popup, then shows it as a GtkMenu
//      of check items with the marks Popup left; a pick raises the item's Click.
//  [x] Size: the allocation becomes Width and Height, then SizeChanged.
//  [x] Device scale: logical sizes, drawing at the screen's scale factor.
//  [x] Hidden or minimised: nothing is painted until the widget shows again.
//  [x] Lifetime: any handler may dispose or destroy the control, destroy the widget, its
//      handle or its window (the rule in message_loop.h).
//  [x] Toolkit face: the widget is a ZfControlView (control_view.h), a GObject type with
//      GTK 4's properties (view, bands, colours, scale) and signals, settable from
//      GtkBuilder, usable from C and, through GObject Introspection, Python; it shows a
//      control of its own when no program gives it one.
//  [ ] Widgets laid over it (a GtkOverlay's) do not show on X11, where it has a window of
//      its own.
#pragma once

#include <ZembraFunctions/host/cxx_standard.h>
#include <ZembraFunctions/push_macros.h>

#include <gtk/gtk.h>

#include <memory>

#include <ZembraFunctions/export.h>

#include <ZembraFunctions/host/event.h>
#include <ZembraFunctions/host/message_loop.h>
#include "control_view.h"

namespace ZembraFunctions::host::gtk3 {

class ControlWidget;

namespace detail {
struct Binding;
}

/// Runs timers, repaints and menus on GLib's default main context, on the thread that
/// initialised GTK. Handlers' exceptions must not unwind through GTK: the loop catches the
/// first one, quits, and rethrows it from Run or Iterate.
class ZF_EXPORT MessageLoop final : public host::MessageLoop {
 public:
  /// GTK must have been initialised (gtk_init_check); throws std::runtime_error otherwise,
  /// and std::logic_error when another loop exists.
  MessageLoop();
  /// Stops every timer it runs and detaches every ControlWidget from its control.
  ~MessageLoop() override;

  /// Runs the GTK main loop until Quit, or until a handler threw, which is then rethrown.
  /// Runs may nest; Quit ends the innermost.
  void Run();
  /// Ends the innermost Run; does nothing outside one.
  void Quit();
  /// One iteration of the main context; returns whether something was dispatched.
  bool Iterate(bool may_block);

 private:
  friend class ControlWidget;
  friend struct detail::Binding;
  struct State;

  void Invalidate(UserControl& control) override;
  void Forget(UserControl& control) override;
  void StartTimer(Timer& timer) override;
  void StopTimer(Timer& timer) override;

  std::unique_ptr<State> d_;
};

/// Shows a control in a ZfControlView (control_view.h, a GtkDrawingArea): the widget's draw
/// signal clears to BackColor and raises Paint, its allocation becomes the control's Width
/// and Height (logical pixels; drawing is at the screen's scale factor), clicks raise
/// MouseClick, and a right click pops up the control's ContextMenu as a GtkMenu of check
/// items. An unmapped widget paints nothing.
///
/// On X11 the widget has an X window of its own, drawn without GTK's double buffer: a
/// repaint puts on it only what the control's painting (or the one before) touched, and
/// whatever the window lost meanwhile. GTK cannot draw over such a window, so a widget laid
/// over it (a GtkOverlay's, say) does not show there.
///
/// Lifetime: the handle owns a widget it made and destroys it when it goes; a view it was
/// given (from a GtkBuilder file, say) then stays where it is, blank and deaf, or goes with
/// the handle if no parent ever took it. The widget may be destroyed first (its window
/// closed): the control is then left alone and Widget() is null.
/// The control may be disposed or destroyed first: the widget then stays, blank and deaf.
/// Any of this may happen inside a handler the widget raised (Paint, MouseClick, Popup, a
/// menu item's Click, SizeChanged), the handle's destruction and the window's included.
class ZF_EXPORT ControlWidget {
 public:
  /// Shows the control in a new view. Needs a gtk3::MessageLoop as the current loop; throws
  /// std::logic_error otherwise, or when the control is disposed or already has a widget.
  explicit ControlWidget(UserControl& control);
  /// Shows the control in the given view (from a GtkBuilder file, say), in place of the
  /// view's own control; throws std::logic_error as above, and when the view shows a control
  /// of a program's already.
  ControlWidget(UserControl& control, ZfControlView* view);
  ~ControlWidget();
  ControlWidget(const ControlWidget&) = delete;
  ControlWidget& operator=(const ControlWidget&) = delete;

  /// The widget, or null once it was destroyed.
  GtkWidget* Widget() const;
  /// The menu a right click popped up, while it is showing; null otherwise.
  GtkWidget* OpenMenu() const;

  /// Raised when the allocation changed the control's size, after Width and Height followed.
  Event<ControlWidget, UserControl&> SizeChanged;

 private:
  friend struct detail::Binding;
  void RaiseSizeChanged(UserControl& control) { SizeChanged.Raise(control); }
  std::unique_ptr<detail::Binding> binding_;
};

}  // namespace ZembraFunctions::host::gtk3

namespace ZembraFunctions::host::gtk {
// The GTK3 backend's names before its namespace said which GTK; to go in version 2.
using MessageLoop [[deprecated("use ZembraFunctions::host::gtk3::MessageLoop")]] = gtk3::MessageLoop;
using ControlWidget [[deprecated("use ZembraFunctions::host::gtk3::ControlWidget")]] = gtk3::ControlWidget;
}  // namespace ZembraFunctions::host::gtk

#include <ZembraFunctions/pop_macros.h>
