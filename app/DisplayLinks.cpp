#include "app/DisplayLinks.h"

#include "acquisition/Continuous.h"
#include "acquisition/StimRun.h"
#include "acquisition/TempBuffer.h"
#include "acquisition/TraceBuffer.h"
#include "analysis/OnlineBase.h"
#include "analysis/OnlineRun.h"

#include "app/ControlDialog.h"
#include "app/MainMenus.h"
#include "app/MemoryUsage.h"
#include "app/WindowSwitch.h"
#include "amplifier/AmplParams.h"
#include "amplifier/Amplifier.h"
#include "base/LongMath.h"
#include "dialog/DialogUt.h"
#include "measure/LockInSweep.h"
#include "display/CursorUt.h"
#include "display/DisplayBuffers.h"
#include "display/DisplayDraw.h"
#include "display/DisplayPages.h"
#include "display/OsciDialog.h"
#include "display/OsciProcs.h"
#include "display/ParserProcs.h"
#include "display/TraceProperty.h"
#include "echem/EchemMethods.h"
#include "protocol/ProtMacros.h"
#include "replay/TreeProcs.h"
#include "settings/Setup.h"
#include "shell/Mouse.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "tree/DataFileTrace.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/TreeTools.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

TreeHandle& H() { return State_StimBase.handle; }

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

// --- the cursors' questions to the stimulus of a stored sweep ---

TreeNode StimulationOf(TreeNode sweep) {
  if (sweep == nullptr || H().stimRoot == nullptr) return nullptr;
  const int32_t index = static_cast<PulsedSweep*>(sweep)->stimIndex;
  return index >= 1 && index <= Entries_Tree(H().stimRoot) ? Get_Tree(H().stimRoot, index) : nullptr;
}

int32_t SweepNumber(TreeNode sweep) { return sweep != nullptr ? GetEntry_Tree(sweep) : 1; }

bool CursorChannels(TreeNode, TreeNode trace, int32_t& relX, int32_t& relY, int32_t& segments) {
  if (trace == nullptr) return false;
  const TreeNode stimulation = StimulationOf(GetParent_Tree(trace));
  const PulsedTrace& t = *static_cast<PulsedTrace*>(trace);
  const TreeNode da = GetTraceDASource_StimDecode(t, stimulation);
  const TreeNode ad = GetTraceADSource_StimDecode(t, stimulation);
  if (da == nullptr || ad == nullptr) return false;
  relX = AsChannel_Stim(ad)->relevantXSegment;
  relY = AsChannel_Stim(ad)->relevantYSegment;
  segments = Count_Stim(da);
  return true;
}

bool CursorSegment(TreeNode, TreeNode sweep, TreeNode trace, int32_t k, double interval, int32_t& start,
                   double& seconds) {
  const TreeNode stimulation = StimulationOf(sweep);
  const TreeNode da = GetTraceDASource_StimDecode(*static_cast<PulsedTrace*>(trace), stimulation);
  if (da == nullptr) return false;
  int64_t first = 0, count = 0;
  SegmentPoints_StimDecode(SweepNumber(sweep), stimulation, da, interval, k, first, count);
  start = static_cast<int32_t>(std::clamp<int64_t>(first, 0, INT32_MAX));
  seconds = static_cast<double>(std::max<int64_t>(count, 0)) * interval;
  return true;
}

bool CursorAmplitude(TreeNode, TreeNode sweep, TreeNode trace, int32_t index, double& value, StrVar unit) {
  return IndexToAmplitude_StimDecode(*static_cast<PulsedTrace*>(trace), StimulationOf(sweep), SweepNumber(sweep),
                                     index, value, unit);
}

// --- the cursors' questions to the online analysis ---

// The function selected in the Analysis window is the one whose bounds the
// cursors show and move.
bool AnalysisFunctionSelected() { return OnlineFunction_OnlineBase != nullptr; }

bool KindBetween(uint8_t kind, AnalysisFunctionKind first, AnalysisFunctionKind last) {
  return kind >= static_cast<uint8_t>(first) && kind <= static_cast<uint8_t>(last);
}

bool SelectedFunction(CursorFunction_CursorUt& out) {
  const AnalysisFunctionRecord* f = OnlineFunction_OnlineBase;
  if (f == nullptr) return false;
  out = CursorFunction_CursorUt{};
  out.LeftBound = f->leftBound;
  out.RightBound = f->rightBound;
  out.XSegOffset = f->xSegOffset;
  out.YSegOffset = f->ySegOffset;
  out.TraceCount = f->yTrace;
  out.RelativeToTrace = f->cursorMode == 1;
  out.UsesXSegment = !UseYSegment_OnlineRun(*f);
  out.Baseline = f->kind == static_cast<uint8_t>(AnalysisFunctionKind::ApBaseline);
  out.AddsNextSegment = KindBetween(f->kind, AnalysisFunctionKind::ApAmplitude, AnalysisFunctionKind::ApDecayTau);
  // The cursors stand where the run measures: shifted by the position the
  // anchor function found in the last sweep.
  const auto* method = AsMethod_OnlineBase(GetParent_Tree(const_cast<AnalysisFunctionRecord*>(f)));
  const AnalysisFunctionRecord* anchor =
      f->anchorFunction > 0 && method != nullptr ? GetFunction_OnlineBase(method, f->anchorFunction) : nullptr;
  out.AnchorPosition =
      anchor != nullptr && IsValidNumber_LongMath(anchor->resultTime) ? anchor->resultTime : 0.0;
  return true;
}

