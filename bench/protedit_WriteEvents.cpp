// A protocol run shown in the Protocol Editor: a REPEAT of 10,000 cheap
// events (a Value event adding to a register) run to its end with the
// window open, once with "WriteEvents" on (the list and the pane follow the
// interpreter) and once with it off (the panes stay covered), alternately
// in one run. x_off is the first's time over the second's (wanted: below
// 1.5): the editor never throttles the interpreter. Each step is followed by
// what the main loop's poll does for the window: its deferred item drawings
// are made once a frame has passed, and all of them at the run's end.
#include "BenchDesk.h"

#include "base/RealTime.h"
#include "dialog/ModDialog.h"
#include "protedit/ProtDialog.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtFile.h"
#include "protocol/ProtPayload.h"
#include "protocol/ProtProcs.h"
#include "protocol/ProtRun.h"
#include "protocol/ProtTree.h"
#include "settings/Setup.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;
using K = ProtocolEventKind;
constexpr int32_t kRepeats = 10000;

ProtocolEventRecord& Append(K kind, int16_t level) {
  int32_t count = 0;
  const int32_t at = Entries_Tree(Protocol_ProtBase);
  AllocateSingleEvent_ProtProcs(static_cast<int32_t>(kind), at, count);
  ProtocolEventRecord& e = *EventAt_ProtProcs(at);
  e.level = level;
  return e;
}

bool Setup() {
  OpenHeadless_BenchDesk(1280, 1024);
  UiHooks_Tree quiet{};
  quiet.writeLine = [](StrRef) {};
  quiet.writeAlertLine = [](StrRef) {};
  quiet.okAlert = [](StrRef) {};
  InstallUiHooks_TreeHooks(quiet);
  InitModule_ProtTree();
  InitModule_ProtFile();
  InitEvents_ProtProcs();
  ProtocolTree_ProtBase = DefineTree_ProtFile("Protocol.VX");
  ProtocolRoot_ProtBase = Create_Tree(ProtocolTree_ProtBase, nullptr);
  Hooks_ProtRun run{};
  run.now = GetTime_RealTime;
  run.editorUpdate = EditorUpdate_ProtDialog;  // as the program installs it
  InstallHooks_ProtRun(run);
  Hooks_ProtItems items{};
  items.rebuild = [] { UpdateEvents_ProtDialog(true); };
  items.readEventList = ReadEventList_ProtDialog;
  InstallHooks_ProtItems(items);
  InitModule_ProtRun();
  AllocateProtocol_ProtProcs();
  std::strcpy(AsProtocol_ProtTree(Protocol_ProtBase)->name, "Repeat");
  RepeatPayload& r = As_ProtPayload<RepeatPayload>(Append(K::Repeat, 0));
  std::memset(&r, 0, sizeof r);
  r.RepCount = kRepeats;
  ValuePayload& v = As_ProtPayload<ValuePayload>(Append(K::Value, 1));
  v.ValTarget = 11;
  v.ValMode = 1;
  v.ValValue = 1.0;
  Append(K::EndRepeat, 1);
  GetMaxEvents_ProtProcs();
  InitModules_ProtDialog();
  if (!Initialize_ProtDialog()) return false;
  ToFront_ProtDialog();
  return true;
}

// One run of the protocol to its end; its seconds.
double RunOnce(bool writeEvents, bool& complete) {
  Settings_Setup.WriteEvents = writeEvents;
  State_StimBase.runStatus = RunStatus::Run;
  const double before = Settings_Setup.Value[0];
  const auto t0 = Clock::now();
  StartProtocol_ProtRun(0, LastEvent_ProtBase, false, false);
  const auto seconds = [t0] { return std::chrono::duration<double>(Clock::now() - t0).count(); };
  for (int32_t polls = 0; State_StimBase.protocolRunning && polls < 10 * kRepeats; ++polls) {
    NextProtocol_ProtRun();
    DrawPending_ModDialog(&Dialog_ProtDialog, false, seconds());
  }
  DrawPending_ModDialog(&Dialog_ProtDialog, true, seconds());
  const auto t1 = Clock::now();
  complete = !State_StimBase.protocolRunning && Settings_Setup.Value[0] == before + kRepeats;
  StopProtocol_ProtRun();
  return std::chrono::duration<double>(t1 - t0).count();
}

void BM_RepeatShownInTheEditor(benchmark::State& state) {
  static const bool ready = Setup();
  if (!ready) {
    state.SkipWithError("the editor did not open");
    return;
  }
  double on = 0.0, off = 0.0;
  for (auto _ : state) {
    bool complete = false;
    on += RunOnce(true, complete);
    if (!complete) state.SkipWithError("the run with the events written did not end");
    off += RunOnce(false, complete);
    if (!complete) state.SkipWithError("the run with the panes covered did not end");
  }
  state.SetItemsProcessed(state.iterations() * kRepeats);
  state.counters["x_off"] = off > 0.0 ? on / off : 0.0;
}
BENCHMARK(BM_RepeatShownInTheEditor)->Unit(benchmark::kMillisecond);

}  // namespace
