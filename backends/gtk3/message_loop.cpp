// The GTK3 message loop: GLib's main loop run through gtk_main, its timers, and repaints
// handed to the widgets.
#include <gtk/gtk.h>

#include <stdexcept>

#include "detail/binding.h"

namespace ZembraFunctions::host::gtk3 {

// Each Run is a gtk_main level, so a program's own gtk_main_quit still ends it and GTK
// stores the clipboard when the outermost one ends.
MessageLoop::State::State() : main({[](GMainLoop*) { gtk_main(); }, [](GMainLoop*) { gtk_main_quit(); }}) {}

MessageLoop::MessageLoop() {
  if (!gdk_display_get_default()) throw std::runtime_error("GTK is not initialised or has no display");
  d_ = std::make_unique<State>();
}

MessageLoop::~MessageLoop() {
  d_->bindings.DetachAll([](detail::Binding& b) {
    b.DetachControl();
    b.loop = nullptr;
  });
}

void MessageLoop::Run() { d_->main.Run(); }

void MessageLoop::Quit() { d_->main.Quit(); }

bool MessageLoop::Iterate(bool may_block) { return d_->main.Iterate(may_block); }

void MessageLoop::Invalidate(UserControl& control) {
  if (detail::Binding* b = d_->bindings.Find(control)) b->QueueRepaint();
}

void MessageLoop::Forget(UserControl& control) {
  if (detail::Binding* b = d_->bindings.Find(control)) b->DetachControl();
}

void MessageLoop::StartTimer(Timer& timer) { d_->main.StartTimer(timer); }

void MessageLoop::StopTimer(Timer& timer) { d_->main.StopTimer(timer); }

}  // namespace ZembraFunctions::host::gtk3
