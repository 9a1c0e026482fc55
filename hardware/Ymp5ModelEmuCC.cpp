/*
 * Seeds each board's current-clamp constants, decodes the CC settings from a board's 48-register
 * mirror, and integrates two potentials over time: the tracked membrane potential and the
 * potential of older boards' first CC amplifier. FollowCC advances every board across the interval
 * since lastNs using the clamp, step, hold and range it latched at its previous call, and only
 * then latches the registers' present values. StimulusCC and CCTrackOnMux both call it first, so a
 * stimulus change or a mux reading sees potentials brought up to the given time with the settings
 * that held before it.
 */
#include "hardware/Ymp5ModelEmuCC.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "hardware/Ymp5ModelEmu.h"
#include "hardware/Ymp5ModelEmuDraw.h"
#include "hardware/Ymp5ModelEmuProbe.h"

using ymp5emu::Bit;
using ymp5emu::Near;
using ymp5emu::Uniform;

void SeedCC_Ymp5ModelEmu(Ymp5CCTruthEmu& truth, uint64_t& state) {
  // Only trackTau entries 1..5 serve as time constants, because FollowCC integrates only while the
  // step is above 0; the loop takes kTau's six values, so trackTau must not grow beyond six.
  for (double& g : truth.gain) g = Near(state, 1.0, 0.03);
  constexpr double kTau[6] = {0, 1, 3, 10, 30, 100};
  for (std::size_t i = 0; i < truth.trackTau.size(); ++i) truth.trackTau[i] = Near(state, kTau[i], 0.05);
}

void SeedCCOffsets_Ymp5ModelEmu(Ymp5CCTruthEmu& truth, uint64_t& state) {
  for (double& o : truth.offset) o = 0.03 * (2 * Uniform(state) - 1);
  truth.offsetPerUnit = Near(state, 0.15e-3, 0.05);
}

void SeedOldCC_Ymp5ModelEmu(Ymp5CCTruthEmu& truth, uint64_t& state) {
  // One input current behind both ranges' resistors, each within 5 %.
  const double current = 0.04 * (2 * Uniform(state) - 1);
  const double slew = Near(state, 25, 0.2);
  // The second range's slew is about ten times the first's, matching range 1's ten times the
  // current per volt.
  truth.oldSlew = {slew, 10 * slew * Near(state, 1, 0.05)};
  // The same current through a tenth of the resistance puts range 1's null at about a tenth of
  // range 0's.
  truth.oldNull = {current * Near(state, 1, 0.05), 0.1 * current * Near(state, 1, 0.05)};
}

bool CurrentClamp_Ymp5ModelEmu(const std::array<uint16_t, 48>& m) { return Bit(m, 33, 3); }

int32_t CCGainIndex_Ymp5ModelEmu(const std::array<uint16_t, 48>& m) {
  const int32_t range = Bit(m, 24, 0) ? 0 : 1;
  // For example, register 24 bit 0 set with probe range 0 gives index 2; bit 0 clear with probe
  // range 2 gives index 1.
  return ProbeRange_Ymp5ModelEmu(m) == 0 ? 2 + range : range;
}

int32_t OldCCRange_Ymp5ModelEmu(const std::array<uint16_t, 48>& m) {
  // Both bits 2 and 3 of register 32 must be set, and the amplifier is off while current clamp or
  // a newer board's register 24 bit 3 is on.
  if ((m[32] & 0x0C) != 0x0C || CurrentClamp_Ymp5ModelEmu(m) || Bit(m, 24, 3)) return -1;
  return Bit(m, 24, 0) ? 0 : 1;
}

bool CCExternalStimulus_Ymp5ModelEmu(const std::array<uint16_t, 48>& m) {
  return CurrentClamp_Ymp5ModelEmu(m) && Bit(m, 24, 1);
}

bool CCArmed_Ymp5ModelEmu(const std::array<uint16_t, 48>& m) {
  return Bit(m, 24, 3) && Bit(m, 32, 3) && !CurrentClamp_Ymp5ModelEmu(m);
}

int32_t CCTrackStep_Ymp5ModelEmu(const std::array<uint16_t, 48>& m) {
  constexpr uint16_t kCodes[6] = {0, 14, 12, 8, 13, 9};
  // The loop starts at 1, so code 0 and any code missing from the table both give step 0.
  for (int32_t i = 1; i < 6; ++i) {
    if ((m[25] & 15) == kCodes[i]) return i;
  }
  return 0;
}

// Each unit below 2047 adds 0.1 mV: 2037 gives (2047 − 2037) / 10000 = 0.001 V, and values above
// 2047 give negative holds.
double CCTrackHold_Ymp5ModelEmu(const std::array<uint16_t, 48>& m) { return (2047.0 - m[14]) / 10000.0; }

double CCStimulusGain_Ymp5ModelEmu(const Ymp5CCTruthEmu& truth, const std::array<uint16_t, 48>& m) {
  return truth.gain[static_cast<std::size_t>(CCGainIndex_Ymp5ModelEmu(m))];
}

