// Runs, nesting and timers on GLib's default main context.
#include "main_loop.h"

#include <ZembraFunctions/host/message_loop.h>

namespace ZembraFunctions::host::glib {
namespace {

// One at a time, as there is one host::MessageLoop at a time.
MainLoop* current = nullptr;

gboolean Tick(gpointer data) {
  backend::Guarded([&] { Backend::Tick(*static_cast<Timer*>(data)); }, MainLoop::FailCurrent);
  // The timer is not touched again: a handler that stopped, restarted or destroyed it (or
  // its owner) has removed this source already, and GLib then drops it whatever we return.
  return G_SOURCE_CONTINUE;
}

}  // namespace

const MainLoop::Levels MainLoop::kMainLoops{g_main_loop_run, g_main_loop_quit};

MainLoop::MainLoop(Levels levels) : levels_(levels) { current = this; }

MainLoop::~MainLoop() {
  for (const auto& [timer, source] : timers_) g_source_remove(source);
  if (current == this) current = nullptr;
}

MainLoop* MainLoop::Current() { return current; }

void MainLoop::FailCurrent(std::exception_ptr error) noexcept {
  if (current) current->Fail(std::move(error));
}

void MainLoop::Run() {
  pending_.Rethrow();
  running_.emplace_back(g_main_loop_new(nullptr, FALSE));
  levels_.run(running_.back().get());
  running_.pop_back();
  pending_.Rethrow();
}

void MainLoop::Quit() {
  if (!running_.empty()) levels_.quit(running_.back().get());
}

bool MainLoop::Iterate(bool may_block) {
  const bool dispatched = g_main_context_iteration(nullptr, may_block);
  pending_.Rethrow();
  return dispatched;
}

void MainLoop::Fail(std::exception_ptr error) noexcept {
  pending_.Keep(std::move(error));
  Quit();
}

void MainLoop::StartTimer(Timer& timer) {
  StopTimer(timer);
  timers_[&timer] = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(timer.Interval()), Tick, &timer, nullptr);
}

void MainLoop::StopTimer(Timer& timer) {
  auto it = timers_.find(&timer);
  if (it == timers_.end()) return;
  g_source_remove(it->second);
  timers_.erase(it);
}

}  // namespace ZembraFunctions::host::glib
