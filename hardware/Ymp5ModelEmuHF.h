// The HF compensation of an emulated YMP5/YMP16 board's medium and high gain
// ranges, as the current monitor (multiplexer channel 14) shows the test
// integrator's current while the test DAC drives the test range alone
// (register 39 bit 2) through a capacitor (register 42 bit 2 or 3).
//
// The probe answers a current step with 1 and a fast and a slow
// exponential: its transfer is 1 / (1 + a_f L_f + a_s L_s), L a first-order
// low-pass, with a planted (fast, slow) pair of time constants per board and
// range. The main component splits that answer at the main time constant
// into its low-passed part, weighted by the HF-comp DAC (register 18) over
// 2048, and the rest, weighted by the range's own share and passed only
// while the range's HF switch is on (register 27 bit 0 in the medium range,
// bit 1 in the high range). The gain-trim DAC (register 19) scales the whole
// as 4095 / DAC. The fast and slow exponentials of the compensation add
// A L_tau of that. They are the current monitor's transient circuits
// (Ymp5ModelEmuCurrents.h): one circuit on the tau DACs (registers 0 to 3,
// register 26 bits 2 and 3), the same constants whichever reading shows it;
// on this reading the answer holds them, so the monitor's path leaves its
// transient sections out. The probe's planted exponentials are what those
// circuits give at the planted DACs, so the settings that cancel them and
// balance the main component give a flat answer, and no others do.
#pragma once

#include <array>
#include <cstdint>

#include "hardware/Ymp5ModelEmuCurrents.h"

struct Ymp5HFRangeTruthEmu {
  double gain = 0;        // the answer's size at gain-trim DAC 4095, before the main share
  double mainShare = 0;   // the HF-comp DAC over 2048 that balances the main component
  double mainTau = 0;     // s
  uint8_t fastTauDac = 0, fastAmpDac = 128;  // the planted fast exponential as its DACs give it
  uint8_t slowTauDac = 0, slowAmpDac = 128;
  bool fastHigh = false, slowHigh = false;   // the time-constant bases of the planted pair
};

struct Ymp5HFTruthEmu {
  std::array<Ymp5HFRangeTruthEmu, 2> range{};  // medium, high
  // The time constants of the medium and the high range's switched networks
  // at gain-trim DAC 4095 (s), as multiplexer channel 15 shows them.
  std::array<double, 2> networkTau{};
};

// The input of the switched networks one sample back, for their derivative.
struct Ymp5HFNetworksLiveEmu {
  bool valid = false;
  int64_t lastNs = 0, beforeNs = 0;  // the last sample's time and the one before it
  double last = 0, before = 0;        // the input at those times
};

// The state of the answer followed one sample at a time.
struct Ymp5HFLiveEmu {
  bool valid = false;
  int64_t lastNs = 0;
  double lastProbe = 0, lastMain = 0;  // the inputs the low-passes followed since the last sample
  double probeFast = 0, probeSlow = 0, main = 0, compFast = 0, compSlow = 0;
};

void SeedHF_Ymp5ModelEmu(Ymp5HFTruthEmu& truth, uint64_t& state);

// The switched networks' constants, from a stream of their own.
void SeedHFNetworks_Ymp5ModelEmu(Ymp5HFTruthEmu& truth, uint64_t& state);

// The planted time constants of a range (1 medium, 2 high), in seconds, as
// the board's transient circuits give them at the planted DACs.
double PlantedFastTau_Ymp5ModelEmu(const Ymp5HFTruthEmu& truth, const Ymp5CurrentsTruthEmu& circuits, int32_t range);
double PlantedSlowTau_Ymp5ModelEmu(const Ymp5HFTruthEmu& truth, const Ymp5CurrentsTruthEmu& circuits, int32_t range);

// The compensated current monitor's gain over its nominal one in the medium
// and high range as the gain-trim DAC sets it (the answer's gain with its
// main component balanced): 1 at the board's own null of the trim, twice
// that at half the DAC; 1 in the low range, which has no compensation.
double MonitorTrimGain_Ymp5ModelEmu(const Ymp5HFTruthEmu& truth, const std::array<uint16_t, 48>& mirror);

// Whether the registers make the multiplexer show the HF-compensated answer
// to the test integrator's current.
bool HFActive_Ymp5ModelEmu(const std::array<uint16_t, 48>& mirror);

// The test DAC's volts as the compensated answer carries them at timeNs (the
// output amplifier's gain and the range's feedback included), to go through
// the current monitor's path as the test DAC's volts do.
double HFVolts_Ymp5ModelEmu(const Ymp5HFTruthEmu& truth, const Ymp5CurrentsTruthEmu& circuits,
                            const std::array<uint16_t, 48>& mirror, double testDacVolts, int64_t timeNs,
                            Ymp5HFLiveEmu& live);

// The HF switches' networks on the probe output's node, which multiplexer
// channel 15 shows while the test DAC drives that node in voltage clamp:
// each network switched on (register 27 bit 0 the medium range's, bit 1 the
// high range's) adds the derivative of the node's voltage times its time
// constant, and the gain-trim DAC (register 19) scales that as 4095 / DAC.
// The HF-comp DAC weighs only the low-passed part of the main component
// (the answer above), so it plays no part here. The node's volts as the
// networks leave them at timeNs, the test DAC held since the sample before;
// the derivative of a held step is spread over the step it comes in, as
// the reading's held first section takes its input.
double HFNetworksVolts_Ymp5ModelEmu(const Ymp5HFTruthEmu& truth, const std::array<uint16_t, 48>& mirror,
                                    double testDacVolts, int64_t timeNs, Ymp5HFNetworksLiveEmu& live);
