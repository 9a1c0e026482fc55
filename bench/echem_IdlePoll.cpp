// The SECM's share of every main-loop poll while nothing runs: batches of
// 1000 idle polls are timed alternately with batches of 1000 reads of the
// layer's clock, and the benchmark prints x_clock, their ratio (wanted:
// below 2). A poll must not allocate: the benchmark counts allocations made
// during the polls and fails when there are any.
#include "echem/SECMGlobal.h"
#include "echem/SECMHardware.h"
#include "echem/SECMProcs.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

namespace {

std::atomic<int64_t> allocations{0};

}  // namespace

// The counting allocator pairs malloc with free; GCC cannot see that the
// replaced operator new is that malloc.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kBatch = 1000;

double ClockBatch() {
  double sum = 0.0;
  const auto t0 = Clock::now();
  for (int32_t i = 0; i < kBatch; ++i) sum += Now_SECMGlobal();
  benchmark::DoNotOptimize(sum);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

double PollBatch() {
  const auto t0 = Clock::now();
  for (int32_t i = 0; i < kBatch; ++i) PeriodicTask_SECMProcs();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_IdlePoll(benchmark::State& state) {
  InitAllModules_SECMProcs();
  SECM_Demo_SECMGlobal = true;
  SetHardwareDefaults_109(HW_SECMGlobal);
  MurovIsActive_SECMGlobal = true;
  double mine = 0.0, yardstick = 0.0;
  int64_t made = 0;
  for (auto _ : state) {
    const int64_t before = allocations.load();
    mine += PollBatch();
    made += allocations.load() - before;
    yardstick += ClockBatch();
  }
  MurovIsActive_SECMGlobal = false;
  if (made != 0) state.SkipWithError("an idle poll allocated");
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.counters["x_clock"] = yardstick > 0.0 ? mine / yardstick : 0.0;
  state.counters["allocations"] = static_cast<double>(made);
}
BENCHMARK(BM_IdlePoll);

}  // namespace
