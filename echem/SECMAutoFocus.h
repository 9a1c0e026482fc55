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
