/*
 * Tests CheckChannel_Chirp's rules for chirp segments. Without repair, a broken rule returns FALSE
 * with a message and leaves the channel as entered. With repair, the check adjusts segment
 * lengths, points per cycle, skips, the pre-chirp flag and the frequencies, then returns TRUE.
 * Spectroscopy chirps are held to power-of-two lengths, and their frequencies follow from that
 * length and the points per cycle. Further tests run the same rules through the general stimulus
 * check and pin GetMultipleOf2_Chirp's rounding.
 */
#include "measure/ChirpCheck.h"

#include "interface/JVTBase.h"
#include "stimulus/CheckStim.h"
#include "stimulus/PgfPool.h"
#include "stimulus/tests/StimTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// A 1e-5 s interval is 100 kHz sampling, so a two-point cycle allows at most 50 kHz, and a
// duration of n * kDt is n samples.
constexpr double kDt = 1e-5;

class ChirpCheckTest : public ::testing::Test {
 protected:
  // A constant segment, then `chirps` chirp segments of `points` samples.
  StimChannelRecord& Spectroscopy(int32_t points, int32_t chirps = 1) {
    StimChannelRecord& c = pool.AddChannel(seq);
    c.stimOutputKind = 1;
    c.chirpMode = 2;
    c.chirpAmplitude = 0.01;
    c.chirpParam4 = 2.0;
    c.stimFlags |= Spectroscopy_StimFlags;
    pool.AddSegment(pool.Channel(1, 1), 0.0, 0.001);
    for (int32_t i = 0; i < chirps; ++i) pool.AddSegment(pool.Channel(1, 1), 0.0, points * kDt, SegmentClass::Chirp);
    return c;
  }
  // Converts a segment's duration back to samples; i counts from 1.
  double Points(int32_t i) const { return pool.AsSegment(1, 1, i).duration / kDt; }
  bool Check(bool repair) { return CheckChannel_Chirp(seq, pool.Channel(1, 1), repair, message); }

  TestPool_Stim pool;
  StimulationRecord& s = pool.AddSequence("Chirp", kDt);
  TreeNode seq = pool.Sequence(1);
  std::string message;
};

TEST_F(ChirpCheckTest, ChirpSegmentsBecomeAPowerOfTwoSamplesAtLeast128) {
  struct Case {
    int32_t points;
    double repaired;
  };
  // Each case builds its own pool whose only segment is the chirp; a length passes unrepaired only
  // when already right, and repair turns 1000 into 1024 and 100 into 128.
  for (const Case& c : {Case{1000, 1024}, Case{100, 128}, Case{256, 256}}) {
    SCOPED_TRACE(c.points);
    TestPool_Stim local;
    local.AddSequence("Chirp", kDt);
    StimChannelRecord& ch = local.AddChannel(local.Sequence(1));
    ch.chirpMode = 2;
    ch.chirpParam4 = 2.0;
    ch.stimFlags |= Spectroscopy_StimFlags;
    local.AddSegment(local.Channel(1, 1), 0.0, c.points * kDt, SegmentClass::Chirp);
    std::string words;
    EXPECT_EQ(CheckChannel_Chirp(local.Sequence(1), local.Channel(1, 1), false, words), c.points == c.repaired);
    if (c.points != c.repaired) {
      EXPECT_EQ(words, "Chirp: samples per segment must be a multiple of 2 for quadratic chirps.");
    }
    EXPECT_TRUE(CheckChannel_Chirp(local.Sequence(1), local.Channel(1, 1), true, words));
    EXPECT_NEAR(local.AsSegment(1, 1, 1).duration / kDt, c.repaired, 1e-6);
    // The band is the one the FFT length and the points a cycle allow.
    EXPECT_NEAR(ch.chirpParam2, 1.0 / (c.repaired * kDt), 1e-9);
    EXPECT_NEAR(ch.chirpParam3, 1.0 / (2.0 * kDt), 1e-9);
  }
}

