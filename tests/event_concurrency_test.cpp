// Subscribing and unsubscribing from several threads while another thread raises.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <ZembraFunctions/host/event.h>

namespace ZembraFunctions::host {
namespace {

struct Source {
  Event<Source, int> Changed;
  void Fire(int v) { Changed.Raise(v); }
};

TEST(EventConcurrencyTest, ChangingTheListWhileRaisingIsSafeAndLosesNothing) {
  constexpr int kThreads = 4, kRounds = 2000;
  Source source;
  std::atomic<long> permanent_calls{0};
  Delegate<void(int)> permanent([&](int) { permanent_calls.fetch_add(1, std::memory_order_relaxed); });
  source.Changed += permanent;

  std::atomic<bool> done{false};
  std::atomic<long> raises{0};
  std::thread raiser([&] {
    while (!done.load()) {
      source.Fire(1);
      raises.fetch_add(1);
    }
  });

  std::vector<std::thread> changers;
  std::vector<long> calls(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    changers.emplace_back([&, t] {
      Delegate<void(int)> mine([&calls, t](int) { ++calls[t]; });
      for (int i = 0; i < kRounds; ++i) {
        source.Changed += mine;
        source.Changed += mine;
        source.Changed -= mine;
        source.Changed -= mine;
      }
    });
  }
  for (auto& c : changers) c.join();
  done = true;
  raiser.join();

  // Every raise saw the permanent handler, whatever else was changing.
  EXPECT_EQ(permanent_calls.load(), raises.load());
  // Every temporary handler is gone again.
  permanent_calls = 0;
  const auto before = calls;
  source.Fire(1);
  EXPECT_EQ(permanent_calls.load(), 1);
  EXPECT_EQ(calls, before);
}

}  // namespace
}  // namespace ZembraFunctions::host
