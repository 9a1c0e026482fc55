/*
 * Drives a recompute over the Replay tree's marked targets and stores its result traces.
 * Walk_LockInMarked sets the marked-only flags and descends from the target level through Group,
 * Series and Sweep. These move the Replay selection and call the caller's procs through the
 * file-level pointer, which is set only for the walk. Afterwards the walk clears the flags and the
 * display whatever the outcome. StoreResult_LockInMarked makes or reuses a trace, fills it from a
 * data-heap block, writes it and releases the memory. StoredSamples_LockInMarked holds a trace's
 * samples for one scope.
 */
#include "measure/LockInMarked.h"

#include "base/Buffer.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "display/DisplayBuffers.h"
#include "display/DisplayDraw.h"
#include "replay/TreeProcs.h"
#include "replay/TreeProcsOps.h"
#include "shell/Alert.h"
#include "shell/Mouse.h"
#include "stimulus/StimTree.h"
#include "tree/DataFileTrace.h"
#include "tree/DataTempFile.h"
#include "tree/ForAll.h"
#include "tree/RunState.h"
#include "tree/TreeTools.h"

#include <cstring>
#include <string>

namespace lockinmarked {

// Set only inside Walk_LockInMarked. The ForAll callbacks below receive just nodes and a flag, so
// they reach the caller's procs through this pointer.
const Procs_LockInMarked* procs = nullptr;

TreeHandle& H() { return State_StimBase.handle; }

// The sweep is replayed before the proc runs; a FALSE from either stops the traversal.
bool Sweep(TreeNode group, TreeNode series, TreeNode sweep, bool) {
  SetWaitCursor_Mouse();
  if (!DisplaySweep_TreeProcs(group, series, sweep)) return false;
  return procs->sweep(series, sweep, StimulationOfSweep_TreeProcs(sweep));
}

// The selection moves to the series (level 2) before its sweeps are visited.
bool Series(TreeNode group, TreeNode series, bool) {
  MoveSelection_TreeProcs(group, series, 2);
  return InSeries_ForAll(group, series, Sweep, false);
}

bool Group(TreeNode group, bool) {
  MoveSelection_TreeProcs(H().root, group, 1);
  return InGroup_ForAll(group, Series, false);
}

}  // namespace lockinmarked

bool MayCompute_LockInMarked() {
  if (State_StimBase.protocolRunning || State_StimBase.acquiring) {
    WriteAlertLine_TermIO("Cannot compute while performing another task such as acquiring! ");
    return false;
  }
  if (!State_StimBase.handle.dataFile.open) {
    OK_Alert("No open data file!");
    return false;
  }
  if (!TargetHasMarks_TreeProcs()) {
    OK_Alert("There are no marked targets in the tree!");
    return false;
  }
  return true;
}

bool Walk_LockInMarked(const Procs_LockInMarked& p) {
  using namespace lockinmarked;
  TreeHandle& h = H();
  Relatives_TreeProcs(h.selectedTarget);
  const int32_t level = h.targetLevel;
  // Checked before any flag changes, so a refused trace target leaves nothing to undo.
  if (level == 4 && p.trace == nullptr) {
    OK_Alert("Target in Tree cannot be a Trace.");
    return false;
  }
  procs = &p;
  // The target's relatives, read after Relatives_TreeProcs ran for the selected target.
  const TreeNode group = h.group, series = h.series, sweep = h.sweep, trace = h.trace, root = h.root;
  // Both flags make the traversal take only marked targets. They are cleared below on every path
  // out of the switch.
  State_StimBase.markedOnly = State_StimBase.markedOverride = true;
  InstalledHooks_TreeProcs().startRunning(StrRef::FromC("recalculating"));
  SetWaitCursor_Mouse();
  MoveTreeLevel_TreeProcs();
  bool done = false;
  switch (level) {
    case 0: done = InRoot_ForAll(root, Group, false); break;
    case 1: done = Group(group, false); break;
    case 2: done = Series(group, series, false); break;
    case 3: done = Sweep(group, series, sweep, false); break;
    case 4:
      done = Trace_Display(group, series, sweep, trace, true) &&
             p.trace(series, sweep, trace, StimulationOfSweep_TreeProcs(sweep));
      break;
    default: OK_Alert("illegal Tree level."); break;
  }
  // Only a finished walk moves the selection back to the target's level.
  if (done) MoveLeft_TreeProcs(level);
  State_StimBase.markedOnly = State_StimBase.markedOverride = false;
  procs = nullptr;
  // Stored traces changed under the display: nothing it drew last holds.
  State_Display.LastTraceValid = false;
  FlushTraces_Display();
  Wipe_Display();
  InstalledHooks_TreeProcs().stopRunning();
  SetArrowCursor_Mouse();
  return done;
}

