/*
 * Draws a board's voltage-monitor constants and builds its monitor path from that board's register
 * mirror: the gain, the first-order output section, the x100 stage if switched on, and the board's
 * delay, offset and noise.
 */
#include "hardware/Ymp5ModelEmuVmon.h"

#include <array>
#include <cstddef>

#include "hardware/Ymp5ModelEmu.h"
#include "hardware/Ymp5ModelEmuDraw.h"

using ymp5emu::Bit;
using ymp5emu::Near;
using ymp5emu::Uniform;

void SeedVmon_Ymp5ModelEmu(Ymp5VmonTruthEmu& truth, uint64_t& state) {
  truth.gain = Near(state, 1.0, 0.01);
  truth.extRangeGain = Near(state, 5.0, 0.01);
  // The x100 switch makes the monitor give a hundred times the command
  // instead of ten.
  truth.x100Gain = Near(state, 10.0, 0.02);
  truth.corner = Near(state, 100e3, 0.05);
  truth.x100Corner = Near(state, 10e3, 0.08);
  truth.offset = 0.0005 * (2 * Uniform(state) - 1);
}

Ymp5PathEmu BoardVmonPath_Ymp5ModelEmu(const Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int32_t board,
                                       Ymp5SourceEmu source) {
  Ymp5PathEmu path;
  // A board outside the rack or past the mirror array gets a default-constructed path.
  if (board < 0 || board >= rack.boards || board >= kMaxBoards_Ymp5BoardEmu) return path;
  const Ymp5TruthEmu& t = Truth_Ymp5ModelEmu(model, board);
  const std::array<uint16_t, 48>& m = rack.mirror[static_cast<std::size_t>(board)];
  const bool x100 = Bit(m, 33, 0);
  // The test DAC gets gain 0 but still the full sections, delay and noise.
  path.gain = source == Ymp5SourceEmu::Stimulus ? t.vmon.gain : 0.0;
  if (Bit(m, 29, 3)) path.gain *= t.vmon.extRangeGain;
  path.sections.push_back({t.vmon.corner, 0});
  // The x100 stage scales the gain on top of any extended-range factor and adds a slower section
  // of its own.
  if (x100) {
    path.gain *= t.vmon.x100Gain;
    path.sections.push_back({t.vmon.x100Corner, 0});
  }
  path.delay = t.delay;
  path.offset = t.vmon.offset;
  path.noise = t.noise;
  return path;
}
