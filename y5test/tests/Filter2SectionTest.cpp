// The filter-2 section against the emulated board's filter 2: the circuit
// decision finds the board's hidden circuit, and a dead section fails the
// "F2 Response" lines and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "amptest/Protocol.h"
#include "y5/Y5Scale.h"
#include "y5test/Y5TestFilter2.h"
#include "y5test/tests/SectionFixture.h"

namespace {

using y5test::Around;
using y5test::Output;

// The fixture's board can be swapped for another seeded board, and the emulator's hidden truth
// about that board's filter 2 can be read back to check the tester's decision.
class Filter2Section : public y5test::SectionTest {
 protected:
  // Attaches a new emulated board of this seed to the fixture's device, driven from the test DAC's
  // framework output. The assert only returns from Reseed, so the test goes on after a failed
  // attach.
  void Reseed(uint64_t seed) {
    ASSERT_TRUE(AttachYmp5Model_JvtEmu(device_, seed, FrameworkOutput_JVT(std::abs(State_Y5Types.TestDac))));
  }
  // Reads the emulator's truth for board 0: whether its filter 2 is the original circuit.
  bool Original() { return Truth_Ymp5ModelEmu(Ymp5Model_JvtEmu(device_), 0).filter2.original; }
};

TEST_F(Filter2Section, TheDecisionFindsTheBoardsCircuit) {
  // Each seed makes a different board, and the decision must match the truth on both.
  for (const uint64_t seed : {5u, 6u}) {
    Reseed(seed);
    Output().clear();
    // Cleared so the check below shows that Filter2_Y5Tester itself chose the kind: 1 for the
    // original circuit, 2 for the new one.
    Scale_Y5Scale.F2CalibKind = 0;
    double q = 0;
    const bool original = IsF2Orig_Y5Tester(q);
    EXPECT_EQ(original, Original()) << seed << " Q " << q << "\n" << Output();
    // The measured q must lie more than 0.1 from 1, so 1.05 fails and 1.2 passes.
    EXPECT_GT(std::abs(q - 1), 0.1) << seed;
    Y5MainResults main{};
    ASSERT_TRUE(Filter2_Y5Tester(main)) << Output();
    EXPECT_EQ(Scale_Y5Scale.F2CalibKind, Original() ? 1 : 2) << seed;
    EXPECT_NE(Output().find(Original() ? "Is original F2 filter: " : "Is new F2 filter: "), std::string::npos);
  }
}

// Puts limits around this board's own values for the mux source, the offset DAC and every F2
// response's corner and Q, so a healthy rerun against them passes.
void LimitsAround(Y5MainResults& m) {
  for (TestValue* v : {&m.muxSource.gain, &m.muxSource.offset, &m.offsetDac.max, &m.offsetDac.min,
                       &m.offsetDac.offset}) {
    Around(*v);
  }
  for (TestFQ& r : m.f2Response) {
    Around(r.fo);
    Around(r.q);
  }
}

TEST_F(Filter2Section, ADeadSectionFailsOnlyTheResponseLines) {
  Y5MainResults healthy{};
  ASSERT_TRUE(Filter2_Y5Tester(healthy)) << Output();
  LimitsAround(healthy);
  struct Case {
    Ymp5FaultEmu fault;
    bool fails;
  };
  // The None case is the control, which must fail nothing; the dead section must fail only inside
  // the response group.
  for (const Case c : {Case{Ymp5FaultEmu::None, false}, Case{Ymp5FaultEmu::DeadFilter2Section, true}}) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    ASSERT_TRUE(SetYmp5ModelFault_JvtEmu(device_, c.fault));
    Output().clear();
    // Cleared so that the error count below reflects only this run.
    TestErrors_Protocol = 0;
    // Each case starts from the same healthy limits.
    Y5MainResults main = healthy;
    ASSERT_TRUE(Filter2_Y5Tester(main)) << Output();
    const std::string& out = Output();
    const size_t from = out.find("F2 Response");
    const size_t to = out.find("Offset Dac");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    // The output is split at the group titles: text before "F2 Response", the response group
    // itself, and everything from "Offset Dac" on.
    const std::string before = out.substr(0, from), inside = out.substr(from, to - from), after = out.substr(to);
    EXPECT_EQ(before.find("FAILED"), std::string::npos) << out;
    EXPECT_EQ(after.find("FAILED"), std::string::npos) << out;
    EXPECT_EQ(inside.find("FAILED") != std::string::npos, c.fails) << out;
    EXPECT_EQ(TestErrors_Protocol > 0, c.fails) << out;
  }
}

}  // namespace
