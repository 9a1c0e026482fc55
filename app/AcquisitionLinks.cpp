/*
 * Hands the acquisition engine its callbacks into the Control window, the I/O controls, the
 * solution file, the protocol runner, the analysis editor and the series links. The output and run
 * hook records start value-initialised, so fields left unset stay empty.
 */
#include "app/AcquisitionLinks.h"

#include "acquisition/StimRun.h"
#include "app/AnalysisEditLinks.h"
#include "app/ControlDialog.h"
#include "app/IOControls.h"
#include "app/KeloLinks.h"
#include "protocol/ProtRun.h"
#include "solutions/SolFile.h"

void Install_AcquisitionLinks() {
  // Lambdas return the current value at each call, not the value at install time.
  InstallRunningAverage_StimRun([] { return RunningAverage_ControlDialog; });
  InstallDigitalInput_StimRun([] { return DigitalIn_IOControls; });
  OutputHooks_StimRun outputs{};
  outputs.setDigitals = UpdateDigitals_IOControls;
  outputs.resetDigitals = ResetDigs_IOControls;
  InstallOutputHooks_StimRun(outputs);
  RunHooks_StimRun run{};
  // Every solution a run adds passes true as the third argument.
  run.addSolution = [](int32_t internal, int32_t external) { return AddSolution_SolFile(internal, external, true); };
  run.setBreak = SetBreak_ControlDialog;
  run.writeEvent = WriteEvent_ProtRunProcs;
  run.waitingForTrigger = SetWaitingForTrigger_ControlDialog;
  run.copyOnlinePlot = CopyPlotAtSetup_AnalysisEditLinks;
  run.seriesBegins = SeriesBegins_KeloLinks;
  run.seriesEnds = SeriesEnds_KeloLinks;
  InstallRunHooks_StimRun(run);
}
