/*
 * Moves driver settings between the settings record and the amplifier driver through start hooks,
 * and keeps the configured interface type in range. It also decides whether the third-electrode
 * mode is allowed and updates the batch-control mark. Each call is a single step and holds no
 * state of its own.
 */
#include "amplifier/Amplifier.h"

#include "amplifier/AmplInit.h"
#include "amplifier/Ymp5n.h"
#include "interface/JVTBase.h"
#include "interface/Y5AD.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

void SetSettings_Amplifier() {
  const StartHooks_AmplInit& h = StartHooksGet_AmplInit();
  // A record never stored gives the driver nothing.
  if (!Settings_Setup.NeverStored && h.setSettings != nullptr) h.setSettings();
}

void GetSettings_Amplifier() {
  const StartHooks_AmplInit& h = StartHooksGet_AmplInit();
  if (h.getSettings != nullptr) h.getSettings();
}

void SetInterface_Amplifier() {
  SettingsRecord& s = Settings_Setup;
  const uint8_t none = static_cast<uint8_t>(InterfaceType::None);
  // Types below None go to the driver unchanged. None gives the driver 0 but stays None in the
  // record, and a value above None resets both to 0.
  if (s.ADBoard < none) {
    Board_Y5AD.adBoard = s.ADBoard;
  } else {
    Board_Y5AD.adBoard = 0;
    if (s.ADBoard > none) s.ADBoard = 0;
  }
}

bool SetElect3_Amplifier() {
  // ProgramKind 2 electrochemistry, 3 chart.
  if (ProgramKind_StimBase == 2 || ProgramKind_StimBase == 3) return false;
  SettingsRecord& s = Settings_Setup;
  switch (Kind_Amplifier()) {
    case AmplifierKind::Ymp5n: {
      Y5BoardView b;
      // Only an active YMP5/16 board with bath sense keeps Elec3Mode; any other YMP5/16 case
      // clears it.
      if (ActiveBoardView_Ymp5n(b) && b.bathSense) return true;
      s.Elec3Mode = false;
      return false;
    }
    case AmplifierKind::Kelo40: return true;
    default: s.Elec3Mode = false; return false;
  }
}

void UpdateBatchComm_Amplifier() {
  const DriverHooks_Amplifier& h = DriverHooks_AmplifierGet();
  if (h.showBatchControl != nullptr) h.showBatchControl(Settings_Setup.BatchCommKind != 0);
}
