#include "amplifier/AmplMenu.h"

#include "amplifier/AmplInit.h"
#include "dialog/InputDialog.h"
#include "shell/Alert.h"

namespace {

constexpr int32_t kMenuReal64 = 3;
constexpr double kDefaultZuzevInterval = 0.3;
constexpr double kLeastRsCompTimeout = 1.0;

}  // namespace

void SetZuzevInterval_AmplMenu() {
  AmplSettings s = GetAmplSettings_AmplInit();
  const double answer = Fixed_Alert("Min. Test Zided Interval [s]:", s.testZuzevInt, 3);
  s.testZuzevInt = answer < 0.0 ? kDefaultZuzevInterval : answer;
  SetAmplSettings_AmplInit(s);
}

bool SetAutoRsComp_AmplMenu(double& overshoot, double& backoff, double& timeout) {
  double percentOver = 100.0 * overshoot;
  double percentBack = 100.0 * backoff;
  double seconds = timeout;
  if (!Three_InputDialog("Auto Rs-Comp Settings:", "Overshoot Threshold [%]:", &percentOver, kMenuReal64,
                         "Backoff from Crossing [%]:", &percentBack, kMenuReal64, "Timeout [s] (min=1s, def=8s)",
                         &seconds, kMenuReal64)) {
    return false;
  }
  overshoot = percentOver / 100.0;
  backoff = percentBack / 100.0;
  timeout = seconds < kLeastRsCompTimeout ? kLeastRsCompTimeout : seconds;
  return true;
}
