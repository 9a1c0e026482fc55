#include "app/AmplWinLinks.h"

#include "acquisition/Continuous.h"
#include "amplifier/AmplProcs.h"
#include "amplifier/Amplifier.h"
#include "amplwin/AmplWinProcs.h"
#include "amplwin/RozudO5Zida.h"
#include "app/ControlDialog.h"
#include "app/IOControls.h"
#include "app/ModuleRegistry.h"
#include "protocol/ProtProcs.h"
#include "tree/RunState.h"
#include "settings/Setup.h"

namespace {

using P = Phase_ModuleRegistry;

// Only the YMP5/16's window is built; the panels of the other amplifiers
// are not.
bool BuildWindow() { return !HasWindow_AmplWinLinks() || Initialize_RozudO5Zida(); }

bool RunAmplProtocol(const char* name) { return RunProtocolbyName_ControlDialog(StrRef::FromC(name)); }

void RefreshIOControls() { Refresh_IOControls(); }

bool ProtocolExists(const char* name) {
  TreeNode protocol = nullptr;
  return FindProtocolByName_ProtProcs(StrRef::FromC(name), protocol, 0);
}

}  // namespace

bool HasWindow_AmplWinLinks() {
  return !State_StimBase.analysisOnly && Kind_Amplifier() == AmplifierKind::Ymp5n &&
         Settings_Setup.ActiveAmpl != static_cast<uint8_t>(AmplifierModel::Kelo40);
}

void Register_AmplWinLinks() {
  AddProc_ModuleRegistry(P::InitSecond, 56, "InitModule_RozudO5Zida", InitModule_RozudO5Zida);
  Entry_ModuleRegistry e;
  e.phase = P::Initialize;
  e.place = 8 * 10 + 5;
  e.name = "Initialize_RozudO5Zida";
  e.step = BuildWindow;
  Add_ModuleRegistry(e);
  AddProc_ModuleRegistry(P::Shutdown, 204, "Shutdown_RozudO5Zida", Shutdown_RozudO5Zida);
}

void Install_AmplWinLinks() {
  Hooks_AmplWinProcs hooks;
  hooks.runProtocol = RunAmplProtocol;
  hooks.protocolExists = ProtocolExists;
  hooks.updateIOControls = RefreshIOControls;
  hooks.updateRpip = UpdateRpip_IOControls;
  hooks.updateBandwidth = UpdateBandwidth_IOControls;
  hooks.createWindowSwitchList = CreateMenuList_WindowSwitch;
  hooks.listSwitch = ListSwitch_WindowSwitch;
  InstallHooks_AmplWinProcs(hooks);
  Install_AmplWinProcs();
  WindowHooks_AmplProcs window;
  window.gapFreeRunning = [] { return Running_Continuous; };
  InstallWindowHooks_AmplProcs(window);
}

void ToAmplifier_AmplWinLinks(Entry_WindowSwitch&) {
  if (AllowToSwitch_WindowSwitch()) ToFront_RozudO5Zida();
}
