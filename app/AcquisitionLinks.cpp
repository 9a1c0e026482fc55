#include "app/AcquisitionLinks.h"

#include "acquisition/StimRun.h"
#include "app/AnalysisEditLinks.h"
#include "app/ControlDialog.h"
#include "app/IOControls.h"
#include "protocol/ProtRun.h"

void Install_AcquisitionLinks() {
  InstallRunningAverage_StimRun([] { return RunningAverage_ControlDialog; });
  InstallDigitalInput_StimRun([] { return DigitalIn_IOControls; });
  OutputHooks_StimRun outputs{};
  outputs.setDigitals = UpdateDigitals_IOControls;
  outputs.resetDigitals = ResetDigs_IOControls;
  InstallOutputHooks_StimRun(outputs);
  // The solution base is not built: its field keeps the default.
  RunHooks_StimRun run{};
  run.setBreak = SetBreak_ControlDialog;
  run.writeEvent = WriteEvent_ProtRunProcs;
  run.waitingForTrigger = SetWaitingForTrigger_ControlDialog;
  run.copyOnlinePlot = CopyPlotAtSetup_AnalysisEditLinks;
  InstallRunHooks_StimRun(run);
}
