#include "app/AcquisitionLinks.h"

#include "acquisition/StimRun.h"
#include "app/ControlDialog.h"
#include "app/IOControls.h"

void Install_AcquisitionLinks() {
  InstallRunningAverage_StimRun([] { return RunningAverage_ControlDialog; });
  OutputHooks_StimRun outputs{};
  outputs.setDigitals = UpdateDigitals_IOControls;
  outputs.resetDigitals = ResetDigs_IOControls;
  InstallOutputHooks_StimRun(outputs);
}
