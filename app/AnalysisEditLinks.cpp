#include "app/AnalysisEditLinks.h"

#include "acquisition/StimRun.h"
#include "anedit/OnlineControl.h"
#include "anedit/OnlineDialog.h"
#include "anedit/OnlineWindow.h"
#include "app/ModuleRegistry.h"
#include "base/Strings.h"
#include "settings/SetupContext.h"
#include "stimulus/Stim.h"

namespace {

using P = Phase_ModuleRegistry;

bool AmplOnly() { return Context_SetupProcs.amplifierOnly; }

// The analysis pool was loaded just before; an amplifier-only start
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
  Step(18 * 10 + 4, "InitializeOnlineControl_40", OnlineControl);
  Step(18 * 10 + 5, "Initialize_OnlineWindow", Window);
  // Before the pool is released: the data file's tree in use is let go.
  AddProc_ModuleRegistry(P::Shutdown, 163, "Shutdown_OnlineWindow", Shutdown_OnlineWindow);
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

namespace {

bool CopyByName(StrRef name) {
  char text[32] = {};
  Assign_Strings(text, name);
  return CopyOnlinePlot_OnlineDialog(text);
}

}  // namespace

bool CopyPlotAtSetup_AnalysisEditLinks(StrRef name) {
  // The set-up names the method by its copy of the sequence in the data file.
  StimulationRecord* copy = AsStimulation_Stim(AqDescr_StimRun.FileSequence);
  if (copy != nullptr && name.chars == copy->analysisName) return CopyOnlinePlot_OnlineDialog(StrVar(copy->analysisName));
  return CopyByName(name);
}

bool CopyMethod_AnalysisEditLinks(StrRef name) {
  if (!CopyByName(name)) return false;
  // The engine asks once its selection by name failed: the series is
  // analysed by the method just copied into the tree in use.
  SelectAnalysis_OnlineDialog(name);
  return true;
}

bool ShowAnalysis_AnalysisEditLinks(StrRef name) {
  if (!SelectAnalysis_OnlineDialog(name)) return false;
  ToAnalysis_OnlineWindow();
  return true;
}

void ShowAnalysisWindow_AnalysisEditLinks() { ToAnalysis_OnlineWindow(); }