TEST_F(ChirpCheckTest, PointsPerCycleBecomeAPowerOfTwoAndSetTheEndFrequency) {
  StimChannelRecord& c = Spectroscopy(1024);
  // Six points per cycle are refused and left as they are without repair; repair rounds them up to
  // 8, giving an end frequency of 1 / (8 * 1e-5) = 12500 Hz.
  c.chirpParam4 = 6.0;
  EXPECT_FALSE(Check(false));
  EXPECT_EQ(message, "Chirp: min. points per cycle must be a multiple of 2 for spectroscopy chirps.");
  EXPECT_EQ(c.chirpParam4, 6.0);
  EXPECT_TRUE(Check(true));
  EXPECT_EQ(c.chirpParam4, 8.0);
  EXPECT_NEAR(c.chirpParam3, 1.0 / (8.0 * kDt), 1e-9);
  EXPECT_NEAR(c.chirpParam2, 1.0 / (1024.0 * kDt), 1e-9);
  EXPECT_TRUE(IsQuadratic_Chirp(c));
}

TEST_F(ChirpCheckTest, UnequalChirpsSkipsAndPreChirpAreRepaired) {
  StimChannelRecord& c = Spectroscopy(256, 2);
  // Segment 3 is the second chirp; making it 512 samples breaks the equal-length rule, and repair
  // brings it back to the first chirp's 256.
  pool.AsSegment(1, 1, 3).duration = 512 * kDt;
  EXPECT_FALSE(Check(false));
  EXPECT_EQ(message, "Chirp: all segments must be of equal length for Spectroscopy or quadratic chirps.");
  EXPECT_TRUE(Check(true));
  EXPECT_NEAR(Points(3), 256.0, 1e-6);
  // Skipping 2 of 2 chirps is refused and repaired to 1; with one chirp (next test) the same skip
  // becomes 0, one fewer than the chirps.
  c.chirpCount1 = 2;
  EXPECT_FALSE(Check(false));
  EXPECT_EQ(message, "Chirp: chirps to skip > number of chirps.");
  EXPECT_TRUE(Check(true));
  EXPECT_EQ(c.chirpCount1, 1);
  // A pre-chirp needs a constant segment before the first chirp.
  c.extByte1 = 1;
  EXPECT_TRUE(Check(false));
  // Segment 1 was the constant segment the pre-chirp needs; turning it into a ramp breaks the
  // rule, and repair clears the pre-chirp flag rather than changing the segment.
  pool.AsSegment(1, 1, 1).segClass = static_cast<uint8_t>(SegmentClass::Ramp);
  EXPECT_FALSE(Check(false));
  EXPECT_EQ(message, "Chirp: \"Pre-Chirp\" requires a preceding constant segment.");
  EXPECT_TRUE(Check(true));
  EXPECT_EQ(c.extByte1, 0);
}

TEST_F(ChirpCheckTest, OneChirpSkipsNone) {
  StimChannelRecord& c = Spectroscopy(256, 1);
  c.chirpCount1 = 2;
  EXPECT_TRUE(Check(true));
  EXPECT_EQ(c.chirpCount1, 0);
}

