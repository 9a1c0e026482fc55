#include "measure/LockInMarked.h"

#include "base/Strings.h"
#include "base/TermIO.h"
#include "display/DisplayBuffers.h"
#include "display/DisplayDraw.h"
#include "replay/TreeProcs.h"
#include "replay/TreeProcsOps.h"
#include "shell/Alert.h"
#include "shell/Mouse.h"
#include "tree/ForAll.h"
#include "tree/RunState.h"

namespace lockinmarked {

const Procs_LockInMarked* procs = nullptr;

TreeHandle& H() { return State_StimBase.handle; }

bool Sweep(TreeNode group, TreeNode series, TreeNode sweep, bool) {
  SetWaitCursor_Mouse();
  if (!DisplaySweep_TreeProcs(group, series, sweep)) return false;
  return procs->sweep(series, sweep, StimulationOfSweep_TreeProcs(sweep));
}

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
  if (level == 4 && p.trace == nullptr) {
    OK_Alert("Target in Tree cannot be a Trace.");
    return false;
  }
  procs = &p;
  const TreeNode group = h.group, series = h.series, sweep = h.sweep, trace = h.trace, root = h.root;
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
