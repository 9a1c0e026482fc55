// The focus-lock unit's settings: kept in the configuration file's SECM
// section and sent to the unit at the hardware start-up.
#pragma once

#include <cstdint>

struct SecmFocusSettings {
  int32_t ledIntensity;  // %
  int32_t averaging;
  int32_t loopGain;
  double aperture;   // numerical aperture of the objective
  double lockRange;  // m
};

extern SecmFocusSettings Focus_SECMAutoFocus;

// The settings' start values.
void InitModule_SECMAutoFocus();
// The five keys in the settings pass in progress, in its direction.
void ProcessSettings_SECMAutoFocus();

// Each setting sent to the unit as one command line (its answer read) and
// written to the notebook.
void SendLedIntensity_SECMAutoFocus();
void SendAveraging_SECMAutoFocus();
void SendLoopGain_SECMAutoFocus();
void SendAperture_SECMAutoFocus();
void SendLockRange_SECMAutoFocus();
// All five, in that order: the hardware start-up with a focus-lock unit.
void InitFocusSettings_SECMAutoFocus();
