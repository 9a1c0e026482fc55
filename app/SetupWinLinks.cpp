#include "app/SetupWinLinks.h"

#include "app/ControlDialog.h"
#include "app/IOControls.h"
#include "app/MainMenus.h"
#include "app/MeasureLinks.h"
#include "app/ModuleRegistry.h"
#include "measure/ChirpDialog.h"
#include "measure/LockInDialog.h"
#include "measure/PhotoPgfDialog.h"
#include "measure/PhotoWindow.h"
#include "settings/SetupContext.h"
#include "setupwin/SetupBatch.h"
#include "setupwin/SetupDialog.h"
#include "setupwin/SetupDialogBase.h"
#include "solutions/SerialDialog.h"
#include "stimedit/PgfItemProcs.h"

namespace {

using P = Phase_ModuleRegistry;

// The amplifier-only program edits its configuration elsewhere.
bool ConfigurationWindow() { return Context_SetupProcs.amplifierOnly || Initialize_SetupDialog(); }

}  // namespace

void Register_SetupWinLinks() {
  AddProc_ModuleRegistry(P::InitSecond, 11, "InitModule_SetupDialog", InitModule_SetupDialog);
  Entry_ModuleRegistry step;
  step.phase = P::Initialize;
  step.place = 11 * 10;
  step.name = "Initialize_SetupDialog";
  step.logo = "Initializing Configuration ...";
  step.step = ConfigurationWindow;
  Add_ModuleRegistry(step);
  AddProc_ModuleRegistry(P::Shutdown, 180, "Shutdown_SetupDialog", Shutdown_SetupDialog);
}

void Install_SetupWinLinks() {
  Hooks_SetupDialog hooks{};
  hooks.recreateIOControls = Recreate_IOControls;
  hooks.clearOldIOControls = ClearOld_IOControls;
  hooks.recreateControlDialog = Recreate_ControlDialog;
  hooks.terminate = Terminate_MainMenus;
  hooks.createWindowSwitchList = CreateMenuList_WindowSwitch;
  hooks.listSwitch = ListSwitch_WindowSwitch;
  // The serial terminal's own list, so both windows name the same ports.
  hooks.portCount = GetPortCount_SerialDialog;
  hooks.portName = GetPortName_SerialDialog;
  hooks.portReserved = PortReserved_SerialDialog;
  hooks.verifyShutdown = VerifyShutdown_MainMenus;
  // The Zided Generator's own "Load", so its questions and view follow.
  hooks.loadStimulusPool = [] {
    LoadPool_PgfItemProcs();
    UpdatePGFPool_ControlDialog();
  };
  InstallHooks_SetupDialog(hooks);
  Hooks_SetupPartners partners;
  partners.lockIn = SwitchLockIn_MeasureLinks;
  partners.spectroscopy = SwitchChirp_MeasureLinks;
  partners.configureLockIn = Configure_LockInDialog;
  partners.configureSpectroscopy = Configure_ChirpDialog;
  // A light source configured only now has no window yet.
  partners.configurePhotometry = [] {
    if (Initialize_Photometry()) Configure_Photometry();
  };
  // Off, the light source rests and both photometry windows are released;
  // the Windows menu's entry then says the option is not active.
  partners.photometryOff = [] {
    Shutdown_PhotometryPgf();
    Shutdown_Photometry();
  };
  partners.partnersChanged = Update_MainMenus;
  InstallHooks_SetupPartners(partners);
}

void ToSetup_SetupWinLinks(Entry_WindowSwitch&) {
  if (AllowToSwitch_WindowSwitch()) Open_SetupDialog();
}
