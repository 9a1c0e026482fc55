#include "echem/SECMAutoFocus.h"

#include "settings/TextFile.h"

SecmFocusSettings Focus_SECMAutoFocus;

void InitModule_SECMAutoFocus() { Focus_SECMAutoFocus = {90, 5, 10, 1.0, 0.002}; }

void ProcessSettings_SECMAutoFocus() {
  SecmFocusSettings& f = Focus_SECMAutoFocus;
  ProcessLongReal_TextFile("SECM_AF_Aperture", f.aperture);
  ProcessLongReal_TextFile("SECM_AF_LockRangeLimit", f.lockRange);
  ProcessInt32_TextFile("SECM_AF_Averaging", f.averaging);
  ProcessInt32_TextFile("SECM_AF_LedIntensity", f.ledIntensity);
  ProcessInt32_TextFile("SECM_AF_LoopGain", f.loopGain);
}
