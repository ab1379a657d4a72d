// The GTK 4 message loop: GLib's main loop with a GMainLoop for each Run, its timers, and
// repaints handed to the views.
#include <stdexcept>

#include "detail/binding.h"

namespace ZembraFunctions::host::gtk4 {

MessageLoop::MessageLoop() {
  if (!gtk_is_initialized() || !gdk_display_get_default())
    throw std::runtime_error("GTK is not initialised or has no display");
  // GTK 4 has no main loop of its own.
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
  if (detail::Binding* b = d_->bindings.Find(control)) b->SchedulePaint();
}

void MessageLoop::Forget(UserControl& control) {
  if (detail::Binding* b = d_->bindings.Find(control)) b->DetachControl();
}

void MessageLoop::StartTimer(Timer& timer) { d_->main.StartTimer(timer); }

void MessageLoop::StopTimer(Timer& timer) { d_->main.StopTimer(timer); }

}  // namespace ZembraFunctions::host::gtk4
