// The free probe's stray capacitance and its C-fast compensation take their
// charge when the stimulus moves. A sweep brings the command each frame
// gives; a stimulus DAC set while nothing reads the monitor has charged
// them long before the next reading, which finds no current of it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "hardware/JvtEmu.h"
#include "interface/VexaBoards.h"
#include "interface/Y5AD.h"
#include "y5/Y5Measure.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Types.h"
#include "y5test/tests/SectionFixture.h"

namespace {

class ProbeCharge : public y5test::SectionTest {};

TEST_F(ProbeCharge, AStimulusSetLongBeforeAReadingLeavesNoCurrentOnIt) {
  ASSERT_TRUE(SetYmp5ProbeCurrents_JvtEmu(device_, Ymp5ProbeCurrentsEmu::On));
  SetMux_Y5Panel(14);
  const int32_t stim = State_Y5Types.StimDac, mux = State_Y5Types.MuxAdc;
  double mean = 0, rms = 0;
  // A reading with the stimulus at 1 V, then the stimulus back at rest a
  // second before the next.
  SetDacReal_Y5AD(stim, 1.0, false);
  Wait_VexaBoards(0.1);
  ASSERT_TRUE(MeanAndRms_Y5Measure(mux, 5e-5, 512, mean, rms, true));
  SetDacReal_Y5AD(stim, 0.0, false);
  Wait_VexaBoards(1.0);
  double after = 0, settled = 0;
  ASSERT_TRUE(MeanAndRms_Y5Measure(mux, 5e-5, 512, mean, after, true));
  // The same reading again: the probe's noise alone.
  ASSERT_TRUE(MeanAndRms_Y5Measure(mux, 5e-5, 512, mean, settled, true));
  ASSERT_GT(settled, 0);
  EXPECT_LT(after, 1.5 * settled) << after << " against " << settled;
}

}  // namespace
