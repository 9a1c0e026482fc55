/*
 * Tests how IF and ELSIF condition lines are read and written. The cases cover the round trip of
 * every condition form, the source, channel and operator codes that reading stores, text
 * conditions, quoting in Break dialogs, and when a tolerance is written. A condition is held in a
 * ConditionPayload with a left operand, an operator, and a right side that is either a constant
 * IfValue with IfTolerance or another source. Events made with FillDefaultEvent_ProtProcs at index
 * 14 are IF conditions, and the tests edit their payload directly before writing.
 */
#include "protocol/ProtPayload.h"
#include "protocol/ProtProcs.h"
#include "protocol/tests/LineSettings.h"

#include <cstring>

namespace {

using ProtLinesCondition = LineSettings;

}  // namespace

TEST_F(ProtLinesCondition, ConditionsWriteBackAsRead) {
  // Numbers are given in the written form, such as " 2.0000" or "500.00m", because each line must
  // be reproduced character for character.
  const char* cases[] = {
      ": AD-1 >  2.0000",
      ": ABS( AD-2 ) <  3.0000",
      ": ABS( Value-1 ) > Analysis-2",
      ": Value-3 = Value-5 +/- 500.00m",
      ": Dig-2 = Value-1",
      ": Dig-2 <>  1.0000",
      ": C-slow >  10.000p",
      ": Icon \"Osci.Gain\" MOD  2.0000",
      ": RepeatCount = SweepCount",
      ": SweepCount invalid",
      ": LastSweep",
      ": Aborted",
      ": SelectionFailed",
      ": Overflow",
      ": TRUE",
      ": FALSE",
      ": Key = none",
      ": Key = \"a\"",
      ": Break \"Go on?\" \"Stop\" \"Next\"",
      ": SeriesName contains not \"IV\"",
      ": BatchComm contains \"done\"",
      ": SerialComm contains \"\"",
  };
  // Every form must read without error, write back identically, and add nothing to the notebook.
  for (const char* items : cases) {
    const std::string line = Frame("IF") + items;
    Notebook_ProtTest.clear();
    bool ok = false;
    ProtocolEventRecord& e = Read(line, &ok);
    EXPECT_TRUE(ok) << line;
    EXPECT_EQ(Write(e), line);
    EXPECT_TRUE(Notebook_ProtTest.empty()) << line;
  }
}

