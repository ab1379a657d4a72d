#include "timer.h"

#include <stdexcept>

#include "message_loop.h"

namespace ZembraFunctions::host {

Timer::Timer() = default;

Timer::~Timer() { Stop(); }

void Timer::Interval(int milliseconds) {
  if (milliseconds < 1) throw std::out_of_range("a timer's interval is at least 1 ms");
  interval_ = milliseconds;
  if (enabled_)
    if (MessageLoop* loop = MessageLoop::Current()) loop->StartTimer(*this);
}

void Timer::Enabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  MessageLoop* loop = MessageLoop::Current();
  if (!loop) return;
  if (enabled)
    loop->StartTimer(*this);
  else
    loop->StopTimer(*this);
}

}  // namespace ZembraFunctions::host
