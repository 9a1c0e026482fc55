// The HF part of the full calibration: the complete HF compensation of the
// medium and high range (Y5CalHF.h), then the probe offsets, which the HF
// compensation's settings move.
#include "y5test/Y5AutoCal.h"
#include "y5test/Y5CalHF.h"

void FullHFCompensation_Y5AutoCal(Y5HFRange* hf) {
  if (!Error_Y5AutoCal && !CompleteCalibration_Y5CalHF(hf, true, true)) Error_Y5AutoCal = true;
  if (!Error_Y5AutoCal) ProbeOffset_Y5AutoCal();
  WriteResults_Y5CalHF(hf);
}
