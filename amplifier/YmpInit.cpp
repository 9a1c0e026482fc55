/*
 * Detects and initializes the amplifier through installed driver procedures and records the result
 * in the setup settings. A check for life comes first; on success its findings are stored and the
 * active model number is derived. Finishing then lets the driver complete the board version, board
 * count and selector limits before names and titles are set. Calibration menu items run a driver
 * procedure and then resynchronize the board state fully. Names and titles follow the numeric
 * model code.
 */
#include "amplifier/YmpInit.h"

#include "amplifier/AmplInit.h"
#include "amplifier/Amplifier.h"
#include "amplifier/Ymp5nStates.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "interface/JVTBase.h"
#include "interface/Y5AD.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

#include <algorithm>

namespace {

DriverHooks_YmpInit hooks;
ListHooks_YmpInit listHooks;
CalibrationHooks_YmpInit calibration;
// Holds the findings of the last successful check for life.
Ymp5Found lastFound;
constexpr int32_t kMaxSelectors = 16;

// Without selectors, "Probes" is capped at 1. Otherwise it is capped at the smallest of the
// setting, the driver's maximum and 16, so 8 probes with a maximum of 4 become 4. MaxStimTraces is
// raised to at least one per board.
void Complete(const Ymp5Found& f) {
  SettingsRecord& s = Settings_Setup;
  AmplSettings a = GetAmplSettings_AmplInit();
  s.AmplVersion = f.boardVersion;
  s.AmplBoards = static_cast<int16_t>(f.boards);
  if (f.maxSelectors < 1) {
    s.Probes = std::min<int16_t>(s.Probes, 1);
    a.selectorVersion = 0;
  } else {
    s.Probes = static_cast<int16_t>(std::min<int32_t>(s.Probes, std::min(f.maxSelectors, kMaxSelectors)));
    a.selectorVersion = f.selectorVersion;
  }
  if (s.MaxStimTraces < s.AmplBoards) s.MaxStimTraces = static_cast<uint8_t>(s.AmplBoards);
  SetAmplSettings_AmplInit(a);
}

// A calibration run changes the amplifier's state under the services'
// feet: they take it again, the window included.
void RunAndResync(void (*run)()) {
  if (run != nullptr) run();
  // Runs even without a calibration procedure, so the menu item still resyncs.
  Resync_Ymp5n(true);
}

}  // namespace

void InstallDriverHooks_YmpInit(const DriverHooks_YmpInit& h) { hooks = h; }
void InstallListHooks_YmpInit(const ListHooks_YmpInit& h) { listHooks = h; }
void InstallCalibrationHooks_YmpInit(const CalibrationHooks_YmpInit& h) { calibration = h; }

bool HasCalibrationMenu_YmpInit() { return calibration.install != nullptr; }

// The menu exists only for kind Ymp5n with an install procedure that returns a menu. It stays
// disabled in analysis-only mode.
void AddCalibrationMenu_YmpInit() {
  if (Kind_Amplifier() != AmplifierKind::Ymp5n || calibration.install == nullptr) return;
  const MenuHandle menu = calibration.install(Sync_GUI_ToAmplifier_AmplInit);
  if (menu == 0) return;
  SetItemProc_ModMenus(menu, 1, [] { RunAndResync(calibration.calibrate); });
  SetItemProc_ModMenus(menu, 2, [] { RunAndResync(calibration.testAll); });
  if (State_StimBase.analysisOnly) EnableMenu_ModMenus(menu, false);
}

void ListState_YmpInit() {
  // Registers are listed before the state.
  if (listHooks.registers != nullptr) listHooks.registers();
  if (listHooks.state != nullptr) listHooks.state();
}

// Models 0 to 4 index the table directly, and 5 and 6 take the board version's family name. With
// `suffix`, model 5 is marked remote and model 6 local.
void ToAmplifierName_YmpInit(uint8_t model, char boardVersion, bool suffix, StrVar text) {
  static const char* const kNames[] = {"Kelo40", "YMP16_USB", "YMP16_Plus", "YMP16", "YMP5"};
  if (model <= 4) {
    Assign_Strings(text, StrRef(kNames[model]));
  } else if (model == 5 || model == 6) {
    const int32_t k = Ymp4Kind_Y5Base(boardVersion);
    Assign_Strings(text, StrRef(k == 2 ? "YMP400" : k == 3 ? "OVZ4" : "YMP4"));
    if (suffix) Concat_Strings(text, StrRef(model == 5 ? "_Remote" : "_Local"));
  } else if (model == 7) {
    Assign_Strings(text, StrRef("YMP3"));
  } else if (model == 8) {
    Assign_Strings(text, StrRef("Axon200B"));
  } else if (model == 9) {
    Assign_Strings(text, StrRef("Amplifier"));
  } else {
    Assign_Strings(text, StrRef("Undefined"));
  }
}

