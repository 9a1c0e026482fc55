// The window's view of a replayed series' template: the LINK of a row is
// written into the series' traces and not into the template, and the view
// follows the Replay window's target to the template of another series.
#include "stimedit/tests/PgfEditorFixture.h"

#include "stimulus/PgfPool.h"
#include "tree/Pulsed.h"
#include "tree/Tree.h"
#include "tree/TreeTools.h"

#include <cstring>

namespace {

// Fixture with a pulsed data tree holding one group, plus a separate stimulus tree, "DataStim.VX",
// whose root collects the templates stored with the series.
class TemplateView : public PgfEditor {
 protected:
  // The data trees must exist before the group is added to them, and the stored tree gets its root
  // before any series copies a template under it.
  void SetUp() override {
    PgfEditor::SetUp();
    InitModule_Pulsed();
    ASSERT_TRUE(CreateTrees_TreeTools(data));
    ASSERT_TRUE(AddGroup_TreeTools(data.pulsedTree, data.pulsedRoot, group, 1, 0));
    stored = DefineTree_PgfPool("DataStim.VX");
    storedRoot = Create_Tree(stored, nullptr);
  }
  void TearDown() override {
    // The handle's node pointers are cleared first, since they point into the trees released
    // below.
    State_StimBase.handle.series = State_StimBase.handle.sweep = State_StimBase.handle.trace = nullptr;
    State_StimBase.handle.root = State_StimBase.handle.group = nullptr;
    Shutdown_PgfDialog();
    Shutdown_Tree(stored);
    DeleteTrees_TreeTools(data);
    PgfEditor::TearDown();
  }
  // A series of three sweeps, two traces each (trace t recorded by stimulus
  // channel t), stored with a copy of the pool sequence as its template.
  TreeNode StoredSeries(TreeNode sequence) {
    TreeNode series = nullptr;
    EXPECT_TRUE(AddSeries_TreeTools(data.pulsedTree, group, series, 0));
    for (int32_t w = 1; w <= 3; ++w) {
      TreeNode sweep = nullptr;
      EXPECT_TRUE(AddSweep_TreeTools(data.pulsedTree, series, sweep, 0));
      for (int32_t t = 1; t <= 2; ++t) {
        TreeNode trace = nullptr;
        EXPECT_TRUE(AddTrace_TreeTools(data.pulsedTree, sweep, trace, t));
        // Every trace starts on DA 1, so a relink of trace 2 shows up as a change from 1.
        static_cast<PulsedTrace*>(trace)->sourceNumber = int16_t(t);
        static_cast<PulsedTrace*>(trace)->daChannel = 1;
      }
    }
    // The copy is appended after the last stored entry, so the first series stored gets template
    // entry 1 and the second gets entry 2, as the tests' Target calls expect.
    Copy_Tree(stored, sequence, storedRoot, Count_Stim(storedRoot) + 1);
    return series;
  }
  // The Replay window's target moved to trace 2 of sweep 1 of the series.
  void Target(TreeNode series, int32_t templateEntry) {
    TreeHandle& h = State_StimBase.handle;
    h.dataFile.open = true;
    h.group = group;
    h.series = series;
    h.sweep = Get_Tree(series, 1);
    h.trace = Get_Tree(h.sweep, 2);
    // Level 4 makes the trace the target.
    h.targetLevel = 4;
    // The target's stimulation is an entry of the stored tree, not of the pool.
    h.stimulation = Child_Stim(storedRoot, templateEntry);
  }
  static int32_t Da(TreeNode series, int32_t sweep, int32_t trace) {
    return static_cast<PulsedTrace*>(Get_Tree(Get_Tree(series, sweep), trace))->daChannel;
  }

