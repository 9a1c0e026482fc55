// The amplifier-independent front of the hardware start: the names and
// window titles of the amplifier models, which groups of the gain list the
// present clamp mode allows, the search for the amplifier and the completion
// step that writes what was found back into the configuration. The YMP5/16
// driver's own steps come through installed procedures (not installed: no
// YMP5/16 is found and the configuration stays as it is). Main thread only.
#pragma once

#include "base/BaseTypes.h"
#include "shell/ModMenus.h"

#include <cstdint>

// What the YMP5/16 driver found.
struct Ymp5Found {
  uint8_t amplKind = 0;      // AmplKind_Y5Base
  char boardVersion = 0;
  int32_t boards = 1;
  int32_t maxSelectors = 0;
  char selectorVersion = 0;
  bool quadro = false;
};

struct DriverHooks_YmpInit {
  // Looks for the amplifier; sets found and failure, fills what was found.
  void (*checkForLife)(bool& found, bool& failure, Ymp5Found& result) = nullptr;
  // Completes the driver from the configuration (no hardware) and reports.
  void (*finish)(Ymp5Found& result) = nullptr;
};
void InstallDriverHooks_YmpInit(const DriverHooks_YmpInit& hooks);

void ToAmplifierName_YmpInit(uint8_t model, char boardVersion, bool suffix, StrVar text);
// The run state's amplifier name, the driver's title, and the window title.
void SetAmplifierName_YmpInit(StrVar title);

// The three groups of the gain list (entries 1-6, 8-13, 15-): which the
// present mode allows.
struct GainGroups {
  bool low = true, medium = true, high = true;
};
// kind 0 reads the YMP5/16 current-clamp gain setting, kinds 1 and 2 the
// YMP4's low-range flag; `highCFastOrDoubled`: the YMP5/16 state's C-fast
// range is high or its reference doubled.
GainGroups ActivateGainMenu_YmpInit(bool currentClamp, uint8_t ccGainSetting, bool ymp4LowRange,
                                    bool highCFastOrDoubled);

// Looks for the amplifier. An unknown "ADBoard" fails with "unknown AD-board.".
// Without the YMP5/16 driver nothing is found and the interface is started
// alone.
void InitializeAndCheckForLife_YmpInit(bool& found, bool& failure);
// What the last search found.
Ymp5Found LastFound_YmpInit();
// Writes what was found into the configuration and names the amplifier.
void FinishInitialization_YmpInit();

// The YMP5/16's calibration menu ("Calibrate", hung on the options menu's
// "Test and Calibrate" entry), which the calibration builds; without it
// there is no calibration menu.
struct CalibrationHooks_YmpInit {
  // Builds the menu; `synchronise` brings the program in line with the
  // amplifier after the calibration's own changes. 0: no menu was made.
  MenuHandle (*install)(void (*synchronise)()) = nullptr;
  // Its entry 1, the automatic calibration, and entry 2, the full test.
  void (*calibrate)() = nullptr;
  void (*testAll)() = nullptr;
};
void InstallCalibrationHooks_YmpInit(const CalibrationHooks_YmpInit& hooks);
// A calibration menu can be made (the options menu offers its entry).
bool HasCalibrationMenu_YmpInit();
// For a YMP5/16: the calibration menu, whose two runs are each followed by
// the amplifier's services taking the amplifier's state again; disabled in
// the analysis-only run.
void AddCalibrationMenu_YmpInit();

// The amplifier state listings in the notebook, from the drivers and the
// display above this core; each one left out lists nothing.
struct ListHooks_YmpInit {
  // The YMP5/16 driver's register shadow and probe selector state.
  void (*registers)() = nullptr;
  // The present amplifier state as a listing line.
  void (*state)() = nullptr;
};
void InstallListHooks_YmpInit(const ListHooks_YmpInit& hooks);
// The register dump, then the state line (the YMP400 has no listing of its
// own).
void ListState_YmpInit();
