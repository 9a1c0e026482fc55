/*
 * Tests the lock-in wave helpers. These are the square and sine parameters derived from a stimulus
 * channel's modes, the check that each segment lasts a whole number of sine cycles (with its
 * questions and adjustments), and the checks on a lock-in trace's LINK channel. Hooks record the
 * alert and question texts. The question hook returns Answer, so a case picks adjusting
 * (kAdjust_LockInWave) or cancelling (2 in these cases).
 */
#include "measure/LockInWave.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Alerts;
std::vector<std::string> Questions;
// SetUp sets this back to adjusting, so a cancel answer in one test does not carry into the next.
int32_t Answer = kAdjust_LockInWave;

void RecordAlert(StrRef text) { Alerts.emplace_back(text.view()); }
int32_t RecordQuestion(StrRef text) {
  Questions.emplace_back(text.view());
  return Answer;
}

class LockInWaveTest : public ::testing::Test {
 protected:
  // Sets up a sine-mode lock-in channel with a 1e-3 s cycle and groups of one cycle, which most
  // cases then change.
  void SetUp() override {
    InstallAlerts_LockInWave({RecordAlert, RecordQuestion, nullptr});
    Alerts.clear();
    Questions.clear();
    Answer = kAdjust_LockInWave;
    da.stimFlags = LockIn_StimFlags;
    da.sineMode = 2;
    da.sineLockIn = true;
    da.sineCycle = 1e-3;
    da.sineAmplitude = 0.01;
    da.lockInCount2 = 1;
  }
  void TearDown() override { InstallAlerts_LockInWave({}); }

  StimSegmentRecord Segment(double duration) {
    StimSegmentRecord s{};
    s.segClass = static_cast<uint8_t>(SegmentClass::Sine);
    s.duration = duration;
    return s;
  }

  StimChannelRecord da{};
};

// With squareMode 2 the square follows the sine: ±0.01 amplitudes and the 1e-3 cycle. With both
// modes at 0, a factor of 0.0009 reads as 0.5 and the negative amplitude mirrors the positive one.
// A factor of 0.25 is kept, and the channel's own 0.3 is used.
TEST_F(LockInWaveTest, SquareParametersFollowTheModes) {
  da.squareMode = 2;
  da.squarePosAmplitude = 0.5;
  da.squareNegAmplitude = 0.3;
  EXPECT_EQ(GetSquarePosAmplitude_LockIn(da), 0.01);
  EXPECT_EQ(GetSquareNegAmplitude_LockIn(da), -0.01);
  EXPECT_EQ(GetSquareCycleDuration_LockIn(da, 5.0), 1e-3);
  da.sineMode = 0;
  da.squareMode = 0;
  da.squareDurationFactor = 0.0009;
  EXPECT_EQ(GetDurationFactor_LockIn(da), 0.5);
  EXPECT_EQ(GetSquareNegAmplitude_LockIn(da), -0.5);
  da.squareDurationFactor = 0.25;
  EXPECT_EQ(GetDurationFactor_LockIn(da), 0.25);
  EXPECT_EQ(GetSquareNegAmplitude_LockIn(da), 0.3);
  da.sineMode = 1;
  EXPECT_EQ(GetSineCycleDuration_LockIn(da, 0.02), 0.02);
  EXPECT_EQ(GetLockInTheoAmplitude_LockIn(da), 0.5);
}

