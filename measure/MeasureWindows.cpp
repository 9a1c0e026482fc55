/*
 * Helpers the measurement windows share: passing program broadcasts to an open dialog, refusing a
 * configuration or a template edit with the reason, and blinking an item while checking is off. A
 * configuration refusal beeps with an OK alert when the program is idle and otherwise becomes a
 * notebook line, while an edit refusal is always a notebook line. The blink keeps no state of its
 * own and reads and updates the caller's blinkTime.
 */
#include "measure/MeasureWindows.h"

#include <string>

#include "base/RealTime.h"
#include "base/TermIO.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "shell/Alert.h"
#include "tree/RunState.h"

namespace {

constexpr double kBlinkPeriod = 0.5;

}  // namespace

bool Broadcast_MeasureWindows(DialogRecord& d, int32_t message) {
  if (!d.Open) return true;
  switch (message) {
    case 1: Update_ModDialog(&d); break;
    case 2: SetColors_DialogUt(&d, nullptr); Update_ModDialog(&d); break;
    case 3: SetFont_DialogUt(&d, nullptr); Update_ModDialog(&d); break;
    default: break;
  }
  return true;
}

bool ConfigureRefused_MeasureWindows(bool optionOn, const char* option) {
  if (!optionOn) {
    const std::string off =
        std::string("The ") + option + " Option in the Configuration Window has not been activated yet!";
    // While a protocol runs or the program acquires, the refusal goes to the notebook rather than
    // to the beeping OK alert.
    if (State_StimBase.protocolRunning || State_StimBase.acquiring) {
      WriteAlertLine_TermIO(StrRef(std::string_view(off)));
    } else {
      Beep_Alert();
      OK_Alert(StrRef(std::string_view(off)));
    }
    return true;
  }
  if (State_StimBase.acquiring) {
    const std::string busy = std::string("Cannot configure ") + option + " while acquiring!";
    WriteAlertLine_TermIO(StrRef(std::string_view(busy)));
    return true;
  }
  return false;
}

bool EditRefused_MeasureWindows(bool storedTemplate) {
  if (State_StimBase.protocolRunning || State_StimBase.acquiring) {
    WriteAlertLine_TermIO("Cannot modify pgf-templates: still executing or acquiring... ");
    return true;
  }
  if (storedTemplate) {
    WriteAlertLine_TermIO("Cannot modify a stored pgf-template.");
    return true;
  }
  if (State_StimBase.stimPoolReadOnly) {
    WriteAlertLine_TermIO("Cannot modify a read-only pgf-template.");
    return true;
  }
  return false;
}

void BlinkUnchecked_MeasureWindows(DialogRecord& d, int32_t checkItem, bool checking, double& blinkTime) {
  if (!d.Items[checkItem]->Visible || checking) return;
  const double now = GetTime_RealTime();
  // Example: last inversion at 10.0 s; a call at 10.3 s changes nothing, one at 10.5 s inverts the
  // item and stores 10.5 in blinkTime.
  if (now - blinkTime < kBlinkPeriod) return;
  blinkTime = now;
  InvertItem_ModDialog(&d, checkItem);
}
