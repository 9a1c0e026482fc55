// An emulated X/Y/Z piezo stage driven by the real-time board's analog
// outputs. Each axis turns the volts it is given into travel; volts outside
// the amplifier's window are clipped, so the stage never goes past its ends
// (the Z axis has its zero in the middle of the window: ±range/2).
#pragma once

#include <cstdint>

struct SecmPiezoAxisEmu {
  double rangeUm = 100.0;
  double minVolts = 0.0;
  double maxVolts = 10.0;
  double zeroVolts = 5.0;  // volts at position 0
  int32_t direction = 1;
  double volts = 5.0;      // output now, after clipping
};

struct SecmPiezoStageEmu {
  SecmPiezoAxisEmu axis[3];  // X, Y, Z
};

// Defaults: 100 µm on every axis, 0–10 V; X and Y have their zero at 1 V, Z
// in the middle.
void Reset_SecmPiezoStageEmu(SecmPiezoStageEmu& stage);
// The board drives an axis (0 X, 1 Y, 2 Z) with an output in µV.
void Drive_SecmPiezoStageEmu(SecmPiezoStageEmu& stage, int axis, int32_t microvolts);
// The output it holds, in µV, and the travel from its zero, in µm.
int32_t Microvolts_SecmPiezoStageEmu(const SecmPiezoStageEmu& stage, int axis);
double Position_SecmPiezoStageEmu(const SecmPiezoStageEmu& stage, int axis);
