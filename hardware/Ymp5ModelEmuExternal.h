// The front inputs of an emulated YMP5/YMP16 board that the external
// connection test feeds through its cables (JvtEmu.h: PlugYmp5Cables_JvtEmu):
// - the test input (on a YMP16 the external CC stimulus input): with the
//   test DAC switched to the test input (register 45 bit 0) and the 1 pF
//   test capacitor on (register 42 bit 2) its volts charge the test
//   integrator, which the multiplexer's channel 4 shows rising at a rate
//   per volt and leaking back with a corner of half a hertz, up to rails of
//   12 V; with either switch off the integrator is reset to 0; in current
//   clamp with the external CC stimulus on (register 24 bit 1) the CC path
//   takes its volts in place of the stimulus, as the current monitor
//   (channel 14) shows them through the CC gain;
// - the stimulus input jack (on a YMP16 the external VC stimulus input),
//   which channel 11 shows through the input buffer's gain.
// An open jack reads 0 V. The integrator is a state of time, followed at
// every change of a jack's volts and every reading, each interval with the
// switches and volts that held during it.
#pragma once

#include <array>
#include <cstdint>

#include "hardware/Ymp5BoardEmu.h"

struct Ymp5ExternalTruthEmu {
  double testInputRate = 0;  // V/s at channel 4 per volt on the test input
  double stimInputGain = 0;  // channel 11's volts per volt on the stimulus jack
};

inline constexpr double kTestInputCorner_Ymp5ModelEmu = 0.5;  // Hz, the integrator's leak
inline constexpr double kTestInputRail_Ymp5ModelEmu = 12.0;   // V

struct Ymp5ExternalLiveEmu {
  std::array<double, kMaxBoards_Ymp5BoardEmu> testJack{};    // V on each board's test input
  std::array<double, kMaxBoards_Ymp5BoardEmu> stimJack{};    // V on each board's stimulus jack
  std::array<double, kMaxBoards_Ymp5BoardEmu> integrator{};  // V at channel 4
  std::array<bool, kMaxBoards_Ymp5BoardEmu> integrating{};
  int64_t lastNs = -1;
};

void SeedExternal_Ymp5ModelEmu(Ymp5ExternalTruthEmu& truth, uint64_t& state);

// Whether the registers let the test input charge the test integrator.
bool TestInputIntegrating_Ymp5ModelEmu(const std::array<uint16_t, 48>& mirror);

struct Ymp5ModelEmu;

// Follows every board's test integrator up to timeNs, then takes the
// registers' present switches.
void FollowExternal_Ymp5ModelEmu(Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int64_t timeNs);
// A board's jacks take volts at timeNs (0 for an open jack).
void Jacks_Ymp5ModelEmu(Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int32_t board, double testVolts,
                        double stimVolts, int64_t timeNs);
// What the selected board's multiplexer shows of its jacks, in volts at its
// output: the integrator on channel 4, the stimulus jack on channel 11, the
// test input through the CC path on channel 14, 0 on every other channel.
double ExternalOnMux_Ymp5ModelEmu(Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int64_t timeNs);
