// Events keep memory bounded whatever their handlers do: the resident set is read from
// /proc before and after work that replaces handler lists many times over.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include <ZembraFunctions/host/event.h>

// AddressSanitizer would otherwise keep freed lists in quarantine, which is no growth of ours.
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
  return "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
}

namespace ZembraFunctions::host {
namespace {

long ResidentKiB() {
  long size = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Source {
  Event<Source, int> Changed;
  void Fire(int v) { Changed.Raise(v); }
};

TEST(EventMemoryTest, AHandlerThatResubscribesOnEveryRaiseKeepsTheResidentSetFlat) {
  Source source;
  long calls = 0;
  Delegate<void(int)> self;
  self = Delegate<void(int)>([&](int) {
    ++calls;
    source.Changed -= self;
    source.Changed += self;
  });
  source.Changed += self;
  for (int i = 0; i < 20000; ++i) source.Fire(i);
  const long warm = ResidentKiB();
  for (int i = 0; i < 1000000; ++i) source.Fire(i);
  const long grown = ResidentKiB() - warm;
  EXPECT_EQ(calls, 1020000);
  EXPECT_LE(grown, 1024) << "a million raises grew the resident set by " << grown << " KiB";
}

TEST(EventMemoryTest, SubscribingManyHandlersFromInsideOneRaiseCostsMemoryInProportion) {
  constexpr int kHandlers = 8000;
  Source source;
  std::vector<Delegate<void(int)>> handlers;
  for (int i = 0; i < kHandlers; ++i) handlers.emplace_back([](int) {});
  long grown = 0;
  source.Changed += Delegate<void(int)>([&](int v) {
    if (v != 0) return;
    const long before = ResidentKiB();
    for (const auto& h : handlers) source.Changed += h;
    grown = ResidentKiB() - before;
  });
  source.Fire(0);
  // Each entry costs about a hundred bytes; a copy of the whole list kept per change
  // would cost n² / 2 of them.
  EXPECT_LE(grown, 8 * 1024) << kHandlers << " subscriptions grew the resident set by " << grown << " KiB";
  for (const auto& h : handlers) source.Changed -= h;
}

TEST(EventMemoryTest, ChangesFromManyThreadsDuringOneLongRaiseFreeTheListsTheyReplace) {
  constexpr int kThreads = 8, kRounds = 20000;
  Source source;
  std::atomic<bool> started{false}, finished{false};
  long grown = 0;
  source.Changed += Delegate<void(int)>([&](int) {
    const long before = ResidentKiB();
    started = true;
    while (!finished) std::this_thread::yield();
    grown = ResidentKiB() - before;
  });
  std::thread raiser([&] { source.Fire(1); });
  while (!started) std::this_thread::yield();
  std::vector<std::thread> changers;
  for (int t = 0; t < kThreads; ++t)
    changers.emplace_back([&] {
      Delegate<void(int)> mine([](int) {});
      for (int i = 0; i < kRounds; ++i) {
        source.Changed += mine;
        source.Changed -= mine;
      }
    });
  for (auto& c : changers) c.join();
  finished = true;
  raiser.join();
  EXPECT_LE(grown, 4 * 1024) << kThreads * kRounds * 2 << " changes during one raise grew the resident set by "
                             << grown << " KiB";
}

}  // namespace
}  // namespace ZembraFunctions::host
