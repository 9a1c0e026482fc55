/*
 * Registers the analysis graph modules' steps with the module registry. Both modules get a
 * second-phase init at the same place, the graph windows are created in the initialize phase
 * (reported as done when the run is amplifier-only), and both are shut down, the graphs before the
 * parametric plot.
 */
#include "app/AnalysisGraphLinks.h"

#include "analysis/OnlineGraphs.h"
#include "analysis/ParametricPlot.h"
#include "app/ModuleRegistry.h"
#include "settings/SetupContext.h"

namespace {

using P = Phase_ModuleRegistry;

// The amplifier-only program has no analysis and so no graph windows.
bool GraphWindows() { return Context_SetupProcs.amplifierOnly || Initialize_OnlineGraphs(); }

}  // namespace

void Register_AnalysisGraphLinks() {
  AddProc_ModuleRegistry(P::InitSecond, 54, "InitModule_ParametricPlot", InitModule_ParametricPlot);
  AddProc_ModuleRegistry(P::InitSecond, 54, "InitModule_OnlineGraphs", InitModule_OnlineGraphs);
  Entry_ModuleRegistry step;
  step.phase = P::Initialize;
  // Place 183, just before the analysis editor's control and window steps at 184 and 185.
  step.place = 18 * 10 + 3;
  step.name = "Initialize_OnlineGraphs";
  step.step = GraphWindows;
  Add_ModuleRegistry(step);
  AddProc_ModuleRegistry(P::Shutdown, 160, "Shutdown_OnlineGraphs", Shutdown_OnlineGraphs);
  AddProc_ModuleRegistry(P::Shutdown, 161, "Shutdown_ParametricPlot", Shutdown_ParametricPlot);
}
