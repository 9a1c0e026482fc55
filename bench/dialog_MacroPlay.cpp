// Macro lines per second: a protocol's Command events and remote commands
// are played one line at a time, each decoded, applied to its item, the
// item's action run and the item redrawn on the headless desktop. Decoding
// alone and writing a recorded line are measured beside it.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>

#include "base/Buffer.h"
#include "base/Strings.h"
#include "dialog/MacrosTools.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogLoop.h"
#include "dialog/ModDialogRecord.h"
#include "dialog/ModDialogUt.h"
#include "editor/ANSITerm.h"
#include "platform/Desktop.h"
#include "shell/Graphics.h"
#include "shell/ModWindow.h"

namespace {

// Item numbers start at 1 and kCount equals the last one, kGain, so arrays of kCount + 1 entries
// are indexed directly by item number.
enum : int32_t { kVolts = 1, kPower, kRange, kName, kGain, kCount = kGain };

DialogRecord gDialog;
DialogItemPtr gItems[kCount + 1];
double gVolts = 0;
uint8_t gPower = 0;
uint8_t gRange = 0;
char gName[32] = "cell";
int16_t gGain = 1;
// Counts runs of Action, which every item's proc field names, so a played line that runs its
// item's action adds one.
int gActions = 0;

void Action() { ++gActions; }

// Passed to Initialize_ModDialog; it sets each of the five items' kind, name, title and rectangle.
void Fill() {
  FillTextField_ModDialogUt(gDialog, kVolts, ItemKind::Drag, "Volts", true, "", 10, 40, 110, 18);
  FillTextField_ModDialogUt(gDialog, kPower, ItemKind::Switch, "Power", true, "Power", 130, 40, 80, 24);
  FillTextField_ModDialogUt(gDialog, kRange, ItemKind::List, "Range", true, "", 220, 40, 100, 18);
  FillTextField_ModDialogUt(gDialog, kName, ItemKind::EditText, "Name", true, "", 10, 80, 150, 18);
  FillTextField_ModDialogUt(gDialog, kGain, ItemKind::Drag, "Gain", true, "", 170, 80, 100, 18);
}

// Gives the Range item its three choices with the unit " nA", which the "2; 1000 nA" line selects.
void Lists() {
  CreateMenuList_ModDialogUt(gDialog, kRange, " nA");
  for (const char* e : {"10", "100", "1000"}) AddListItem_ModDialogUt(gDialog, kRange, StrRef::FromC(e));
}

// Each benchmark constructs one Desktop before its timed loop, so opening the headless desktop,
// starting the modules and building the dialog are never timed; the destructor shuts the dialog
// modules and buffers down before the windows are forgotten and the desktop is closed.
struct Desktop {
  Desktop() {
    DesktopOptions options;
    Open_Desktop(options);
    InitModule_Buffer();
    Initialize_Graphics();
    Initialize_ANSITerm();
    InitAllModules_ModDialogLoop();
    InitModule_MacrosTools();
    ClearRecord_ModDialogUt(gDialog);
    InitializeRecord_ModDialogUt(gDialog, gItems, false, false, "Macro Bench", "Macro Bench", 3, 12, kCount, 20, 300,
                                 400, 120, 0);
    Initialize_ModDialog(gDialog, 0, Fill, Lists, false, true, true, true, false, "M");
    // Each item is bound to its global variable and to Action; Volts and Gain also get their drag
    // settings, as a double and an int16.
    FillProcField_ModDialogUt(gDialog, kVolts, &gVolts, Action, nullptr);
    FillDragField_ModDialogUt(gDialog, kVolts, " mV", 1, ItemValueType::Double, 10, 2, 0.001, -1, 1, 1000, false, 0);
    FillProcField_ModDialogUt(gDialog, kPower, &gPower, Action, nullptr);
    FillProcField_ModDialogUt(gDialog, kRange, &gRange, Action, nullptr);
    // The limit of 31 leaves one of gName's 32 bytes for the terminator.
    FillEdittextField_ModDialogUt(gDialog, kName, gName, 31);
    FillProcField_ModDialogUt(gDialog, kName, gName, Action, nullptr);
    FillProcField_ModDialogUt(gDialog, kGain, &gGain, Action, nullptr);
    FillDragField_ModDialogUt(gDialog, kGain, "", 0, ItemValueType::Int16, 6, 1, 1, 1, 100, 1, false, 0);
  }
  ~Desktop() {
    ShutAllModules_ModDialogLoop();
    Shutdown_Buffer();
    ForgetAll_ModWindow();
    Close_Desktop();
  }
};

// A protocol's typical Command events: numbers with units, switches, list
// choices, texts and integers.
constexpr std::array<const char*, 6> kLines = {
    "  M  Volts                -12.50mV", "  M  Power              TRUE",       "  M  Range                2; 1000 nA",
    "  M  Name               \"cell 7\"", "  M  Gain                       42", "  M  Power              FALSE",
};

void BM_PlayMacroLine(benchmark::State& state) {
  Desktop desktop;
  std::size_t next = 0;
  char line[256];
  for (auto _ : state) {
    // Zeroing and recopying gives every iteration the same input, whatever the previous call left
    // in the buffer.
    std::memset(line, 0, sizeof line);
    std::strcpy(line, kLines[next]);
    // Cycling through the six lines exercises each item kind in turn, and Power is switched both
    // on and off.
    next = (next + 1) % kLines.size();
    ExecuteString_MacrosTools(line);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  // Reported as a rate, so the counter is iterations divided by the measured time.
  state.counters["lines/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlayMacroLine)->Unit(benchmark::kMicrosecond);

void BM_DecodeMacroLine(benchmark::State& state) {
  Desktop desktop;
  std::size_t next = 0;
  char line[256];
  ItemValueRecord record;
  for (auto _ : state) {
    std::memset(line, 0, sizeof line);
    std::strcpy(line, kLines[next]);
    next = (next + 1) % kLines.size();
    // Only decodes the line into record, without applying or redrawing it, so the difference from
    // BM_PlayMacroLine is the cost of the rest.
    benchmark::DoNotOptimize(ExtractMacroItem_MacrosTools(line, record, false, false));
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_DecodeMacroLine)->Unit(benchmark::kMicrosecond);

void BM_WriteMacroLine(benchmark::State& state) {
  Desktop desktop;
  int32_t item = 1;
  char line[256];
  ItemValueRecord record;
  for (auto _ : state) {
    // The item's current value is stored into record and then formatted as a macro line; item %
    // kCount + 1 steps 1 to 5 and then back to 1.
    StoreItemValue_ModDialog(&gDialog, item, record, false);
    MacroItemToText_MacrosTools(record, line);
    benchmark::DoNotOptimize(line[0]);
    item = item % kCount + 1;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_WriteMacroLine)->Unit(benchmark::kMicrosecond);

}  // namespace
