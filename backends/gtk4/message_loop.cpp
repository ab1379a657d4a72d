// The GTK 4 message loop: GLib main loops, GLib timers, and repaints handed to the views.
#include <stdexcept>
#include <utility>

#include "detail/binding.h"
#include <ZembraFunctions/host/gtk4/gtk4.h>

namespace ZembraFunctions::host::gtk4 {

MessageLoop::MessageLoop() {
  if (!gtk_is_initialized() || !gdk_display_get_default())
    throw std::runtime_error("GTK is not initialised or has no display");
}

MessageLoop::~MessageLoop() {
  while (!bindings_.empty()) {
    detail::Binding* b = bindings_.begin()->second;
    b->DetachControl();
    b->loop = nullptr;
  }
  for (const auto& [timer, source] : timers_) g_source_remove(source);
}

void MessageLoop::Run() {
  // GTK 4 has no main loop of its own; a loop per Run lets Quit end the innermost one.
  running_.emplace_back(g_main_loop_new(nullptr, FALSE));
  GMainLoop* loop = running_.back().get();
  if (!pending_) g_main_loop_run(loop);
  running_.pop_back();
  RethrowPending();
}

void MessageLoop::Quit() {
  if (!running_.empty()) g_main_loop_quit(running_.back().get());
}

bool MessageLoop::Iterate(bool may_block) {
  const bool dispatched = g_main_context_iteration(nullptr, may_block);
  RethrowPending();
  return dispatched;
}

void MessageLoop::Fail(std::exception_ptr error) {
  if (!pending_) pending_ = std::move(error);
  Quit();
}

void MessageLoop::RethrowPending() {
  if (std::exception_ptr error = std::exchange(pending_, nullptr)) std::rethrow_exception(error);
}

void MessageLoop::Invalidate(UserControl& control) {
  auto it = bindings_.find(&control);
  if (it != bindings_.end()) it->second->SchedulePaint();
}

void MessageLoop::Forget(UserControl& control) {
  auto it = bindings_.find(&control);
  if (it != bindings_.end()) it->second->DetachControl();
}

void MessageLoop::StartTimer(Timer& timer) {
  StopTimer(timer);
  auto tick = [](gpointer data) -> gboolean {
    detail::Binding::Guarded([&] { Backend::Tick(*static_cast<Timer*>(data)); });
    // A handler that stopped, restarted or destroyed the timer has removed this source already.
    return G_SOURCE_CONTINUE;
  };
  timers_[&timer] = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(timer.Interval()), tick, &timer, nullptr);
}

void MessageLoop::StopTimer(Timer& timer) {
  auto it = timers_.find(&timer);
  if (it == timers_.end()) return;
  g_source_remove(it->second);
  timers_.erase(it);
}

}  // namespace ZembraFunctions::host::gtk4
