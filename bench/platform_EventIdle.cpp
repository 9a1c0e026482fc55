// CPU time spent while the event wait idles for one second with nothing
// happening: the wait must sleep (headless on the real clock, X11 in poll()).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>

#include "platform/Desktop.h"

namespace {

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

void IdleWait(benchmark::State& state, const char* backend) {
  DesktopOptions options;
  options.backend = backend;
  options.virtualClock = false;
  if (Open_Desktop(options) != kDesktopOk) {
    state.SkipWithError(Error_Desktop.c_str());
    return;
  }
  // Let the first frame and the window system's greeting events pass.
  Event e;
  while (WaitEvent_Desktop(e, 200)) {
  }
  double cpu = 0;
  int64_t events = 0;
  for (auto _ : state) {
    const double before = CpuSeconds();
    if (WaitEvent_Desktop(e, 1000)) ++events;
    cpu += CpuSeconds() - before;
  }
  Close_Desktop();
  state.counters["cpu_ms_per_idle_s"] = cpu * 1000.0 / double(state.iterations());
  state.counters["events"] = double(events);
}

void BM_IdleWaitHeadless(benchmark::State& state) { IdleWait(state, "headless"); }
void BM_IdleWaitX11(benchmark::State& state) { IdleWait(state, "x11"); }

BENCHMARK(BM_IdleWaitHeadless)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IdleWaitX11)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
