// The mux check's verdict, on numbers and on an emulated board measured
// through its registers.
#include <gtest/gtest.h>

#include <string>

#include "base/TermIO.h"
#include "hardware/Ymp5BoardEmu.h"
#include "hardware/Ymp5ModelEmu.h"
#include "hardware/tests/Ymp5ModelProbe.h"
#include "interface/ADMeasure.h"
#include "interface/JVT.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"
#include "y5test/Y5Tester.h"

namespace {

// Every notebook write lands here through the hook installed in SetUp.
std::string MuxNotebook;

class MuxCheck : public testing::Test {
 protected:
  void SetUp() override {
    MuxNotebook.clear();
    NotebookHooks_TermIO hooks{};
    hooks.write = [](StrRef text) { MuxNotebook += text.view(); };
    InstallNotebookHooks_TermIO(hooks);
    InitModule_TermIO();
    // Set only for these tests and reset in TearDown, so it does not carry over into other tests.
    TestWriteMode_ADMeasure = 1;
  }
  void TearDown() override {
    // Empty hooks take out the lambda that writes into MuxNotebook.
    InstallNotebookHooks_TermIO({});
    TestWriteMode_ADMeasure = 0;
  }
};

TEST_F(MuxCheck, GainBand) {
  struct Case {
    double gain;
    bool ok;
  };
  // The edges put the band at 0.7 to 1.40 with both ends inside: 0.69 and 1.41 fail. Only record 2
  // is filled, and it alone decides.
  for (const Case c : {Case{0.69, false}, Case{0.7, true}, Case{1.0, true}, Case{1.40, true}, Case{1.41, false}}) {
    TestTransfer records[4];
    records[2].gain.value = c.gain;
    EXPECT_EQ(MuxGainOk_Y5Tester(records), c.ok) << c.gain;
  }
  // The failing 1.41 case writes this line, its value right-aligned in a fixed width.
  EXPECT_NE(MuxNotebook.find("StimDac to Mux: Gain should be 1.0; is       1.41"), std::string::npos) << MuxNotebook;
}

TEST_F(MuxCheck, EmulatedBoardPassesAtItsTrueGainAndFailsWithTheFault) {
  Ymp5BoardEmu rack;
  Ymp5ModelEmu model;
  Reset_Ymp5BoardEmu(rack, 1, true);
  Seed_Ymp5ModelEmu(model, 3);
  SetRegister_Ymp5ModelProbe(rack, 0, 46, 1);
  SetRegister_Ymp5ModelProbe(rack, 0, 45, 1);   // test DAC on, quick mux
  // Channel 13 here is the channel the gain below is compared at.
  SetRegister_Ymp5ModelProbe(rack, 0, 41, 13);  // the test DAC's channel
  for (const Ymp5FaultEmu fault : {Ymp5FaultEmu::None, Ymp5FaultEmu::MuxGain069}) {
    model.faults = FaultBit_Ymp5ModelEmu(fault);
    TestTransfer records[4];
    records[2].gain.value =
        DcGain_Ymp5ModelProbe(model, MuxPath_Ymp5ModelEmu(model, rack, Ymp5SourceEmu::TestDac));
    EXPECT_NEAR(records[2].gain.value, MuxGain_Ymp5ModelEmu(model, 0, 13), 1e-3);
    EXPECT_EQ(MuxGainOk_Y5Tester(records), fault == Ymp5FaultEmu::None);
  }
}

}  // namespace

namespace {

TEST(MuxCorrections, ByTheReference) {
  MuxReference_Y5Tester[0].offset.value = 0.001;
  MuxReference_Y5Tester[2].gain.value = 1.0;
  MuxReference_Y5Tester[2].offset.value = 0.001;
  TestTransfer t;
  t.gain.value = 0.98;
  t.offset.value = 0.004;
  CorrectGainAndOffset_Y5Tester(t);
  // With a reference gain of 1.0 the gain stays at 0.98, and the offset loses only reference 0's
  // offset: 0.004 − 0.001 = 0.003.
  EXPECT_DOUBLE_EQ(t.gain.value, 0.98);
  EXPECT_DOUBLE_EQ(t.offset.value, 0.003);
  MuxReference_Y5Tester[2].gain.value = 0.5;
  MuxReference_Y5Tester[2].offset.value = 0.011;
  t.gain.value = 1.0;
  t.offset.value = 0.1;
  CorrectGainAndOffset_Y5Tester(t);
  // The gain is divided by reference 2's gain: 1.0 / 0.5 = 2.0.
  EXPECT_DOUBLE_EQ(t.gain.value, 2.0);
  EXPECT_DOUBLE_EQ(t.offset.value, 0.1 - 0.001 - 2.0 * 0.01);  // the corrected gain in the offset term
  t.gain.value = 1.0;
  t.offset.value = 0.1;
  // The AC correction divides the gain the same way but takes off only reference 0's offset: 0.1 −
  // 0.001.
  CorrectAC_Y5Tester(t);
  EXPECT_DOUBLE_EQ(t.gain.value, 2.0);
  EXPECT_DOUBLE_EQ(t.offset.value, 0.099);
  double x = 0.5;
  // Only reference 0's offset is taken off: 0.5 − 0.001.
  CorrectMuxOffset_Y5Tester(x);
  EXPECT_DOUBLE_EQ(x, 0.499);
}

TEST(TesterMode, StartAndEndRestoreExactly) {
  InitModule_Protocol();
  // Both starting values are tried, so the restore cannot simply be writing a fixed default.
  for (const bool before : {false, true}) {
    TesterMode_Y5Base = before;
    TimedRangeSwitch_Y5Base = !before;
    EnableScaling_JVT(before);
    TesterSave_Y5Tester save{};
    SetStart_Y5Tester(save);
    EXPECT_TRUE(TesterMode_Y5Base);
    EXPECT_FALSE(TimedRangeSwitch_Y5Base);
    EXPECT_TRUE(ScalingIsEnabled_JVT());
    EXPECT_EQ(WriteStateProc_Protocol, &WriteState_Y5Set);
    SetEnd_Y5Tester(save);
    EXPECT_EQ(TesterMode_Y5Base, before);
    EXPECT_EQ(TimedRangeSwitch_Y5Base, !before);
    EXPECT_EQ(ScalingIsEnabled_JVT(), before);
    EXPECT_EQ(WriteStateProc_Protocol, &WriteState_Y5Set);  // the hook stays
  }
  // The globals and the protocol go back to their defaults so that later tests start from a known
  // state.
  TesterMode_Y5Base = false;
  TimedRangeSwitch_Y5Base = false;
  InitModule_Protocol();
}

}  // namespace
