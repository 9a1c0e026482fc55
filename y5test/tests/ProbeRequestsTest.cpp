// The requests that have the user connect the model circuit or free the
// probe, answered in alerts that the emulated bench follows, and the current
// clamp's tracking test behind the 0.5 GOhm request: it measures as many
// time constants as the limits file asks for, never more than the record's
// six, on the virtual clock.
#include <gtest/gtest.h>

#include <string>

#include "amptest/Protocol.h"
#include "hardware/EmuClock.h"
#include "platform/Responder.h"
#include "y5/Y5Types.h"
#include "y5test/Y5CCTest.h"
#include "y5test/Y5TestProbe.h"
#include "y5test/tests/ProbeBench.h"

namespace {

using y5test::Output;

using y5test::kAbortItem;
using y5test::kContinueItem;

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
