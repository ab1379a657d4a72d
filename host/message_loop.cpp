/*
 * Keeps the process to one message loop at a time: the constructor claims an atomic pointer or
 * throws, and the destructor releases it after marking the running timers disabled.
 */
#include <ZembraFunctions/host/message_loop.h>

#include <atomic>
#include <stdexcept>

namespace ZembraFunctions::host {
namespace {
std::atomic<MessageLoop*> current_loop{nullptr};
}

MessageLoop* MessageLoop::Current() { return current_loop.load(std::memory_order_acquire); }

MessageLoop::MessageLoop() {
  MessageLoop* expected = nullptr;
  if (!current_loop.compare_exchange_strong(expected, this))
    throw std::logic_error("a message loop already exists in this process");
}

MessageLoop::~MessageLoop() {
  // The backend has dropped its own hold on them already.
  for (Timer* timer : running_) timer->enabled_ = false;
  MessageLoop* expected = this;
  // Clears the pointer only if it still names this loop.
  current_loop.compare_exchange_strong(expected, nullptr);
}

void MessageLoop::Start(Timer& timer) {
  // Recorded before the backend is called, so the destructor can find the timer.
  running_.insert(&timer);
  StartTimer(timer);
}

void MessageLoop::Stop(Timer& timer) {
  running_.erase(&timer);
  StopTimer(timer);
}

}  // namespace ZembraFunctions::host
