// The digital-line tests on the emulated interface's loop-back: healthy
// wiring, a crossed and a stuck bit, the read-back plug's decoding, and the
// refusal while the interface is closed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interface/JVT.h"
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

}  // namespace
