/*
 * Tests the computed chirp channels linked to a spectroscopy DA channel. The tests cover how a
 * check sets a channel's compression, storage flags and unit from its kind, which broken links are
 * refused and with what message, and how channels that lost their spectroscopy source are emptied.
 * They also check which kinds have names. Each test starts from the fixture's two-channel sequence
 * and changes a few fields.
 */
#include "measure/ChirpChannel.h"

#include "stimulus/tests/StimTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Channel 1 plays a spectroscopy chirp and records on itself; channel 2 is
// the computed channel of `kind` linked to it.
class ChirpChannelTest : public ::testing::Test {
 protected:
  // A duration of 0.01024 s at the sequence's 1e-5 s interval is 1024 samples; compression 1 and
  // the spectroscopy flag on channel 1 are what ValidChirpChannel_Chirp asks of the link, as the
  // refusals below show.
  void SetUp() override {
    StimChannelRecord& da = pool.AddChannel(seq);
    da.stimOutputKind = 1;
    da.adcInputKind = 1;
    da.linkedChannel = 1;
    da.compression = 1;
    da.chirpMode = 2;
    da.chirpParam4 = 8.0;
    da.stimFlags = Spectroscopy_StimFlags;
    pool.AddSegment(pool.Channel(1, 1), 0.0, 0.01024, SegmentClass::Chirp);
    StimChannelRecord& v = pool.AddChannel(seq);
    v.stimOutputKind = 0;
    v.adcInputKind = 4;
    v.linkedChannel = 1;
    pool.AddSegment(pool.Channel(1, 2), 0.0, 0.01024);
  }
  StimChannelRecord& Da() { return *AsChannel_Stim(pool.Channel(1, 1)); }
  StimChannelRecord& Virtual() { return *AsChannel_Stim(pool.Channel(1, 2)); }

  // Declaration order matters: s and seq are initialised from pool, so pool must be declared
  // first.
  TestPool_Stim pool;
  StimulationRecord& s = pool.AddSequence("Chirp", 1e-5);
  TreeNode seq = pool.Sequence(1);
};

TEST_F(ChirpChannelTest, EachKindTakesItsStorageAndUnit) {
  struct Case {
    int16_t kind;
    int32_t compression;
    const char* unit;
  };
  // Kind 21 takes compression 1 and the other kinds 8, the same as the DA channel's chirpParam4;
  // the unit bytes are compared exactly as written.
  for (const Case& c : {Case{21, 1, "A"}, Case{22, 8, "\xA1"}, Case{23, 8, "S"}, Case{27, 8, "\xBD"},
                        Case{28, 8, "\xBD"}}) {
    SCOPED_TRACE(c.kind);
    StimChannelRecord& v = Virtual();
    v.adcChannel = c.kind;
    // Stale values are planted so the check is seen to overwrite them; the unit is filled with 'x'
    // and no terminator, so the last assertion proves the check ends it with a NUL.
    v.compression = 7;
    v.compressionSkip = 3;
    v.leakStoreMode = 2;
    std::memset(v.adcUnit, 'x', sizeof v.adcUnit);
    ASSERT_TRUE(IsChirpChannel_Chirp(v));
    EXPECT_TRUE(CheckComputedChannel_Chirp(seq, pool.Channel(1, 2), false, false));
    EXPECT_EQ(v.compression, c.compression);
    EXPECT_EQ(v.compressionSkip, 0);
    EXPECT_EQ(v.leakStoreMode, 0);
    EXPECT_EQ(v.compressionFlags, Real4_CompressionFlags);
    EXPECT_EQ(std::string(v.adcUnit, strnlen(v.adcUnit, sizeof v.adcUnit)), c.unit);
    EXPECT_EQ(v.adcUnit[sizeof v.adcUnit - 1], 0);
  }
  // Without a spectroscopy chirp behind it a spectrum takes 2 points a bin.
  Da().stimFlags = 0;
  Da().chirpMode = 0;
  Virtual().adcChannel = 24;
  EXPECT_TRUE(CheckComputedChannel_Chirp(seq, pool.Channel(1, 2), false, false));
  EXPECT_EQ(Virtual().compression, 2);
}

