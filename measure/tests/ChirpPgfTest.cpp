/*
 * Checks the ChirpPgf helpers on bare StimChannelRecord values, without a window. It covers how a
 * chirp mode sets the stimulus flags, and how Keep_ChirpPgf and Restore_ChirpPgf undo a switch. It
 * also covers the spectroscopy defaults, edits of the minimum points a cycle, the length of the
 * first chirp segment and the amplitude format. Only the segment test builds a stimulus pool.
 */
#include "measure/ChirpPgf.h"

#include "stimulus/tests/StimTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Sample interval of 10 µs, shared by every test here.
constexpr double kPgfDt = 1e-5;

TEST(ChirpPgfModel, TheModeSetsTheFlagsItImplies) {
  StimChannelRecord c{};
  // Mode 2 clears the lock-in, wavelength and camera-trigger flags and sets the spectroscopy flag;
  // the stimulus-scale flag survives each mode change.
  c.stimFlags = LockIn_StimFlags | Wavelength_StimFlags | CameraTrigger_StimFlags | StimScale_StimFlags;
  SetMode_ChirpPgf(c, 2);
  EXPECT_EQ(c.stimFlags, Spectroscopy_StimFlags | StimScale_StimFlags);
  SetMode_ChirpPgf(c, 1);
  EXPECT_EQ(c.chirpMode, 1);
  EXPECT_EQ(c.stimFlags, StimScale_StimFlags);
  c.stimFlags |= Spectroscopy_StimFlags;
  // An out-of-range mode is stored as 0 and, like mode 1, drops the spectroscopy flag.
  SetMode_ChirpPgf(c, 9);
  EXPECT_EQ(c.chirpMode, 0);
  EXPECT_EQ(c.stimFlags, StimScale_StimFlags);
}

// Cancel puts back all eight values and the flags the mode changed: a
// cancelled switch to spectroscopy must not leave the channel a lock-in
// channel no more.
TEST(ChirpPgfModel, CancelRestoresEveryValueAndTheFlags) {
  StimChannelRecord c{};
  c.chirpAmplitude = 0.02;
  c.chirpParam2 = 10.0;
  c.chirpParam3 = 1000.0;
  c.chirpParam4 = 50.0;
  c.chirpCount1 = 1;
  c.chirpMode = 0;
  c.chirpAmplitudeSource = 3;
  c.extByte1 = 1;
  c.stimFlags = LockIn_StimFlags;
  const StimChannelRecord before = c;
  // The copy must be taken before the mode switch, because Restore_ChirpPgf puts back exactly what
  // Keep_ChirpPgf saw.
  const Copy_ChirpPgf kept = Keep_ChirpPgf(c);
  SetMode_ChirpPgf(c, 2);
  SpectroscopyDefaults_ChirpPgf(c, kPgfDt, 1024);
  c.chirpAmplitude = 0.5;
  c.chirpCount1 = 0;
  c.chirpAmplitudeSource = 0;
  c.extByte1 = 0;
  Restore_ChirpPgf(kept, c);
  EXPECT_EQ(c.chirpAmplitude, before.chirpAmplitude);
  EXPECT_EQ(c.chirpParam2, before.chirpParam2);
  EXPECT_EQ(c.chirpParam3, before.chirpParam3);
  EXPECT_EQ(c.chirpParam4, before.chirpParam4);
  EXPECT_EQ(c.chirpCount1, before.chirpCount1);
  EXPECT_EQ(c.chirpMode, before.chirpMode);
  EXPECT_EQ(c.chirpAmplitudeSource, before.chirpAmplitudeSource);
  EXPECT_EQ(c.extByte1, before.extByte1);
  EXPECT_EQ(c.stimFlags, before.stimFlags);
}

TEST(ChirpPgfModel, SpectroscopyDefaultsSpanTheSegment) {
  StimChannelRecord c{};
  SpectroscopyDefaults_ChirpPgf(c, kPgfDt, 1024);
  // The end is 1 / (2 × 1e-5) = 50000 Hz, two points a cycle. The start is 50000 / 1024 =
  // 48.828125 Hz.
  EXPECT_DOUBLE_EQ(c.chirpParam3, 50000.0);
  EXPECT_NEAR(c.chirpParam2, 48.828125, 1e-9);
  EXPECT_EQ(c.chirpParam4, 2.0);
}

