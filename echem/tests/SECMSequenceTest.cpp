#include "amplifier/Amplifier.h"
#include "echem/SECMAmpl.h"
#include "echem/tests/SecmFixture.h"
#include "settings/Setup.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "tree/RunState.h"
#include "y5/Y5Types.h"

#include <cstring>

namespace {

// A scan's stimulus sequence built in a fresh stimulus pool, with an
// amplifier other than the YMP5/16 unless a test says otherwise.
class SecmSequence : public SecmTest {
 protected:
  void SetUp() override {
    SecmTest::SetUp();
    InitModule_Stim();
    ASSERT_TRUE(GenDefPool_PgfPool());
    poolSize_ = Count_Stim(PgfPoolRoot_PgfBase);
    State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Other);
    State_Amplifier.recordingMode = RecordingMode::WholeCell;
    Settings_Setup.CurrentIn = 3;
    Settings_Setup.VoltageIn = 5;
    Settings_Setup.HoldOut = 2;
  }
  void TearDown() override {
    State_StimBase.amplifierKind = 0;
    State_Amplifier.recordingMode = RecordingMode::WholeCell;
    Shutdown_PgfPool();
    SecmTest::TearDown();
  }

  static ScanSequenceRequest_SECMAmpl Request(uint8_t mode, int32_t channels, uint8_t second = 0, uint8_t third = 0) {
    ScanSequenceRequest_SECMAmpl r;
    r.sampleInterval = 0.01;
    r.sweeps = 7;
    r.channels = channels;
    r.points = 250;
    r.mode = mode;
    r.secondInput = second;
    r.thirdInput = third;
    std::strcpy(r.methodName, "2D_Scan");
    std::strcpy(r.sequenceName, "2D_XX");
    return r;
  }

  static const StimChannelRecord& Channel(TreeNode sequence, int32_t n) { return *AsChannel_Stim(Child_Stim(sequence, n)); }

  int32_t poolSize_ = 0;
};

// One signal: one channel that clamps and records the mode's monitor input,
// one segment a line long from the holding, the sequence's timing and method.
TEST_F(SecmSequence, OneSignalRecordsTheModesMonitorInput) {
  struct Case {
    uint8_t mode;
    int16_t channel;
    const char* unit;
  };
  const Case cases[] = {{0, 3, "A"}, {1, 3, "A"}, {2, 5, "V"}, {3, 5, "V"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    TreeNode s = BuildSequence_SECMAmpl(Request(c.mode, 1));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Count_Stim(PgfPoolRoot_PgfBase), poolSize_ + 1);
    const StimulationRecord& seq = *AsStimulation_Stim(s);
    EXPECT_STREQ(seq.entryName, "2D_XX");
    EXPECT_STREQ(seq.analysisName, "2D_Scan");
    EXPECT_EQ(seq.sampleInterval, 0.01);
    EXPECT_EQ(seq.numberSweeps, 7);
    EXPECT_EQ(seq.numberLeaks, 0);
    ASSERT_EQ(Count_Stim(s), 1);
    const StimChannelRecord& ch = Channel(s, 1);
    EXPECT_EQ(ch.adcInputKind, static_cast<uint8_t>(AdcInputKind::Analog));
    EXPECT_EQ(ch.adcChannel, c.channel);
    EXPECT_STREQ(ch.adcUnit, c.unit);
    EXPECT_EQ(ch.amplMode, 1);
    EXPECT_EQ(ch.dacChannel, 2);
    EXPECT_EQ(ch.stimOutputKind, static_cast<uint8_t>(StimOutputKind::Analog));
    EXPECT_EQ(ch.stimFlags, 1);
    EXPECT_EQ(ch.compression, 1);
    EXPECT_EQ(ch.zeroSegment, 0);
    EXPECT_EQ(std::string(ch.buildInstruction).rfind(";tcount=", 0), 0u) << ch.buildInstruction;
    ASSERT_EQ(Count_Stim(Child_Stim(s, 1)), 1);
    const StimSegmentRecord& seg = *AsSegment_Stim(Child_Stim(Child_Stim(s, 1), 1));
    EXPECT_EQ(seg.voltageSource, 1);
    EXPECT_DOUBLE_EQ(seg.duration, 2.5);
    Delete_Tree(PgfPoolTree_PgfBase, s);
  }
  State_Amplifier.recordingMode = RecordingMode::CClamp;
  TreeNode s = BuildSequence_SECMAmpl(Request(0, 1));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Channel(s, 1).amplMode, 2);
}

