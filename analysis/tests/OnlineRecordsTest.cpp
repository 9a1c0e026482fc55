/*
 * Tests the online-analysis records: how new methods are named, the defaults of root, method,
 * graph, axis and entry records, and how FillDefaultFunction_OnlineProcs and
 * CheckFunction_OnlineProcs set and repair a function record by its kind. The OnlineFill helpers
 * are checked for short names, units, type names and groups. Tests change the globals
 * Settings_Setup and ProgramKind_StimBase in place under the shared AnalysisTest fixture.
 */
#include "analysis/OnlineFill.h"
#include "analysis/OnlineProcs.h"
#include "analysis/tests/AnalysisTestSupport.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

#include <cstring>

namespace {

using RecordsTest = AnalysisTest;

TEST_F(RecordsTest, NewMethodsAreNamedByTheirCountOrUnnamedInAssignedMode) {
  MakePool(1);
  ASSERT_TRUE(AllocateOnline_93());
  ASSERT_TRUE(AllocateOnline_93());
  // One pooled method plus two allocations makes three, and each new method is named by that
  // count, so the third is Def-3.
  EXPECT_STREQ(Method(1).name, "Def-1");
  EXPECT_STREQ(Method(3).name, "Def-3");
  // In the assigned auto-stim control mode a new method is not numbered: the fourth comes out
  // unnamed instead of Def-4.
  Settings_Setup.OnlineControl = int8_t(OnlineControlMode::AutoStimControlAssigned);
  ASSERT_TRUE(AllocateOnline_93());
  EXPECT_STREQ(Method(4).name, "unnamed");
}

TEST_F(RecordsTest, MethodAndRootDefaults) {
  MakePool(1);
  const AnalysisRootRecord& root = *OnlineRoot_OnlineBase;
  EXPECT_EQ(root.version, 11);
  EXPECT_FALSE(root.windowsValid);
  const AnalysisMethodRecord& m = Method(1);
  EXPECT_FALSE(m.sharedX1 || m.sharedX2 || m.expanded);
  // Default entry colours in 16-bit components: red, blue, green, black.
  const RGBColor colors[4] = {{65535, 0, 0}, {0, 0, 65535}, {0, 65535, 0}, {0, 0, 0}};
  for (const AnalysisGraphRecord& g : m.graphs) {
    EXPECT_EQ(g.active, 0);
    EXPECT_TRUE(g.overlay && g.overlaySweeps);
    for (const AxisScalingRecord* a : {&g.xScaling, &g.yScaling}) {
      EXPECT_EQ(a->min, 0.0);
      EXPECT_EQ(a->max, 1.0);
      EXPECT_EQ(a->lastFixedMax, 1.0);
      EXPECT_EQ(a->gridFactor, 1.0);
      EXPECT_EQ(a->reserved, 1);
      EXPECT_EQ(a->ticCount, 3);
      EXPECT_EQ(a->mode, uint8_t(AxisScalingMode::AutoAfterSweep));
      EXPECT_TRUE(a->grid && a->niceValues && a->labels);
      EXPECT_FALSE(a->zeroLine || a->omitUnit || a->centered || a->includeZero);
      EXPECT_EQ(a->niceTicCount, 5);
    }
    for (int32_t e = 0; e < 4; ++e) {
      EXPECT_EQ(g.entries[e].color, colors[e]);
      EXPECT_EQ(g.entries[e].marker, uint8_t(GraphMarkerKind::Diamond));
      EXPECT_EQ(g.entries[e].markerSize, 3);
      EXPECT_TRUE(g.entries[e].connect && g.entries[e].traceColor);
      EXPECT_FALSE(g.entries[e].active);
    }
  }
}

struct KindDefaults {
  int32_t kind;
  int16_t rightOperand;
  bool doFit;
  uint8_t cursorMode;
};

TEST_F(RecordsTest, FunctionDefaultsFollowTheKind) {
  const KindDefaults table[] = {
      {7, 1, true, 0},   {11, 0, true, 0},  {13, 0, true, 0},  {25, 1, false, 1}, {39, 1, false, 1},
      {47, 1, false, 1}, {48, 1, true, 0},  {53, 0, true, 0},  {70, 1, false, 1}, {78, 1, false, 1},
      {105, 0, true, 0}, {29, 1, true, 0},  {104, 0, true, 0}, {50, 1, true, 0},
  };
  AnalysisFunctionRecord f{};
  for (const KindDefaults& k : table) {
    // The 0x55 fill makes each check below prove that the fill wrote the field rather than leaving
    // it at zero.
    std::memset(&f, 0x55, sizeof f);
    FillDefaultFunction_OnlineProcs(&f, k.kind);
    SCOPED_TRACE(k.kind);
    EXPECT_EQ(f.kind, k.kind);
    EXPECT_EQ(f.rightOperand, k.rightOperand);
    EXPECT_EQ(f.doFit, k.doFit);
    EXPECT_EQ(f.cursorMode, k.cursorMode);
    EXPECT_EQ(f.leftOperand, 1);
    EXPECT_EQ(f.yTrace, 1);
    EXPECT_EQ(f.leftBound, 0.0);
    EXPECT_EQ(f.rightBound, 1.0);
    EXPECT_TRUE(f.toNotebook);
    EXPECT_EQ(f.name[0], '\0');
    EXPECT_EQ(f.resultTime, 0.0);
  }
}

TEST_F(RecordsTest, ChangingTheKindKeepsAUnitTheNewKindDoesNotDefine) {
  AnalysisFunctionRecord f{};
  FillDefaultFunction_OnlineProcs(&f, 8);
  std::strcpy(f.unit, "A");
  std::strcpy(f.name, "Peak");
  // Kind 39 has no default unit, so the A from kind 8 stays, while the name is cleared and the
  // label becomes Trace.
  FillDefaultFunction_OnlineProcs(&f, 39);
  EXPECT_FALSE(f.doFit);
  EXPECT_EQ(f.cursorMode, 1);
  EXPECT_STREQ(f.name, "");
  EXPECT_STREQ(f.unit, "A");
  EXPECT_STREQ(f.label, "Trace");
  // Kind 1 defines the unit s, which replaces the kept A.
  FillDefaultFunction_OnlineProcs(&f, 1);
  EXPECT_STREQ(f.unit, "s");
}

TEST_F(RecordsTest, ActionPotentialKindsForceTheirConstantAndOffsets) {
  AnalysisFunctionRecord f{};
  f.kind = 88;
  f.constant = 0.7;
  f.xSegOffset = 3;
  f.ySegOffset = -2;
  // Kind 88 forces constant 0.2 and zero segment offsets whatever they held before.
  CheckFunction_OnlineProcs(&f);
  EXPECT_EQ(f.constant, 0.2);
  EXPECT_EQ(f.xSegOffset, 0);
  EXPECT_EQ(f.ySegOffset, 0);
}

struct OperandCase {
  int32_t kind;
  int16_t left, right;
  int16_t wantLeft, wantRight;
};

TEST_F(RecordsTest, NegativeOperandsAreRepairedWhereTheKindNamesFunctions) {
  // Repairs depend on the kind: 29 turns both negatives into 1, 53 and 103 turn a negative right
  // operand into 0, 33 repairs only the left one, and 8 keeps -2 and -5 as they are.
  const OperandCase table[] = {
      {53, 1, -1, 1, 0}, {29, -3, -1, 1, 1}, {70, -2, 1, 1, 1}, {8, -2, -5, -2, -5}, {33, -1, -4, 1, -4},
      {103, 1, -7, 1, 0},
  };
  for (const OperandCase& c : table) {
    AnalysisFunctionRecord f{};
    f.kind = uint8_t(c.kind);
    f.leftOperand = c.left;
    f.rightOperand = c.right;
    CheckFunction_OnlineProcs(&f);
    EXPECT_EQ(f.leftOperand, c.wantLeft) << c.kind;
    EXPECT_EQ(f.rightOperand, c.wantRight) << c.kind;
  }
  // All three calls accept a null record; the test only requires that they return.
  CheckOperands_OnlineProcs(nullptr);
  CheckFunction_OnlineProcs(nullptr);
  FillDefaultFunction_OnlineProcs(nullptr, 7);
}

TEST_F(RecordsTest, VisibleFunctionsEndAtTheFirstCopy) {
  MakePool(3);
  Settings_Setup.MultiChannels = 2;
  // Three methods expanded for two channels give six entries; only the three before the first copy
  // are visible while MultiChannels is 2.
  Expand_OnlineProcs();
  ASSERT_EQ(Entries_Tree(OnlineMethod_OnlineBase), 6);
  EXPECT_EQ(GetVisibleFunctions_67(OnlineMethod_OnlineBase), 3);
  Settings_Setup.MultiChannels = 1;
  EXPECT_EQ(GetVisibleFunctions_67(OnlineMethod_OnlineBase), 6);
}

struct NameCase {
  int32_t kind;
  int16_t left, right;
  const char* equation;
  const char* shortName;
};

TEST_F(RecordsTest, ShortNamesCarryOperandsAndEquations) {
  // Operands show as a and b with their numbers, e.g. kind 29 with 1 and 2 gives a1+b2; a
  // non-empty equation is quoted in place of the name, an empty one falls back to Math-Eq or
  // Trace-Eq. The 40-character equation is cut to 31 characters, the quote plus 30, with no
  // closing quote.
  const NameCase table[] = {
      {33, 1, 4, "", "abs(a4)"},        {36, 1, 2, "", "1/a2"},           {29, 1, 2, "", "a1+b2"},
      {65, 3, 7, "", "a3_in_b7"},       {74, 1, 5, "", "1/atan(a5)"},     {78, 1, 1, "TR[1]*2", "\"TR[1]*2\""},
      {27, 1, 1, "", "Math-Eq"},        {78, 1, 1, "", "Trace-Eq"},       {8, 1, 1, "", "Max"},
      {69, 1, 1, "", ""},               {116, 1, 1, "", ""},              {255, 1, 1, "", ""},
      {27, 1, 1, "a123456789012345678901234567890123456789", "\"a12345678901234567890123456789"},
  };
  for (const NameCase& c : table) {
    AnalysisFunctionRecord f{};
    f.kind = uint8_t(c.kind);
    f.leftOperand = c.left;
    f.rightOperand = c.right;
    std::strcpy(f.equation, c.equation);
    EXPECT_EQ(ShortName_OnlineFill(f), c.shortName) << c.kind;
  }
}

TEST_F(RecordsTest, KindTableUnitsTypeNamesAndRunModeVariants) {
  // Kinds 18 and 67 have one-byte units; kind 39 has none.
  EXPECT_EQ(DefaultUnit_OnlineFill(18), "\xBD");
  EXPECT_EQ(DefaultUnit_OnlineFill(67), "\xA1");
  EXPECT_EQ(DefaultUnit_OnlineFill(6), "V/s");
  EXPECT_EQ(DefaultUnit_OnlineFill(39), "");
  EXPECT_EQ(TypeName_OnlineFill(14), "Peak_t");
  EXPECT_EQ(Group_OnlineFill(95), "AP Analysis");
  EXPECT_EQ(Group_OnlineFill(69), "");
  // Kind 108 takes its type name from the name of UserParam[2].
  std::strcpy(Settings_Setup.UserParam[2].name, "Pressure");
  EXPECT_EQ(TypeName_OnlineFill(108), "Pressure");
  AnalysisFunctionRecord f{};
  f.kind = 55;
  // Short names of kinds 55, 17, 72, 66 and 63 follow ProgramKind_StimBase, e.g. kind 63 reads
  // Solution under 4 and Ext-Sol under 3.
  ProgramKind_StimBase = 2;
  EXPECT_EQ(ShortName_OnlineFill(f), "OCP");
  f.kind = 17;
  EXPECT_EQ(ShortName_OnlineFill(f), "spare");
  f.kind = 72;
  EXPECT_EQ(ShortName_OnlineFill(f), "SolVal");
  f.kind = 66;
  EXPECT_EQ(TypeName_OnlineFill(66), "Zero Crossing");
  ProgramKind_StimBase = 1;
  EXPECT_EQ(ShortName_OnlineFill(f), "Reversal");
  f.kind = 63;
  ProgramKind_StimBase = 4;
  EXPECT_EQ(ShortName_OnlineFill(f), "Solution");
  ProgramKind_StimBase = 3;
  EXPECT_EQ(ShortName_OnlineFill(f), "Ext-Sol");
  // Reset so later tests see ProgramKind_StimBase at 0.
  ProgramKind_StimBase = 0;
}

TEST_F(RecordsTest, AUserNameIsTheLabelWhateverTheKind) {
  AnalysisFunctionRecord f{};
  f.kind = 29;
  std::strcpy(f.name, "Sum");
  std::strcpy(f.unit, "pA");
  // A user name becomes the label whatever the kind, and the unit pA is kept.
  FunctionName_OnlineFill(f);
  EXPECT_STREQ(f.label, "Sum");
  EXPECT_STREQ(f.unit, "pA");
}

}  // namespace
