// What the facade tells the user of the amplifier: its menu, the
// display name in the window title and the menu, and the version text that
// remote control reports.
#include "amplifier/Amplifier.h"

#include "amplifier/YmpInit.h"
#include "base/Strings.h"
#include "tree/RunState.h"

#include <cstring>

namespace {

constexpr size_t kLongestDescription = 80;

}  // namespace

void InstallMenu_Amplifier() {
  SetTestZuzevTitle_Amplifier();
  const DriverHooks_Amplifier& h = DriverHooks_AmplifierGet();
  if (h.installMenu == nullptr || !h.installMenu()) return;
  AddCalibrationMenu_YmpInit();
}

void SetTestZuzevTitle_Amplifier() {
  char title[64] = "";
  SetAmplifierName_YmpInit(title);
  if (State_StimBase.analysisOnly) return;
  const DriverHooks_Amplifier& h = DriverHooks_AmplifierGet();
  if (h.showTitle != nullptr) h.showTitle(StrRef::FromC(title));
}

void AppendAmplDescr_Amplifier(std::string& text) {
  char version[256] = "";
  const DriverHooks_Amplifier& h = DriverHooks_AmplifierGet();
  if (h.versionInfo != nullptr) h.versionInfo(StrVar(version));
  text += '"';
  text.append(version, strnlen(version, kLongestDescription));
  text += '"';
}
