// One emulated YMP16 board (not a USB one: its test DAC is DA 0) on the
// emulated interface, with its analogue model: the driver's state names the
// board's converters, and the rack and the model hang on the device's
// multiplexer input, stimulus DACs and test DAC.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "hardware/JvtEmu.h"
#include "interface/JVT.h"
#include "interface/JVTState.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Types.h"

namespace y5test {

// A rack of `boards` such boards, all on the same converters, for a test of
// a board other than the first. FALSE when the rack or the model `seed`
// could not be attached to `device`.
inline bool AttachYmp16Board(int32_t device, uint64_t seed, int32_t boards = 1) {
  BoardVersion_Y5Base = 'S';
  CopyY5BaseFields_Y5Panel();
  FillAdcAndDac_Y5Panel(State_Y5Types);
  const Y5State& s = State_Y5Types;
  const int32_t stim = FrameworkOutput_JVT(s.StimDac);
  const int32_t dacs[4] = {stim, stim, stim, stim};
  return AttachYmp5Rack_JvtEmu(device, boards, false, FrameworkInput_JVT(s.MuxAdc), dacs) &&
         AttachYmp5Model_JvtEmu(device, seed, FrameworkOutput_JVT(std::abs(s.TestDac)));
}

}  // namespace y5test
