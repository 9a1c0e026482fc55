// The digital-line tests on the emulated interface's loop-back: healthy
// wiring, a crossed and a stuck bit, the read-back plug's decoding, and the
// refusal while the interface is closed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interface/JVT.h"
#include "interface/JVTState.h"
#include "y5/Y5Types.h"
#include "y5test/Y5TestExternal.h"
#include "y5test/tests/SectionFixture.h"

namespace {

using y5test::Output;

TEST(DigitalReadBack, VoltagesDecodeToTheirBits) {
  struct Case {
    double volts, v0;
    int32_t bit;
  };
  const Case cases[] = {{7.2, 8.0, 0}, {4.4, 8.0, 7}, {8.0 * 3 / 20, 8.0, 15}, {8.0 * 2 / 20, 8.0, -1},
                        {8.0, 8.0, -1}, {7.0 * 18 / 20, 7.0, 0}};
  for (const Case& c : cases) EXPECT_EQ(ReadBackBit_Y5TestExternal(c.volts, c.v0), c.bit) << c.volts;
}

class DigitalIO : public y5test::SectionTest {
 protected:
  // The lines of the output that start with `prefix`.
  static std::vector<std::string> Lines(const std::string& prefix) {
    std::vector<std::string> lines;
    size_t at = 0;
    const std::string& out = Output();
    while ((at = out.find(prefix, at)) != std::string::npos) {
      const size_t end = out.find(" - ", at);
      lines.push_back(out.substr(at, end == std::string::npos ? std::string::npos : end - at));
      at += prefix.size();
    }
    return lines;
  }
};

TEST_F(DigitalIO, TheLoopBackNamesEachWrongBit) {
  struct Case {
    const char* name;
    JvtEmuDigitalWiring wiring;
    std::vector<std::string> bitLines;
    bool cleared;  // "Not all bits cleared"
    bool set;      // "Not all bits set"
  };
  const Case cases[] = {
      {"healthy", {}, {}, false, false},
      {"crossed 3 to 4",
       {3, 4, -1},
       {"out-bit  3  not connected to its in-bit", "out-bit  3  connected to in-bit  4"},
       false,
       true},
      {"stuck 5",
       {-1, -1, 5},
       {"out-bit  0  connected to in-bit  5", "out-bit  1  connected to in-bit  5",
        "out-bit  2  connected to in-bit  5", "out-bit  3  connected to in-bit  5",
        "out-bit  4  connected to in-bit  5", "out-bit  6  connected to in-bit  5",
        "out-bit  7  connected to in-bit  5"},
       true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(SetDigitalWiring_JvtEmu(device_, c.wiring));
    Output().clear();
    const bool ok = DigitalBits_Y5TestExternal(7, false, false);
    EXPECT_EQ(ok, c.bitLines.empty() && !c.cleared && !c.set);
    EXPECT_EQ(Lines("out-bit "), c.bitLines) << Output();
    EXPECT_EQ(Output().find("Not all bits cleared") != std::string::npos, c.cleared) << Output();
    EXPECT_EQ(Output().find("Not all bits set") != std::string::npos, c.set) << Output();
    EXPECT_NE(Output().find(ok ? "User digital port -> User digital port is OK. "
                               : "User digital port -> User digital port is NOT ok. "),
              std::string::npos)
        << Output();
  }
}

TEST_F(DigitalIO, ASingleYmp16WithoutATriggerInterfaceRunsTheLoopBackAlone) {
  AmplKind_Y5Base = 3;
  Y5MainResults main{};
  EXPECT_TRUE(DigitalIO_Y5TestExternal(main)) << Output();
  EXPECT_EQ(main.digitalIO.performed, 1);
  EXPECT_EQ(main.digitalIO.passed, 1);
  EXPECT_EQ(Output().find("latching"), std::string::npos) << Output();
  ASSERT_TRUE(SetDigitalWiring_JvtEmu(device_, {3, 4, -1}));
  EXPECT_FALSE(DigitalIO_Y5TestExternal(main));
  EXPECT_EQ(main.digitalIO.passed, 0);
}

TEST_F(DigitalIO, WithoutTheTriggerInterfaceItsTestSaysSo) {
  EXPECT_FALSE(TestTLK19_Y5TestExternal());
  EXPECT_NE(Output().find("TLK19 NOT detected: OUT-bit 15 did not toggle IN-bit 14. "), std::string::npos);
}

TEST_F(DigitalIO, EveryTestRefusesWhileTheInterfaceIsClosed) {
  Close_JVT();
  ASSERT_EQ(Status_JVT(), InterfaceState::Closed);
  Y5MainResults main{};
  main.digitalIO.passed = 1;
  EXPECT_FALSE(DigitalBits_Y5TestExternal(7, false, false));
  EXPECT_FALSE(TestTLK19_Y5TestExternal());
  EXPECT_FALSE(DigitalIO_Y5TestExternal(main));
  EXPECT_EQ(main.digitalIO.passed, 0);
  DigitalIOAnalog_Y5TestExternal(main);
  EXPECT_EQ(main.digitalIO.passed, 0);
  // Only the refusals: no bit is blamed for a closed interface.
  EXPECT_EQ(Output().find("out-bit"), std::string::npos) << Output();
  EXPECT_EQ(Output().find("Not all bits"), std::string::npos) << Output();
  EXPECT_EQ(Output().find("VoltNoBit"), std::string::npos) << Output();
  EXPECT_NE(Output().find("Digital I/O test: the interface is not open."), std::string::npos) << Output();
}

// Bit 15 latches the lines of a TLK19 and of a YMP5/N rack: output changes
// without it must not reach them, and the value it was set with must stay.
// A latch that does not hold fails every line it should hold.
TEST_F(DigitalIO, TheLatchingTestsPassOnAHoldingLatchAndNameEachLineOfAFailingOne) {
  struct Case {
    const char* what;
    bool tlk19;
    uint16_t latchLines;  // 0: the latch holds nothing
    int32_t failedLines;
  };
  const Case cases[] = {
      // The TLK19 stays on the interface once attached: the rack's cases first.
      {"YMP5/N rack", false, 0x00FF, 0},
      {"YMP5/N rack with a dead latch", false, 0, 8},
      {"TLK19", true, 0x3FFF, 0},
      {"TLK19 with a dead latch", true, 0, 14},
  };
  const int32_t boards = FirstRackBoards_Y5Base;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Output().clear();
    if (c.tlk19) ASSERT_TRUE(AttachTlk19_JvtEmu(device_, 8, 16));
    ASSERT_TRUE(AttachBit15Latch_JvtEmu(device_, 8, c.latchLines));
    AmplKind_Y5Base = 2;
    FirstRackBoards_Y5Base = c.tlk19 ? 1 : 2;
    Y5MainResults main{};
    const bool ok = DigitalIO_Y5TestExternal(main);
    FirstRackBoards_Y5Base = boards;
    EXPECT_EQ(ok, c.failedLines == 0) << Output();
    EXPECT_EQ(main.digitalIO.passed, ok ? 1 : 0);
    EXPECT_NE(Output().find(c.tlk19 ? "TLK19 - testing digital I/O latching: "
                                    : "YMP5/N - testing digital I/O latching: "),
              std::string::npos)
        << Output();
    EXPECT_EQ(Lines("out-bit ").size(), static_cast<size_t>(c.failedLines)) << Output();
    EXPECT_EQ(Output().find("  digital I/O is OK - bit 15 is latching. ") != std::string::npos, ok) << Output();
    // The loop-back before it passed: only the latching blamed the lines.
    EXPECT_NE(Output().find("User digital port -> User digital port is OK. "), std::string::npos) << Output();
  }
}

// The read-back plug turns output bit k into V0 (18 - k) / 20 on input 0,
// or input 6 with several boards, where a JVT21's latched lines must not
// follow outputs written while bit 15 stays set.
TEST_F(DigitalIO, TheAnalogReadBackDecodesEachBitAndTellsALowSupplyAndAnUnlatchedLine) {
  struct Case {
    const char* what;
    double v0;
    bool multiBoard;
    uint16_t latchLines;
    std::vector<std::string> failures;
  };
  const Case cases[] = {
      {"one board", 8.0, false, 0, {}},
      {"low supply", 6.9, false, 0, {"VoltNoBit = 6.900V; should be >= 7.000V."}},
      {"YMP5/N rack", 8.0, true, 0x00FF, {}},
      {"YMP5/N rack without its latch", 8.0, true, 0,
       {"out-bit  0 -> bit  0, not latched ", "out-bit  1 -> bit  1, not latched ",
        "out-bit  2 -> bit  2, not latched ", "out-bit  3 -> bit  3, not latched ",
        "out-bit  4 -> bit  4, not latched ", "out-bit  5 -> bit  5, not latched ",
        "out-bit  6 -> bit  6, not latched ", "out-bit  7 -> bit  7, not latched "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Output().clear();
    const int32_t adc = c.multiBoard ? 6 : 0;
    ASSERT_TRUE(AttachBit15Latch_JvtEmu(device_, 8, c.latchLines));
    ASSERT_TRUE(PlugDigitalReadBack_JvtEmu(device_, FrameworkInput_JVT(adc), c.v0));
    Y5MainResults main{};
    main.multiBoard = c.multiBoard;
    const uint8_t interface = ADBoard_Y5Base;
    ADBoard_Y5Base = 0;  // the JVT21, whose one word the rack shares
    DigitalIOAnalog_Y5TestExternal(main);
    ADBoard_Y5Base = interface;
    ASSERT_TRUE(PlugDigitalReadBack_JvtEmu(device_, -1, 0));
    EXPECT_EQ(main.digitalIO.performed, 1);
    EXPECT_EQ(main.digitalIO.passed, c.failures.empty() ? 1 : 0) << Output();
    for (const std::string& line : c.failures) EXPECT_NE(Output().find(line), std::string::npos) << line << Output();
    EXPECT_EQ(Lines("out-bit ").size(), c.failures.size() - (c.v0 < 7 ? 1 : 0)) << Output();
    const std::string ok = "DigitalOut[0..7] to AD[" + std::to_string(adc) + "] is OK. ";
    EXPECT_EQ(Output().find(ok) != std::string::npos, c.failures.empty()) << Output();
  }
}

}  // namespace