  TreeHandle data;
  TreeNode group = nullptr;
  Tree stored = nullptr;
  TreeNode storedRoot = nullptr;
};

// Relinking row 2 to DA 2 rewrites trace 2 of all three sweeps and leaves trace 1 and the stored
// template's own link unchanged.
TEST_F(TemplateView, ALinkChosenInTheTemplateViewRelinksTheSeriesTracesOnly) {
  TreeNode series = StoredSeries(AddSequence("IV", 2, 3));
  Open();
  Target(series, 1);
  ASSERT_TRUE(ToReplayPGF_PgfDialog());
  TreeNode stim = State_StimBase.handle.stimulation;
  ASSERT_TRUE(Play("PgfEditor Chan2Dac 2"));
  for (int32_t w = 1; w <= 3; ++w) {
    EXPECT_EQ(Da(series, w, 2), 2) << "sweep " << w;
    EXPECT_EQ(Da(series, w, 1), 1) << "sweep " << w;
  }
  EXPECT_EQ(AsChannel_Stim(Child_Stim(stim, 2))->linkedChannel, 1) << "the stored template keeps its link";
  // Only the series' traces changed, so the pool is not marked modified.
  EXPECT_FALSE(State_StimBase.pgfModified);
  // The template has two channels, so a link to 3 is refused and trace 2 keeps DA 2.
  Play("PgfEditor Chan2Dac 3");  // no third channel
  EXPECT_EQ(Da(series, 1, 2), 2);
}

TEST_F(TemplateView, TheViewFollowsTheTargetToAnotherSeriesTemplate) {
  TreeNode first = StoredSeries(AddSequence("IV", 1, 3));
  // The second series stores a two-channel "Ramp" as stored entry 2.
  TreeNode second = StoredSeries(AddSequence("Ramp", 2, 5));
  Open();
  Target(first, 1);
  ASSERT_TRUE(ToReplayPGF_PgfDialog());
  EXPECT_STREQ(AsStimulation_Stim(ShownSequence_PgfDialog())->entryName, "IV");
  Target(second, 2);
  // Moving the target alone does not switch the view; the replay update does.
  UpdateReplay_PgfDialog(false);
  EXPECT_STREQ(AsStimulation_Stim(ShownSequence_PgfDialog())->entryName, "Ramp");
  EXPECT_EQ(Count_Stim(ShownSequence_PgfDialog()), 2);
  // The window title names the shown template after a slash.
  EXPECT_NE(std::string(Dialog_PgfDialog.Items[0]->Text).find("/ Ramp"), std::string::npos)
      << Dialog_PgfDialog.Items[0]->Text;
  EXPECT_EQ(Text(ChanBase_PgfFill(2) + kChSwitch), "Ch-2") << "the second row shows the new template's channel";
}

TEST_F(TemplateView, ATemplateCopiedIntoThePoolIsShownFromThePool) {
  // The pool holds "IV" and "Ramp" before the copy, so the copy becomes entry 3.
  AddSequence("IV", 1, 3);
  TreeNode series = StoredSeries(AddSequence("Ramp", 1, 5));
  Open();
  Target(series, 1);
  ASSERT_TRUE(ToReplayPGF_PgfDialog());
  State_StimBase.stimPoolReadOnly = true;
  // With a read-only pool the copy is refused, a notebook line explains why, and the template view
  // stays.
  EXPECT_FALSE(CopyToPool_PgfDialog(State_StimBase.handle.stimulation));
  EXPECT_TRUE(NotebookHas("Cannot modify a read-only pgf-template."));
  EXPECT_TRUE(ShowReplaySeq_PgfBase) << "a refused copy leaves the template shown";
  State_StimBase.stimPoolReadOnly = false;
  // The queued answer names the copy "Ramp copy"; after it the window leaves the replay view and
  // shows the new pool entry as changed, unchecked pool content.
  PushAnswer_Responder(ModalAnswer{1, {"Ramp copy"}});
  ASSERT_TRUE(CopyToPool_PgfDialog(State_StimBase.handle.stimulation));
  EXPECT_FALSE(ShowReplaySeq_PgfBase);
  EXPECT_EQ(Count_Stim(PgfPoolRoot_PgfBase), 3);
  EXPECT_EQ(GetCurrentSequence_PgfDialog(), Child_Stim(PgfPoolRoot_PgfBase, 3));
  EXPECT_STREQ(AsStimulation_Stim(ShownSequence_PgfDialog())->entryName, "Ramp copy");
  EXPECT_TRUE(State_StimBase.pgfModified);
  EXPECT_EQ(Text(kChecking), "Checking");
}

}  // namespace
