// The "Murovelde: Settings" window: the sample and probe description, the
// template scaling, the board pause, drift correction, default speed, the
// motor axes' start positions (with GetPos taking the present ones) and the
// LED. Closing it only hides it.
#pragma once

#include "echem/SECMHardware.h"

#include <cstdint>

// Where the start-position rows and the window's bottom fall for a hardware
// description: the lower edges of the ZZ row and of the last axis row, and
// the window height.
struct SettingsLayout_SECMSettings {
  int32_t zzRow;
  int32_t lastRow;
  int32_t height;
};
SettingsLayout_SECMSettings Layout_SECMSettings(const SecmHardwareRecord& hw);

// The range (µm) a start position of `axis` (0 XX .. 3 FF) may take: the
// axis's travel on the side of its direction.
void StartPosLimits_SECMSettings(const SecmHardwareRecord& hw, int32_t axis, double& low, double& high);

// The start positions (µm) that make the motor positions `pos` (µm, XX, YY,
// ZZ, FF) the user's start.
void StartFromPositions_SECMSettings(const SecmHardwareRecord& hw, const double pos[4], double start[4]);

void InitModule_SECMSettings();
// Opens the window, or brings it to the front when it is open; FALSE (after
// an alert) when it cannot be made.
bool InitDialog_SECMSettings();
// The menu's way in: opens the window and brings it to the front.
void Show_SECMSettings();
// The GetPos button: the motor positions read from the controller become
// the start positions.
void GetPos_SECMSettings();
void Shutdown_SECMSettings();
