#include "echem/SECMAutoFocus.h"

#include "base/Decode.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "echem/SECMLink.h"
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

namespace {

void Send(const char* prefix, double value, int32_t width, int32_t decimals) {
  char number[32] = "";
  Fixed_Decode(value, number, width, decimals);
  char line[64] = "";
  Assign_Strings(line, StrRef::FromC(prefix));
  Concat_Strings(line, number);
  Send_String_SECMGlobal(line, true);
  WriteLine_TermIO(line);
}

}  // namespace

void SendLedIntensity_SECMAutoFocus() { Send("UL X=", Focus_SECMAutoFocus.ledIntensity, 8, 1); }

void SendAveraging_SECMAutoFocus() { Send("RT F=", Focus_SECMAutoFocus.averaging, 8, 1); }

void SendLoopGain_SECMAutoFocus() { Send("LR T=", Focus_SECMAutoFocus.loopGain, 10, 1); }

void SendAperture_SECMAutoFocus() { Send("LR Y=", Focus_SECMAutoFocus.aperture, 8, 1); }

void SendLockRange_SECMAutoFocus() { Send("LR Z=", 1000.0 * Focus_SECMAutoFocus.lockRange, 12, 3); }

void InitFocusSettings_SECMAutoFocus() {
  SendLedIntensity_SECMAutoFocus();
  SendAveraging_SECMAutoFocus();
  SendLoopGain_SECMAutoFocus();
  SendAperture_SECMAutoFocus();
  SendLockRange_SECMAutoFocus();
}