TEST(ChirpPgfModel, AnEditedMinimumOfPointsACycle) {
  StimChannelRecord c{};
  c.chirpMode = 2;
  c.stimFlags = Spectroscopy_StimFlags;
  c.chirpParam4 = 6.0;
  // On a spectroscopy channel an edited minimum of 6 points a cycle is stored as 8.
  MinPointsEdited_ChirpPgf(c, kPgfDt);
  EXPECT_EQ(c.chirpParam4, 8.0);
  // A linear chirp from 10 to 1000 Hz: its end follows.
  StimChannelRecord l{};
  l.chirpParam2 = 10.0;
  l.chirpParam3 = 1000.0;
  l.chirpParam4 = 20.0;
  // On a linear chirp the edited 20 points a cycle set the higher frequency to 1 / (20 × 1e-5) =
  // 5000 Hz, so the end moves and the start is kept.
  MinPointsEdited_ChirpPgf(l, kPgfDt);
  EXPECT_DOUBLE_EQ(l.chirpParam3, 5000.0);
  EXPECT_EQ(l.chirpParam2, 10.0);
  // Falling: its start follows.
  l.chirpParam2 = 1000.0;
  l.chirpParam3 = 10.0;
  MinPointsEdited_ChirpPgf(l, kPgfDt);
  EXPECT_DOUBLE_EQ(l.chirpParam2, 5000.0);
}

TEST(ChirpPgfModel, TheFirstChirpSegmentsPoints) {
  TestPool_Stim pool;
  pool.AddSequence("Chirp", kPgfDt);
  pool.AddChannel(pool.Sequence(1));
  pool.AddSegment(pool.Channel(1, 1), 0.0, 0.001);
  // A channel with no chirp segment gives 0 points.
  EXPECT_EQ(FirstChirpPoints_ChirpPgf(pool.Channel(1, 1), kPgfDt), 0);
  pool.AddSegment(pool.Channel(1, 1), 0.0, 1024 * kPgfDt, SegmentClass::Chirp);
  pool.AddSegment(pool.Channel(1, 1), 0.0, 512 * kPgfDt, SegmentClass::Chirp);
  // Only the first chirp segment counts: 1024 points, not the later 512.
  EXPECT_EQ(FirstChirpPoints_ChirpPgf(pool.Channel(1, 1), kPgfDt), 1024);
}

// The amplitude's unit and field by what the channel drives, the recording
// mode, the run kind and the amplifier.
TEST(ChirpPgfModel, TheAmplitudeIsShownInTheUnitOfTheChannelsRecordingMode) {
  // The largest finite float, the bound reported when a field has no limit.
  constexpr double kNoLimit = 3.402823466385288e38;
  const struct {
    bool stimInput;
    uint8_t amplMode;
    bool patch, kelo40;
    const char* unit;
    uint8_t format;
    int32_t width, digits;
    double step, low, high, factor;
    bool relative;
  } cases[] = {
      {true, 2, false, false, " [A]", 3, 9, 7, 1e-16, -20.0, 20.0, 1.0, false},
      {true, 2, true, true, " [\xB5" "A]", 1, 10, 2, 10.0, -kNoLimit, kNoLimit, 0.001, true},
      {true, 2, true, false, " [pA]", 1, 10, 0, 0.001, -kNoLimit, kNoLimit, 1000.0, true},
      {true, 1, true, false, " [mV]", 1, 9, 1, 0.001, -10.0, 10.0, 1000.0, false},
      {true, 1, false, false, " [V]", 3, 8, 7, 1e-16, -10.0, 10.0, 1.0, false},
      {false, 2, true, false, " [V]", 3, 8, 7, 1e-16, -10.0, 10.0, 1.0, false},
  };
  for (const auto& k : cases) {
    StimChannelRecord c{};
    // Without the stimulus-scale flag the amplitude is in volts whatever the recording mode. With
    // it, mode 2 gives amperes, or pA with a factor of 1000 and relative limits under patch.
    c.stimFlags = k.stimInput ? StimScale_StimFlags : 0;
    c.amplMode = k.amplMode;
    const AmplitudeFormat_ChirpPgf f = ChannelAmplitude_ChirpPgf(c, k.patch, k.kelo40);
    SCOPED_TRACE(k.unit);
    EXPECT_EQ(std::string(f.unit), k.unit);
    EXPECT_EQ(f.format, k.format);
    EXPECT_EQ(f.width, k.width);
    EXPECT_EQ(f.digits, k.digits);
    EXPECT_EQ(f.step, k.step);
    EXPECT_EQ(f.low, k.low);
    EXPECT_EQ(f.high, k.high);
    EXPECT_EQ(f.factor, k.factor);
    EXPECT_EQ(f.relative, k.relative);
  }
}

}  // namespace
