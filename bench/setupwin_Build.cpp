// Building the Configuration window as the start-up does (its 396 items, the
// pop-up lists, the handler table, the title), alternately with building the
// same items with no lists at all: x_lists is the whole build's time over the
// build without lists (the window's lists should not cost more than half as
// much again as its items).
#include <benchmark/benchmark.h>

#include <chrono>

#include "BenchDesk.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "settings/Setup.h"
#include "setupwin/SetupDialog.h"
#include "setupwin/SetupDialogBase.h"
#include "setupwin/SetupDialogFill.h"
#include "tree/RunState.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

DialogItemPtr bare[kItems_SetupDialogBase + 1];
void NoLists() {}

bool BuildWithoutLists() {
  DialogRecord& d = Dialog_SetupDialog;
  const SettingsRecord& s = Settings_Setup;
  return InitializeRecord_ModDialogUt(d, bare, true, true, "Configuration", "Configuration", s.DialogFont,
                                      s.DialogFontSize, kItems_SetupDialogBase, s.SetupLeft, s.SetupTop + 498, 664,
                                      498, 1) &&
         Initialize_ModDialog(d, 2, FillDialog_15, NoLists, false, true, false, false, true, "S");
}

void BM_BuildConfigurationWindow(benchmark::State& state) {
  OpenHeadless_BenchDesk(1024, 768);
  ProgramKind_StimBase = 0;
  double whole = 0, itemsOnly = 0;
  for (auto _ : state) {
    InitModule_SetupDialog();
    const auto t0 = Clock::now();
    if (!Initialize_SetupDialog()) state.SkipWithError("no window");
    const auto t1 = Clock::now();
    Shutdown_SetupDialog();
    InitModule_SetupDialog();
    const auto t2 = Clock::now();
    if (!BuildWithoutLists()) state.SkipWithError("no bare window");
    const auto t3 = Clock::now();
    Shutdown_ModDialog(Dialog_SetupDialog);
    whole += Seconds(t0, t1);
    itemsOnly += Seconds(t2, t3);
    state.SetIterationTime(Seconds(t0, t1));
  }
  state.counters["x_lists"] = itemsOnly > 0 ? whole / itemsOnly : 0;
  InitModule_SetupDialog();
}

}  // namespace

BENCHMARK(BM_BuildConfigurationWindow)->UseManualTime()->Unit(benchmark::kMillisecond);