TEST_F(ChirpCheckTest, PlainChirpFrequencies) {
  struct Case {
    uint8_t mode;
    double start, end;
    const char* words;  // without repair; nullptr passes
    double repairedStart, repairedEnd;
  };
  const double fMax = 1.0 / (2.0 * kDt);
  // Plain chirps have no spectroscopy flag, so their 1000-sample segment raises no length message.
  // A zero end in mode 0 passes unrepaired yet still becomes fMax on repair, while mode 1 refuses
  // a zero start. Frequencies above 50 kHz fall to fMax, and an empty 300-to-300 range ends at 3.
  for (const Case& k : {Case{1, 0.0, 100.0, "Chirp: start and end frequencies cannot be zero.", fMax, 100.0},
                        Case{0, 10.0, 0.0, nullptr, 10.0, fMax},
                        Case{0, 80000.0, 10.0,
                             "Chirp: start frequency must be >= min_cycle_points * sampling_frequency.", fMax, 10.0},
                        Case{1, 10.0, 90000.0, "Chirp: end frequency must be >= min_cycle_points * sampling_frequency.",
                             10.0, fMax},
                        Case{0, 300.0, 300.0, "Chirp: frequency range is zero.", 300.0, 3.0}}) {
    SCOPED_TRACE(std::to_string(k.start) + " -> " + std::to_string(k.end));
    TestPool_Stim local;
    local.AddSequence("Chirp", kDt);
    StimChannelRecord& c = local.AddChannel(local.Sequence(1));
    c.chirpMode = k.mode;
    c.chirpParam2 = k.start;
    c.chirpParam3 = k.end;
    local.AddSegment(local.Channel(1, 1), 0.0, 0.01, SegmentClass::Chirp);
    std::string words;
    EXPECT_EQ(CheckChannel_Chirp(local.Sequence(1), local.Channel(1, 1), false, words), k.words == nullptr);
    if (k.words != nullptr) {
      EXPECT_EQ(words, k.words);
    }
    // Without repair a plain chirp's values stay as entered.
    EXPECT_EQ(c.chirpParam2, k.start);
    EXPECT_EQ(c.chirpParam3, k.end);
    EXPECT_TRUE(CheckChannel_Chirp(local.Sequence(1), local.Channel(1, 1), true, words));
    EXPECT_DOUBLE_EQ(c.chirpParam2, k.repairedStart);
    EXPECT_DOUBLE_EQ(c.chirpParam3, k.repairedEnd);
    // chirpParam4 is the points per cycle of the higher frequency: in the first case 1 / (50000 *
    // 1e-5) = 2.
    EXPECT_DOUBLE_EQ(c.chirpParam4, 1.0 / (std::max(k.repairedStart, k.repairedEnd) * kDt));
    EXPECT_FALSE(IsQuadratic_Chirp(c));
  }
}

TEST_F(ChirpCheckTest, TheStimulusCheckRunsTheChirpRules) {
  // Only the sixth hook, the chirp check, is installed; the hooks are cleared at the end so later
  // tests run without it.
  InstallHooks_CheckStim({nullptr, nullptr, nullptr, nullptr, nullptr, CheckChirpChannel_Chirp});
  NumberAdcChannels_JVTBase = 16;
  NumberDacChannels_JVTBase = 4;
  StimChannelRecord& c = Spectroscopy(1000);
  bool report = false;
  // The last argument asks for repair: without it the 1000-sample chirp fails; with it segment 2
  // becomes 1024 samples and the channel and sequence are marked as quadratic and chirp-using.
  EXPECT_FALSE(Check_CheckStim(PgfPoolTree_PgfBase, seq, report, false, false));
  EXPECT_NE(std::string(ErrorMessage_CheckStim).find("Chirp: samples per segment must be a multiple of 2"),
            std::string::npos)
      << ErrorMessage_CheckStim;
  EXPECT_TRUE(Check_CheckStim(PgfPoolTree_PgfBase, seq, report, false, true)) << ErrorMessage_CheckStim;
  EXPECT_NEAR(Points(2), 1024.0, 1e-6);
  EXPECT_TRUE(c.quadraticChirp);
  EXPECT_TRUE(s.usesChirp);
  InstallHooks_CheckStim({});
}

TEST_F(ChirpCheckTest, PowersOfTwoFromTheirStart) {
  // The result is the first of start, 2 * start, 4 * start and so on that reaches the value: 1000
  // from 128 gives 1024, 3 gives 128 itself and 5 from 2 gives 8; 1e300 * 1e10 overflows to
  // infinity, which comes back unchanged.
  EXPECT_EQ(GetMultipleOf2_Chirp(1000.0, 128.0), 1024.0);
  EXPECT_EQ(GetMultipleOf2_Chirp(3.0, 128.0), 128.0);
  EXPECT_EQ(GetMultipleOf2_Chirp(5.0, 2.0), 8.0);
  EXPECT_EQ(GetMultipleOf2_Chirp(1e300 * 1e10, 2.0), 1e300 * 1e10);
}

}  // namespace
