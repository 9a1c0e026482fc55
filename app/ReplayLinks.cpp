#include "app/ReplayLinks.h"

#include "app/ControlDialog.h"
#include "app/WindowSwitch.h"
#include "echem/MethodDialog.h"
#include "remote/QBCommProcs.h"
#include "replay/TreeDialog.h"
#include "replay/TreeProcs.h"
#include "settings/SetupContext.h"
#include "stimedit/PgfDialog.h"
#include "tree/RunState.h"

namespace {

// The marked-only scope of one command: set for its time, cleared after,
// whatever the command did. A deletion also enters unmarked containers to
// reach the marked traces below them.
class MarkedScope {
 public:
  explicit MarkedScope(bool enterUnmarked) {
    State_StimBase.markedOnly = true;
    State_StimBase.markedOverride = enterUnmarked;
  }
  ~MarkedScope() { State_StimBase.markedOnly = State_StimBase.markedOverride = false; }
  MarkedScope(const MarkedScope&) = delete;
  MarkedScope& operator=(const MarkedScope&) = delete;
};

}  // namespace

void ShowTarget_ReplayLinks() { ShowTarget_TreeProcs(); }

void ShowMarked_ReplayLinks() {
  if (!TargetHasMarks_TreeProcs()) return;
  MarkedScope scope(false);
  ShowTarget_TreeProcs();
}

void DeleteMarked_ReplayLinks() {
  if (!TargetHasMarks_TreeProcs()) return;
  MarkedScope scope(true);
  DeleteIt_TreeProcs();
}

void Install_ReplayLinks() {
  Hooks_TreeProcs procs{};
  procs.startRunning = StartRunning_ControlDialog;
  procs.stopRunning = StopRunning_ControlDialog;
  procs.aborted = Aborted_ControlDialog;
  procs.activityRunning = ActivityRunning_ControlDialog;
  // The editor's view of a replayed series' template follows the target.
  procs.targetShown = [] {
    UpdateReplay_PgfDialog(false);
    Update_MethodDialog();
  };
  // Remote partners that asked to follow the replay are told the target.
  procs.notifyPartners = NotifyExternal_QBCommProcs;
  InstallHooks_TreeProcs(procs);

  NeighbourHooks_TreeDialog window{};
  window.createWindowSwitchList = CreateMenuList_WindowSwitch;
  window.listSwitch = ListSwitch_WindowSwitch;
  InstallNeighbourHooks_TreeDialog(window);

  // A stored configuration reopens the Replay window where the user left it.
  NeighbourHooks_Setup setup{};
  setup.scaleAllDialogPos = [](SettingsRecord&, bool toRecord) { ScaleDialogPos_TreeProcs(toRecord); };
  InstallNeighbours_Setup(setup);
}
