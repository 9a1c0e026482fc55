/*
 * Builds the signal path that reaches a board's I-monitor output through filter 2. The source bits
 * pick a base path (the current monitor, the multiplexer, or the voltage monitor), and filter 2's
 * gain, offset and two low-pass sections are then applied on top of it. Filter2Volts_Ymp5ModelEmu
 * sums the three sources through their gains and steps the resulting path against the live state.
 */
#include "hardware/Ymp5ModelEmuFilter2.h"

#include <array>
#include <cstddef>

#include "hardware/Ymp5ModelEmu.h"
#include "hardware/Ymp5ModelEmuDraw.h"

namespace {

using ymp5emu::Bit;
using ymp5emu::Near;

}  // namespace

// Every Near call advances state, so reordering these draws would change every later value for the
// same seed.
void SeedFilter2_Ymp5ModelEmu(Ymp5Filter2TruthEmu& t, uint64_t& state, bool original) {
  // 100 Hz a unit: the DAC pairs at 5, 50 and 100 put the corners near
  // 500 Hz, 5 kHz and 10 kHz.
  t.hzPerUnit[0] = Near(state, 100, 0.05);
  t.hzPerUnit[1] = Near(state, 100, 0.05);
  t.q[0] = Near(state, 0.52, 0.03);
  t.q[1] = Near(state, 0.81, 0.03);
  t.original = original;
  // The older circuit's high Q is drawn near 0.75, the newer's near 2.0.
  t.highQ = original ? Near(state, 0.75, 0.03) : Near(state, 2.0, 0.03);
  t.gain = Near(state, 1.0, 0.02);
  t.offsetPerUnit = Near(state, 1e-3, 0.05);
}

Ymp5PathEmu Filter2Path_Ymp5ModelEmu(const Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, Ymp5SourceEmu source) {
  return BoardFilter2Path_Ymp5ModelEmu(model, rack, SelectedBoard_Ymp5BoardEmu(rack), source);
}

Ymp5PathEmu BoardFilter2Path_Ymp5ModelEmu(const Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int32_t board,
                                          Ymp5SourceEmu source) {
  Ymp5PathEmu path;
  if (board < 0 || board >= rack.boards) return path;
  const Ymp5TruthEmu& truth = Truth_Ymp5ModelEmu(model, board);
  const Ymp5Filter2TruthEmu& t = truth.filter2;
  const std::array<uint16_t, 48>& m = rack.mirror[static_cast<std::size_t>(board)];
  // The bits are checked in priority order. With none of them set, the base path has gain 0, but
  // filter 2's offset and sections still apply.
  if (Bit(m, 31, 2)) {
    path = BoardImonPath_Ymp5ModelEmu(model, rack, board, source);
  } else if (Bit(m, 31, 3)) {
    // The multiplexer's output is modelled for the board the latch selects.
    if (board == SelectedBoard_Ymp5BoardEmu(rack)) path = MuxPath_Ymp5ModelEmu(model, rack, source);
  } else if (Bit(m, 44, 2)) {
    path.gain = source == Ymp5SourceEmu::Stimulus ? VmonPerStimulus_Ymp5ModelEmu(truth, m) : 0.0;
    path.delay = truth.delay;
    path.noise = truth.noise;
  }
  path.gain *= t.gain;
  // The source's offset is scaled by filter 2's gain. With offsetPerUnit near 1e-3 and register 6
  // at 138, this adds about 10 mV.
  path.offset = path.offset * t.gain + t.offset + t.offsetPerUnit * (static_cast<double>(m[6]) - 128);
  // The corner is the DAC value times the per-unit rate; for example, 100 Hz per unit at a DAC
  // value of 50 gives 5 kHz.
  path.sections.push_back({t.hzPerUnit[0] * m[10], t.q[0]});
  // A dead second section passes its input unfiltered whatever its DACs say.
  if (!HasFault_Ymp5ModelEmu(model, Ymp5FaultEmu::DeadFilter2Section)) {
    // Register 39 bit 0 swaps the second section's normal Q for the high Q.
    path.sections.push_back({t.hzPerUnit[1] * m[12], Bit(m, 39, 0) ? t.highQ : t.q[1]});
  }
  return path;
}

double Filter2Volts_Ymp5ModelEmu(Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, double stimulusVolts,
                                 double testDacVolts, double redInputVolts, int64_t timeNs, Ymp5ReadingEmu reading,
                                 Ymp5LiveEmu& live) {
  // Only the TestDac path's delay, noise, offset and sections are used; the other two calls
  // contribute only their gains.
  Ymp5PathEmu path = Filter2Path_Ymp5ModelEmu(model, rack, Ymp5SourceEmu::TestDac);
  const double stimulusGain = Filter2Path_Ymp5ModelEmu(model, rack, Ymp5SourceEmu::Stimulus).gain;
  const double redGain = Filter2Path_Ymp5ModelEmu(model, rack, Ymp5SourceEmu::RedInput).gain;
  const double input = path.gain * testDacVolts + stimulusGain * stimulusVolts + redGain * redInputVolts;
  // The gains are already folded into input, so the path's own gain is set to 1 to avoid applying
  // it twice.
  path.gain = 1;
  return Step_Ymp5PathEmu(path, input, timeNs, reading, live, model.noiseState) +
         ProbeNoise_Ymp5ModelEmu(model, rack);
}
