// Test helper: a cell, the chirps the stimulus generator plays to it and
// the current it answers with, read by a converter that averages over the
// sample interval (the emulated board's, or a synthetic one).
#pragma once

#include "hardware/Ymp5CellEmu.h"
#include "measure/ChirpTemplate.h"
#include "stimulus/tests/StimTestSupport.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

// 1024-point chirps at 10 us: bins of 97.66 Hz, 8 points a cycle at the
// top, so 127 spectrum points.
inline constexpr double kDt = 1e-5;
inline constexpr int32_t kN = 1024;
inline constexpr int32_t kP = 8;
inline constexpr int32_t kK = kN / kP - 1;
inline constexpr double kAmplitude = 0.01;
inline constexpr double kLevel = -0.04;
inline constexpr int32_t kLead = 200;  // samples of the constant segment before the chirps
inline constexpr int32_t kChirps = 4;
inline constexpr int32_t kPoints = kLead + kChirps * kN;

inline double BinHz(int32_t k) { return k / (kN * kDt); }

// Series resistance before the membrane's resistance and capacitance.
struct Cell {
  double rs = 10e6, rm = 500e6, cm = 20e-12;
  std::complex<double> Admittance(double hz) const {
    const std::complex<double> membrane(1.0 / rm, 2 * std::numbers::pi * hz * cm);
    return 1.0 / (rs + 1.0 / membrane);
  }
};

// The command the stimulus generator plays: the level, then the chirps.
inline std::vector<double> Command() {
  const float* unit = SpectroscopyTemplate_Chirp(kN);
  std::vector<double> v(kPoints, kLevel);
  for (int32_t c = 0; c < kChirps; ++c)
    for (int32_t i = 0; i < kN; ++i) v[static_cast<size_t>(kLead + c * kN + i)] = kLevel + kAmplitude * unit[i];
  return v;
}

// The cell's current as a converter that averages over the sample
// interval reads it: the mean over the interval its command was held, the
// membrane integrated exactly under the held command.
inline std::vector<float> SyntheticCurrent(const Cell& cell, const std::vector<double>& command) {
  const double gm = 1.0 / cell.rm;
  const double tau = cell.cm / (1.0 / cell.rs + gm);
  const double decay = std::exp(-kDt / tau);
  double vm = command[0] / (1.0 + cell.rs * gm);
  std::vector<float> out(command.size());
  for (size_t j = 0; j < command.size(); ++j) {
    const double vinf = command[j] / (1.0 + cell.rs * gm);
    const double meanVm = vinf + (vm - vinf) * tau / kDt * (1.0 - decay);
    out[j] = static_cast<float>((command[j] - meanVm) / cell.rs);
    vm = vinf + (vm - vinf) * decay;
  }
  return out;
}

inline std::vector<float> EmulatedCurrent(const Ymp5CellParams& params, const std::vector<double>& command) {
  Ymp5CellState cell{};
  Init_Ymp5CellEmu(cell, params, 0);
  SetStimulus_Ymp5CellEmu(cell, command[0], 0);
  int64_t now = 200'000'000;
  ReadCurrent_Ymp5CellEmu(cell, now);
  const int64_t dtNs = static_cast<int64_t>(std::llround(kDt * 1e9));
  std::vector<float> out(command.size());
  for (size_t j = 0; j < command.size(); ++j) {
    SetStimulus_Ymp5CellEmu(cell, command[j], now);
    now += dtNs;
    out[j] = static_cast<float>(ReadCurrent_Ymp5CellEmu(cell, now));
  }
  return out;
}

// A converter that averages over its sample interval reads the staircase of
// the command without the droop between its steps that the transfer
// function takes off: its gain reads high by 1 / sinc(pi f dt).
inline std::complex<double> AsAveraged(std::complex<double> y, double hz) {
  const double x = std::numbers::pi * hz * kDt;
  return y * x / std::sin(x);
}

inline Ymp5CellParams Emulated(const Cell& cell) {
  Ymp5CellParams params;
  params.Cm = cell.cm;
  params.Gm = 1.0 / cell.rm;
  params.Rs = cell.rs;
  return params;
}

// A sequence whose first channel plays the chirps (a constant segment, then
// kChirps chirps, the first two segments skipped) and records the current.
inline TreeNode SpectroscopySequence_ChirpTest(TestPool_Stim& pool) {
  StimulationRecord& s = pool.AddSequence("Chirp", kDt);
  s.usesChirp = true;
  TreeNode sequence = pool.Sequence(Count_Stim(PgfPoolRoot_PgfBase));
  const int32_t q = Count_Stim(PgfPoolRoot_PgfBase);
  StimChannelRecord& da = pool.AddChannel(sequence);
  da.stimOutputKind = 1;
  da.adcInputKind = 1;
  da.linkedChannel = 1;
  da.stimFlags |= Spectroscopy_StimFlags;
  da.chirpMode = static_cast<uint8_t>(ChirpMode::Spectroscopy);
  da.chirpAmplitude = kAmplitude;
  da.chirpParam2 = BinHz(1);
  da.chirpParam3 = 1.0 / (kP * kDt);
  da.chirpParam4 = kP;
  da.chirpCount1 = 2;
  pool.AddSegment(pool.Channel(q, 1), kLevel, kLead * kDt);
  for (int32_t c = 0; c < kChirps; ++c) pool.AddSegment(pool.Channel(q, 1), kLevel, kN * kDt, SegmentClass::Chirp);
  return sequence;
}
