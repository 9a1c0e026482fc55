// Which answered instructions move the emulated bench, and to which board's
// probe: only a confirmed instruction about the model circuit does.
#include "interface/EmulatedBench.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "hardware/JvtEmu.h"

namespace {

// Each message and button pair goes through Instruction_EmulatedBench; the step is always checked,
// while board, input and cables are checked only for the steps that carry them.
TEST(EmulatedBench, ConfirmedInstructionsAndTheBoardTheyName) {
  struct Case {
    const char* message;
    const char* button;
    BenchStepEmu step;
    int32_t board;
  };
  // In these cases the board is the amplifier's ordinal less one, and 0 when no amplifier is
  // named, even if a probe is: "(3. amplifier, 2. probe)" gives 2 and "(4. probe)" gives 0. Abort,
  // Cancel and Skip give None even under a plug message, as does OK under a sentence that only
  // mentions a switch setting.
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
      {"Connect: Dac-4 to Adc-8", "Done", BenchStepEmu::PlugSampleAndHold, 0},
      {"Connect: Dac-0 to Adc-0", "Cancel", BenchStepEmu::None, 0},
      {"The 10 MOhm position is a switch setting.", "OK", BenchStepEmu::None, 0},
      {"Analog read-back of the digital outputs: connect the digital read-back plug to AD[6] and press Continue, "
       "or Skip.",
       "Continue", BenchStepEmu::PlugReadBack, 0},
      {"Analog read-back of the digital outputs: connect the digital read-back plug to AD[0] and press Continue, "
       "or Skip.",
       "Skip", BenchStepEmu::None, 0},
      {"Please remove the digital read-back plug from AD[0].", "OK", BenchStepEmu::UnplugReadBack, 0},
      {"Connect:\rDac-0 to Ext. Stim. Input CC\rDac-1 to Ext. Stim. Input VC\rAdc-0 to V-Monitor\rAdc-1 to "
       "FILTER-1\rAdc-2 to FILTER-2",
       "Done", BenchStepEmu::PlugCables, 0},
      {"Connect:\rDac-2 to Test Input\rDac-3 to Stim Input\rAdc-6 to FILTER-1", "Done", BenchStepEmu::PlugCables, 0},
      {"Connect:\rDac-0 to Test Input", "Cancel", BenchStepEmu::None, 0},
      {"Please, remove now all BNC-cables.", "OK", BenchStepEmu::UnplugCables, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    SCOPED_TRACE(c.button);
    const BenchInstruction got = Instruction_EmulatedBench(StrRef::FromC(c.message), StrRef::FromC(c.button));
    EXPECT_EQ(got.step, c.step);
    // A None step carries no board, so its board is not compared.
    if (c.step != BenchStepEmu::None) {
      EXPECT_EQ(got.board, c.board);
    }
    // The input is the number named in the message: AD[6] gives 6 and Adc-8 gives 8.
    if (c.step == BenchStepEmu::PlugReadBack) EXPECT_EQ(got.input, 6);
    if (c.step == BenchStepEmu::PlugSampleAndHold) EXPECT_EQ(got.input, 8);
    if (c.step == BenchStepEmu::PlugCables) {
      const JvtEmuYmp5Cables& k = got.cables;
      // Only the cable message naming V-Monitor lists all five roles, so it alone selects the
      // first expected row.
      const bool single = std::string_view(c.message).find("V-Monitor") != std::string_view::npos;
      // Order is test DAC, stim DAC, V-Monitor, FILTER-1, FILTER-2, with -1 for a role the message
      // leaves out. In the second message Dac-2 to Test Input, Dac-3 to Stim Input and Adc-6 to
      // FILTER-1 give {2, 3, -1, 6, -1}.
      const std::vector<int32_t> expected = single ? std::vector<int32_t>{0, 1, 0, 1, 2}
                                                   : std::vector<int32_t>{2, 3, -1, 6, -1};
      EXPECT_EQ((std::vector<int32_t>{k.testInputDac, k.stimInputDac, k.vmonInput, k.imon1Input, k.imon2Input}),
                expected);
    }
  }
}

// Freeing the probe takes the pipette off too: off the named board's probe,
// or off every probe when all are asked for; only a confirmed instruction
// does.
TEST(EmulatedBench, FreeingTheProbesTakesThePipettesOff) {
  struct Case {
    const char* message;
    const char* button;
    // Whether board b's probe should still hold a cell once the instruction is answered.
    bool cellLeft[2];
  };
  // ALL with Continue frees both boards, "(2. amplifier)" frees board 1 only, and Abort frees
  // none.
  const Case cases[] = {
      {"Please remove anything from ALL probes and shield ALL probe inputs (1. amplifier):", "Continue",
       {false, false}},
      {"Please remove anything from the probe and shield the probe input (2. amplifier):", "Continue", {true, false}},
      {"Please remove anything from ALL probes and shield ALL probe inputs (1. amplifier):", "Abort", {true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Each case starts from an empty emulator, so cells taken off in one case cannot show up in
    // the next.
    Reset_JvtEmu();
    const int32_t device = AddDevice_JvtEmu(JvtEmuFamily::Kyv3200, 0, 1);
    const int32_t dacs[4] = {3, 2, 1, 0};
    ASSERT_TRUE(AttachCommandPort_JvtEmu(device, 9));
    ASSERT_TRUE(AttachYmp5Rack_JvtEmu(device, 2, true, 7, dacs));
    // Both boards get a cell before the answer, so each expected false comes from the answer
    // itself.
    for (int32_t b = 0; b < 2; ++b) ASSERT_TRUE(AttachYmp5Cell_JvtEmu(device, b, Ymp5CellParams{}, -1, nullptr));
    Answered_EmulatedBench(StrRef::FromC(c.message), StrRef::FromC(c.button));
    // The result of ChangeYmp5Cell_JvtEmu is compared with cellLeft, so it is read as whether a
    // cell was still on that board's probe.
    for (int32_t b = 0; b < 2; ++b) EXPECT_EQ(ChangeYmp5Cell_JvtEmu(device, b, Ymp5CellParams{}, 0), c.cellLeft[b]) << b;
  }
  // The emulator is emptied again once the last case is done.
  Reset_JvtEmu();
}

}  // namespace
