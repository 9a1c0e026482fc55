/*
 * These tests check the YMP4 codec's command and status words in three ways. Table-driven tests
 * check each gain, filter, mode and remote word it encodes. Vector tests check the fields it
 * decodes from a status word. Ymp4RoundTrip then sends each word through SendToYmp4_Ymp4Base,
 * feeds the JVT21's new command-log entries to an emulated amplifier, and decodes that amplifier's
 * status word back to the value sent.
 */
#include "amplifier/Ymp4Base.h"
#include "amplifier/tests/AmpFixture.h"
#include "hardware/Ymp4LineEmu.h"
#include "interface/JVT.h"

#include <gtest/gtest.h>

namespace {

using amptest::AmpTest;

// Indices 0 to 5 use range word 0x3200, 7 to 12 use 0x3000, and 14 to 18 use 0x3400. Each range
// repeats the same six step words. Indices 6, 13 and 19 expect a zero step word and no gain.
struct GainCase {
  uint8_t index;
  uint16_t step;
  uint16_t range;
  double gain;  // V/A
};

class Ymp4GainTable : public ::testing::TestWithParam<GainCase> {};

TEST_P(Ymp4GainTable, GainIndexGivesItsTwoWords) {
  const GainCase& c = GetParam();
  // Both words start at 0xFFFF, so any word the encoder leaves unwritten fails the check.
  uint16_t step = 0xFFFF;
  uint16_t range = 0xFFFF;
  EncodeGain_Ymp4Base(c.index, step, range);
  EXPECT_EQ(step, c.step);
  EXPECT_EQ(range, c.range);
}

INSTANTIATE_TEST_SUITE_P(
    Ymp4Base, Ymp4GainTable,
    ::testing::Values(GainCase{0, 0x2000, 0x3200, 5e6}, GainCase{1, 0x2400, 0x3200, 1e7}, GainCase{2, 0x2200, 0x3200, 2e7},
                      GainCase{3, 0x2600, 0x3200, 5e7}, GainCase{4, 0x2080, 0x3200, 1e8}, GainCase{5, 0x2480, 0x3200, 2e8},
                      GainCase{6, 0x0000, 0x3200, 0}, GainCase{7, 0x2000, 0x3000, 5e8}, GainCase{8, 0x2400, 0x3000, 1e9},
                      GainCase{9, 0x2200, 0x3000, 2e9}, GainCase{10, 0x2600, 0x3000, 5e9},
                      GainCase{11, 0x2080, 0x3000, 1e10}, GainCase{12, 0x2480, 0x3000, 2e10},
                      GainCase{13, 0x0000, 0x3400, 0}, GainCase{14, 0x2000, 0x3400, 5e10},
                      GainCase{15, 0x2400, 0x3400, 1e11}, GainCase{16, 0x2200, 0x3400, 2e11},
                      GainCase{17, 0x2600, 0x3400, 5e11}, GainCase{18, 0x2080, 0x3400, 1e12},
                      GainCase{19, 0x0000, 0x3400, 0}));

// The low two bits select the range (2 is low, 0 is medium, 1 or 3 is high), and the bits from 2
// up hold the step. A step past a range's end clamps to its last index. For example, 21 is range
// 1, step 5, giving 18. The filter field (bit 11 up) and the mode field (bit 5 up) fall back to 11
// and 6. RealGain of 0x0008 is medium, step 2: 2e9 V/A, whose reciprocal is 5e-10.
TEST(Ymp4Base, StatusWordVectors) {
  EXPECT_EQ(DecodeGain_Ymp4Base(0x0003), 18);
  EXPECT_EQ(DecodeGain_Ymp4Base(0x0003 | (2 << 2)), 18);
  EXPECT_EQ(DecodeGain_Ymp4Base(21), 18);  // high range, step 5
  EXPECT_EQ(DecodeGain_Ymp4Base(0x0001 | (4 << 2)), 18);
  EXPECT_EQ(DecodeGain_Ymp4Base(0x0001 | (1 << 2)), 15);
  EXPECT_EQ(DecodeGain_Ymp4Base(0x0002 | (5 << 2)), 5);
  EXPECT_EQ(DecodeGain_Ymp4Base(0x0002 | (7 << 2)), 5);
  EXPECT_EQ(DecodeGain_Ymp4Base(7 << 2), 12);
  EXPECT_DOUBLE_EQ(RealGain_Ymp4Base(0x0008), 5e-10);
  EXPECT_EQ(DecodeFilter_Ymp4Base(0x0000), 11);
  EXPECT_EQ(DecodeFilter_Ymp4Base(13 << 11), 11);
  EXPECT_EQ(DecodeFilter_Ymp4Base(1 << 11), 0);
  EXPECT_EQ(DecodeMode_Ymp4Base(0), 6);
  EXPECT_EQ(DecodeMode_Ymp4Base(7 << 5), 6);
  EXPECT_EQ(DecodeMode_Ymp4Base(3 << 5), 2);
  EXPECT_TRUE(DecodeRemote_Ymp4Base(0x0400));
  EXPECT_FALSE(DecodeRemote_Ymp4Base(0xFBFF));
}

// Filter indices from 12 up repeat the last word, 0x20E0, and mode 6 encodes as 0. Merging onto
// 0xFFFF keeps bits 0x011F of the current output and takes every other bit from the command:
// 0x2420 becomes 0x253F.
TEST(Ymp4Base, CommandWordVectors) {
  const uint16_t filters[12] = {0x2420, 0x2220, 0x2620, 0x20A0, 0x24A0, 0x22A0,
                                0x26A0, 0x2060, 0x2460, 0x2260, 0x2660, 0x20E0};
  for (uint8_t i = 0; i < 12; ++i) EXPECT_EQ(EncodeFilter_Ymp4Base(i), filters[i]) << int(i);
  EXPECT_EQ(EncodeFilter_Ymp4Base(40), 0x20E0);
  const uint16_t modes[6] = {0x2800, 0x2C00, 0x2A00, 0x2E00, 0x2880, 0x2C80};
  for (uint8_t m = 0; m < 6; ++m) EXPECT_EQ(EncodeMode_Ymp4Base(m), modes[m]) << int(m);
  EXPECT_EQ(EncodeMode_Ymp4Base(6), 0);
  EXPECT_EQ(EncodeRemote_Ymp4Base(true), 0x3800);
  EXPECT_EQ(EncodeRemote_Ymp4Base(false), 0x1800);
  EXPECT_DOUBLE_EQ(GetCCStimScale_Ymp4Base(5), 1e-8);
  EXPECT_DOUBLE_EQ(GetCCStimScale_Ymp4Base(7), 1e-10);
  EXPECT_DOUBLE_EQ(FilterBandwidth_Ymp4Base(4), 1000.0);
  EXPECT_EQ(MergeCommand_Ymp4Base(0xFFFF, 0x2420), 0x253F);
}

// The emulated amplifier behind the JVT21's digital lines latches what the
// codec sends; its status word decodes to the settings sent.
class Ymp4RoundTrip : public AmpTest {
 protected:
  void SetUp() override {
    AmpTest::SetUp();
    Start(InterfaceType::Jvt21);
    Reset_Ymp4LineEmu(amp_);
  }
  // taken_ marks how much of the command log has already been latched. Each Send feeds only the
  // newer entries, so every word reaches the emulation once.
  void Send(uint16_t command) {
    SendToYmp4_Ymp4Base(command);
    taken_ = TakeLog_Ymp4LineEmu(amp_, CommandLog_JvtEmu(device_), taken_);
  }
  uint16_t Status() const { return Status_Ymp4LineEmu(amp_); }