// The cursors hand their bounds back at every redraw; only a change is an
// edit of the analysis.
void StoreBounds(double left, double right, int32_t segOffset, bool xSegment) {
  AnalysisFunctionRecord* f = OnlineFunction_OnlineBase;
  if (f == nullptr) return;
  int32_t& offset = xSegment ? f->xSegOffset : f->ySegOffset;
  if (f->leftBound == left && f->rightBound == right && offset == segOffset) return;
  f->leftBound = left;
  f->rightBound = right;
  offset = segOffset;
  // The copies made for further amplifiers take the new bounds when the
  // method is expanded again.
  if (auto* method = AsMethod_OnlineBase(GetParent_Tree(f)); method != nullptr) method->expanded = false;
  // An assigned pool belongs to the data file, which keeps it.
  if (Settings_Setup.OnlineControl != static_cast<int8_t>(OnlineControlMode::AutoStimControlAssigned))
    State_StimBase.onlineModified = true;
}

void MemoryAlert(const char* text) { ErrorAlert_MemoryUsage(StrRef::FromC(text)); }
bool Acquiring() { return State_StimBase.acquiring; }
void Colours(DialogRecord& dialog) { SetDialogColors_DialogUt(&dialog); }

// p[i] of formulas: the amplifier answers by parameter number.
bool AmplifierParameter(int32_t index, double& value) {
  char text[80] = {};
  return GetParamValue_Amplifier(index, value, text);
}

// icon[...] reads a dialog item as a protocol's Value event does: only
// items that hold a number.
bool ItemValue(StrRef descriptor, double& value) {
  bool isNumber = false;
  std::string text, message;
  return GetItemValue_ProtMacros(descriptor, false, true, value, isNumber, text, message) && isNumber;
}

}  // namespace

void Install_DisplayLinks() {
  // Each sweep just acquired becomes the target and is drawn from memory.
  DisplayHooks_StimRun acquired{};
  acquired.selectSweep = [](TreeNode group, TreeNode series, TreeNode sweep) {
    NewSelection_TreeProcs(sweep != nullptr ? sweep : series != nullptr ? series : group, false);
  };
  // A sweep recorded chunk by chunk is on screen already.
  acquired.shownAlready = Displayed_Continuous;
  acquired.displayOnlineSweep = [](TreeNode group, TreeNode series, TreeNode sweep) {
    DisplayOnlineSweep_TreeProcs(group, series, sweep, true);
  };
  acquired.afterSweep = AfterSweep_EchemMethods;
  acquired.afterSeries = AfterSeries_EchemMethods;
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
  loader.isLockInTrace = IsLockInTrace_LockIn;
  InstallHooks_DataFileTrace(loader);

  Hooks_Display display{};
  display.memoryAlert = MemoryAlert;
  display.tBufferTrace = [](int32_t count) { return Trace_TraceBuffer(Target_TraceBuffer(count)); };
  display.tBufferLoaded = Loaded_TraceBuffer;
  display.tBufferVisible = Visible_TraceBuffer;
  display.tBufferSetupDrawing = SetupDrawing_TraceBuffer;
  display.tBufferInDisplay = [](int32_t count, int32_t& first, int32_t& points) {
    return InDisplay_TraceBuffer(Target_TraceBuffer(count), first, points);
  };
  display.clearTempBuffer = Clear_TempBuffer;
  // The display's wipe forgets the analysis graphs' rows as well.
  display.clearGraphs = ClearGraphs_OnlineRun;
  InstallHooks_Display(display);

  // f[] reads the analysis results of the last sweep, icon[] the dialog
  // items by their macro address. A stored trace outside the display slots
  // is read into the shared temporary buffers.
  Hooks_ParserProcs symbols{};
  symbols.lastResult = GetLastResult_OnlineRun;
  symbols.amplifierParam = AmplifierParameter;
  symbols.itemValue = ItemValue;
  symbols.tempBuffer = Get_TempBuffer;
  InstallHooks_ParserProcs(symbols);

  NeighbourHooks_OsciDialog osci{};
  osci.createWindowSwitchList = CreateMenuList_WindowSwitch;
  osci.listSwitch = ListSwitch_WindowSwitch;
  osci.setColors = Colours;
  osci.analysisFunctionSelected = AnalysisFunctionSelected;
  osci.addToOsciTitle = AddToOsciTitle_Amplifier;
  InstallNeighbourHooks_OsciDialog(osci);

  // The cursors show and move the bounds of the analysis function selected
  // in the Analysis window. The window is not asked to redraw when they
  // change (no `updateBounds`): its bound items read the function's record
  // whenever they are drawn. A lasso shows itself in the Control window's
  // status line while it rescales.
  Hooks_CursorUt cursors{};
  cursors.startRunning = StartRunning_ControlDialog;
  cursors.stopRunning = StopRunning_ControlDialog;
  cursors.selectedFunction = SelectedFunction;
  cursors.storeBounds = StoreBounds;
  cursors.traceChannels = CursorChannels;
  cursors.segmentLength = CursorSegment;
  cursors.amplitude = CursorAmplitude;
  cursors.toggleFixedYScale = ToggleFixedYScale_MainMenus;
  InstallHooks_CursorUt(cursors);

  Hooks_OsciProcs procs{};
  procs.showSelection = [] { ShowSelection_TreeProcs(true); };
  procs.buttonDown = ButtonDown_Mouse;
  procs.updateMenus = Update_MainMenus;
  procs.acquiring = Acquiring;
  procs.toggleFixedXWidth = ToggleFixedXWidth_MainMenus;
  InstallHooks_OsciProcs(procs);
}