// The disk current with the shear-force amplitude and the Z position: the
// further channels record the board's inputs, put nothing out and carry
// their own trace build instructions.
TEST_F(SecmSequence, FurtherSignalsRecordTheBoardsInputs) {
  TreeNode s = BuildSequence_SECMAmpl(Request(0, 3, 5, 7));
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(Count_Stim(s), 3);
  EXPECT_EQ(std::string(Channel(s, 1).buildInstruction).rfind(";tcount=1,Name=\"", 0), 0u);
  struct Case {
    int32_t n;
    int16_t channel;
    const char* unit;
    const char* instruction;
  };
  const Case cases[] = {{2, 81, "V", ";tcount=5,Name=\"SF-ampl\",Yrange=10"}, {3, 83, "m", ";tcount=7,Name=\"z_pos\""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    const StimChannelRecord& ch = Channel(s, c.n);
    EXPECT_EQ(ch.adcInputKind, static_cast<uint8_t>(AdcInputKind::Computed));
    EXPECT_EQ(ch.adcChannel, c.channel);
    EXPECT_STREQ(ch.adcUnit, c.unit);
    EXPECT_STREQ(ch.buildInstruction, c.instruction);
    EXPECT_EQ(ch.dacChannel, 0);
    EXPECT_EQ(ch.stimOutputKind, static_cast<uint8_t>(StimOutputKind::None));
    EXPECT_EQ(ch.stimFlags, 0);
    EXPECT_EQ(ch.amplMode, 1);
    ASSERT_EQ(Count_Stim(Child_Stim(s, c.n)), 1);
    EXPECT_DOUBLE_EQ(AsSegment_Stim(Child_Stim(Child_Stim(s, c.n), 1))->duration, 2.5);
  }
}

// More than three signals and a YMP5/16 probe without a state leave the
// pool as it was.
TEST_F(SecmSequence, RefusedRequestsLeaveThePoolAsItWas) {
  EXPECT_EQ(BuildSequence_SECMAmpl(Request(0, 4, 5, 6)), nullptr);
  EXPECT_TRUE(Asked("SECM: undefined input_mode!"));
  EXPECT_EQ(Count_Stim(PgfPoolRoot_PgfBase), poolSize_);
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
  const Y5State saved = State_Y5Types;
  State_Y5Types.ActiveBoard = 0;
  EXPECT_EQ(BuildSequence_SECMAmpl(Request(1, 1)), nullptr);  // the ring has no state
  EXPECT_EQ(Count_Stim(PgfPoolRoot_PgfBase), poolSize_);
  State_Y5Types = saved;
}

// With the YMP5/16 the disk probe clamps, stimulates and records on its own
// channels.
TEST_F(SecmSequence, Ymp5ProbeUsesItsOwnChannels) {
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
  const Y5State saved = State_Y5Types;
  State_Y5Types.ActiveBoard = 0;
  State_Y5Types.Mode = static_cast<uint8_t>(Y5ClampMode::CurrentClamp);
  State_Y5Types.StimDac = 1;
  State_Y5Types.ImonAdc = 6;
  State_Y5Types.VmonAdc = 7;
  TreeNode s = BuildSequence_SECMAmpl(Request(2, 1));
  State_Y5Types = saved;
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Channel(s, 1).amplMode, 2);
  EXPECT_EQ(Channel(s, 1).dacChannel, 1);
  EXPECT_EQ(Channel(s, 1).adcChannel, 7);
}

}  // namespace
