// Deleting the target (all of it or its marked part) with its question and
// the new selection, and editing texts and labels.
#include "replay/tests/ReplayFixture.h"
#include "shell/Alert.h"

namespace {

class Edit : public ReplayFixture {
 protected:
  // Joins every text of the most recent question, each followed by "|", so a test can look for one
  // whole text: texts {"A", "B"} give "A|B|". With nothing asked it returns an empty string.
  static std::string LastQuestion() {
    const auto& asked = Asked_Responder();
    if (asked.empty()) return "";
    std::string all;
    for (const std::string& t : asked.back().texts) all += t + "|";
    return all;
  }
  // Queues answer 2 for the next dialog. The tests that call this before DeleteIt_TreeProcs expect
  // the deletion to happen, so 2 confirms the delete question.
  static void Yes() { PushAnswer_Responder({2, {}}); }
};

// The level is that of the node selected before deleting: 0 is the root, 2 a series, 3 a sweep and
// 4 a trace.
struct QuestionCase {
  int32_t level;
  const char* question;
};

TEST_F(Edit, TheQuestionNamesTheLevelAndWarnsOfTheModifiedFileBelowTheRoot) {
  TreeNode series = MakeSeries(2, 1);
  const std::string lf(LF_Alert);
  const QuestionCase cases[] = {
      {0, "Really delete complete file?"},
      {2, "Really delete Series?"},
      {3, "Really delete Sweep?"},
      {4, "Really delete Trace?"},
  };
  OpenReplay();
  for (const QuestionCase& c : cases) {
    // Level 2 picks the series, level 3 its first sweep, and level 4 that sweep's first trace.
    TreeNode node = c.level == 0 ? h().pulsedRoot : c.level == 2 ? series : c.level == 3 ? Child(series, 1)
                                                                                         : Child(Child(series, 1), 1);
    NewSelection_TreeProcs(node, true);
    // Clears the recorded questions so that LastQuestion sees only this deletion's question.
    Reset_Responder();
    DeleteIt_TreeProcs();  // answered No, the default
    // For level 3 this gives "Really delete Sweep?", then LF_Alert, then "Data in file will be
    // modified." The root's question ends with LF_Alert alone. The "|" added below makes the match
    // end exactly there.
    const std::string expected =
        std::string(c.question) + lf + (c.level != 0 ? "Data in file will be modified." : "");
    EXPECT_NE(LastQuestion().find(expected + "|"), std::string::npos) << LastQuestion();
  }
  EXPECT_EQ(Entries_Tree(series), 2) << "nothing deleted";
  EXPECT_EQ(Entries_Tree(Child(series, 1)), 1);
}

TEST_F(Edit, ADeletedSweepLeavesTheFileAndTheSweepBeforeItIsSelected) {
  TreeNode series = MakeSeries(3, 1);
  // Sweep 3 is the target; after its deletion the sweep before it, sweep 2, becomes the target.
  OpenReplay(Child(series, 3));
  TreeNode second = Child(series, 2);
  Yes();
  DeleteIt_TreeProcs();
  EXPECT_EQ(Entries_Tree(series), 2);
  EXPECT_EQ(Target(), second);
  EXPECT_TRUE(h().deleted);
}

TEST_F(Edit, DeletingTheOnlySweepDeletesTheSeriesAndSelectsTheSeriesBefore) {
  TreeNode first = MakeSeries(1, 1);
  TreeNode second = MakeSeries(1, 1);
  // The second series has only this sweep, so the series goes too. The selection moves to the last
  // sweep of the first series.
  OpenReplay(Child(second, 1));
  Yes();
  DeleteIt_TreeProcs();
  EXPECT_EQ(Entries_Tree(group), 1);
  EXPECT_EQ(Child(group, 1), first);
  EXPECT_EQ(GetLevel_Tree(Target()), 3) << "the last sweep of the series before";
  EXPECT_EQ(Target(), Child(first, 1));
}

TEST_F(Edit, AMarkedDeletionKeepsTheUnmarkedTracesAndClearsTheMarks) {
  TreeNode series = MakeSeries(2, 3);
  TreeNode sweep = Child(series, 1);
  OpenReplay(sweep);
  TreeNode middle = Child(sweep, 2);
  // Only the middle trace is marked. With markedOnly and markedOverride set, the deletion takes
  // just the marked part. Both flags are shared state and are cleared again right after the call.
  SetMark_TreeTools(middle, &middle, 4);
  State_StimBase.markedOnly = State_StimBase.markedOverride = true;
  Yes();
  DeleteIt_TreeProcs();
  State_StimBase.markedOnly = State_StimBase.markedOverride = false;
  ASSERT_EQ(Entries_Tree(sweep), 2);
  EXPECT_NE(Child(sweep, 1), middle);
  EXPECT_NE(Child(sweep, 2), middle);
  EXPECT_EQ(Target(), sweep) << "the sweep kept its unmarked traces and stays selected";
  EXPECT_FALSE(GetMark_Tree(sweep));
  EXPECT_FALSE(GetMark_Tree(Child(sweep, 1)));
  EXPECT_NE(LastQuestion().find("Really delete marked Target and Children? "), std::string::npos);
}

TEST_F(Edit, AReadOnlyFileRefusesUnlessTheTracesLieInTheTemporaryFile) {
  TreeNode series = MakeSeries(2, 1);
  OpenReplay(Child(series, 2));
  // With the file read-only, the refusal comes as a dialog even though Yes was not queued.
  h().writable = false;
  DeleteIt_TreeProcs();
  EXPECT_EQ(Entries_Tree(series), 2);
  ASSERT_FALSE(Asked_Responder().empty());
  EXPECT_NE(LastQuestion().find("Cannot delete: Data file is opend for read-only!"), std::string::npos);
  // A trace in the temporary file can be deleted even from a read-only file.
  static_cast<PulsedTrace*>(Child(Child(series, 2), 1))->inTempFile = true;
  Reset_Responder();
  DeleteIt_TreeProcs();
  EXPECT_EQ(Entries_Tree(series), 1) << "acquired after opening: deleted at once";
  EXPECT_TRUE(Asked_Responder().empty()) << "without a question";
}

TEST_F(Edit, NothingIsDeletedWhileASeriesIsAcquired) {
  TreeNode series = MakeSeries(1, 1);
  OpenReplay(Child(series, 1));
  // Acquiring blocks the deletion even though the question would be confirmed.
  State_StimBase.acquiring = true;
  Yes();
  DeleteIt_TreeProcs();
  State_StimBase.acquiring = false;
  EXPECT_EQ(Entries_Tree(series), 1);
  EXPECT_TRUE(AlertLine("Cannot delete while performing another task such as acquiring! "));
}

TEST_F(Edit, LabelsAndTextsAreEditedAtTheirLevelsAndShownWhenReadOnly) {
  TreeNode series = MakeSeries(1, 1);
  OpenReplay(series);
  // Answer 1 with one entry sets the series label to that entry.
  PushAnswer_Responder({1, {"Ramp"}});
  TreeLabel_TreeProcs();
  EXPECT_STREQ(static_cast<PulsedSeries*>(series)->label, "Ramp");
  EXPECT_NE(LastQuestion().find("Enter Series Label:"), std::string::npos) << LastQuestion();
  PushAnswer_Responder({1, {"second cell"}});
  TreeText_TreeProcs();
  EXPECT_STREQ(static_cast<PulsedSeries*>(series)->comment, "second cell");
  EXPECT_NE(LastQuestion().find("Enter Series Comment:"), std::string::npos);

  // Read-only, the same dialog only shows the label; with no answer queued the label keeps "Ramp".
  h().writable = false;
  Reset_Responder();
  TreeLabel_TreeProcs();
  EXPECT_NE(LastQuestion().find("Series Label (read only):"), std::string::npos) << LastQuestion();
  EXPECT_STREQ(static_cast<PulsedSeries*>(series)->label, "Ramp");
  h().writable = true;

  // A sweep has no text and the root has no label; both are refused with an alert.
  NewSelection_TreeProcs(Child(series, 1), true);
  TreeText_TreeProcs();
  EXPECT_TRUE(AlertLine("This Level does not have a Text."));
  NewSelection_TreeProcs(h().pulsedRoot, true);
  TreeLabel_TreeProcs();
  EXPECT_TRUE(AlertLine("This Level does not have a Label."));
}

}  // namespace
