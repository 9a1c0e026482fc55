/*
 * Writes the selected tree target into a MAT file and then appends the trace buffers shown on the
 * display. The four step functions are passed to WalkTarget_ExpBase. The group and series steps
 * call down through the sweep and trace steps, so the marked-only filters and the ExportSweep
 * switch hold at every level. A false step stops the walk, but the buffers are still written and
 * the file is still closed before the result is reported.
 */
#include "export/ExpMatLab.h"

#include "display/DisplayBuffers.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "export/MatFile.h"
#include "settings/Setup.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <cstring>
#include <string>

namespace {

// Reads the node as a pulsed trace record, so it must only be given trace nodes.
const PulsedTrace& T(TreeNode trace) { return *static_cast<const PulsedTrace*>(trace); }

// Names the matrix from the four entry numbers: group 1, series 2, sweep 3 and trace 4 give
// "Trace_1_2_3_4". A longer name is cut to its first 32 characters.
std::string TraceName(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace) {
  std::string name = "Trace_";
  name += std::to_string(GetEntry_Tree(group)) + "_" + std::to_string(GetEntry_Tree(series)) + "_" +
          std::to_string(GetEntry_Tree(sweep)) + "_" + std::to_string(GetEntry_Tree(trace));
  if (name.size() > 32) name.resize(32);
  return name;
}

// A skipped trace counts as success. Under marked-only, a trace is exported when either it or its
// sweep is marked, so a marked sweep exports all its traces.
bool TraceStep(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace) {
  if (!Settings_Setup.ExportSweep) return true;
  if (State_StimBase.markedOnly && !GetMark_Tree(trace) && !GetMark_Tree(sweep)) return true;
  return WriteTrace_MatFile(TraceName(group, series, sweep, trace), group, series, sweep, trace);
}

bool SweepStep(TreeNode group, TreeNode series, TreeNode sweep) {
  // Under marked-only, an unmarked sweep is still exported when markedOverride is set. The sweep
  // must display successfully before its traces are read, and a display failure ends the walk.
  if (State_StimBase.markedOnly && !State_StimBase.markedOverride && !GetMark_Tree(sweep)) return true;
  SetStartPage_ExpASCII();
  if (!Hooks_ExpBaseNow().displaySweep(group, series, sweep)) return false;
  for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) {
    const TreeNode trace = Get_Tree(sweep, i);
    // Only traces that ShowTrace_ExpASCII accepts are written, and the first failed write stops
    // the sweep.
    if (ShowTrace_ExpASCII(trace) && !TraceStep(group, series, sweep, trace)) return false;
  }
  return true;
}

bool SeriesStep(TreeNode group, TreeNode series) {
  Hooks_ExpBaseNow().moveSelection(series);
  for (int32_t i = 1; i <= Entries_Tree(series); ++i) {
    if (!SweepStep(group, series, Get_Tree(series, i))) return false;
  }
  // Once all sweeps of the series are done, the series-level analysis (mode 1) is written if due,
  // and its result becomes the step's result.
  if (Hooks_ExpBaseNow().onlineDue(series, 1)) return Hooks_ExpBaseNow().onlineExport(series, 1);
  return true;
}

bool GroupStep(TreeNode group) {
  Hooks_ExpBaseNow().moveSelection(group);
  for (int32_t i = 1; i <= Entries_Tree(group); ++i) {
    if (!SeriesStep(group, Get_Tree(group, i))) return false;
  }
  return true;
}

// A sweep as the target: with the marks' filter, and followed by the
// trace-valued analysis that is due.
bool TargetSweepStep(TreeNode group, TreeNode series, TreeNode sweep) {
  // This filter asks only whether the series has marked children. SweepStep then applies its own
  // per-sweep mark check.
  if (State_StimBase.markedOnly && !HasMarkedChildren_ExpBase(series)) return true;
  if (!SweepStep(group, series, sweep)) return false;
  if (Settings_Setup.ExportOnline == 1 && Hooks_ExpBaseNow().parametricToExport())
    return Hooks_ExpBaseNow().onlineExport(series, 0);
  return true;
}

bool WalkTarget() {
  // The steps are listed in level order group, series, sweep, trace. At the sweep level
  // TargetSweepStep stands in for SweepStep, so a sweep target also gets its trace-valued
  // analysis.
  static constexpr TargetSteps_ExpBase kSteps{GroupStep, SeriesStep, TargetSweepStep, TraceStep};
  return WalkTarget_ExpBase(kSteps, [] { ErrorMessage_ExpBase("illegal Tree level.", false, false); });
}

// The shown trace buffers, from the samples in their display slots, each
// under its own name; their results do not count.
void WriteBuffers() {
  const Hooks_Display& d = Hooks_DisplayNow();
  // Buffers run from kFirstTBuffer_Display up to but not including kSlots_Display. Each is skipped
  // when hidden, not loaded, without a trace, or without samples.
  for (int32_t c = kFirstTBuffer_Display; c < kSlots_Display; ++c) {
    if (!d.tBufferVisible(c) || !d.tBufferLoaded(c)) continue;
    const TreeNode trace = d.tBufferTrace(c);
    const float* data = State_Display.DisplayBuffers[c].Samples;
    if (trace == nullptr || data == nullptr) continue;
    const PulsedTrace& t = T(trace);
    // loadedPoints wins when positive. For example, loadedPoints 0 with dataPoints 1000 writes
    // 1000 samples.
    const int32_t m = t.loadedPoints > 0 ? t.loadedPoints : t.dataPoints;
    // The label is read up to its first NUL or its full array size, whichever comes first, and the
    // resulting name passes through UniqueName_MatFile before writing.
    const std::string name = MatName_MatFile(std::string_view(t.label, strnlen(t.label, sizeof t.label)));
    WriteSamples_MatFile(UniqueName_MatFile(name), t.xStart, t.xInterval, data, m);
  }
}

}  // namespace

void DoExport_ExpMatLab() {
  // A cancelled file choice returns silently. An open failure returns before startRunning, so no
  // stopRunning is owed on either path.
  if (!SelectFile_ExpASCII("MAT file", ".mat")) return;
  if (!Open_MatFile(StrRef::FromC(State_ExpBase.FileName))) {
    ErrorMessage_ExpBase("Opening MAT-file", true, true);
    return;
  }
  const Hooks_ExpBase& hooks = Hooks_ExpBaseNow();
  hooks.startRunning(StrRef::FromC("exporting"));
  hooks.moveTreeLevel();
  bool ok = WalkTarget();
  // The target-wide analysis (mode 2) is written only after a successful walk and only for root,
  // group or series targets (level 2 or less).
  if (ok && State_ExpBase.TargetLevel <= 2 && hooks.onlineDue(nullptr, 2)) ok = hooks.onlineExport(nullptr, 2);
  WriteBuffers();
  // Failed_MatFile also catches write failures that no step reported, such as those of
  // WriteBuffers. Close_MatFile sits left of the && so the file is closed even when ok is already
  // false.
  ok = !Failed_MatFile() && ok;
  ok = Close_MatFile() && ok;
  // On success the selection moves left; otherwise a message is shown. stopRunning runs on both
  // paths.
  if (ok) {
    hooks.moveLeft();
  } else {
    ErrorMessage_ExpBase("Problems generating MAT-file.", false, true);
  }
  hooks.stopRunning();
}