// Worked numbers: 0.0105 s is 10.5 cycles, adjusted to 11 (0.011 s). 0.0004 s with groups of 2
// becomes 2 cycles (0.002 s). A 0.2 s cycle at 1e-6 s is 200000 points, and the cycle is halved to
// 0.1. Silent checks adjust without asking.
TEST_F(LockInWaveTest, PgfCheckCases) {
  struct Case {
    const char* what;
    double cycle, interval, duration;
    int32_t average;
    bool silent;
    int32_t answer;
    bool result;
    double cycleAfter, durationAfter;
    size_t questions;
  } cases[] = {
      {"whole cycles", 1e-3, 1e-5, 0.01, 1, false, kAdjust_LockInWave, true, 1e-3, 0.01, 0},
      {"10.00001 cycles pass", 1e-3, 1e-5, 0.01000001, 1, false, kAdjust_LockInWave, true, 1e-3, 0.01000001, 0},
      {"half a cycle adjusted", 1e-3, 1e-5, 0.0105, 1, false, kAdjust_LockInWave, true, 1e-3, 0.011, 1},
      {"below one group becomes one", 1e-3, 1e-5, 0.0004, 2, false, kAdjust_LockInWave, true, 1e-3, 0.002, 1},
      {"cancel adjusts nothing", 1e-3, 1e-5, 0.0105, 1, false, 2, false, 1e-3, 0.0105, 1},
      {"silent adjusts", 1e-3, 1e-5, 0.0105, 1, true, 2, true, 1e-3, 0.011, 0},
      {"too many points asked", 0.2, 1e-6, 0.2, 1, false, kAdjust_LockInWave, true, 0.1, 0.2, 1},
      {"too many points refused", 0.2, 1e-6, 0.2, 1, false, 2, false, 0.2, 0.2, 1},
      {"too many points never pass silently", 0.2, 1e-6, 0.2, 1, true, 2, true, 0.1, 0.2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Questions.clear();
    Answer = c.answer;
    da.sineCycle = c.cycle;
    da.lockInCount2 = c.average;
    StimSegmentRecord seg = Segment(c.duration);
    EXPECT_EQ(PgfCheck_LockIn(da, c.interval, {&seg}, c.silent), c.result);
    EXPECT_NEAR(da.sineCycle, c.cycleAfter, 1e-12);
    EXPECT_NEAR(seg.duration, c.durationAfter, 1e-12);
    EXPECT_EQ(Questions.size(), c.questions);
  }
}

// After the first segment's cancel, the second segment is neither asked about nor changed.
TEST_F(LockInWaveTest, CancelOnTheFirstQuestionStopsLaterAdjustments) {
  Answer = 2;
  StimSegmentRecord a = Segment(0.0105), b = Segment(0.0205);
  EXPECT_FALSE(PgfCheck_LockIn(da, 1e-5, {&a, &b}, false));
  EXPECT_EQ(Questions.size(), 1u);
  EXPECT_EQ(b.duration, 0.0205);
  EXPECT_EQ(Questions[0], "Segment Duration is not an integer multiple of the sine cycle. Do you want to adjust it?");
}

// A 1e-6 s cycle sampled every 1e-5 s gives 0.1 points, which counts as zero.
TEST_F(LockInWaveTest, ZeroPointsPerCycle) {
  da.sineCycle = 1e-6;
  StimSegmentRecord seg = Segment(0.01);
  EXPECT_FALSE(PgfCheck_LockIn(da, 1e-5, {&seg}, false));
  EXPECT_EQ(Alerts, std::vector<std::string>{"LockIn: zero points per cycle!"});
}

TEST_F(LockInWaveTest, LinkChecks) {
  StimChannelRecord lockIn{};
  lockIn.adcInputKind = static_cast<uint8_t>(AdcInputKind::Computed);
  lockIn.adcChannel = 1;
  StimChannelRecord vmon{}, imon{};
  vmon.vmonFlag = true;
  imon.imonFlag = true;
  imon.linkedChannel = 3;
  LockInLinkCheck check;
  check.extended = true;

  // A link that names no channel.
  EXPECT_FALSE(ValidLockInChannel_LockIn(lockIn, nullptr, nullptr, {}, check));
  ASSERT_EQ(Alerts.size(), 1u);

  // A voltage channel in voltage clamp: refused, or re-linked when fixing.
  Alerts.clear();
  EXPECT_FALSE(ValidLockInChannel_LockIn(lockIn, &vmon, &da, {&vmon, &imon, &da}, check));
  EXPECT_EQ(Alerts, std::vector<std::string>{"The LINK channel of a LockIn trace must point to a current channel!"});
  // With fix set, the link is moved to the current channel's 1-based position in the list (imon,
  // 2), but the check still fails on the missing "use for LockIn" flag.
  check.fix = true;
  Alerts.clear();
  EXPECT_FALSE(ValidLockInChannel_LockIn(lockIn, &vmon, nullptr, {&vmon, &imon, &da}, check));
  EXPECT_EQ(lockIn.linkedChannel, 2);
  EXPECT_EQ(Alerts, std::vector<std::string>{"\"use for LockIn\" is not set in LINK channel of the ADC channel!"});

  // A recorded stimulus outside Manual calibration.
  Alerts.clear();
  check.fix = false;
  // A nonzero lockInCount3 is refused unless check.manual is set.
  da.lockInCount3 = 2;
  EXPECT_FALSE(ValidLockInChannel_LockIn(lockIn, &imon, &da, {}, check));
  EXPECT_EQ(Alerts, std::vector<std::string>{"\"Stimulus trace\" allowed only with manual calibration."});
  check.manual = true;
  // With manual and fix both set, a skip count of 0 is raised to 1 and the link passes.
  da.lockInCount1 = 0;
  check.fix = true;
  EXPECT_TRUE(ValidLockInChannel_LockIn(lockIn, &imon, &da, {}, check));
  EXPECT_EQ(da.lockInCount1, 1);
}

}  // namespace
