// A GTK3 backend: the message loop on GLib's main loop, and ControlWidget, which shows a
// control as a GtkWidget that a program packs into any container.
#pragma once

#include <ZembraFunctions/host/cxx_standard.h>
#include <ZembraFunctions/push_macros.h>

#include <gtk/gtk.h>

#include <exception>
#include <memory>
#include <unordered_map>

#include <ZembraFunctions/export.h>

#include <ZembraFunctions/host/event.h>
#include <ZembraFunctions/host/message_loop.h>
#include "control_view.h"

namespace ZembraFunctions::host::gtk3 {

class ControlWidget;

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
  void Run();
  /// Ends Run; does nothing outside it.
  void Quit();
  /// One iteration of the main context; returns whether something was dispatched.
  bool Iterate(bool may_block);

 private:
  friend class ControlWidget;
  struct Binding;

  void Invalidate(UserControl& control) override;
  void Forget(UserControl& control) override;
  void StartTimer(Timer& timer) override;
  void StopTimer(Timer& timer) override;

  void Fail(std::exception_ptr error);
  void RethrowPending();

  std::unordered_map<const Timer*, unsigned int> timers_;  // GLib source ids
  std::unordered_map<const UserControl*, Binding*> bindings_;
  std::exception_ptr pending_;
  int running_ = 0;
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
  friend class MessageLoop;
  void RaiseSizeChanged(UserControl& control) { SizeChanged.Raise(control); }
  std::unique_ptr<MessageLoop::Binding> binding_;
};

}  // namespace ZembraFunctions::host::gtk3

namespace ZembraFunctions::host::gtk {
// The GTK3 backend's names before its namespace said which GTK; to go in version 2.
using MessageLoop [[deprecated("use ZembraFunctions::host::gtk3::MessageLoop")]] = gtk3::MessageLoop;
using ControlWidget [[deprecated("use ZembraFunctions::host::gtk3::ControlWidget")]] = gtk3::ControlWidget;
}  // namespace ZembraFunctions::host::gtk

#include <ZembraFunctions/pop_macros.h>