double CCOffsetVolts_Ymp5ModelEmu(const Ymp5CCTruthEmu& truth, const std::array<uint16_t, 48>& m) {
  // The 12-bit DAC is centred, so 2148 gives +100 units.
  const double dac = static_cast<double>(m[15] & 4095) - 2048;
  return truth.offset[static_cast<std::size_t>(CCGainIndex_Ymp5ModelEmu(m))] + truth.offsetPerUnit * dac;
}

double CCOffsetNull_Ymp5ModelEmu(const Ymp5CCTruthEmu& truth, int32_t ccGain) {
  // Solves offset + offsetPerUnit × (dac − 2048) = 0 for dac: an offset of 0.015 V at 0.15e-3 V
  // per unit gives 2048 − 100 = 1948; the mask keeps the index within 0..3.
  return 2048 - truth.offset[static_cast<std::size_t>(ccGain & 3)] / truth.offsetPerUnit;
}

void FollowCC_Ymp5ModelEmu(Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int64_t timeNs) {
  Ymp5CCLiveEmu& live = model.ccLive;
  const bool dead = HasFault_Ymp5ModelEmu(model, Ymp5FaultEmu::DeadCCTracking);
  // dt is 0 on the first call and whenever time has not advanced, and lastNs only moves forward,
  // so an earlier time neither integrates nor rewinds.
  const double dt = live.lastNs < 0 || timeNs <= live.lastNs ? 0.0 : static_cast<double>(timeNs - live.lastNs) * 1e-9;
  if (timeNs > live.lastNs) live.lastNs = timeNs;
  for (std::size_t b = 0; b < live.potential.size(); ++b) {
    double& v = live.potential[b];
    if (!live.clamp[b]) {
      v = 0;
    } else if (live.step[b] > 0 && !dead && dt > 0) {
      const double tau = model.truth[b].cc.trackTau[static_cast<std::size_t>(live.step[b])];
      v = live.hold[b] + (v - live.hold[b]) * std::exp(-dt / tau);
    }
    double& old = live.oldPotential[b];
    // Resetting to 0 while the amplifier is off makes the potential start from 0 in the first
    // interval after it turns on.
    if (live.oldRange[b] < 0) {
      old = 0;
    } else {
      const auto r = static_cast<std::size_t>(live.oldRange[b]);
      const Ymp5CCTruthEmu& cc = model.truth[b].cc;
      // A slew of 25 with the stimulus 0.01 V below the null drives +0.25 V/s, so the potential
      // reaches 0.25 V after 1 s before the clamp at ±kOldCCRail applies.
      old = std::clamp(old - cc.oldSlew[r] * (live.stimulus[b] - cc.oldNull[r]) * dt, -kOldCCRail_Ymp5ModelEmu,
                       kOldCCRail_Ymp5ModelEmu);
    }
    // Latching happens after integrating, so each interval uses the settings that held during it.
    const std::array<uint16_t, 48>& m = rack.mirror[b];
    live.oldRange[b] = OldCCRange_Ymp5ModelEmu(m);
    live.clamp[b] = CurrentClamp_Ymp5ModelEmu(m);
    live.step[b] = CCTrackStep_Ymp5ModelEmu(m);
    live.hold[b] = CCTrackHold_Ymp5ModelEmu(m);
  }
}

void StimulusCC_Ymp5ModelEmu(Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int32_t board, double volts,
                             int64_t timeNs) {
  if (board < 0 || board >= kMaxBoards_Ymp5BoardEmu) return;
  const auto b = static_cast<std::size_t>(board);
  // An unchanged stimulus needs no follow; otherwise the interval up to timeNs is integrated with
  // the old stimulus before the new one is stored.
  if (model.ccLive.stimulus[b] == volts) return;
  FollowCC_Ymp5ModelEmu(model, rack, timeNs);
  model.ccLive.stimulus[b] = volts;
}

double CCTrackOnMux_Ymp5ModelEmu(Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int64_t timeNs) {
  const int32_t board = SelectedBoard_Ymp5BoardEmu(rack);
  if (board < 0 || board >= rack.boards) return 0;
  const std::array<uint16_t, 48>& m = rack.mirror[static_cast<std::size_t>(board)];
  // Only mux channel 10 shows the CC potentials; every other channel gives 0 without integrating.
  if ((m[41] & 15) != 10) return 0;
  FollowCC_Ymp5ModelEmu(model, rack, timeNs);
  const Ymp5TruthEmu& t = Truth_Ymp5ModelEmu(model, board);
  const double x64 = Bit(m, 39, 1) ? t.x64Gain : 1.0;
  const auto b = static_cast<std::size_t>(board);
  // Sums the two potentials; each is 0 while its circuit is off.
  return MuxGain_Ymp5ModelEmu(model, board, 10) * x64 * t.vmonGain *
         (model.ccLive.potential[b] + model.ccLive.oldPotential[b]);
}
