// How a GTK3 ControlWidget ties its control to its widget, and what the loop keeps.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <utility>
#include <vector>

#include <ZembraFunctions/host/context_menu.h>
#include <ZembraFunctions/host/gtk3/gtk3.h>

#include "common/bindings.h"
#include "common/glib/main_loop.h"
#include "common/raise.h"
#include "frame.h"
#include "presenter.h"

namespace ZembraFunctions::host::gtk3 {

struct MessageLoop::State {
  glib::MainLoop main;
  backend::Bindings<detail::Binding> bindings;

  State();
};

namespace detail {

// Ties one control to one widget; owned by the ControlWidget. Every pointer is cleared when
// its object goes, and every GTK callback checks them, so neither side ever reaches the
// other after that. A handler may end the control, the widget, the window or this binding
// itself (its ControlWidget): every raise goes through Raise, which says whether anything
// is left to touch.
struct Binding {
  // A view that shows its own control holds the binding, which must then not hold it; with
  // no view given the binding makes one.
  Binding(MessageLoop& loop, ControlWidget& owner, UserControl& control, ZfControlView* view);
  ~Binding();
  Binding(const Binding&) = delete;
  Binding& operator=(const Binding&) = delete;

  // The control goes, or the widget does: the control is no longer painted nor told anything.
  void DetachControl();
  // Drops our hold on the widget without destroying it; the caller unrefs the widget.
  void ReleaseWidget();
  // Frames no longer go to the window directly, and the frames made for it are dropped.
  void StopPresenting();
  // Repaints the whole widget from GTK's drawing, soon.
  void QueueRepaint();
  void CloseMenu();
  void PopUp(ContextMenu& source, GdkEvent* trigger);
  void RaiseSizeChanged(UserControl& c) { owner->RaiseSizeChanged(c); }

  // Raises an event of the bound control, handing what its handlers throw to the loop.
  // True if no handler threw and the binding and its control are still there; after false,
  // not even `this` may be touched.
  template <typename F>
  bool Raise(F&& raise) {
    return backend::RaiseFor(*control, glib::MainLoop::FailCurrent, std::forward<F>(raise), backend::Lifeline::Watch(life)) &&
           control;
  }

  MessageLoop* loop;
  ControlWidget* owner;
  UserControl* control;
  GtkWidget* widget;                     // a ZfControlView, until it is destroyed
  bool made_widget;                      // we made it, so we destroy it when we go
  bool holds_widget;                     // we hold a reference on it (not on a view's own control's)
  GtkWidget* menu = nullptr;             // the last menu popped up, our reference
  const ContextMenu* menu_source = nullptr;
  std::vector<gulong> handlers;          // the widget's signals that reach the control
  gulong destroy_handler = 0;
  unsigned pressed = 0;                  // buttons pressed inside and not yet released
  Frames frames;
  std::unique_ptr<Presenter> presenter;  // while realized on X11
  backend::Lifeline life;
};

}  // namespace detail
}  // namespace ZembraFunctions::host::gtk3
