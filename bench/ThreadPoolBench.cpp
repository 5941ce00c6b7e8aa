// What a loop of the worker pool costs beyond its work: two indices of a fixed
// piece of work (about 60 us) on the calling thread and one worker, each loop
// after the calling thread has worked alone for a while (argument: that pause
// in us), as the engine's loops follow each other within a frame. The
// counters give the loop's time, the work's time on one thread and the
// difference.
#include "match/ThreadPool.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

void work()
{
  double sum = 0.0;
  for (int i = 0; i < 20000; ++i) {
    sum += i;
    benchmark::DoNotOptimize(sum);
  }
}

void busyFor(std::chrono::microseconds pause)
{
  const auto until = Clock::now() + pause;
  while (Clock::now() < until) {
  }
}

double microseconds(Clock::time_point start)
{
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

void BM_ThreadPoolLoop(benchmark::State& state)
{
  const std::chrono::microseconds pause(state.range(0));
  ThreadPool pool(2);
  double alone = 0.0;
  constexpr int kAlone = 200;
  for (int i = 0; i < kAlone; ++i) {
    const auto start = Clock::now();
    work();
    alone += microseconds(start);
  }
  alone /= kAlone;
  double loops = 0.0;
  for (auto _ : state) {
    busyFor(pause);
    const auto start = Clock::now();
    pool.forEach(2, [](unsigned) { work(); });
    loops += microseconds(start);
  }
  const double loop = loops / static_cast<double>(state.iterations());
  state.counters["loop_us"] = loop;
  state.counters["work_us"] = alone;
  state.counters["overhead_us"] = loop - alone;
}

}  // namespace

BENCHMARK(BM_ThreadPoolLoop)->Arg(0)->Arg(50)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);
