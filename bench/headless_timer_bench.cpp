// The headless loop with many timers: starting them, and moving the clock through their
// ticks. A tick costs about log n of the timers running, not n.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <ZembraFunctions/host/headless.h>

namespace {

using namespace ZembraFunctions;

// n timers with intervals of 100 to 199 ms, each ticking about 7 times in one second.
std::vector<std::unique_ptr<host::Timer>> ManyTimers(int n) {
  std::vector<std::unique_ptr<host::Timer>> timers;
  for (int i = 0; i < n; ++i) {
    auto timer = std::make_unique<host::Timer>();
    timer->Interval(100 + i % 100);
    timers.push_back(std::move(timer));
  }
  return timers;
}

void BM_StartTimers(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  host::headless::MessageLoop loop;
  auto timers = ManyTimers(n);
  for (auto _ : state) {
    for (auto& t : timers) t->Start();
    state.PauseTiming();
    for (auto& t : timers) t->Stop();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StartTimers)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One second of virtual time with every timer running: items are ticks.
void BM_AdvanceClockOneSecond(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  host::headless::MessageLoop loop;
  auto timers = ManyTimers(n);
  long ticks = 0;
  host::Delegate<void(host::Timer&, const host::EventArgs&)> count([&](host::Timer&, const host::EventArgs&) { ++ticks; });
  for (auto& t : timers) {
    t->Tick += count;
    t->Start();
  }
  for (auto _ : state) loop.AdvanceClock(1000);
  state.SetItemsProcessed(ticks);
}
BENCHMARK(BM_AdvanceClockOneSecond)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
