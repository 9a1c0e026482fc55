/*
 * Works out which amplifier-menu entries exist from the run state, the configured amplifier kind
 * and the interface, and runs the handlers behind those entries. The two interval handlers fetch
 * the whole settings record, change one field and write it all back, so no other field changes.
 * The Rs-comp handler works only on the caller's variables. The batch toggle changes the
 * configuration key first and then calls the installed procedure, if there is one.
 */
#include "amplifier/AmplMenu.h"

#include "amplifier/AmplInit.h"
#include "amplifier/Amplifier.h"
#include "interface/JVTBase.h"
#include "settings/Setup.h"
#include "tree/RunState.h"
#include "dialog/InputDialog.h"
#include "shell/Alert.h"

namespace {

// The field kind passed to Three_InputDialog with each of its three double answers.
constexpr int32_t kMenuReal64 = 3;
constexpr double kDefaultZuzevInterval = 0.3;
constexpr double kDefaultRmembDelay = 0.3;
constexpr double kLeastRsCompTimeout = 1.0;

BatchControl_AmplMenu batchControl = nullptr;

}  // namespace

MenuChoices_AmplMenu Choices_AmplMenu() {
  MenuChoices_AmplMenu c;
  const AmplifierKind kind = Kind_Amplifier();
  c.install = !State_StimBase.analysisOnly && kind != AmplifierKind::Kelo40;
  // Without a menu every other choice stays false, including hardwareKind 0.
  if (!c.install) return c;
  const bool acquires = !AmplOnly_StimBase;
  c.refresh = acquires;
  c.searchDelay = acquires;
  c.zuzevInterval = acquires;
  // Initialise is offered for any configured interface other than InterfaceType::None.
  c.initialise = Settings_Setup.ADBoard != static_cast<uint8_t>(InterfaceType::None);
  c.batchControl = AmplOnly_StimBase;
  c.hardwareKind = kind == AmplifierKind::Ymp4 || kind == AmplifierKind::Ymp400 ? 1 : 0;
  return c;
}

void SetZuzevInterval_AmplMenu() {
  AmplSettings s = GetAmplSettings_AmplInit();
  // The stored interval is passed in as the starting answer, so confirming it unchanged keeps it.
  const double answer = Fixed_Alert("Min. Test Zided Interval [s]:", s.testZuzevInt, 3);
  s.testZuzevInt = answer < 0.0 ? kDefaultZuzevInterval : answer;
  SetAmplSettings_AmplInit(s);
}

void SetRmembDelay_AmplMenu() {
  AmplSettings s = GetAmplSettings_AmplInit();
  const double answer = Fixed_Alert("Monitor refresh interval [s] (def: 0.3s):", s.rmembDelay, 3);
  s.rmembDelay = answer < 0.0 ? kDefaultRmembDelay : answer;
  SetAmplSettings_AmplInit(s);
}

bool SetAutoRsComp_AmplMenu(double& overshoot, double& backoff, double& timeout) {
  // The dialog works in percent, so a stored 0.02 is shown as 2.
  double percentOver = 100.0 * overshoot;
  double percentBack = 100.0 * backoff;
  double seconds = timeout;
  if (!Three_InputDialog("Auto Rs-Comp Settings:", "Overshoot Threshold [%]:", &percentOver, kMenuReal64,
                         "Backoff from Crossing [%]:", &percentBack, kMenuReal64, "Timeout [s] (min=1s, def=8s)",
                         &seconds, kMenuReal64)) {
    // A cancelled dialog returns before any assignment, so all three caller values stay as they
    // were.
    return false;
  }
  overshoot = percentOver / 100.0;
  backoff = percentBack / 100.0;
  // A time-out below 1 s is raised to 1 s (0.5 becomes 1.0), while 8 is kept as it is.
  timeout = seconds < kLeastRsCompTimeout ? kLeastRsCompTimeout : seconds;
  return true;
}

void InstallBatchControl_AmplMenu(BatchControl_AmplMenu activate) { batchControl = activate; }

void ToggleBatchControl_AmplMenu() {
  SettingsRecord& s = Settings_Setup;
  s.BatchCommKind = s.BatchCommKind == 0 ? 1 : 0;
  // Called after the key changed, so the procedure sees the new BatchCommKind.
  if (batchControl != nullptr) batchControl();
}
