// The interpreter's step on every poll of the main loop. While nothing runs
// and while a run waits for its target time, a poll must cost about one read
// of the clock: batches of 1000 polls are timed alternately with batches of
// 1000 reads of the program's clock, and the benchmark prints x_clock, their
// ratio (wanted: below 2). A burst of 1000 non-blocking events (Value events
// adding to a register) must cost about what calling their executor 1000
// times costs: one poll that runs the burst is timed alternately with the
// executor called in a loop on the same events, and the benchmark prints
// x_executors (wanted: below 1.2).
#include "base/RealTime.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtFile.h"
#include "protocol/ProtPayload.h"
#include "protocol/ProtProcs.h"
#include "protocol/ProtRun.h"
#include "settings/Setup.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
using K = ProtocolEventKind;
constexpr int32_t kBatch = 1000;
constexpr int32_t kEvents = 1000;

// A pool whose protocols are made by the benchmarks.
struct Pool {
  Pool() {
    UiHooks_Tree ui{};
    ui.writeLine = [](StrRef) {};
    ui.writeAlertLine = [](StrRef) {};
    ui.okAlert = [](StrRef) {};
    InstallUiHooks_TreeHooks(ui);
    InitModule_ProtTree();
    InitModule_ProtFile();
    InitEvents_ProtProcs();
    Hooks_ProtRun run{};
    run.now = GetTime_RealTime;
    InstallHooks_ProtRun(run);
    InitModule_ProtRun();
    Settings_Setup.WriteEvents = false;
  }
  // A new protocol made current, with its events appended by `add`.
  template <typename Add>
  void Make(const char* name, Add add) {
    StopProtocol_ProtRun();
    AllocateProtocol_ProtProcs();
    std::strcpy(AsProtocol_ProtTree(Protocol_ProtBase)->name, name);
    add();
    GetMaxEvents_ProtProcs();
  }
  ProtocolEventRecord& Append(K kind) {
    int32_t count = 0;
    const int32_t at = Entries_Tree(Protocol_ProtBase);
    AllocateSingleEvent_ProtProcs(static_cast<int32_t>(kind), at, count);
    return *EventAt_ProtProcs(at);
  }
};

Pool& P() {
  static Pool pool;
  return pool;
}

double ClockBatch() {
  double sum = 0.0;
  const auto t0 = Clock::now();
  for (int32_t i = 0; i < kBatch; ++i) sum += GetTime_RealTime();
  benchmark::DoNotOptimize(sum);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

double PollBatch() {
  const auto t0 = Clock::now();
  for (int32_t i = 0; i < kBatch; ++i) NextProtocol_ProtRun();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_IdlePoll(benchmark::State& state) {
  P();
  StopProtocol_ProtRun();
  double mine = 0.0, yardstick = 0.0;
  for (auto _ : state) {
    mine += PollBatch();
    yardstick += ClockBatch();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.counters["x_clock"] = yardstick > 0.0 ? mine / yardstick : 0.0;
}
BENCHMARK(BM_IdlePoll);

void BM_WaitingPoll(benchmark::State& state) {
  Pool& pool = P();
  pool.Make("Waiting", [&] {
    WaitPayload& w = As_ProtPayload<WaitPayload>(pool.Append(K::Wait));
    w.WaitMode = 1;
    w.WaitTime = 1e9;
    pool.Append(K::Beep);
  });
  State_StimBase.runStatus = RunStatus::Run;
  StartProtocol_ProtRun(0, LastEvent_ProtBase, false, false);
  NextProtocol_ProtRun();  // the Wait: the run now waits for its target time
  double mine = 0.0, yardstick = 0.0;
  for (auto _ : state) {
    mine += PollBatch();
    yardstick += ClockBatch();
  }
  if (!State_StimBase.protocolRunning) state.SkipWithError("the run did not wait");
  StopProtocol_ProtRun();
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.counters["x_clock"] = yardstick > 0.0 ? mine / yardstick : 0.0;
}
BENCHMARK(BM_WaitingPoll);

// The protocol: a mark, 1000 Value events, a GOTO back to the mark. Every
// poll runs the mark, the 1000 events and the GOTO, which ends the burst.
void BM_BurstOf1000(benchmark::State& state) {
  Pool& pool = P();
  pool.Make("Burst", [&] {
    std::strcpy(As_ProtPayload<TextPayload>(pool.Append(K::GotoMark)).text, "top");
    for (int32_t i = 0; i < kEvents; ++i) {
      ValuePayload& v = As_ProtPayload<ValuePayload>(pool.Append(K::Value));
      v.ValTarget = 11;
      v.ValMode = 1;
      v.ValValue = 1.0;
    }
    std::strcpy(As_ProtPayload<TextPayload>(pool.Append(K::Goto)).text, "top");
  });
  TreeNode protocol = Protocol_ProtBase;
  State_StimBase.runStatus = RunStatus::Run;
  StartProtocol_ProtRun(0, LastEvent_ProtBase, false, false);
  double mine = 0.0, yardstick = 0.0;
  for (auto _ : state) {
    const double before = Settings_Setup.Value[0];
    const auto t0 = Clock::now();
    NextProtocol_ProtRun();
    const auto t1 = Clock::now();
    if (Settings_Setup.Value[0] != before + kEvents) state.SkipWithError("the burst did not run its 1000 events");
    std::string message;
    const auto t2 = Clock::now();
    for (int32_t i = 1; i <= kEvents; ++i)
      Process_NonBlocking_Event_ProtRun(protocol, *EventAt_ProtProcs(i), StrRef::FromC(""), true, message);
    const auto t3 = Clock::now();
    mine += std::chrono::duration<double>(t1 - t0).count();
    yardstick += std::chrono::duration<double>(t3 - t2).count();
  }
  StopProtocol_ProtRun();
  state.SetItemsProcessed(state.iterations() * kEvents);
  state.counters["x_executors"] = yardstick > 0.0 ? mine / yardstick : 0.0;
}
BENCHMARK(BM_BurstOf1000);

}  // namespace
