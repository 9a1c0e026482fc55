/*
 * Joins the stimulus editor to the program. Register_StimEditLinks places the editor's steps in
 * the start and shutdown sequences, and Install_StimEditLinks gives the editor hooks into the
 * Control window, the Protocol Editor, the oscilloscope, the analysis and the lock-in, chirp and
 * photometry extensions. When the setup is amplifier only, the window and pool steps do nothing
 * but still report success, so the start goes on. The window step has a lower place than the pool
 * step, so the pool is shown in a window that already exists.
 */
#include "app/StimEditLinks.h"

#include "anedit/OnlineDialog.h"
#include "app/AnalysisEditLinks.h"
#include "app/ControlDialog.h"
#include "app/ModuleRegistry.h"
#include "app/ProtEditLinks.h"
#include "display/OsciDialog.h"
#include "measure/ChirpPgf.h"
#include "measure/LockInPgf.h"
#include "measure/PhotoPgfDialog.h"
#include "measure/PhotoStimulus.h"
#include "shell/Alert.h"
#include "dialog/ModDialog.h"
#include "settings/SetupContext.h"
#include "stimedit/PgfDialog.h"
#include "tree/RunState.h"
#include "tree/TreeTools.h"

namespace {

using P = Phase_ModuleRegistry;

bool AmplOnly() { return Context_SetupProcs.amplifierOnly; }

// In an amplifier-only setup no editor window is built, yet the step counts as done.
bool Window() { return AmplOnly() || Initialize_PgfDialog(); }

// The window was made before the pool was loaded: it shows the pool now.
bool ShowPool() {
  if (!AmplOnly()) UpdateEverything_PgfBase(false);
  return true;
}

// A sequence started from the editor runs from the pool: a template shown
// read only gives way to it.
bool Execute(int32_t position) {
  CloseIfShowReplay_PgfDialog();
  return ExecSequence_ControlDialog(position);
}

// A duplicate kind is told only while checking is on; every other refusal
// says why the row records a plain computed trace instead.
bool SetPhotoChannel(TreeNode sequence, int32_t channel, int32_t kind, bool alert) {
  int32_t source = 0;
  bool newCycle = false;
  std::string message;
  // On refusal a non-empty message is shown, except the duplicate-kind text, which is compared
  // word for word and shown only when alert is set; the refusal itself is returned as false either
  // way.
  if (!SetPhotoChannel_PhotometryPgf(PgfPoolTree_PgfBase, sequence, channel, kind, source, newCycle, message)) {
    if (!message.empty() && (alert || message != "Photometry: there is already a Photo Channel of this type!"))
      OK_Alert(StrRef(message));
    return false;
  }
  // When setting the channel opened a new cycle, the photometry window is shown on the source that
  // SetPhotoChannel_PhotometryPgf reported.
  if (newCycle) ShowOn_PhotometryPgf(source);
  return true;
}

void Oscilloscope() {
  // Only an oscilloscope that is both open and visible is raised; otherwise the request does
  // nothing.
  if (Dialog_OsciDialog.Open && Dialog_OsciDialog.Visible) BringToFront_ModDialog(&Dialog_OsciDialog);
}

}  // namespace

void Register_StimEditLinks() {
  // The editor's modules start in the InitSecond phase, while the window is built in the
  // Initialize phase with a logo line that names the step.
  AddProc_ModuleRegistry(P::InitSecond, 8, "InitModules_PgfDialog", InitModules_PgfDialog);
  Entry_ModuleRegistry step;
  step.phase = P::Initialize;
  step.place = 19 * 10;
  step.name = "Initialize_PgfDialog";
  step.logo = "Initializing PGF Editor ...";
  step.step = Window;
  Add_ModuleRegistry(step);
  Entry_ModuleRegistry pool;
  pool.phase = P::Initialize;
  // Place 205 puts the pool step after the window step at 190 in the same phase.
  pool.place = 20 * 10 + 5;
  pool.name = "UpdateEverything_PgfBase";
  pool.step = ShowPool;
  Add_ModuleRegistry(pool);
  AddProc_ModuleRegistry(P::Shutdown, 210, "Shutdown_PgfDialog", Shutdown_PgfDialog);
}

void Install_StimEditLinks() {
  Hooks_PgfDialog hooks{};
  hooks.createWindowSwitchList = CreateMenuList_WindowSwitch;
  hooks.listSwitch = ListSwitch_WindowSwitch;
  hooks.execSequence = Execute;
  // The Protocol Editor's rows name the pool's sequences.
  hooks.updateControlPool = [] {
    UpdatePGFPool_ControlDialog();
    Refresh_ProtEditLinks();
  };
  hooks.showOscilloscope = Oscilloscope;
  hooks.showAnalysis = ShowAnalysis_AnalysisEditLinks;
  hooks.analysisFound = AnalysisFound_OnlineDialog;
  hooks.waveExtension = [](bool square) {
    if (square) {
      SquareExtension_LockInPgf();
    } else {
      SineExtension_LockInPgf();
    }
  };
  hooks.chirpExtension = PgfExtension_ChirpPgf;
  hooks.photoExtension = Show_PhotometryPgf;
  hooks.setPhotoChannel = SetPhotoChannel;
  // True while any one of the three extensions is under way.
  hooks.inExtension = [] {
    return InPgfExtension_LockInPgf || InPgfExtension_ChirpPgf || InPgfExtension_PhotometryPgf;
  };
  hooks.endExtension = [](bool cancel) {
    // On cancel each extension undoes itself; otherwise the three flags are only cleared.
    if (cancel) {
      DoCancel_LockInPgf();
      DoCancel_ChirpPgf();
      DoCancel_PhotometryPgf();
    } else {
      InPgfExtension_LockInPgf = false;
      InPgfExtension_ChirpPgf = false;
      InPgfExtension_PhotometryPgf = false;
    }
  };
  InstallHooks_PgfDialog(hooks);
}

void ToPGF_StimEditLinks(Entry_WindowSwitch&) {
  // No switch while a front-only dialog is in front, unless the Notebook is the front window.
  if (AllowToSwitch_WindowSwitch()) ToPGF_PgfDialog();
}

void ToReplayPGF_StimEditLinks() {
  if (AllowToSwitch_WindowSwitch()) ToReplayPGF_PgfDialog();
}

void CopyToPool_StimEditLinks() {
  TreeHandle& h = State_StimBase.handle;
  // Nothing happens without an open data file; with a selected target, its relatives are gathered
  // into the handle before the handle's stimulation is copied.
  if (!h.dataFile.open) return;
  if (h.selectedTarget != nullptr) GetRelatives_TreeTools(h, h.selectedTarget);
  CopyToPool_PgfDialog(h.stimulation);
}
