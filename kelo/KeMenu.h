// The "Kelo40" menu in place of the amplifier menu: the monitor loop's
// intervals, the resistance measurements' limits and parameters, the
// shutoff currents (each dialog asks again until its values pass), the
// self-test, the start-up and the amplifier's identity; and the fourteen
// "Ampl_" keys of the configuration file. Main thread only.
#pragma once

#include "base/BaseTypes.h"
#include "shell/ModMenus.h"

#include <cstdint>

extern MenuHandle Menu_KeMenu;
// Entry numbers (0: not in the menu).
struct MenuEntries_KeMenu {
  int32_t batchControl = 0, background = 0, refresh = 0, tracking = 0, zuzevInterval = 0, reEnable = 0, ranges = 0,
          parameters = 0, shutoff = 0, test = 0, calibrate = 0, initialise = 0, info = 0;
};
extern MenuEntries_KeMenu Entries_KeMenu;

// What the menu asks of the program: the window's reset after a start, and
// word that the calibration or the self-test, which wait and acquire for
// minutes of the amplifier's time, begins and has ended (an emulated
// amplifier's time need not pass on the host's clock meanwhile).
struct Hooks_KeMenu {
  void (*resetWindow)() = nullptr;
  void (*longRunBegins)() = nullptr;
  void (*longRunEnds)() = nullptr;
};
void InstallHooks_KeMenu(const Hooks_KeMenu& hooks);

// Builds the menu ("Test Kelo40" only with `debugItems`) and sets its marks.
void Install_KeMenu(bool debugItems);
void Update_KeMenu();
void UpdateSerialNo_KeMenu();
void Shutdown_KeMenu();

// The amplifier's name with ", Serial No ", serial number, "-" and version
// letter (" info" without a serial number), at most 31 characters.
void AmplInfo_KeMenu(StrVar text);

// The configuration file's keys, in their order; a missing key keeps its
// value.
void ProcessSettings_KeMenu(bool toDisk);

// The dialogs' checks: the refusal text, or nullptr when the values pass.
// `what` names the electrode ("R-cel", "R-pel", "R-comp").
const char* CheckRange_KeMenu(const char* what, double lower, double upper);
const char* CheckMeasureParameters_KeMenu(double stepCurrent, double cycleLength, int32_t cycleCount);
const char* CheckShutoff_KeMenu(double lower, double upper);

// The menu's entries.
void SetTrackInterval_KeMenu();
void SetReEnableDelay_KeMenu();
void SetRpipRanges_KeMenu();
void SetRcelParameters_KeMenu();
void SetAutoClampOffParameters_KeMenu();
// "Test Kelo40": the self-test's sections and report while the service
// switch file "Y5Debug.On" exists, otherwise "Not implemented yet."; tune
// mode after it.
void DoTest_KeMenu();
// "Calibrate Kelo40": the automatic calibration on the amplifier as the
// device start found it (a calibration record that could not be read does
// not stop it), its record written to the EEPROM on success; the amplifier
// and the window started again afterwards in every case.
void DoCalibrate_KeMenu();
void InitializeAmpl_KeMenu();
void DoSerialNo_KeMenu();
