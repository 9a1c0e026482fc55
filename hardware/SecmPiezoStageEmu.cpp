/*
 * Keeps each piezo axis as the volts it holds, clipped to its window on every drive. Those volts
 * are turned into microvolts for the board, or into micrometres of travel from the axis's zero for
 * the emulation.
 */
#include "hardware/SecmPiezoStageEmu.h"

#include <algorithm>
#include <cmath>

void Reset_SecmPiezoStageEmu(SecmPiezoStageEmu& stage) {
  // Starts from the struct defaults, then moves the X and Y zero and output to 1 V, so both axes
  // start at position 0.
  stage = SecmPiezoStageEmu{};
  stage.axis[0].zeroVolts = 1.0;
  stage.axis[0].volts = 1.0;
  stage.axis[1].zeroVolts = 1.0;
  stage.axis[1].volts = 1.0;
}

void Drive_SecmPiezoStageEmu(SecmPiezoStageEmu& stage, int axis, int32_t microvolts) {
  if (axis < 0 || axis > 2) return;
  SecmPiezoAxisEmu& a = stage.axis[axis];
  // A drive outside the window is clipped rather than refused, so Microvolts later reports the
  // clipped value.
  a.volts = std::clamp(microvolts * 1e-6, a.minVolts, a.maxVolts);
}

int32_t Microvolts_SecmPiezoStageEmu(const SecmPiezoStageEmu& stage, int axis) {
  if (axis < 0 || axis > 2) return 0;
  return static_cast<int32_t>(std::lround(stage.axis[axis].volts * 1e6));
}

double Position_SecmPiezoStageEmu(const SecmPiezoStageEmu& stage, int axis) {
  if (axis < 0 || axis > 2) return 0.0;
  const SecmPiezoAxisEmu& a = stage.axis[axis];
  const double span = a.maxVolts - a.minVolts;
  if (span <= 0.0) return 0.0;
  // Example: X at 6 V with its zero at 1 V, a 100 µm range and a 0–10 V window travels 1 × 5 × 100
  // / 10 = 50 µm.
  return a.direction * (a.volts - a.zeroVolts) * a.rangeUm / span;
}
