/*
 * Ties the Parameters window into the module lists: its InitModule at place 50, its
 * window-creating start step at place 150 with a logo line, its shutdown at 170, and its settings
 * section. The install step then gives the window the window-switch procedures and a way to find
 * and edit solutions.
 */
#include "app/ParamsLinks.h"

#include "app/ModuleRegistry.h"
#include "app/WindowSwitch.h"
#include "replay/ShowPulsed.h"
#include "settings/SetupContext.h"
#include "solutions/SolFile.h"

namespace {

using P = Phase_ModuleRegistry;

// The amplifier-only program has no data tree to show.
bool ParametersWindow() { return Context_SetupProcs.amplifierOnly || Initialize_ShowPulsed(); }

}  // namespace

void Register_ParamsLinks() {
  AddProc_ModuleRegistry(P::InitSecond, 50, "InitModule_ShowPulsed", InitModule_ShowPulsed);
  Entry_ModuleRegistry step;
  step.phase = P::Initialize;
  // Step 15, first position: 150.
  step.place = 15 * 10;
  step.name = "Initialize_ShowPulsed";
  step.logo = "Initializing Data Parameters ...";
  step.step = ParametersWindow;
  Add_ModuleRegistry(step);
  AddProc_ModuleRegistry(P::Shutdown, 170, "Shutdown_ShowPulsed", Shutdown_ShowPulsed);
  AddSettings_ModuleRegistry(Section_SetupFile::ShowPulsed, ProcessSettings_ShowPulsed);
}

void Install_ParamsLinks() {
  // Value-initialized, so every hook not set below stays null.
  Hooks_ShowPulsed hooks{};
  hooks.createWindowSwitchList = CreateMenuList_WindowSwitch;
  hooks.listSwitch = ListSwitch_WindowSwitch;
  // The node that `GetDataEntry_SolFile` fills is dropped; only its answer is passed back.
  hooks.locateSolution = [](int32_t number) {
    TreeNode node = nullptr;
    return GetDataEntry_SolFile(number, node);
  };
  hooks.editSolution = EditSolution_SolFile;
  InstallHooks_ShowPulsed(hooks);
}
