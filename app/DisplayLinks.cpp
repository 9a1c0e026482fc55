#include "app/DisplayLinks.h"

#include "acquisition/StimRun.h"
#include "acquisition/TempBuffer.h"
#include "acquisition/TraceBuffer.h"

#include "app/MainMenus.h"
#include "app/MemoryUsage.h"
#include "app/WindowSwitch.h"
#include "amplifier/AmplParams.h"
#include "dialog/DialogUt.h"
#include "display/DisplayBuffers.h"
#include "display/DisplayDraw.h"
#include "display/DisplayPages.h"
#include "display/OsciDialog.h"
#include "display/OsciProcs.h"
#include "display/ParserProcs.h"
#include "display/TraceProperty.h"
#include "shell/Mouse.h"
#include "tree/DataFileTrace.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/TreeTools.h"

namespace {

TreeHandle& H() { return State_StimBase.handle; }

void Name(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace) {
  UpdateStatistics_OsciDialog(group, series, sweep, trace, series != nullptr ? Entries_Tree(series) : 0);
  SetTitle_OsciDialog(State_Display.LastSweepValid ? series : nullptr, false);
}

bool ShowSeries(TreeNode group, TreeNode series) {
  for (int32_t k = 1; k <= Entries_Tree(series); ++k) {
    if (!Sweep_Display(group, series, Get_Tree(series, k), true, true, true)) return false;
    Name(group, series, Get_Tree(series, k), nullptr);
  }
  return true;
}

bool ShowGroup(TreeNode group) {
  for (int32_t s = 1; s <= Entries_Tree(group); ++s)
    if (!ShowSeries(group, Get_Tree(group, s))) return false;
  return true;
}

// The loader's display slots are the display's.
bool SlotBuffer(int32_t slot, float*& samples, int32_t& bytes) {
  if (!AllocateTempBuffer_Display(slot, bytes)) return false;
  samples = State_Display.DisplayBuffers[slot].Samples;
  bytes = State_Display.DisplayBuffers[slot].Bytes;
  return samples != nullptr;
}

TreeNode LeakOf(TreeNode sweep, TreeNode trace) {
  TreeNode leak = nullptr;
  return GetLeakTrace_Display(sweep, trace, leak) ? leak : nullptr;
}

void MemoryAlert(const char* text) { ErrorAlert_MemoryUsage(StrRef::FromC(text)); }
bool Acquiring() { return State_StimBase.acquiring; }
void Colours(DialogRecord& dialog) { SetDialogColors_DialogUt(&dialog); }

// p[i] of formulas: the amplifier answers by parameter number.
bool AmplifierParameter(int32_t index, double& value) {
  char text[80] = {};
  return GetParamValue_Amplifier(index, value, text);
}

}  // namespace

void ShowSweep_DisplayLinks(TreeNode group, TreeNode series, TreeNode sweep) {
  if (sweep == nullptr) return;
  Sweep_Display(group, series, sweep, true, false, true);
  Name(group, series, sweep, nullptr);
}

void ShowSelection_DisplayLinks() {
  if (!H().dataFile.open || H().pulsedRoot == nullptr) return;
  TreeNode target = H().selectedTarget != nullptr ? H().selectedTarget : Get_Tree(H().pulsedRoot, 1);
  if (target == nullptr) return;
  const int32_t level = GetLevel_Tree(target);
  FlushTraces_Display();
  Erase_Display(true, true);
  State_Display.LastTraceValid = false;
  switch (level) {
    case 0:
      for (int32_t g = 1; g <= Entries_Tree(target); ++g)
        if (!ShowGroup(Get_Tree(target, g))) break;
      break;
    case 1: ShowGroup(target); break;
    case 2: ShowSeries(GetParent_Tree(target), target); break;
    case 3: ShowSweep_DisplayLinks(GetParent_Tree(GetParent_Tree(target)), GetParent_Tree(target), target); break;
    default: {
      TreeNode sweep = GetParent_Tree(target);
      TreeNode series = GetParent_Tree(sweep);
      Trace_Display(GetParent_Tree(series), series, sweep, target, true);
      Name(GetParent_Tree(series), series, sweep, target);
      break;
    }
  }
  UpdatePageNumber_Display();
}

void ShowAcquiredSweep_DisplayLinks(TreeNode group, TreeNode series, TreeNode sweep) {
  if (sweep == nullptr) return;
  // The traces are in memory; an unstored series is in no file.
  Sweep_Display(group, series, sweep, false, false, true);
  Name(group, series, sweep, nullptr);
}

void Install_DisplayLinks() {
  DisplayHooks_StimRun acquired{};
  acquired.displayOnlineSweep = ShowAcquiredSweep_DisplayLinks;
  InstallDisplayHooks_StimRun(acquired);

  Hooks_DataFileTrace loader{};
  loader.allocateTempBuffer = SlotBuffer;
  loader.getLeakTrace = LeakOf;
  loader.scaleIndex = GetScaleIndex_Display;
  loader.tBufferCorrIndex = TBufferCorrIndex_TraceProperty;
  loader.traceSubtraction = TraceSubtraction_TraceBuffer;
  loader.getTempBuffer = [](float*& samples, int32_t& bytes) {
    bool same = false;
    return Get_TempBuffer(nullptr, 1, samples, bytes, same);
  };
  InstallHooks_DataFileTrace(loader);

  Hooks_Display display{};
  display.memoryAlert = MemoryAlert;
  display.tBufferTrace = [](int32_t count) { return Trace_TraceBuffer(Target_TraceBuffer(count)); };
  display.tBufferLoaded = Loaded_TraceBuffer;
  display.tBufferVisible = Visible_TraceBuffer;
  display.clearTempBuffer = Clear_TempBuffer;
  InstallHooks_Display(display);

  // Analysis results and dialog items by descriptor are not built: f[]
  // gives NaN and icon[] is refused. A stored trace outside the display
  // slots is read into the shared temporary buffers.
  Hooks_ParserProcs symbols{};
  symbols.amplifierParam = AmplifierParameter;
  symbols.tempBuffer = Get_TempBuffer;
  InstallHooks_ParserProcs(symbols);

  NeighbourHooks_OsciDialog osci{};
  osci.createWindowSwitchList = CreateMenuList_WindowSwitch;
  osci.listSwitch = ListSwitch_WindowSwitch;
  osci.setColors = Colours;
  InstallNeighbourHooks_OsciDialog(osci);

  Hooks_OsciProcs procs{};
  procs.showSelection = ShowSelection_DisplayLinks;
  procs.buttonDown = ButtonDown_Mouse;
  procs.updateMenus = Update_MainMenus;
  procs.acquiring = Acquiring;
  InstallHooks_OsciProcs(procs);
}
