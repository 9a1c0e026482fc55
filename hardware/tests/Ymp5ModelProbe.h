// Measuring an emulated YMP5/16 board through its registers alone: command
// words set the registers, the register-chosen path is run over samples, and
// what comes out is measured as a bench instrument would.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "hardware/Ymp5BoardEmu.h"
#include "hardware/Ymp5ModelEmu.h"

// One register through its command word; a latch pair's partner keeps its value.
inline void SetRegister_Ymp5ModelProbe(Ymp5BoardEmu& rack, int32_t board, int32_t reg, uint16_t value) {
  if (reg == 46) {
    Command_Ymp5BoardEmu(rack, static_cast<uint16_t>(46 << 8 | (value & 15)));
    return;
  }
  const int32_t even = reg & 0x3E;
  const std::array<uint16_t, 48>& m = rack.mirror[static_cast<size_t>(board)];
  const uint16_t low = reg == even ? value : m[even];
  const uint16_t high = reg == even ? m[even + 1] : value;
  Command_Ymp5BoardEmu(rack, static_cast<uint16_t>(even << 8 | (high & 15) << 4 | (low & 15)));
}

// The mean of the path's answer to a constant input, after it settled.
inline double Settled_Ymp5ModelProbe(Ymp5ModelEmu& model, const Ymp5PathEmu& path, double volts) {
  constexpr int32_t n = 4000;
  std::vector<double> in(n, volts), out(n);
  Run_Ymp5PathEmu(path, in.data(), n, 1e-6, model.noiseState, out.data());
  double sum = 0;
  for (int32_t i = n / 2; i < n; ++i) sum += out[i];
  return sum / (n / 2);
}

// Gain of a path as a DC step of 1 V against 0 V.
inline double DcGain_Ymp5ModelProbe(Ymp5ModelEmu& model, const Ymp5PathEmu& path) {
  return Settled_Ymp5ModelProbe(model, path, 1.0) - Settled_Ymp5ModelProbe(model, path, 0.0);
}

// The amplitude of the path's answer to a 1 V sine of f Hz, by correlation
// over whole periods once the sections settled.
inline double SineGain_Ymp5ModelProbe(Ymp5ModelEmu& model, const Ymp5PathEmu& path, double f) {
  const double dt = 1e-6;
  const auto period = static_cast<int32_t>(std::lround(1 / (f * dt)));
  const int32_t settle = 20 * period < 2000 ? 2000 : 20 * period;
  const int32_t n = settle + 10 * period;
  std::vector<double> in(static_cast<size_t>(n)), out(static_cast<size_t>(n));
  const double w = 2 * std::numbers::pi / period;
  for (int32_t i = 0; i < n; ++i) in[static_cast<size_t>(i)] = std::sin(w * i);
  Run_Ymp5PathEmu(path, in.data(), n, dt, model.noiseState, out.data());
  double s = 0, c = 0;
  for (int32_t i = settle; i < n; ++i) {
    s += out[static_cast<size_t>(i)] * std::sin(w * i);
    c += out[static_cast<size_t>(i)] * std::cos(w * i);
  }
  return 2 * std::hypot(s, c) / (n - settle);
}

// The frequency where the path's gain falls to 0.707 of its DC gain, by
// bisection between lo and hi.
inline double Minus3dB_Ymp5ModelProbe(Ymp5ModelEmu& model, const Ymp5PathEmu& path, double lo, double hi) {
  const double target = std::sqrt(0.5) * std::fabs(DcGain_Ymp5ModelProbe(model, path));
  for (int32_t i = 0; i < 30; ++i) {
    const double mid = std::sqrt(lo * hi);
    if (SineGain_Ymp5ModelProbe(model, path, mid) > target) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return std::sqrt(lo * hi);
}
