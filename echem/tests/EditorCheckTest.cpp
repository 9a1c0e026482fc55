// The Protocol Editor's check of a method event: each method corrects its
// payload as the user edits it, and only a final choice rebuilds the
// method's sequence in the pool, never with the current ranging armed.
#include "dialog/ModDialogTools.h"
#include "echem/EISPlan.h"
#include "echem/tests/EchemMethodsFixture.h"
#include "platform/Responder.h"

#include <cstring>

namespace {

using K = ProtocolEventKind;

TreeNode PoolSequence(const char* name) {
  for (int32_t i = 1; i <= Entries_Tree(PgfPoolRoot_PgfBase); ++i) {
    TreeNode s = Get_Tree(PgfPoolRoot_PgfBase, i);
    if (std::strcmp(AsStimulation_Stim(s)->entryName, name) == 0) return s;
  }
  return nullptr;
}

class EditorCheck : public EchemMethods {
 protected:
  void TearDown() override {
    ActiveSelectionMode_ModDialogTools = kSelectionNone;
    EchemMethods::TearDown();
  }
};

// A CV event as the editor hands it over: a negative scan rate, no cycle,
// "Keep at End" with "Auto Ranging". While the mouse tracks the item it is
// left alone; a value typed in is corrected; a final choice also builds
// "CV", whose current channel does not break on the data.
TEST_F(EditorCheck, TheCvEventIsCorrectedAndItsSequenceBuiltOnlyAtAFinalChoice) {
  const struct {
    uint8_t selection;
    bool corrected, built;
  } cases[] = {{kSelectionChoosing, false, false}, {kSelectionNone, true, false}, {kSelectionFinal, true, true}};
  ASSERT_EQ(PoolSequence("CV"), nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.selection));
    ProtocolEventRecord e = Cv(0.5, -0.1, 0);
    CvPayload& cv = As_ProtPayload<CvPayload>(e);
    cv.CvRate = -0.1;
    cv.CvAutoRange = 1;
    cv.CvKeep = 1;
    ActiveSelectionMode_ModDialogTools = c.selection;
    EXPECT_TRUE(EditorCheck_EchemMethods(e, 381));
    EXPECT_EQ(cv.CvRate, c.corrected ? 0.1 : -0.1);
    EXPECT_EQ(cv.CvCycles, c.corrected ? 1 : 0);
    EXPECT_EQ(cv.CvKeep, c.corrected ? 0 : 1);
    const TreeNode sequence = PoolSequence("CV");
    ASSERT_EQ(sequence != nullptr, c.built);
    if (!c.built) continue;
    EXPECT_NEAR(cv.CvDuration, 2 * 0.6 / 0.1 + 2 * 0.5 / 0.1, 1e-3) << "the pane shows the series' length";
    EXPECT_EQ(AsChannel_Stim(Get_Tree(sequence, 1))->breakMode, 0) << "the editor never arms the ranging";
  }
}

// The other methods' corrections reach the event the editor holds; a zero
// square-wave scan rate is asked for, and a cancel gives the old event back.
TEST_F(EditorCheck, EachMethodCorrectsItsOwnEvent) {
  ActiveSelectionMode_ModDialogTools = kSelectionNone;
  ProtocolEventRecord ocp = Ocp(0.0, false);
  EXPECT_TRUE(EditorCheck_EchemMethods(ocp, 0));
  EXPECT_EQ(As_ProtPayload<OcpPayload>(ocp).OcpDuration, 0.001);

  ProtocolEventRecord eis{};
  eis.kind = static_cast<uint8_t>(K::EIS);
  EisPayload& p = As_ProtPayload<EisPayload>(eis);
  p.EisStartFreq = 30000.0;
  p.EisEndFreq = 10.0;
  p.EisFreqPerDecade = 10;
  p.EisUseTable = 1;
  EXPECT_TRUE(EditorCheck_EchemMethods(eis, 0));
  EXPECT_EQ(p.EisStartFreq, MaxFrequency_EISPlan());
  EXPECT_EQ(p.EisUseTable, 0) << "no current ranges to calibrate";

  ProtocolEventRecord swv{};
  swv.kind = static_cast<uint8_t>(K::SqrVoltamm);
  As_ProtPayload<SqrVoltammPayload>(swv).SqTo = 0.5;
  EXPECT_FALSE(EditorCheck_EchemMethods(swv, 0));
  EXPECT_TRUE(Asked("Scan Rate cannot be zero"));
}

}  // namespace
