/*
 * Drives the limit grammar on single lines placed straight into InLine_Protocol, without a file.
 * It covers the limits each form gives, the order in which labels are found, TAB and '?' handling,
 * and the length limit of a number.
 */
#include <cmath>
#include <string>

#include "amptest/Protocol.h"
#include "amptest/tests/ReportFixture.h"
#include "base/Strings.h"

namespace {

using LimitsGrammar = ReportFixture;

// One table row: the text, the label searched, the factor, the expected result, and the limits
// expected afterwards, whether or not the read succeeded.
struct SpecCase {
  const char* line;
  const char* label;
  double factor;
  bool ok;
  double min;
  double max;
};

// Resets the position and v before each read; the failing cases expect -1e20 and 1e20 where
// nothing was read, so a fresh TestValue holds those bounds.
bool Parse(const char* line, const char* label, double factor, TestValue& v) {
  Assign_Strings(InLine_Protocol, StrRef::FromC(line));
  InPosition_Protocol = 0;
  v = TestValue{};
  return GetMinMax_Protocol(StrRef::FromC(label), v, factor);
}

TEST_F(LimitsGrammar, LimitTextsGiveTheirLimits) {
  // Worked cases: "Offset < -5" takes the magnitude, and "Tau 1E2 / 2e2" gives 100 and 200 times
  // 1e-6. "Gain ? / 3" keeps the lower preset. "Gain 1 * 2" fails on the separator after min is
  // already 1.
  const SpecCase cases[] = {
      {"Gain 1 # 0.01", "Gain", 1, true, 0.99, 1.01},
      {"Offset 0 # 5", "Offset", 0.001, true, -0.005, 0.005},
      {"Noise 0 / 0.2", "Noise", 0.001, true, 0, 0.0002},
      {"Fo 3000 # 10%", "Fo", 1, true, 2700, 3300},
      {"Fo 3000 # 10 %", "Fo", 1, true, 2990, 3010},  // a blank makes it absolute
      {"Offset < 5", "Offset", 0.001, true, -0.005, 0.005},
      {"Offset < -5", "Offset", 0.001, true, -0.005, 0.005},
      {"Gain > 0.5", "Gain", 1, true, 0.5, 1e20},
      {"Gain 1 \xB1 0.01", "Gain", 1, true, 0.99, 1.01},
      {"Gain 1 \xF1 0.01", "Gain", 1, true, 0.99, 1.01},
      {"Fo -100 # 10%", "Fo", 1, true, -110, -90},  // exchanged after the percentage
      {"Gain 2 / 1", "Gain", 1, true, 1, 2},
      {"Tau 1E2 / 2e2", "Tau", 1e-6, true, 1e-4, 2e-4},
      {"Offset -1E-1 / 5", "Offset", 0.001, true, -0.0001, 0.005},
      {"Gain 1 # ?%", "Gain", 1, true, 1, 1e20},  // an unknown percentage keeps both
      {"Gain ? / 3", "Gain", 1, true, -1e20, 3},
      {"Gain 1", "Gain", 1, false, 1, 1e20},                 // a single number
      {"Gain 1 Offset 0 # 5", "Gain", 1, false, 1, 1e20},    // a number, then a label
      {"Gain 1 * 2", "Gain", 1, false, 1, 1e20},
      {"Gain x # 2", "Gain", 1, false, -1e20, 1e20},
      {"Gain", "Gain", 1, false, -1e20, 1e20},
      {"Offset 0 # 5", "Gain", 1, false, -1e20, 1e20},  // label missing
      {"Gain \t1 # 2", "Gain", 1, false, -1e20, 1e20},
  };
  for (const SpecCase& c : cases) {
    TestValue v;
    EXPECT_EQ(Parse(c.line, c.label, c.factor, v), c.ok) << c.line;
    // The tolerance grows with the size of the limit, so 1e20 compares relatively and small limits
    // within 1e-9.
    EXPECT_NEAR(v.min, c.min, 1e-9 * std::max(1.0, std::fabs(c.min))) << c.line;
    EXPECT_NEAR(v.max, c.max, 1e-9 * std::max(1.0, std::fabs(c.max))) << c.line;
  }
}

TEST_F(LimitsGrammar, TabIsRefusedWithTheWarning) {
  TestValue v;
  // A TAB directly after the label is not skipped as a blank, so the parser meets it first.
  EXPECT_FALSE(Parse("Gain\t1 # 2", "Gain", 1, v));
  EXPECT_NE(Notebook_ReportFixture.find("WARNING: TABs are not allowed here! Please uses SPACEs instead."),
            std::string::npos);
}

TEST_F(LimitsGrammar, LabelsAreSearchedFromThePositionInOrder) {
  TestTransfer t;
  Assign_Strings(InLine_Protocol, "Noise 0 / 1 Gain 1 # 0.1 Offset 0 # 2");
  InPosition_Protocol = 0;
  EXPECT_TRUE(GetMinMax_Protocol("Gain", t.gain, 1));
  EXPECT_TRUE(GetMinMax_Protocol("Offset", t.offset, 0.001));
  // "Noise" stands before the position reached.
  EXPECT_FALSE(GetMinMax_Protocol("Noise", t.noise, 0.001));
  // The failed search leaves the position at -1.
  EXPECT_EQ(InPosition_Protocol, -1);
}

TEST_F(LimitsGrammar, QuestionMarkKeepsThePresetOnlyWhenTextFollows) {
  double x = 7;
  Assign_Strings(InLine_Protocol, "  ??? 5");
  InPosition_Protocol = 0;
  // The question marks are skipped and " 5" follows them, so the result is TRUE while x stays 7.
  EXPECT_TRUE(ExtractValue_Protocol(x, 1));
  EXPECT_EQ(x, 7);
  Assign_Strings(InLine_Protocol, "  ?");
  InPosition_Protocol = 0;
  // Nothing follows the mark, so the result is FALSE.
  EXPECT_FALSE(ExtractValue_Protocol(x, 1));
  EXPECT_EQ(x, 7);
}

TEST_F(LimitsGrammar, OverlongNumberIsRefusedWithADiagnosis) {
  const std::string forty(40, '1');
  double x = 0;
  Assign_Strings(InLine_Protocol, StrRef(forty));
  InPosition_Protocol = 0;
  EXPECT_TRUE(ExtractValue_Protocol(x, 1));
  // Forty ones make about 1.111e39, read without a cut or a warning.
  EXPECT_NEAR(x, 1.1111111111111111e39, 1e25);
  EXPECT_EQ(Notebook_ReportFixture.find("WARNING"), std::string::npos);
  // One more digit: refused, not cut to a different number.
  const std::string line = "Gain " + forty + "1 / 2";
  TestValue v;
  EXPECT_FALSE(Parse(line.c_str(), "Gain", 1, v));
  // The number is refused before min is written, so min keeps its preset.
  EXPECT_EQ(v.min, -1e20);
  EXPECT_NE(Notebook_ReportFixture.find("longer than 40 characters"), std::string::npos);
}

}  // namespace
