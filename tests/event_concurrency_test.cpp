// Subscribing and unsubscribing from several threads while another thread raises.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <ZembraFunctions/host/event.h>
#include <ZembraFunctions/host/headless.h>
#include <ZembraFunctions/visualization/visualization.h>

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


// The promise of event.h: once a subscription's destructor returns on another thread, its
// handler is not running and never runs again, so the subscriber may be deleted at once.
// The handler writes the subscriber's fields without atomics: ThreadSanitizer (and
// AddressSanitizer, for the deletion) report any call that overlaps the end.
TEST(EventConcurrencyTest, ASubscriberMayBeDeletedAsSoonAsItsSubscriptionEndsOnAnotherThread) {
  constexpr int kThreads = 4, kRounds = 300;
  Source source;
  std::atomic<bool> done{false};
  std::thread raiser([&] {
    while (!done.load()) source.Fire(1);
  });

  struct Subscriber {
    long calls = 0;
    std::vector<int> seen;
    std::atomic<bool> called{false};
  };
  std::atomic<long> checked{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        auto subscriber = std::make_unique<Subscriber>();
        Subscription subscription = source.Changed.Subscribe(Delegate<void(int)>([s = subscriber.get()](int v) {
          ++s->calls;
          s->seen.push_back(v);
          // Long enough that ending often meets a call in progress.
          for (int pause = 0; pause < 3; ++pause) std::this_thread::yield();
          s->called.store(true);
        }));
        while (!subscriber->called.load()) std::this_thread::yield();
        subscription = Subscription();
        const long calls = subscriber->calls;
        std::this_thread::yield();
        EXPECT_EQ(subscriber->calls, calls) << "the handler ran after its subscription ended";
        EXPECT_EQ(subscriber->seen.size(), static_cast<std::size_t>(calls));
        subscriber.reset();
        checked.fetch_add(1);
      }
    });
  }
  for (auto& t : threads) t.join();
  done = true;
  raiser.join();
  EXPECT_EQ(checked.load(), kThreads * kRounds);
}

// The raising thread ends subscriptions from inside handlers while other threads add and
// end theirs: no handler runs after its end, whichever thread ended it.
TEST(EventConcurrencyTest, SubscriptionsEndedOnTheRaisingThreadAndOthersAreNeverCalledAfter) {
  constexpr int kThreads = 4, kRounds = 2000;
  Source source;
  std::atomic<bool> done{false};
  std::atomic<long> late_calls{0};
  // Ended by its own handler on the raising thread, then started again.
  Subscription self;
  std::atomic<bool> self_ended{false};
  Delegate<void(int)> self_handler;
  self_handler = Delegate<void(int)>([&](int) {
    if (self_ended.load()) late_calls.fetch_add(1);
    self.Reset();
    self_ended = true;
  });
  std::thread raiser([&] {
    while (!done.load()) {
      self_ended = false;
      self = source.Changed.Subscribe(self_handler);
      source.Fire(1);
      source.Fire(2);
    }
    self.Reset();
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        auto ended = std::make_shared<std::atomic<bool>>(false);
        Subscription s = source.Changed.Subscribe(Delegate<void(int)>([ended, &late_calls](int) {
          if (ended->load()) late_calls.fetch_add(1);
        }));
        std::this_thread::yield();
        s.Reset();
        ended->store(true);
      }
    });
  }
  for (auto& t : threads) t.join();
  done = true;
  raiser.join();
  EXPECT_EQ(late_calls.load(), 0);
}

// The control raises its update event inside the library while a subscription is ended
// from this program on another thread: the end waits for the call in progress and then
// returns, whichever of the two shared objects made the call and which one waits.
TEST(EventConcurrencyTest, ASubscriptionEndedOnAnotherThreadWhileTheLibraryRaisesItReturns) {
  headless::MessageLoop loop;
  Visualization control;
  std::promise<void> entered;
  std::atomic<bool> ending{false};
  Subscription subscription = control.SpectrumUpdateRequired.Subscribe([&] {
    entered.set_value();
    while (!ending.load()) std::this_thread::yield();
    // Let the other thread start waiting before this call ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  });
  std::promise<void> reset;
  std::future<void> ended = reset.get_future();
  std::thread ender([&] {
    entered.get_future().wait();
    ending = true;
    subscription.Reset();
    reset.set_value();
  });
  loop.Render(control);  // the spectrum painter raises SpectrumUpdateRequired in the library
  if (ended.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ender.detach();  // stuck for good: leave it, so the failure is told rather than hung
    FAIL() << "Reset still waits for a call that has ended";
  }
  ender.join();
}

}  // namespace
}  // namespace ZembraFunctions::host
