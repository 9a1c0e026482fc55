// Which answered instructions move the emulated bench, and to which board's
// probe: only a confirmed instruction about the model circuit does.
#include "interface/EmulatedBench.h"

#include <gtest/gtest.h>

namespace {

TEST(EmulatedBench, ConfirmedInstructionsAndTheBoardTheyName) {
  struct Case {
    const char* message;
    const char* button;
    BenchStepEmu step;
    int32_t board;
  };
  const Case cases[] = {
      {"Please connect the MQ5 Model Circuit and set the switch to the 10 MOhm position.", "Continue",
       BenchStepEmu::Plug10M, 0},
      {"Please connect the MQ16 Model Circuit and set the switch to the 0.5 GOhm position (3. amplifier, 2. probe).",
       "Continue", BenchStepEmu::Plug500M, 2},
      {"The switch does not seem to be in the 0.5 GOhm position.\r\rPlease set the switch to the 0.5 GOhm position:",
       "Continue", BenchStepEmu::Plug500M, 0},
      {"Please remove anything from ALL probes and shield ALL probe inputs (2. amplifier):\r\rYou will need the "
       "MQ16 Model Circuit shortly.",
       "Continue", BenchStepEmu::Unplug, 1},
      {"Something seems to be connected to the probe input (4. probe). \r\rPlease remove anything from the probe "
       "and shield the probe input",
       "Continue", BenchStepEmu::Unplug, 0},
      {"Please connect the MQ16 Model Circuit and set the switch to the 10 MOhm position.", "Abort",
       BenchStepEmu::None, 0},
      {"Please connect the MQ16 Model Circuit and set the switch to the 10 MOhm position.", "Cancel",
       BenchStepEmu::None, 0},
      {"Connect: Dac-0 to Adc-0", "Done", BenchStepEmu::None, 0},
      {"The 10 MOhm position is a switch setting.", "OK", BenchStepEmu::None, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    SCOPED_TRACE(c.button);
    const BenchInstruction got = Instruction_EmulatedBench(StrRef::FromC(c.message), StrRef::FromC(c.button));
    EXPECT_EQ(got.step, c.step);
    if (c.step != BenchStepEmu::None) {
      EXPECT_EQ(got.board, c.board);
    }
  }
}

}  // namespace