  Ymp4LineEmu amp_;
  size_t taken_ = 0;
};

// A gain is set by two words, the step word first and then the range word. Indices 6 and 13 have
// no gain, so they are skipped.
TEST_F(Ymp4RoundTrip, EveryGainFilterAndModeReadsBackAsSent) {
  for (uint8_t g = 0; g <= 18; ++g) {
    if (g == 6 || g == 13) continue;
    uint16_t step = 0;
    uint16_t range = 0;
    EncodeGain_Ymp4Base(g, step, range);
    Send(step);
    Send(range);
    EXPECT_EQ(DecodeGain_Ymp4Base(Status()), g);
  }
  for (uint8_t f = 0; f < 12; ++f) {
    Send(EncodeFilter_Ymp4Base(f));
    EXPECT_EQ(DecodeFilter_Ymp4Base(Status()), f);
  }
  for (uint8_t m = 0; m < 6; ++m) {
    Send(EncodeMode_Ymp4Base(m));
    EXPECT_EQ(DecodeMode_Ymp4Base(Status()), m);
  }
  Send(EncodeRemote_Ymp4Base(true));
  EXPECT_TRUE(DecodeRemote_Ymp4Base(Status()));
  Send(EncodeRemote_Ymp4Base(false));
  EXPECT_FALSE(DecodeRemote_Ymp4Base(Status()));
  EXPECT_EQ(amp_.ignored, 0);
}

// Of 0x4113, the bits inside 0x011F survive the filter command and bit 0x4000 is replaced.
TEST_F(Ymp4RoundTrip, UserBitsSurviveACommand) {
  SetDigValue_JVT(0x4113);
  Send(EncodeFilter_Ymp4Base(3));
  EXPECT_EQ(DigitalOutState_JVTBase & 0x011F, 0x0113);
  EXPECT_EQ(DecodeFilter_Ymp4Base(Status()), 3);
}

}  // namespace
