// The waits and wakes of ending a subscription, kept in one shared object.
#include <ZembraFunctions/host/event.h>

namespace ZembraFunctions::host::detail {

void WaitWhile(const std::atomic<int>& calls, int n) noexcept { calls.wait(n); }

void WakeAll(std::atomic<int>& calls) noexcept { calls.notify_all(); }

}  // namespace ZembraFunctions::host::detail