TEST_F(ChirpChannelTest, BrokenLinksAreRefusedWithTheirReason) {
  // Each step adds one more breakage and keeps the earlier ones, so the message shows which rule
  // is checked first: the missing link comes before compression, and compression before the
  // spectroscopy flag.
  Virtual().adcChannel = 23;
  std::string message;
  ASSERT_TRUE(ValidChirpChannel_Chirp(seq, pool.Channel(1, 2), message));
  Da().stimFlags = 0;
  EXPECT_FALSE(ValidChirpChannel_Chirp(seq, pool.Channel(1, 2), message));
  EXPECT_EQ(message, "\"Use for Spectroscopy\" is not set in LINK channel of the DA-channel.");
  Da().compression = 2;
  EXPECT_FALSE(ValidChirpChannel_Chirp(seq, pool.Channel(1, 2), message));
  EXPECT_EQ(message, "Chirp: LINK channel must have a CompressionFactor = 1.");
  Virtual().linkedChannel = 9;
  EXPECT_FALSE(ValidChirpChannel_Chirp(seq, pool.Channel(1, 2), message));
  EXPECT_EQ(message, "Chirp: there is no LINK channel.");
  EXPECT_FALSE(CheckComputedChannel_Chirp(seq, pool.Channel(1, 2), false, false));
}

// A chirp channel whose DA source no longer plays for spectroscopy, or
// that links nowhere, becomes an empty channel; the others stay.
TEST_F(ChirpChannelTest, ChannelsThatLostTheirSpectroscopySourceAreEmptied) {
  Virtual().adcChannel = 23;
  Virtual().compressionFlags = Real4_CompressionFlags;
  StimChannelRecord& lockIn = pool.AddChannel(seq);
  lockIn.adcInputKind = 4;
  lockIn.adcChannel = 14;
  lockIn.linkedChannel = 1;
  StimChannelRecord& unlinked = pool.AddChannel(seq);
  unlinked.adcInputKind = 4;
  unlinked.adcChannel = 22;
  unlinked.linkedChannel = 9;
  unlinked.compressionFlags = Real4_CompressionFlags;
  // Returns TRUE only when it emptied a channel; the second call finds nothing left to empty and
  // returns FALSE.
  EXPECT_TRUE(EmptyLostChirpChannels_Chirp(seq)) << "the unlinked one";
  EXPECT_EQ(unlinked.adcInputKind, 0);
  EXPECT_EQ(unlinked.adcChannel, 0);
  EXPECT_EQ(unlinked.compressionFlags, 0);
  EXPECT_EQ(Virtual().adcChannel, 23) << "its source still plays for spectroscopy";
  EXPECT_FALSE(EmptyLostChirpChannels_Chirp(seq));
  Da().stimFlags = 0;
  EXPECT_TRUE(EmptyLostChirpChannels_Chirp(seq));
  EXPECT_EQ(Virtual().adcInputKind, 0);
  EXPECT_EQ(Virtual().adcChannel, 0);
  EXPECT_EQ(Virtual().compressionFlags, 0);
  EXPECT_EQ(lockIn.adcChannel, 14) << "a lock-in channel is none of its business";
  EXPECT_EQ(lockIn.adcInputKind, 4);
}

TEST_F(ChirpChannelTest, KindsAndTheirNames) {
  EXPECT_STREQ(GetName_Chirp(21), "Chirp_Avg");
  EXPECT_STREQ(GetName_Chirp(27), "Chirp_Imag(Z)");
  EXPECT_STREQ(GetName_Chirp(28), "Chirp_Imp|Z|");
  // Kinds 20 and 29, just outside the kinds tested above, both give "-".
  EXPECT_STREQ(GetName_Chirp(20), "-");
  EXPECT_STREQ(GetName_Chirp(29), "-");
  Virtual().adcChannel = 14;
  EXPECT_FALSE(IsChirpChannel_Chirp(Virtual()));
}

}  // namespace
