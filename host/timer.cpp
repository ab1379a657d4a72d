#include <ZembraFunctions/host/timer.h>

#include <stdexcept>

#include <ZembraFunctions/host/message_loop.h>

namespace ZembraFunctions::host {

Timer::Timer() = default;

Timer::~Timer() { Stop(); }

void Timer::Interval(int milliseconds) {
  if (milliseconds < 1) throw std::out_of_range("a timer's interval is at least 1 ms");
  interval_ = milliseconds;
  if (enabled_)
    if (MessageLoop* loop = MessageLoop::Current()) loop->Start(*this);
}

void Timer::Enabled(bool enabled) {
  MessageLoop* loop = MessageLoop::Current();
  // One enabled while no loop existed is not running yet: enabling it again starts it.
  const bool idle = enabled && loop && !loop->Runs(*this);
  if (enabled == enabled_ && !idle) return;
  enabled_ = enabled;
  if (!loop) return;
  if (enabled)
    loop->Start(*this);
  else
    loop->Stop(*this);
}

}  // namespace ZembraFunctions::host
