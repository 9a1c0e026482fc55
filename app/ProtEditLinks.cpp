/*
 * Registers the protocol editor's module procedures, its start steps and its shutdown, then
 * installs the hooks the editor calls back on. The start sequence creates the window at place 261.
 * At place 325 it refreshes the window's title, lists and events. Both hook installs copy the
 * current amplifier start hooks or build a fresh hook set, set their own members and install the
 * result.
 */
#include "app/ProtEditLinks.h"

#include "amplifier/AmplInit.h"
#include "amplwin/Ymp5Debug.h"
#include "app/ModuleRegistry.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "echem/EISMethod.h"
#include "echem/EchemMethods.h"
#include "echem/SECMProcs.h"
#include "protedit/ProtDialog.h"
#include "protedit/ProtEditItems.h"
#include "protedit/ProtEditLists.h"
#include "settings/Setup.h"
#include "settings/SetupContext.h"
#include "tree/RunState.h"

namespace {

using P = Phase_ModuleRegistry;

// The editor's amplifier service items follow the Ymp5 debug switch.
bool ServicePaneOn() { return DebugOn_Ymp5Debug; }

// The microscope's scan modes after the list's own first entry, "No Scan";
// the modes its stage cannot drive stay in the list, disabled.
void ScanModes(DialogRecord& dialog, int32_t item) {
  ScanListEntry_SECMProcs entries[16];
  const int32_t count = ScanList_SECMProcs(entries);
  // Starting at 1 skips the "No Scan" entry the list already holds, so entry n becomes list
  // position n + 1 (entry 1 goes to position 2).
  for (int32_t n = 1; n < count; ++n) {
    AddListItem_ModDialogUt(dialog, item, StrRef::FromC(entries[n].text));
    if (!entries[n].enabled) EnableItemInList_ModDialogUt(dialog, item, n + 1, false);
  }
}

// In the amplifier-only program the step succeeds without creating the window.
bool EditorWindow() { return Context_SetupProcs.amplifierOnly || Initialize_ProtDialog(); }

// The window was made before the start-up protocols were read.
bool ShowProtocols() {
  Refresh_ProtEditLinks();
  return true;
}

}  // namespace

void Register_ProtEditLinks() {
  AddProc_ModuleRegistry(P::InitSecond, 57, "InitModules_ProtDialog", InitModules_ProtDialog);
  Entry_ModuleRegistry step;
  step.phase = P::Initialize;
  // Step 26, position 1: 261, after any entry at place 260.
  step.place = 26 * 10 + 1;
  step.name = "Initialize_ProtDialog";
  step.logo = "Initializing Protocol Editor ...";
  step.step = EditorWindow;
  Add_ModuleRegistry(step);
  Entry_ModuleRegistry pool;
  pool.phase = P::Initialize;
  // Step 32, position 5: 325.
  pool.place = 32 * 10 + 5;
  pool.name = "UpdateEvents_ProtDialog";
  pool.step = ShowProtocols;
  Add_ModuleRegistry(pool);
  // The window goes before the protocol pool it shows.
  AddProc_ModuleRegistry(P::Shutdown, 215, "Shutdown_ProtDialog", Shutdown_ProtDialog);
}

void Install_ProtEditLinks() {
  Hooks_ProtDialog hooks{};
  hooks.createWindowSwitchList = CreateMenuList_WindowSwitch;
  hooks.amplifierDebugOn = ServicePaneOn;
  hooks.hasFocusAxis = HasFocusAxis_SECMProcs;
  hooks.addScanList = ScanModes;
  hooks.checkMethod = EditorCheck_EchemMethods;
  hooks.impedanceLength = EditorLength_EISMethod;
  InstallHooks_ProtDialog(hooks);
  // Fetched first so that only `refreshControls` changes and the other start hooks stay as
  // installed.
  StartHooks_AmplInit start = StartHooksGet_AmplInit();
  start.refreshControls = EnableYmp5Items_ProtDialog;
  InstallStartHooks_AmplInit(start);
}

void ToProtEditor_ProtEditLinks(Entry_WindowSwitch&) {
  if (AllowToSwitch_WindowSwitch()) ToFront_ProtDialog();
}

void Refresh_ProtEditLinks() {
  // Without an open window nothing happens, so `ShowProtocols` still answers TRUE in the
  // amplifier-only program.
  if (!Dialog_ProtDialog.Open) return;
  SetTitle_ProtFill(true);
  UpdatePgfList_ProtFill();
  UpdateProtocolList_ProtFill();
  // Passes the window's visibility to the event update.
  UpdateEvents_ProtDialog(Dialog_ProtDialog.Visible);
}
