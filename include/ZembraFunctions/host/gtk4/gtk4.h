// A GTK 4 backend: the message loop on GLib's main context, and ControlWidget, which shows
// a control in a ZfControlView that a program puts into any parent widget. GTK 3 and GTK 4
// cannot share a process: a program links this backend or the GTK3 one, never both.
//
// Implemented features (the same list opens every backend's header):
//  [x] Loop: Run (nesting; Quit ends the innermost) and Iterate on GLib's default main
//      context; a handler's exception comes out of Run or Iterate, never through GTK.
//  [x] Timers: GLib timeout sources, never raised inside another handler.
//  [x] Invalidate: one paint later from the main loop, none inside the call; GTK drawing
//      the view again reuses the frame.
//  [x] Paint: cleared to BackColor, then painted into a frame from a pool, outside GTK's
//      layout and drawing; on X11 under the Cairo renderer frames go straight to the X
//      server, as the tiles that changed.
//  [x] Clicks: a press and release of one button inside the view, buttons 1 to 3, 8 and 9;
//      a drag out of it is no click.
//  [x] Band menu: a right click raises the ContextMenu's Popup, then shows it as a
//      GtkPopoverMenu of check items with the marks Popup left; a pick raises the item's
//      Click from the main loop.
//  [x] Size: the allocation becomes Width and Height; SizeChanged comes from the main loop
//      before the first paint at the new size.
//  [x] Device scale: logical sizes, drawing at the view's scale factor.
//  [x] Hidden or minimised: nothing is painted until the view shows again.
//  [x] Lifetime: any handler may dispose or destroy the control, drop the view, destroy its
//      handle or its window (the rule in message_loop.h).
//  [x] Toolkit face: the view is a GObject type of its own (control_view.h) with properties
//      (view, bands, colours, scale) and signals, settable from GtkBuilder, usable from C
//      and, through GObject Introspection, Python; it shows a control of its own when no
//      program gives it one.
#pragma once

#include <ZembraFunctions/host/cxx_standard.h>
#include <ZembraFunctions/push_macros.h>

#include <gtk/gtk.h>

#include <memory>

#include <ZembraFunctions/export.h>

#include <ZembraFunctions/host/event.h>
#include <ZembraFunctions/host/message_loop.h>
#include "control_view.h"

namespace ZembraFunctions::host::gtk4 {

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

  /// Runs GLib's main loop until Quit, or until a handler threw, which is then rethrown.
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

/// Shows a control in a ZfControlView. Everything reaches the control from the main loop,
/// never from inside GTK's layout or drawing: the control is painted, after a clear to
/// BackColor, into an image at the view's scale factor (so it draws at device resolution
/// in logical pixels), which the view then shows; the allocation becomes the control's
/// Width and Height; a click (press and release inside the view) raises MouseClick, and a
/// right click then pops up the control's ContextMenu as a GtkPopoverMenu of check items.
/// A view that is unmapped, or in a window that is not mapped (minimised), paints nothing.
/// Frames reach the screen by what draws the window: under GTK's Cairo renderer on X11 they
/// go straight into the view's part of the X window from memory the X server shares, when
/// the view is opaque (BackColor), untransformed and under nothing (not inside a GtkOverlay
/// or GtkFixed); otherwise GTK draws them, as a Cairo node under the Cairo renderer and as a
/// texture under the others.
///
/// Lifetime: the view is a widget like any other, floating until a parent takes it and gone
/// with its last reference (its window closed, or taken out of its parent): the control is
/// then left alone and Widget() is null. The handle may go first: the view then stays where
/// it is, blank and deaf, or goes with the handle if no parent ever took it. The control may
/// be disposed or destroyed first: the view then stays, blank and deaf. Any handler of the
/// control, its menu or a timer may do any of these, or destroy the window.
class ZF_EXPORT ControlWidget {
 public:
  /// Shows the control in a new view, or in the given one (from a GtkBuilder file, say).
  /// Needs a gtk4::MessageLoop as the current loop; throws std::logic_error otherwise, when
  /// the control is disposed or already shown, or when the view already shows a control.
  explicit ControlWidget(UserControl& control, ZfControlView* view = nullptr);
  ~ControlWidget();
  ControlWidget(const ControlWidget&) = delete;
  ControlWidget& operator=(const ControlWidget&) = delete;

  /// The view, or null once it is gone.
  GtkWidget* Widget() const;
  /// The menu a right click popped up, while it is showing; null otherwise.
  GtkWidget* OpenMenu() const;

  /// Raised from the main loop after the allocation changed the control's size (Width and
  /// Height follow at once), before the control is painted at the new size.
  Event<ControlWidget, UserControl&> SizeChanged;

 private:
  friend struct detail::Binding;
  void RaiseSizeChanged(UserControl& control) { SizeChanged.Raise(control); }
  std::unique_ptr<detail::Binding> binding_;
};

}  // namespace ZembraFunctions::host::gtk4

#include <ZembraFunctions/pop_macros.h>
