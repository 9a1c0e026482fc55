#include "analysis/OnlineProcs.h"
#include "analysis/tests/AnalysisTestSupport.h"
#include "settings/Setup.h"

#include <cstring>

namespace {

class ExpandTest : public AnalysisTest {
 protected:
  static void ThreeFunctions();
};

// User functions 1 Max, 2 Time, 3 a1+b2; graph 0 plots 2 against 1 and 3,
// graph 1 plots 3 against 2.
void ExpandTest::ThreeFunctions() {
  MakePool(3);
  FillDefaultFunction_OnlineProcs(GetFunction_OnlineBase(OnlineMethod_OnlineBase, 1), 8);
  FillDefaultFunction_OnlineProcs(GetFunction_OnlineBase(OnlineMethod_OnlineBase, 2), 1);
  AnalysisFunctionRecord* sum = GetFunction_OnlineBase(OnlineMethod_OnlineBase, 3);
  FillDefaultFunction_OnlineProcs(sum, 29);
  sum->leftOperand = 1;
  sum->rightOperand = 2;
  AnalysisMethodRecord& m = *OnlineMethod_OnlineBase;
  m.graphs[0].active = 1;
  std::strcpy(m.graphs[0].title, "IV");
  m.graphs[0].entries[0] = {2, 1, 3, {}, 0, true, true, true};
  m.graphs[0].entries[1] = {2, 3, 4, {}, 1, true, false, true};
  m.graphs[1].active = 1;
  m.graphs[1].entries[0] = {2, 3, 3, {}, 0, true, true, true};
  m.graphs[7].active = 1;
}

TEST_F(ExpandTest, TwoAmplifiersCopyFunctionsAndGraphs) {
  ThreeFunctions();
  Settings_Setup.MultiChannels = 2;
  Expand_OnlineProcs();
  AnalysisMethodRecord& m = *OnlineMethod_OnlineBase;
  ASSERT_EQ(Entries_Tree(&m), 6);
  EXPECT_TRUE(m.expanded);
  EXPECT_EQ(Function(4).kind, 8);
  EXPECT_EQ(Function(4).yTrace, 2);
  EXPECT_EQ(Function(5).kind, 1);
  EXPECT_EQ(Function(5).yTrace, 2);
  EXPECT_EQ(Function(6).leftOperand, 4);
  EXPECT_EQ(Function(6).rightOperand, 5);
  EXPECT_STREQ(Function(6).label, "a4+b5");
  for (int32_t i = 1; i <= 6; ++i) EXPECT_EQ(GetStore_Tree(&Function(i)), i <= 3) << i;
  for (int32_t g = 2; g <= 3; ++g) {
    const AnalysisGraphRecord& copy = m.graphs[g];
    const AnalysisGraphRecord& from = m.graphs[g - 2];
    EXPECT_STREQ(copy.title, from.title);
    EXPECT_EQ(copy.active, from.active);
    for (int32_t e = 0; e < 4; ++e) {
      EXPECT_EQ(copy.entries[e].xFunction, from.entries[e].xFunction + 3);
      EXPECT_EQ(copy.entries[e].yFunction, from.entries[e].yFunction + 3);
      EXPECT_EQ(copy.entries[e].marker, from.entries[e].marker);
    }
  }
  for (int32_t g = 4; g < 16; ++g) EXPECT_EQ(m.graphs[g].active, 0) << g;
  for (int32_t g = 0; g < 16; ++g) EXPECT_EQ(OnlineRoot_OnlineBase->graphWindow[g], g < 4 ? 1 : 0) << g;
}

TEST_F(ExpandTest, AnExpandedMethodIsLeftAloneUntilItsFlagIsCleared) {
  ThreeFunctions();
  Settings_Setup.MultiChannels = 2;
  Expand_OnlineProcs();
  Function(4).constant = 42.0;
  Expand_OnlineProcs();
  EXPECT_EQ(Function(4).constant, 42.0);
  // The user function changes kind and one function goes: copies are rebuilt
  // in place and the surplus copy deleted.
  FillDefaultFunction_OnlineProcs(&Function(1), 9);
  OnlineMethod_OnlineBase->expanded = false;
  Settings_Setup.MultiChannels = 1;
  TreeNode third = &Function(3);
  Delete_Tree(OnlinePool_OnlineBase, third);
  Settings_Setup.MultiChannels = 2;
  Expand_OnlineProcs();
  ASSERT_EQ(Entries_Tree(OnlineMethod_OnlineBase), 4);
  EXPECT_EQ(Function(3).kind, 9);
  EXPECT_EQ(Function(3).constant, 0.0);
  EXPECT_EQ(Function(4).kind, 1);
}

TEST_F(ExpandTest, ThreeAmplifiersPlaceGraphPairsInWindowOne) {
  ThreeFunctions();
  Settings_Setup.MultiChannels = 3;
  Expand_OnlineProcs();
  const AnalysisMethodRecord& m = *OnlineMethod_OnlineBase;
  ASSERT_EQ(Entries_Tree(const_cast<AnalysisMethodRecord*>(&m)), 9);
  EXPECT_EQ(Function(9).leftOperand, 7);
  EXPECT_EQ(Function(8).yTrace, 3);
  EXPECT_EQ(m.graphs[4].entries[1].yFunction, 3 + 6);
  EXPECT_EQ(m.graphs[5].active, 1);
  EXPECT_EQ(m.graphs[6].active, 0);
  for (int32_t g = 0; g < 16; ++g) EXPECT_EQ(OnlineRoot_OnlineBase->graphWindow[g], g < 6 ? 1 : 0) << g;
}

TEST_F(ExpandTest, CollapseSwitchesOffTheReplicatedGraphs) {
  ThreeFunctions();
  Settings_Setup.MultiChannels = 2;
  Expand_OnlineProcs();
  Collapse_OnlineProcs();
  const AnalysisMethodRecord& m = *OnlineMethod_OnlineBase;
  EXPECT_EQ(m.graphs[0].active, 1);
  EXPECT_EQ(m.graphs[1].active, 1);
  for (int32_t g = 2; g < 16; ++g) EXPECT_EQ(m.graphs[g].active, 0) << g;
}

TEST_F(ExpandTest, OneAmplifierChangesNothing) {
  ThreeFunctions();
  Expand_OnlineProcs();
  EXPECT_EQ(Entries_Tree(OnlineMethod_OnlineBase), 3);
  EXPECT_FALSE(OnlineMethod_OnlineBase->expanded);
  EXPECT_EQ(OnlineMethod_OnlineBase->graphs[7].active, 1);
}

struct EquationCase {
  const char* user;
  const char* userAfter;
  const char* copy;
};

TEST_F(ExpandTest, TraceEquationsOfCopiesNameTheirOwnTracesAndFunctions) {
  const EquationCase table[] = {
      {"TR[1]*V[2]+F[1]", "TR[1]*V[2]+F[1]", "TR[2]*V[3]+F[4]"},
      {"TR[1]-TR[1]", "TR[1]-TR[1]", "TR[2]-TR[1]"},
      {"tr[3]*2", "tr[1]*2", "tr[2]*2"},
      {"@Gain", "@Gain", "@Gain"},
      {"TR[x]+1", "TR[x]+1", "TR[x]+1"},
      {"TR[ 1 ]+F[2", "TR[1]+F[2", "TR[2]+F[2"},
  };
  for (const EquationCase& c : table) {
    SCOPED_TRACE(c.user);
    Shutdown_OnlineProcs();
    MakePool(3);
    AnalysisFunctionRecord& f = Function(3);
    FillDefaultFunction_OnlineProcs(&f, 78);
    std::strcpy(f.equation, c.user);
    Settings_Setup.MultiChannels = 2;
    Expand_OnlineProcs();
    EXPECT_STREQ(Function(3).equation, c.userAfter);
    EXPECT_STREQ(Function(6).equation, c.copy);
  }
}

TEST_F(ExpandTest, TheIndexRewriteKeepsTheFieldBound) {
  char text[16] = "F[99999999]";
  EXPECT_TRUE(FindAndFixup_68(text, sizeof text, "f[", 2000000000, true));
  EXPECT_STREQ(text, "F[2099999999]");
  char full[12] = "abc TR[1]xx";
  EXPECT_TRUE(FindAndFixup_68(full, sizeof full, "TR[", 12345, false));
  EXPECT_STREQ(full, "abc TR[1234");
  char none[8] = "TR[1";
  EXPECT_FALSE(FindAndFixup_68(none, sizeof none, "TR[", 2, false));
  EXPECT_STREQ(none, "TR[1");
}

TEST_F(ExpandTest, CopiesOfXTraceKindsUseTheirOwnAmplifiersTrace) {
  MakePool(2);
  AnalysisFunctionRecord& extr = Function(1);
  FillDefaultFunction_OnlineProcs(&extr, 53);
  extr.rightOperand = 1;  // the first amplifier's trace
  AnalysisFunctionRecord& reversal = Function(2);
  FillDefaultFunction_OnlineProcs(&reversal, 66);
  reversal.rightOperand = 9;  // a trace shared by all amplifiers
  Settings_Setup.MultiChannels = 3;
  Expand_OnlineProcs();
  EXPECT_EQ(Function(3).rightOperand, 2);
  EXPECT_EQ(Function(5).rightOperand, 3);
  EXPECT_EQ(Function(4).rightOperand, 9);
  EXPECT_EQ(Function(6).rightOperand, 9);
}

TEST_F(ExpandTest, CopiesAnchorOnTheirOwnAmplifiersFunctions) {
  MakePool(2);
  AnalysisFunctionRecord& mean = Function(2);
  FillDefaultFunction_OnlineProcs(&mean, 10);
  mean.anchorFunction = 1;
  mean.cursorSource = 1;
  Settings_Setup.MultiChannels = 3;
  Expand_OnlineProcs();
  ASSERT_EQ(Entries_Tree(OnlineMethod_OnlineBase), 6);
  for (int32_t j = 0; j < 3; ++j) {
    EXPECT_EQ(Function(2 + 2 * j).anchorFunction, 1 + 2 * j) << j;
    EXPECT_EQ(Function(2 + 2 * j).cursorSource, 1 + 2 * j) << j;
  }
}

}  // namespace
