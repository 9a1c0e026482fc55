/*
 * Models the front jacks of each board: seeding draws a board's test-input rate and stimulus gain
 * near nominal, and the live state keeps the jacks' volts and a leaky test integrator per board.
 * FollowExternal_Ymp5ModelEmu advances every integrator from lastNs to timeNs with the volts and
 * switch states that held over that interval, then records the present switches for the next
 * interval. Jacks_Ymp5ModelEmu and ExternalOnMux_Ymp5ModelEmu both follow before they change or
 * read anything, so each interval sees the values that held during it.
 */
#include "hardware/Ymp5ModelEmuExternal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "hardware/Ymp5ModelEmu.h"
#include "hardware/Ymp5ModelEmuDraw.h"

using ymp5emu::Bit;
using ymp5emu::Near;

// Each Near call advances state, so the order of these two draws fixes both values for a given
// seed.
void SeedExternal_Ymp5ModelEmu(Ymp5ExternalTruthEmu& truth, uint64_t& state) {
  truth.testInputRate = Near(state, 100, 0.03);
  truth.stimInputGain = Near(state, 1, 0.01);
}

bool TestInputIntegrating_Ymp5ModelEmu(const std::array<uint16_t, 48>& m) { return Bit(m, 45, 0) && Bit(m, 42, 2); }

void FollowExternal_Ymp5ModelEmu(Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int64_t timeNs) {
  Ymp5ExternalLiveEmu& live = model.external;
  // dt is 0 on the first call (lastNs still -1) and when time does not move forward; lastNs itself
  // only ever advances.
  const double dt = live.lastNs < 0 || timeNs <= live.lastNs ? 0.0 : static_cast<double>(timeNs - live.lastNs) * 1e-9;
  if (timeNs > live.lastNs) live.lastNs = timeNs;
  const double w = 2 * std::numbers::pi * kTestInputCorner_Ymp5ModelEmu;
  const double decay = std::exp(-w * dt);
  for (std::size_t b = 0; b < live.integrator.size(); ++b) {
    double& v = live.integrator[b];
    // With a switch off during the interval, the integrator is held at 0 rather than leaking.
    if (!live.integrating[b]) {
      v = 0;
    } else if (dt > 0) {
      // Exact for the jack's volts held over the interval.
      const double settled = model.truth[b].external.testInputRate * live.testJack[b] / w;
      // The value relaxes toward the steady value by exp(−w·dt); over 1 s that factor is exp(−π),
      // about 0.043.
      v = std::clamp(settled + (v - settled) * decay, -kTestInputRail_Ymp5ModelEmu, kTestInputRail_Ymp5ModelEmu);
    }
    // The flag is taken after stepping, so a switch change applies only from this follow onward.
    live.integrating[b] = TestInputIntegrating_Ymp5ModelEmu(rack.mirror[b]);
  }
}

void Jacks_Ymp5ModelEmu(Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int32_t board, double testVolts,
                        double stimVolts, int64_t timeNs) {
  if (board < 0 || board >= kMaxBoards_Ymp5BoardEmu) return;
  const auto b = static_cast<std::size_t>(board);
  Ymp5ExternalLiveEmu& live = model.external;
  // Unchanged volts need no follow, since the next follow covers this interval with the same
  // volts.
  if (live.testJack[b] == testVolts && live.stimJack[b] == stimVolts) return;
  // The follow must come first so the elapsed interval uses the old volts.
  FollowExternal_Ymp5ModelEmu(model, rack, timeNs);
  live.testJack[b] = testVolts;
  live.stimJack[b] = stimVolts;
}

double ExternalOnMux_Ymp5ModelEmu(Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int64_t timeNs) {
  const int32_t board = SelectedBoard_Ymp5BoardEmu(rack);
  if (board < 0 || board >= rack.boards) return 0;
  const std::array<uint16_t, 48>& m = rack.mirror[static_cast<std::size_t>(board)];
  // The low four bits of register 41 select the channel.
  const int32_t channel = m[41] & 15;
  const bool cc = channel == 14 && CCExternalStimulus_Ymp5ModelEmu(m);
  if (channel != 4 && channel != 11 && !cc) return 0;
  FollowExternal_Ymp5ModelEmu(model, rack, timeNs);
  const Ymp5TruthEmu& t = Truth_Ymp5ModelEmu(model, board);
  const auto b = static_cast<std::size_t>(board);
  const double x64 = Bit(m, 39, 1) ? t.x64Gain : 1.0;
  // Channel 4 shows the integrator and channel 11 the stimulus jack through its gain.
  double volts = channel == 4 ? model.external.integrator[b] : t.external.stimInputGain * model.external.stimJack[b];
  // In current clamp, the test jack's volts pass through the current monitor's gain and the CC
  // stimulus gain.
  if (cc) volts = t.imonGain * CCStimulusGain_Ymp5ModelEmu(t.cc, m) * model.external.testJack[b];
  return MuxGain_Ymp5ModelEmu(model, board, channel) * x64 * volts;
}
