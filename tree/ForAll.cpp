#include "tree/ForAll.h"

#include "base/SysClock.h"
#include "platform/Desktop.h"
#include "tree/RunState.h"

namespace {

bool NotAborted() { return false; }
bool (*abortCheck)() = NotAborted;

constexpr int64_t kWaitMillis = 50;

// An unmarked container is passed over while only marked targets count.
bool Skipped(TreeNode container) {
  return State_StimBase.markedOnly && !GetMark_Tree(container) && !State_StimBase.markedOverride;
}

// Waits while the run status says wait; FALSE when the iteration is to end.
// Only the Control window's check, which handles the pending events, can end
// that state: without it nothing ever could, so the iteration ends at once.
// Between checks the wait sleeps until the desktop has an event.
bool WaitWhileHeld() {
  while (State_StimBase.runStatus == RunStatus::Wait) {
    if (abortCheck == NotAborted || Stopped_ForAll()) return false;
    if (State_StimBase.runStatus != RunStatus::Wait) break;
    if (IsOpen_Desktop()) {
      WaitForInput_Desktop(kWaitMillis);
    } else {
      SleepSeconds(static_cast<double>(kWaitMillis) / 1000.0);
    }
  }
  return true;
}

}  // namespace

void InstallAbortCheck_ForAll(bool (*aborted)()) { abortCheck = aborted != nullptr ? aborted : NotAborted; }

bool Stopped_ForAll() {
  return abortCheck() || static_cast<int>(State_StimBase.runStatus) > static_cast<int>(RunStatus::Next);
}

bool InRoot_ForAll(TreeNode root, GroupVisit_ForAll visit, bool flag) {
  if (Skipped(root)) return true;
  for (int32_t i = 1; i <= Entries_Tree(root); ++i) {
    if (!visit(Get_Tree(root, i), flag)) return false;
  }
  return true;
}

bool InGroup_ForAll(TreeNode group, SeriesVisit_ForAll visit, bool flag) {
  if (Skipped(group)) return true;
  for (int32_t i = 1; i <= Entries_Tree(group); ++i) {
    if (!visit(group, Get_Tree(group, i), flag)) return false;
  }
  return true;
}

bool InSeries_ForAll(TreeNode group, TreeNode series, SweepVisit_ForAll visit, bool flag) {
  if (Skipped(series)) return true;
  for (int32_t i = 1; i <= Entries_Tree(series); ++i) {
    if (!visit(group, series, Get_Tree(series, i), flag)) return false;
    if (!WaitWhileHeld()) return false;
  }
  return !Stopped_ForAll();
}

bool InSweep_ForAll(TreeNode group, TreeNode series, TreeNode sweep, TraceVisit_ForAll visit, bool backwards) {
  if (Skipped(sweep)) return true;
  const int32_t n = Entries_Tree(sweep);
  for (int32_t k = 1; k <= n; ++k) {
    const int32_t i = backwards ? n - k + 1 : k;
    if (!visit(group, series, sweep, Get_Tree(sweep, i))) return false;
  }
  return true;
}