TEST_F(ProtLinesCondition, OperandsAndComparisons) {
  // The codes seen here: AD is source 0, Dig 1, Online 3, Value 4, and a constant right side is 5.
  // The operators are > 0, < 3, = 4 and <> 5.
  const struct {
    const char* items;
    int left, leftChannel, op, right, rightChannel;
    double value, tolerance;
  } cases[] = {
      {": AD-1 > 2", 0, 1, 0, 5, 0, 2.0, 0.0},
      {": ABS(AD-2) < 3", 0, 2, 3, 5, 0, 3.0, 0.0},
      {": Value-3 = Value-5 +/- 0.5", 4, 2, 4, 4, 4, 0.0, 0.5},
      {": Dig-2 HIGH", 1, 2, 4, 5, 0, 1.0, 0.0},
      {": Dig-3 LOW", 1, 3, 4, 5, 0, 0.0, 0.0},
      {": Online-4 <> 1m", 3, 3, 5, 5, 0, 0.001, 0.0},
      {": AD-1 > x", 0, 1, 0, 0, 0, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    const ConditionPayload& p = As_ProtPayload<ConditionPayload>(Read(Frame("ELSIF") + c.items));
    EXPECT_EQ(p.IfLeftSource, c.left) << c.items;
    EXPECT_EQ(p.IfLeftChannel, c.leftChannel) << c.items;
    EXPECT_EQ(p.IfOperator, c.op) << c.items;
    EXPECT_EQ(p.IfRightSource, c.right) << c.items;
    EXPECT_EQ(p.IfRightChannel, c.rightChannel) << c.items;
    EXPECT_DOUBLE_EQ(p.IfValue, c.value) << c.items;
    EXPECT_DOUBLE_EQ(p.IfTolerance, c.tolerance) << c.items;
  }
  // HIGH has no written form of its own: it is kept as "= 1", so it comes back as a comparison.
  ProtocolEventRecord& dig = Read(Frame("IF") + ": Dig-2 HIGH");
  EXPECT_EQ(Write(dig), Frame("IF") + ": Dig-2 =  1.0000");
}

// "contains not" sets operator 1, and SeriesName without a test keeps operator 0 and an empty
// text.
TEST_F(ProtLinesCondition, TextTests) {
  const ConditionPayload& contains = As_ProtPayload<ConditionPayload>(Read(Frame("IF") + ": SeriesName contains not \"IV\""));
  EXPECT_EQ(contains.IfLeftSource, 15);
  EXPECT_EQ(contains.IfOperator, 1);
  EXPECT_STREQ(contains.IfText, "IV");
  const ConditionPayload& alone = As_ProtPayload<ConditionPayload>(Read(Frame("IF") + ": SeriesName"));
  EXPECT_EQ(alone.IfLeftSource, 15);
  EXPECT_EQ(alone.IfOperator, 0);
  EXPECT_STREQ(alone.IfText, "");
}

// Left source 12 writes the Break dialog with its three texts. Double quotes inside any of the
// texts are written as single quotes, and they read back that way.
TEST_F(ProtLinesCondition, BreakDialogTextsTurnTheirQuotesSingle) {
  ProtocolEventRecord e{};
  ASSERT_TRUE(FillDefaultEvent_ProtProcs(e, 14, 0));
  ConditionPayload& p = As_ProtPayload<ConditionPayload>(e);
  EXPECT_STREQ(p.IfBreakText, "Break");
  EXPECT_EQ(p.IfRightSource, 5);
  p.IfLeftSource = 12;
  std::strcpy(p.IfText, "say \"stop\"");
  std::strcpy(p.IfBreakText, "\"No\"");
  std::strcpy(p.IfContinueText, "Yes");
  const std::string line = Write(e);
  EXPECT_EQ(line, Frame("IF") + ": Break \"say 'stop'\" \"'No'\" \"Yes\"");
  const ConditionPayload& back = As_ProtPayload<ConditionPayload>(Read(line));
  EXPECT_STREQ(back.IfText, "say 'stop'");
  EXPECT_STREQ(back.IfBreakText, "'No'");
  EXPECT_STREQ(back.IfContinueText, "Yes");

  Notebook_ProtTest.clear();
  // With only two quoted texts, the title takes everything from its first quote to its last, the
  // break text keeps its default, and a warning is logged.
  const ConditionPayload& odd = As_ProtPayload<ConditionPayload>(Read(Frame("IF") + ": Break \"a\" \"b\""));
  EXPECT_STREQ(odd.IfText, "a\" \"b");
  EXPECT_STREQ(odd.IfBreakText, "Break");
  EXPECT_EQ(Notebook_ProtTest, std::vector<std::string>{"Protocol Event Warning: Title text must not contain double quotes."});
}

// The tolerance is written only when it is nonzero and the right side is a constant. Once the
// right side is Dig-0, neither the value nor the tolerance is written.
TEST_F(ProtLinesCondition, ToleranceIsWrittenOnlyWhereItCounts) {
  ProtocolEventRecord e{};
  ASSERT_TRUE(FillDefaultEvent_ProtProcs(e, 14, 0));
  ConditionPayload& p = As_ProtPayload<ConditionPayload>(e);
  p.IfOperator = 4;
  p.IfValue = 1.0;
  EXPECT_EQ(Write(e), Frame("IF") + ": AD-0 =  1.0000");
  p.IfTolerance = 0.5;
  EXPECT_EQ(Write(e), Frame("IF") + ": AD-0 =  1.0000 +/- 500.00m");
  p.IfRightSource = 1;
  EXPECT_EQ(Write(e), Frame("IF") + ": AD-0 = Dig-0");
}
