// The requests that have the user connect the model circuit or free the
// probe, answered in alerts that the emulated bench follows, and the current
// clamp's tracking test behind the 0.5 GOhm request: it measures as many
// time constants as the limits file asks for, never more than the record's
// six, on the virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "amptest/Protocol.h"
#include "hardware/EmuClock.h"
#include "platform/Responder.h"
#include "shell/Alert.h"
#include "y5/Y5Types.h"
#include "y5test/Y5CCTest.h"
#include "y5test/Y5TestProbe.h"
#include "y5test/tests/ProbeBench.h"

namespace {

using y5test::Output;

using y5test::kAbortItem;
using y5test::kContinueItem;
using y5test::kMiddleItem;

// Which probe a request names: the board on a rack of boards, the position
// on a probe selector, both, or neither; and the model circuit of the model.
TEST(ProbeRequestTexts, TheRequestNamesTheBoardAndTheSelectorPosition) {
  const bool ymp5N = IsYmp5N_Y5Base;
  const int32_t selectors = MaxSelectors_Y5Base;
  const uint8_t kind = AmplKind_Y5Base;
  const Y5State state = State_Y5Types;
  struct Case {
    bool rack;
    int32_t selectors, board, position;
    uint8_t kind;
    const char* text;
  };
  const Case cases[] = {
      {false, 0, 0, 0, 3, "MQ16"},
      {true, 0, 1, 0, 2, "MQ5 (2. amplifier)"},
      {false, 8, 0, 3, 4, "MQ16 (3. probe)"},
      {true, 16, 2, 16, 5, "MQ16 (3. amplifier, 16. probe)"},
  };
  for (const Case& c : cases) {
    IsYmp5N_Y5Base = c.rack;
    MaxSelectors_Y5Base = c.selectors;
    AmplKind_Y5Base = c.kind;
    State_Y5Types.ActiveBoard = static_cast<uint8_t>(c.board);
    State_Y5Types.SelectorPosition = static_cast<uint8_t>(c.position);
    std::string text;
    Append_MQ5_Name_21(text);
    AppendID_23(text);
    EXPECT_EQ(text, c.text);
  }
  IsYmp5N_Y5Base = ymp5N;
  MaxSelectors_Y5Base = selectors;
  AmplKind_Y5Base = kind;
  State_Y5Types = state;
}

TEST(ProbeSwitch, TheGainBandsTellThePositions) {
  struct Case {
    Y5ProbeSwitch position;
    double gain;
    bool holds;
  };
  const Case cases[] = {
      {Y5ProbeSwitch::TenMOhm, 3.0, true},    {Y5ProbeSwitch::TenMOhm, 2.99, false},
      {Y5ProbeSwitch::HalfGOhm, 3.0, false},  {Y5ProbeSwitch::HalfGOhm, 0.05, true},
      {Y5ProbeSwitch::HalfGOhm, 0.049, false}, {Y5ProbeSwitch::Nothing, 0.24, false},
      {Y5ProbeSwitch::Nothing, 0.239, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SwitchGainHolds_Y5TestProbe(c.position, c.gain), c.holds)
        << static_cast<int>(c.position) << " " << c.gain;
  }
}

using ProbeRequests = y5test::ProbeBench;

TEST_F(ProbeRequests, ContinueLeavesTheBenchAsAskedAndAbortRefuses) {
  struct Case {
    bool (*request)();
    int32_t answer;
    bool result;
    Y5ProbeSwitch then;
  };
  const Case cases[] = {
      {Request500MOhmResistor_Y5TestProbe, kContinueItem, true, Y5ProbeSwitch::HalfGOhm},
      {Request10MOhmResistor_Y5TestProbe, kContinueItem, true, Y5ProbeSwitch::TenMOhm},
      {[] { return RequestRemoveAndShield_Y5TestProbe(true, false); }, kContinueItem, true, Y5ProbeSwitch::Nothing},
      {Request10MOhmResistor_Y5TestProbe, kAbortItem, false, Y5ProbeSwitch::Nothing},
  };
  for (const Case& c : cases) {
    PushAnswer_Responder(ModalAnswer{c.answer, {}});
    EXPECT_EQ(c.request(), c.result);
    EXPECT_TRUE(SwitchGainHolds_Y5TestProbe(c.then, MQ5_SwitchGain_Y5TestProbe())) << MQ5_SwitchGain_Y5TestProbe();
  }
}

// A user who leaves the model circuit's switch where it was: the first
// `misplaced` confirmed answers plug `elsewhere` in place of what the alert
// asked for; every answer is recorded with its alert's text.
struct Answered {
  std::string message, button;
};
std::vector<Answered> gAnswered;
int32_t gMisplaced = 0;
const char* gElsewhere = "";

void MisplacingBench(StrRef message, StrRef button) {
  gAnswered.push_back({std::string(message.view()), std::string(button.view())});
  if (gMisplaced > 0) {
    --gMisplaced;
    Answered_EmulatedBench(StrRef::FromC(gElsewhere), button);
    return;
  }
  Answered_EmulatedBench(message, button);
}

constexpr const char* kAt10M = "Please set the switch to the 10 MOhm position:";
constexpr const char* kAt500M = "Please set the switch to the 0.5 GOhm position:";

// A failed switch check shows the reason and asks again until the switch is
// where the request wants it; Cancel, once offered, accepts the switch as it
// is; and nobody there to answer refuses after the first repeat instead of
// asking for ever.
TEST_F(ProbeRequests, AFailedSwitchCheckAsksAgainWithTheReason) {
  InstallAnsweredProc_Alert(MisplacingBench);
  const std::string lf2 = std::string(LF_Alert) + LF_Alert;
  const std::string again10M = "The switch does not seem to be in the 10 MOhm position." + lf2 + kAt10M;
  const std::string again500M = "The switch does not seem to be in the 0.5 GOhm position." + lf2 + kAt500M;
  const std::string againFree = "Something seems to be connected to the probe input. " + lf2 +
                                "Please remove anything from the probe and shield the probe input";
  struct Case {
    const char* name;
    bool (*request)();
    const char* elsewhere;
    int32_t misplaced;
    std::vector<int32_t> answers;  // pushed; the rest are the defaults
    bool result;
    const std::string* again;      // the second alert's text
    Y5ProbeSwitch then;
  };
  const Case cases[] = {
      {"10 MOhm", Request10MOhmResistor_Y5TestProbe, kAt500M, 1, {kContinueItem, kContinueItem}, true, &again10M,
       Y5ProbeSwitch::TenMOhm},
      {"0.5 GOhm", Request500MOhmResistor_Y5TestProbe, kAt10M, 1, {kContinueItem, kContinueItem}, true, &again500M,
       Y5ProbeSwitch::HalfGOhm},
      {"free", [] { return RequestRemoveAndShield_Y5TestProbe(false, false); }, kAt10M, 1,
       {kContinueItem, kContinueItem}, true, &againFree, Y5ProbeSwitch::Nothing},
      {"cancel", [] { return DoRequest10MOhmResistor_24(true); }, kAt500M, 1, {kContinueItem, kMiddleItem}, true,
       &again10M, Y5ProbeSwitch::HalfGOhm},
      {"nobody", Request10MOhmResistor_Y5TestProbe, kAt500M, 2, {kContinueItem}, false, &again10M,
       Y5ProbeSwitch::HalfGOhm},
      {"abort", Request500MOhmResistor_Y5TestProbe, kAt10M, 1, {kContinueItem, kAbortItem}, false, &again500M,
       Y5ProbeSwitch::TenMOhm},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gAnswered.clear();
    gMisplaced = c.misplaced;
    gElsewhere = c.elsewhere;
    for (const int32_t answer : c.answers) PushAnswer_Responder(ModalAnswer{answer, {}});
    EXPECT_EQ(c.request(), c.result);
    EXPECT_EQ(PendingAnswers_Responder(), 0u);
    ASSERT_EQ(gAnswered.size(), 2u);
    EXPECT_EQ(gAnswered[1].message, *c.again);
    EXPECT_TRUE(SwitchGainHolds_Y5TestProbe(c.then, MQ5_SwitchGain_Y5TestProbe())) << MQ5_SwitchGain_Y5TestProbe();
  }
  InstallAnsweredProc_Alert(Answered_EmulatedBench);
}

TEST_F(ProbeRequests, TheTrackingTestMeasuresAtMostSixTimeConstants) {
  HardwareVersion_Y5Base = static_cast<uint16_t>(version_ | 0x0100);
  const char* const labels[6] = {"TauOff:", "Tau1:", "Tau3:", "Tau10:", "Tau30:", "Tau100:"};
  struct Case {
    uint8_t trackMax;
    int32_t measured;
  };
  for (const Case c : {Case{2, 3}, Case{200, 6}}) {
    SCOPED_TRACE(static_cast<int>(c.trackMax));
    Output().clear();
    Y5MainResults m{};
    m.ccTrackMax = c.trackMax;
    for (TestValue& v : m.ccTracking) v.value = -99;
    PushAnswer_Responder(ModalAnswer{kContinueItem, {}});
    const int64_t start = Now_EmuClock();
    ASSERT_TRUE(CCTrack_Y5CCTest(m)) << Output();
    for (int32_t i = 0; i < 6; ++i) {
      EXPECT_EQ(Output().find(labels[i]) != std::string::npos, i < c.measured) << labels[i] << "\n" << Output();
      EXPECT_EQ(m.ccTracking[i].value != -99, i < c.measured) << i;
    }
    EXPECT_EQ(m.ccTrackMax, c.trackMax);
    // Two seconds of settling a step, and each waits out its time limit.
    EXPECT_GE(static_cast<double>(Now_EmuClock() - start) * 1e-9, 2.0 * c.measured + 2);
  }
}

TEST_F(ProbeRequests, BoardsWithoutTheTrueCurrentClampHaveNoTrackingTest) {
  HardwareVersion_Y5Base = static_cast<uint16_t>(version_ & ~0x0100);
  Y5MainResults m{};
  ASSERT_TRUE(CCTrack_Y5CCTest(m));
  EXPECT_EQ(Output().find("CCTracking"), std::string::npos);
}

}  // namespace