bool StoreResult_LockInMarked(const Result_LockInMarked& r) {
  const auto alert = [&](const char* what) { WriteAlertLine_TermIO(StrRef(std::string(r.owner) + what)); };
  bool useTemp = false;
  if (!UseIt_DataTempFile(useTemp)) return false;
  TreeNode existing = r.existing;
  bool replace = true;
  // With the temporary file in use, only a trace already in it is overwritten in place.
  if (useTemp && (existing == nullptr || !static_cast<PulsedTrace*>(existing)->inTempFile)) replace = false;
  if (existing != nullptr) {
    // For example, an old trace of 100 points with 120 new ones is written anew, not over its old
    // place.
    if (static_cast<PulsedTrace*>(existing)->dataPoints < r.points) replace = false;
    // Releases the old trace's loaded samples before the new ones are attached.
    DeallocateTrace_DataFile(existing);
  }
  TreeNode node = existing;
  if (node == nullptr) {
    replace = false;
    if (!AddTrace_TreeTools(State_StimBase.handle.pulsedTree, r.sweep, node, 0)) {
      alert(": could not create Trace");
      return false;
    }
  }
  PulsedTrace& t = *static_cast<PulsedTrace*>(node);
  r.describe(t);
  // Only a new trace gets its kind from the sequence; an existing one keeps its kind.
  if (node != existing) AssignTraceKind_StimTree(r.series, r.sweep, node, r.sequence);
  t.inTempFile = useTemp;
  // Four bytes a point, so 500 points need 2000 bytes.
  const int32_t bytes = r.points * static_cast<int32_t>(sizeof(float));
  void* block = nullptr;
  if (State_StimBase.dataBufferHeap != nullptr && bytes > 0)
    Allocate_Buffer(State_StimBase.dataBufferHeap, bytes, block);
  // A missing heap or zero points also ends here.
  if (block == nullptr) {
    alert(": could not store Trace");
    return false;
  }
  std::memcpy(block, r.values, static_cast<size_t>(bytes));
  t.samples = static_cast<float*>(block);
  t.sampleBuffer = State_StimBase.dataBufferHeap;
  t.blockBytes = bytes;
  t.firstLoadedPoint = 0;
  t.dataPoints = t.loadedPoints = r.points;
  t.scaleFactor = 1.0;
  t.scaleOffset = 0.0;
  r.finish(t);
  // The result takes the sweep's mark.
  SetMark_Tree(node, GetMark_Tree(r.sweep));
  const bool stored = StoreTrace_DataFile(node, replace, true, true);
  if (!stored) alert(": could not store Trace");
  // The samples live only until written; afterwards the trace is left unloaded and its display
  // slot flushed.
  DeallocateTrace_DataFile(node);
  t.loadedPoints = 0;
  FlushTrace_Display(t.displaySlot);
  return stored;
}

StoredSamples_LockInMarked::StoredSamples_LockInMarked(TreeNode sweep, TreeNode trace) : trace_(trace) {
  PulsedTrace& t = *static_cast<PulsedTrace*>(trace);
  // Samples already fully in memory are used as they are. loaded_ then stays false, so the
  // destructor leaves them alone.
  if (t.samples != nullptr && t.loadedPoints >= t.dataPoints) return;
  loaded_ = LoadTrace_DataFile(sweep, trace, State_StimBase.dataBufferHeap, t.dataPoints, 0, true, true);
}

StoredSamples_LockInMarked::~StoredSamples_LockInMarked() {
  // Only what this object loaded is released.
  if (!loaded_) return;
  DeallocateTrace_DataFile(trace_);
  static_cast<PulsedTrace*>(trace_)->loadedPoints = 0;
}

const float* StoredSamples_LockInMarked::Samples() const {
  const PulsedTrace& t = *static_cast<const PulsedTrace*>(trace_);
  return t.loadedPoints > 0 ? t.samples : nullptr;
}

int32_t StoredSamples_LockInMarked::Count() const {
  return Samples() != nullptr ? static_cast<const PulsedTrace*>(trace_)->loadedPoints : 0;
}
