// What a chirp reads of an emulated board's path, for tests whose readings
// carry the sampled circuit's images and the interface's timing.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>

#include "hardware/Ymp5ModelEmu.h"
#include "hardware/Ymp5ModelEmuHeld.h"

// Where the phase a chirp of dt s reads of a path through an interface of
// lead `lead` s, against the path's sign at DC, crosses `degrees` between
// `low` and `high` Hz, phase falling.
inline double SampledPhaseCrossing(const Ymp5PathEmu& path, double dt, double lead, double degrees, double low,
                                   double high) {
  const auto phase = [&](double hz) {
    double p = std::arg(SampledPathResponse_Ymp5ModelEmu(path, hz, dt, lead) / std::copysign(1.0, path.gain));
    p *= 180 / std::numbers::pi;
    return p < degrees - 180 ? p + 360 : p >= degrees + 180 ? p - 360 : p;
  };
  for (int32_t i = 0; i < 60; ++i) {
    const double mid = (low + high) / 2;
    (phase(mid) > degrees ? low : high) = mid;
  }
  return (low + high) / 2;
}