void SetAmplifierName_YmpInit(StrVar title) {
  const uint8_t model = Settings_Setup.ActiveAmpl;
  char name[32];
  // The name goes into a 32-byte buffer before being copied to the run state and the board title.
  ToAmplifierName_YmpInit(model, Settings_Setup.AmplVersion, false, name);
  Assign_Strings(State_StimBase.amplifierName, StrRef(name));
  Assign_Strings(Board_Y5AD.title, StrRef(name));
  if (model == 8) {
    Assign_Strings(title, StrRef("Axon-200B Amplifier"));
    return;
  }
  Assign_Strings(title, StrRef(name));
  // Models 5 and 6 get a remote or local suffix, models 0 to 4 and 7 get " Amplifier", and 9 and
  // above get the name alone.
  if (model == 5) {
    Concat_Strings(title, StrRef(" Remote"));
  } else if (model == 6) {
    Concat_Strings(title, StrRef(" Local"));
  } else if (model <= 7) {
    Concat_Strings(title, StrRef(" Amplifier"));
  }
}

GainGroups ActivateGainMenu_YmpInit(bool currentClamp, uint8_t ccGainSetting, bool ymp4LowRange,
                                    bool highCFastOrDoubled) {
  GainGroups g;
  const AmplifierKind kind = Kind_Amplifier();
  // In current clamp the high group is always off. Kind Ymp5n uses the low group for gain settings
  // 2 and 3 and the medium group otherwise.
  if (currentClamp) {
    switch (kind) {
      case AmplifierKind::Ymp5n:
        g.low = ccGainSetting == 2 || ccGainSetting == 3;
        g.medium = !g.low;
        break;
      case AmplifierKind::Ymp400:
        g.low = ymp4LowRange;
        g.medium = !ymp4LowRange;
        break;
      case AmplifierKind::Ymp4:
        if (Ymp4Kind_Y5Base(Settings_Setup.AmplVersion) != 0) {
          g.low = ymp4LowRange;
          g.medium = !ymp4LowRange;
        } else {
          g.low = false;
          g.medium = true;
        }
        break;
      default: break;
    }
    g.high = false;
  }
  // This clears the high group in either clamp mode.
  if (highCFastOrDoubled) g.high = false;
  return g;
}

void InitializeAndCheckForLife_YmpInit(bool& found, bool& failure) {
  found = false;
  failure = false;
  // Type 4 is "no interface", which the configuration may name.
  if (Settings_Setup.ADBoard > static_cast<uint8_t>(InterfaceType::None)) {
    failure = true;
    WriteAlertLine_TermIO(StrRef("unknown AD-board."));
    return;
  }
  switch (Kind_Amplifier()) {
    // Kind Kelo40 counts as found without probing.
    case AmplifierKind::Kelo40:
      found = true;
      Board_Y5AD.amplKind = 6;
      break;
    case AmplifierKind::Ymp5n: {
      Ymp5Found f;
      // Without a check procedure, only the AD board is checked and `found` stays false.
      if (hooks.checkForLife == nullptr) {
        // The driver opens the interface as it looks; without it the
        // interface still serves the program.
        CheckADBoard_Amplifier();
        break;
      }
      hooks.checkForLife(found, failure, f);
      if (found) {
        lastFound = f;
        Board_Y5AD.amplKind = f.amplKind;
        // Driver kinds 5, 4 and 3 map to models 1, 2 and 3; any other kind maps to model 4.
        Settings_Setup.ActiveAmpl = f.amplKind == 5 ? 1 : f.amplKind == 4 ? 2 : f.amplKind == 3 ? 3 : 4;
      }
      break;
    }
    default: break;
  }
}

Ymp5Found LastFound_YmpInit() { return lastFound; }

void FinishInitialization_YmpInit() {
  SettingsRecord& s = Settings_Setup;
  switch (Kind_Amplifier()) {
    case AmplifierKind::Ymp4:
    case AmplifierKind::Ymp400:
      s.AmplBoards = 1;
      Board_Y5AD.boardVersion = s.AmplVersion;
      break;
    case AmplifierKind::Other:
      s.AmplVersion = 0;
      s.AmplBoards = 1;
      break;
    case AmplifierKind::Ymp5n:
      // The driver starts from the current version and board count. Without a finish procedure the
      // settings stay as they are.
      if (hooks.finish) {
        Ymp5Found f;
        f.boardVersion = s.AmplVersion;
        f.boards = s.AmplBoards;
        hooks.finish(f);
        Complete(f);
      }
      break;
    default: break;
  }
  char title[64];
  SetAmplifierName_YmpInit(title);
}
