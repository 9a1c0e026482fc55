#include "app/AnalysisEditLinks.h"

#include "anedit/OnlineControl.h"
#include "anedit/OnlineWindow.h"
#include "app/ModuleRegistry.h"
#include "settings/SetupContext.h"

namespace {

using P = Phase_ModuleRegistry;

bool AmplOnly() { return Context_SetupProcs.amplifierOnly; }

// The analysis pool was loaded at the step before; an amplifier-only start
// has no analysis.
bool OnlineControl() {
  if (!AmplOnly()) InitializeOnlineControl_40();
  return true;
}

bool Window() { return AmplOnly() || Initialize_OnlineWindow(); }

void Step(int32_t place, const char* name, bool (*step)()) {
  Entry_ModuleRegistry e;
  e.phase = P::Initialize;
  e.place = place;
  e.name = name;
  e.step = step;
  Add_ModuleRegistry(e);
}

}  // namespace

void Register_AnalysisEditLinks() {
  AddProc_ModuleRegistry(P::InitSecond, 55, "InitModules_OnlineWindow", InitModules_OnlineWindow);
  Step(21 * 10 + 6, "InitializeOnlineControl_40", OnlineControl);
  Step(21 * 10 + 7, "Initialize_OnlineWindow", Window);
  AddProc_ModuleRegistry(P::Shutdown, 205, "Shutdown_OnlineWindow", Shutdown_OnlineWindow);
}

void Install_AnalysisEditLinks() {
  Hooks_OnlineWindow hooks{};
  hooks.createWindowSwitchList = CreateMenuList_WindowSwitch;
  hooks.listSwitch = ListSwitch_WindowSwitch;
  InstallHooks_OnlineWindow(hooks);
}

void ToAnalysis_AnalysisEditLinks(Entry_WindowSwitch&) {
  if (AllowToSwitch_WindowSwitch()) ToAnalysis_OnlineWindow();
}
