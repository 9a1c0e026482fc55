// Calibration expiry: the policy flags of audited operation and the rule by
// which a calibration dated in a file or an EEPROM is too old to be used.
// The clock is installable so that the rule can be checked at fixed moments.
#pragma once

#include "base/BaseTypes.h"

extern bool Check_GLP;
extern bool Enforce_GLP;
// Days after which a calibration expires; 0 never.
extern double CalibExpiry_GLP;

void InitModule_GLP();

// TimeSeconds now; nullptr restores the real clock.
using ClockProc_GLP = double (*)();
void InstallClock_GLP(ClockProc_GLP clock);

// dateText "DD-Mon-YYYY"; a text without its dashes in place is emptied and
// counts as 1990-01-01. TRUE while the calibration is valid.
bool CheckExpiration_GLP(StrVar dateText, double& ageDays);

// Writes ": <date>" and, when the audited mode checks without enforcing and
// the calibration is too old, its age and the limit in whole days; with no
// date " unavailable - should be recalibrated.". TRUE while the calibration
// may be used without a warning.
bool WriteCalibrationDate_GLP(const char* date);
