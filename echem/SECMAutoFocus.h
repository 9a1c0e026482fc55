// The focus-lock unit's settings: kept in the configuration file's SECM
// section and sent to the unit at the hardware start-up.
#pragma once

#include "base/BaseTypes.h"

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

// Locks the focus axis on the surface or releases it (the Motors window's
// Autofocus switch); nothing without a focus axis.
void AF_Lock_SECMAutoFocus(bool lock);

// One status answer of the unit ("LR   55   3"): three blank-separated
// fields, the state cut to 8 characters (empty when no blank follows it),
// the sum and the error as integers. A field with no blank after it stays
// for the next, so "LR 55" gives the error the sum's value. A field that is
// no integer reads as nothing (its flag FALSE).
struct SecmFocusStatus {
  char state[9];
  int32_t sum;
  int32_t error;
  bool sumRead;
  bool errorRead;
};
SecmFocusStatus ParseStatus_SECMAutoFocus(StrRef answer);
// The number after the first "X=" of an answer ("X=23.0"; without "X=" after
// its first character); FALSE when none reads.
bool AfterX_SECMAutoFocus(StrRef answer, double& value);
