// How a ControlWidget ties its control to a ZfControlView, and what the view keeps.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <memory>
#include <utility>

#include <ZembraFunctions/host/color.h>
#include <ZembraFunctions/host/context_menu.h>
#include <ZembraFunctions/host/gtk4/gtk4.h>

#include "common/bindings.h"
#include "common/glib/main_loop.h"
#include "common/gobject/hold.h"
#include "common/gobject/view_core.h"
#include "common/raise.h"
#include "frame.h"
#include "presenter.h"

namespace ZembraFunctions::host::gtk4 {

struct MessageLoop::State {
  glib::MainLoop main;
  backend::Bindings<detail::Binding> bindings;
};

namespace detail {

// Owned by the ControlWidget. Each side clears its pointer to the other when it goes, and
// whatever reaches the control checks them first. After raising an event nothing touches
// the binding again except through the view, which the raiser holds a reference on: any
// handler may have destroyed the binding.
struct Binding {
  Binding(MessageLoop& loop, ControlWidget& owner, UserControl& control, ZfControlView* view);
  ~Binding();
  Binding(const Binding&) = delete;
  Binding& operator=(const Binding&) = delete;

  // Paints from the main loop soon, if the view can be seen.
  void SchedulePaint();
  // The control goes, or the view does, or the handle: the control is neither painted nor
  // told anything again, and the view shows nothing.
  void DetachControl();
  void RaiseSizeChanged(UserControl& control);

  // Runs a raise, handing a handler's exception to the loop; true if none was thrown.
  template <typename F>
  static bool Guarded(F&& raise) {
    return backend::Guarded(std::forward<F>(raise), glib::MainLoop::FailCurrent);
  }
  // Raises an event of the control the same way: true if no handler threw and, afterwards,
  // the control and everything the watches watch still live (common/raise.h).
  template <typename F, typename... Watches>
  static bool RaiseFor(const UserControl& control, F&& raise, const Watches&... watches) {
    return backend::RaiseFor(control, glib::MainLoop::FailCurrent, std::forward<F>(raise), watches...);
  }

  MessageLoop* loop;
  ControlWidget* owner;
  UserControl* control;
  ZfControlView* view;
  const ContextMenu* menu_source = nullptr;  // what the popover on show was built from
  guint paint_source = 0;
  bool size_changed = false;  // SizeChanged is due before the next paint
};

// What a ZfControlView keeps, from instance init to finalize.
struct ViewState {
  explicit ViewState(GObject* view) : core(view) {}

  gobject::ViewCore core;  // properties, signals, the view's own control and its analyser
  Binding* binding = nullptr;
  FramePool frames;
  std::shared_ptr<Frame> frame;  // the frame on show
  int frame_scale = 1;
  Color back;  // the control's BackColor when the frame was painted
  GdkTexture* texture = nullptr;  // of the frame, made when a renderer wants one; our reference
  std::unique_ptr<X11Presenter> presenter;  // while mapped, where frames can go to the X server
  bool presented = false;  // the frame on show went to the X server, not through GTK
  GtkWidget* popover = nullptr;  // the menu, a child of the view from its first popup on
  GdkSurface* surface = nullptr;  // the window's surface while mapped, watched for minimising
  gulong surface_handlers[2] = {};
  guint item_source = 0;  // raises the picked item's Click
  std::size_t picked = 0;
};

ViewState& StateOf(ZfControlView* view);
// Mapped, in a mapped window, and not empty.
bool Drawable(ZfControlView* view);
void ShowNothing(ZfControlView* view);
void CloseMenu(ZfControlView* view);

}  // namespace detail
}  // namespace ZembraFunctions::host::gtk4
