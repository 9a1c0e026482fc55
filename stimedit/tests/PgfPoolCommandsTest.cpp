/*
 * Tests the pool commands of the stimulus editor through the PoolTest fixture, which builds
 * sequences in the global pool, queues answers in the responder and reads back names, positions,
 * questions and notebook lines. Each test drives one command through the `_PgfProcs` functions
 * with the fixture's `scope` and `view`: scrolling, new, copy, move, delete, rename, load, save,
 * file naming or checks. It then compares the pool order from `Names()`, the view position and the
 * recorded questions or notes. Answers must be pushed before the call that asks for them, in the
 * order its questions come.
 */
#include "stimedit/tests/PgfEditTestSupport.h"

#include "platform/Responder.h"
#include "settings/Setup.h"
#include "stimulus/PgfPool.h"
#include "tree/RunState.h"
#include "tree/TreeFiles.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

// Extends PgfEditTest with helpers that fill the pool and read it back by 1-based position, and
// with a temporary folder for pool files that lasts for the whole test.
class PoolTest : public PgfEditTest {
 protected:
  // A pool of n valid sequences "S1" .. "Sn".
  void Fill(int32_t n) {
    // Each sequence has one channel with one segment and is marked as passing its checks, so a
    // save does not stop at it; "S1" lands at position 1 and "Sn" at n.
    for (int32_t i = 1; i <= n; ++i) AsStimulation_Stim(Sequence("S" + std::to_string(i), 1, 1))->checkPassed = true;
  }
  // Positions are 1-based, as pool->Sequence takes them.
  std::string Name(int32_t position) const { return AsStimulation_Stim(pool->Sequence(position))->entryName; }
  std::string Names() const {
    std::string text;
    // Joins all names in pool order with single spaces, e.g. "S1 S2 Fresh"; an empty pool gives
    // "".
    for (int32_t i = 1; i <= Count_Stim(PgfPoolRoot_PgfBase); ++i) text += (i > 1 ? " " : "") + Name(i);
    return text;
  }
  static void SetPgfFile(const std::string& path) {
    // snprintf cuts a path longer than the settings buffer and always terminates it.
    std::snprintf(Settings_Setup.PgfFile, sizeof Settings_Setup.PgfFile, "%s", path.c_str());
  }
  TempFolder_Stim dir;
};

TEST_F(PoolTest, TheSharedScrollRuleOfThePoolButtons) {
  struct Case {
    int32_t count, offset, active;
    uint8_t kind;
    int32_t newOffset, newActive;
  };
  // Each row is count, offset, active button and kind, then the expected offset and button. With 6
  // and 5 passed below, kind 1 pages the offset by 5 and stops at count minus 6: for 20 entries it
  // goes 0→5→10→14, and 14 stays. Kind 2 goes to offset 0 and button 1. Kind 3 goes to offset 14
  // and button 6, or to button 4 when only 4 entries exist. Kind 0 takes offset 4 and button 2 to
  // 0 and 6. Kind 5 leaves 1 and 6 alone. An empty pool stays at 0 and 1.
  const Case cases[] = {
      {20, 0, 1, 1, 5, 1}, {20, 5, 1, 1, 10, 1}, {20, 10, 1, 1, 14, 1}, {20, 14, 1, 1, 14, 1},
      {20, 4, 2, 0, 0, 6}, {20, 3, 1, 0, 0, 1},  {20, 9, 3, 2, 0, 1},   {20, 0, 2, 3, 14, 6},
      {4, 0, 3, 1, 0, 3},  {4, 0, 3, 3, 0, 4},   {7, 1, 6, 5, 1, 6},    {0, 0, 1, 1, 0, 1},
  };
  for (const Case& c : cases) {
    int32_t offset = c.offset;
    int32_t active = c.active;
    // Offset and active are changed by the call, so local copies keep the table rows intact.
    DoScroll_PgfProcs(active, offset, c.count, 6, 5, false, c.kind);
    // The streamed row values name the failing case.
    EXPECT_EQ(offset, c.newOffset) << c.count << " " << c.offset << " " << c.active << " " << int(c.kind);
    EXPECT_EQ(active, c.newActive) << c.count << " " << c.offset << " " << c.active << " " << int(c.kind);
  }
}

TEST_F(PoolTest, NewProposesTheNextNumberAndAppendsTheSequenceOnTheLastButton) {
  Fill(6);
  view.seqActive = 3;
  view.chnActive = 2;
  // With 6 entries the proposed name is "Sequence-7", the count after the append, and it appears
  // in the question.
  EXPECT_EQ(DoNewSequence_PgfProcs(scope, view), PoolSelect::Created);
  ASSERT_FALSE(Asked_Responder().empty());
  EXPECT_TRUE(Asked("Sequence-7"));
  EXPECT_EQ(Name(7), "Sequence-7");
  // Offset 1 with button 6 puts the new position 7 on the last of six buttons, and the channel
  // selection returns to 1.
  EXPECT_EQ(view.seqOffset, 1);
  EXPECT_EQ(view.seqActive, 6);
  EXPECT_EQ(view.chnActive, 1);
  // A new sequence holds one channel with one segment.
  TreeNode made = pool->Sequence(7);
  EXPECT_EQ(Count_Stim(made), 1);
  EXPECT_EQ(Count_Stim(Child_Stim(made, 1)), 1);
}

TEST_F(PoolTest, AnEmptyButtonAppendsAtTheEndAndAReadOnlyPoolMakesNothing) {
  Fill(2);
  // The queued answer fills the name dialog that creating on an empty button opens.
  PushAnswer_Responder(ModalAnswer{1, {"Fresh"}});
  // Button 5 lies past the two entries, so the sequence is appended at position 3 rather than at
  // 5.
  EXPECT_EQ(SetPoolSequence_PgfProcs(scope, view, 5, true, true), PoolSelect::Created);
  EXPECT_EQ(Names(), "S1 S2 Fresh");
  EXPECT_EQ(PoolPosition_PgfProcs(view), 3);
  // With both flags false the same empty button reports Absent and creates nothing.
  EXPECT_EQ(SetPoolSequence_PgfProcs(scope, view, 5, false, false), PoolSelect::Absent);
  scope.readOnly = true;
  // A read-only pool refuses with a note and the count stays at 3.
  EXPECT_EQ(SetPoolSequence_PgfProcs(scope, view, 5, true, true), PoolSelect::Refused);
  EXPECT_TRUE(Noted("Cannot modify a read-only pgf-template."));
  EXPECT_EQ(Count_Stim(PgfPoolRoot_PgfBase), 3);
}

TEST_F(PoolTest, CopyProposesNameDashCountAndRefusesATakenName) {
  for (const char* name : {"A", "B", "IV", "C", "D"}) AsStimulation_Stim(Sequence(name, 1, 1))->checkPassed = true;
  view.seqActive = 3;
  // The proposal is the active name, a dash and the count after the copy: "IV" with 5 entries
  // gives "IV-6", and the view moves to the copy.
  EXPECT_TRUE(DoCopySequence_PgfProcs(scope, view));
  EXPECT_EQ(Name(6), "IV-6");
  EXPECT_EQ(PoolPosition_PgfProcs(view), 6);
  // The view is reset so the second copy again starts from position 3.
  view = PgfView{};
  view.seqActive = 3;
  // Answering with an existing name refuses the copy after the "taken" question, leaving 6
  // entries.
  PushAnswer_Responder(ModalAnswer{1, {"A"}});
  EXPECT_FALSE(DoCopySequence_PgfProcs(scope, view));
  EXPECT_TRUE(Asked("Name already taken !"));
  EXPECT_EQ(Count_Stim(PgfPoolRoot_PgfBase), 6);
}

TEST_F(PoolTest, MoveTakesTheEnteredPositionWithinThePool) {
  struct Case {
    int32_t from, target;
    const char* order;
    bool moved;
  };
  // Target 0 is taken as the front and 99 as the end. Moving a sequence to its own position
  // reports false and leaves the order untouched.
  for (const Case& c :
       {Case{2, 4, "S1 S3 S4 S2 S5", true}, Case{2, 0, "S2 S1 S3 S4 S5", true}, Case{2, 99, "S1 S3 S4 S5 S2", true},
        Case{2, 2, "S1 S2 S3 S4 S5", false}, Case{4, 2, "S1 S4 S2 S3 S5", true}}) {
    // Each case starts from a fresh pool so the orders do not build on each other.
    FreshPool();
    Fill(5);
    view.seqActive = c.from;
    EXPECT_EQ(MoveSequence_PgfProcs(scope, view, c.target), c.moved);
    EXPECT_EQ(Names(), c.order) << c.from << " -> " << c.target;
    if (c.moved) {
      // After a move the view's position follows the moved sequence.
      EXPECT_EQ(Name(PoolPosition_PgfProcs(view)), "S" + std::to_string(c.from));
    }
  }
}

TEST_F(PoolTest, DeletingTheOnlySequenceLeavesNew) {
  Fill(1);
  EXPECT_TRUE(DoDeleteSequence_PgfProcs(scope, view));  // Yes is the default
  // The only entry is not removed: after the question it is replaced by a sequence named "New"
  // whose first channel holds one segment.
  EXPECT_TRUE(Asked("The last sequence cannot be entirely removed."));
  EXPECT_EQ(Names(), "New");
  EXPECT_EQ(Count_Stim(Child_Stim(pool->Sequence(1), 1)), 1);
}

TEST_F(PoolTest, DeletingTheLastEntryMakesTheOneBeforeCurrent) {
  Fill(7);
  // Offset 6 with button 1 selects position 7, the last of seven.
  view.seqOffset = 6;
  view.seqActive = 1;
  EXPECT_TRUE(DeleteSequence_PgfProcs(scope, view));
  EXPECT_EQ(Names(), "S1 S2 S3 S4 S5 S6");
  // With it gone the selection moves back to position 6 and the button index stays at least 1.
  EXPECT_EQ(PoolPosition_PgfProcs(view), 6);
  EXPECT_GE(view.seqActive, 1);
}

TEST_F(PoolTest, RenamingToTheSameOrAnEmptyNameRestoresSilently) {
  Fill(2);
  TreeNode s = pool->Sequence(1);
  struct Case {
    const char* text;
    PgfResult result;
    const char* stored;
    bool alert;
  };
  // Each case gives the entered text, the result, the stored name and whether a question was
  // asked. "  S1 " trims to the unchanged name and "   " to nothing; both restore silently. "S2"
  // belongs to the other sequence, so it restores after an alert. " IV " is stored trimmed.
  for (const Case& c : {Case{"  S1 ", PgfResult::Restore, "S1", false}, Case{"   ", PgfResult::Restore, "S1", false},
                        Case{"S2", PgfResult::Restore, "S1", true}, Case{" IV ", PgfResult::Done, "IV", false}}) {
    // The responder is cleared for each case so the alert check sees only this case's questions.
    Reset_Responder();
    SetAutoAnswer_Responder(AutoAnswer::Always);
    // A writable buffer, the form in which the name functions take text; TrimName, below, changes
    // such a buffer in place.
    char text[81] = {};
    std::snprintf(text, sizeof text, "%s", c.text);
    EXPECT_EQ(DoEntryName_PgfProcs(scope, s, text), c.result) << c.text;
    EXPECT_STREQ(AsStimulation_Stim(s)->entryName, c.stored);
    EXPECT_EQ(!Asked_Responder().empty(), c.alert) << c.text;
  }
}

// Names are stored with 31 characters: two names that differ only after
// them are one name in the pool.
TEST_F(PoolTest, NamesAreCutBeforeTheyAreComparedWithThePool) {
  // 31 'x' is the full stored length, so 31 'x' plus "-and-more" equals it once cut to 31
  // characters and is reported as taken.
  const std::string stored(31, 'x');
  Sequence(stored, 1, 1);
  Sequence("Other", 1, 1);
  char longer[81] = {};
  std::snprintf(longer, sizeof longer, "%s-and-more", stored.c_str());
  EXPECT_FALSE(ValidName_PgfProcs(PgfPoolRoot_PgfBase, longer));
  EXPECT_TRUE(Asked("Name already taken !"));
  // The buffer is filled again so the rename starts from the full text.
  std::snprintf(longer, sizeof longer, "%s-and-more", stored.c_str());
  // Renaming sequence 2 to the name that is equal after the cut restores "Other".
  EXPECT_EQ(DoEntryName_PgfProcs(scope, pool->Sequence(2), longer), PgfResult::Restore);
  EXPECT_STREQ(AsStimulation_Stim(pool->Sequence(2))->entryName, "Other");
}

TEST_F(PoolTest, NamesLoseTheirOuterBlanksButKeepTheInnerOnes) {
  Sequence("IV", 1, 1);
  char name[81] = "  IV step 2  ";
  // Only leading and trailing blanks go: "IV step 2" keeps its inner spaces, and the double blank
  // in "cell  3" survives the rename.
  TrimName_PgfProcs(name);
  EXPECT_STREQ(name, "IV step 2");
  std::snprintf(name, sizeof name, " cell  3 ");
  EXPECT_EQ(DoEntryName_PgfProcs(scope, pool->Sequence(1), name), PgfResult::Done);
  EXPECT_STREQ(AsStimulation_Stim(pool->Sequence(1))->entryName, "cell  3");
}

TEST_F(PoolTest, AnUnknownAnalysisNameIsKeptWithANotebookLine) {
  Fill(1);
  char text[81] = "  Peaks ";
  // The lookup passed here never finds an analysis, yet the trimmed name is stored and a notebook
  // line reports it.
  DoAnalName_PgfProcs(pool->Sequence(1), text, [](StrRef) { return false; });
  EXPECT_STREQ(AsStimulation_Stim(pool->Sequence(1))->analysisName, "Peaks");
  EXPECT_TRUE(Noted("Analysis \"Peaks\" not found in Analysis Tree!"));
}

TEST_F(PoolTest, StartOptionsKeepRedrawForContinuousSegmentsAndHtTemplatesToOneChannel) {
  TreeNode s = Sequence("S", 2, 2);
  Segment(s, 1, 2).segClass = static_cast<uint8_t>(SegmentClass::Continuous);
  // With 0 and 0, the continuous segment keeps noContinuousRedraw off and a note says why.
  DoStartWait_PgfProcs(s, 0, 0);
  EXPECT_FALSE(AsStimulation_Stim(s)->noContinuousRedraw);
  EXPECT_TRUE(Noted("Continuous redraw always active for continuous segments!"));
  // The masked request is refused with a question on a two-channel sequence and runKindMode stays
  // 0. On a one-channel sequence it gives mode 2 and clears probeParams; with bit 2 added it gives
  // mode 1.
  DoStartWait_PgfProcs(s, 1u | (1u << 3), 4);
  EXPECT_TRUE(Asked("A HT-Template cannot have more than one channel!"));
  EXPECT_EQ(AsStimulation_Stim(s)->runKindMode, 0);
  TreeNode one = Sequence("One", 1, 1);
  AsStimulation_Stim(one)->probeParams = true;
  DoStartWait_PgfProcs(one, 1u | (1u << 3), 4);
  EXPECT_EQ(AsStimulation_Stim(one)->runKindMode, 2);
  EXPECT_FALSE(AsStimulation_Stim(one)->probeParams);
  DoStartWait_PgfProcs(one, 1u | (1u << 2) | (1u << 3), 4);  // the other entry marked
  EXPECT_EQ(AsStimulation_Stim(one)->runKindMode, 1);
}

TEST_F(PoolTest, ATemplateIsNotCopiedIntoAReadOnlyPool) {
  Fill(1);
  // Sequence adds the source to the pool too, so the pool already holds 2 before the copy.
  TreeNode source = Sequence("Replayed", 1, 2);
  scope.readOnly = true;
  // The read-only copy is refused with a note, adds nothing and leaves pgfModified false.
  EXPECT_FALSE(CopyToPool_PgfProcs(scope, view, source));
  EXPECT_TRUE(Noted("Cannot modify a read-only pgf-template."));
  EXPECT_EQ(Count_Stim(PgfPoolRoot_PgfBase), 2);
  EXPECT_FALSE(State_StimBase.pgfModified);
  scope.readOnly = false;
  PushAnswer_Responder(ModalAnswer{1, {"Kept"}});
  // Once writable, the queued name "Kept" is appended at position 3 and marks the pool modified.
  EXPECT_TRUE(CopyToPool_PgfProcs(scope, view, source));
  EXPECT_EQ(Names(), "S1 Replayed Kept");
  EXPECT_TRUE(State_StimBase.pgfModified);
  EXPECT_EQ(PoolPosition_PgfProcs(view), 3);
}

TEST_F(PoolTest, ARemoteLoadThatFailsKeepsThePoolThatWasThere) {
  Fill(3);
  view.seqActive = 3;
  view.chnActive = 2;
  // The path is set, but the file is never made.
  SetPgfFile(dir.Path("missing.pgf"));
  char reply[64] = {};
  // The failed load writes the error token into reply and keeps the three sequences and position
  // 3, while the channel selection goes back to 1.
  EXPECT_FALSE(LoadNew_PgfProcs(scope, view, reply));
  EXPECT_STREQ(reply, "error_file_not_loaded");
  EXPECT_EQ(Names(), "S1 S2 S3");
  EXPECT_EQ(PoolPosition_PgfProcs(view), 3);
  EXPECT_EQ(view.chnActive, 1);
}

TEST_F(PoolTest, ALoadThatFailsKeepsThePoolAndItsFileName) {
  Fill(2);
  const std::string kept = dir.Path("kept.pgf");
  SetPgfFile(kept);
  const std::string broken = dir.Path("broken.pgf");
  std::FILE* f = std::fopen(broken.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("no pool in here", f);
  std::fclose(f);
  PushAnswer_Responder(ModalAnswer{1, {broken}});  // the file chooser
  bool redraw = false;
  // A file without a pool fails to load after at least one question; the pool and the file name
  // set before stay as they were.
  EXPECT_FALSE(DoLoad_PgfProcs(scope, view, redraw));
  ASSERT_GE(Asked_Responder().size(), 1u);
  EXPECT_EQ(Names(), "S1 S2");
  EXPECT_STREQ(Settings_Setup.PgfFile, kept.c_str());
}

// "Load" over a pool with unsaved edits asks first: "Save" stores the pool
// under the name chosen, "Don't Save" drops the edits, "Cancel" keeps the
// pool without asking for a file.
TEST_F(PoolTest, ALoadOverUnsavedEditsAsksToSaveThem) {
  struct Case {
    const char* what;
    int32_t item;  // the question's button, as the responder's item
    bool loaded, saved;
  };
  // Item 2 saves, 3 drops the edits and 4 cancels.
  const Case cases[] = {{"Save", 2, true, true}, {"Don't Save", 3, true, false}, {"Cancel", 4, false, false}};
  const std::string other = dir.Path("other.pgf");
  Fill(1);
  SetPgfFile(other);
  // other.pgf holds a one-sequence pool, so a completed load shows just "S1".
  ASSERT_TRUE(Save_PgfPool());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshPool();
    Fill(3);
    // Each case gets its own file, so one case's saved file cannot satisfy the next case's
    // existence check.
    const std::string edited = dir.Path(std::string("edited") + std::to_string(c.item) + ".pgf");
    SetPgfFile(edited);
    State_StimBase.pgfModified = true;
    Reset_Responder();
    // Answers are queued in question order: the choice, the save file when saving, then the file
    // to load.
    PushAnswer_Responder(ModalAnswer{c.item, {}});
    if (c.saved) PushAnswer_Responder(ModalAnswer{1, {edited}});  // the file to save to
    PushAnswer_Responder(ModalAnswer{1, {other}});                // the file to load
    bool redraw = false;
    EXPECT_EQ(DoLoad_PgfProcs(scope, view, redraw), c.loaded);
    ASSERT_FALSE(Asked_Responder().empty());
    EXPECT_TRUE(Asked(kPoolModified_PgfProcs));
    EXPECT_EQ(Names(), c.loaded ? "S1" : "S1 S2 S3");
    EXPECT_EQ(std::filesystem::exists(edited), c.saved);
    // Cancel stops before the file chooser, so the load answer stays queued.
    EXPECT_EQ(PendingAnswers_Responder(), c.loaded ? 0u : 1u) << "a cancelled load asks for no file";
  }
  // With no one to ask, the edits are kept.
  FreshPool();
  Fill(2);
  State_StimBase.pgfModified = true;
  // With alerts off nobody can be asked, so the load is refused with a note and no question. The
  // flag is restored right after the call.
  State_StimBase.alertsAllowed = false;
  Reset_Responder();
  bool redraw = false;
  EXPECT_FALSE(DoLoad_PgfProcs(scope, view, redraw));
  State_StimBase.alertsAllowed = true;
  EXPECT_TRUE(Noted("Cannot load new pgf-template: the PGF-pool has unsaved changes."));
  EXPECT_TRUE(Asked_Responder().empty());
  EXPECT_EQ(Names(), "S1 S2");
}

TEST_F(PoolTest, ARemoteLoadWithoutAnyPoolGivesTheDefaultPool) {
  // Drops the fixture's pool and builds a scope without one, so the load starts from no pool at
  // all.
  pool.reset();
  scope = PoolScope_PgfProcs(false);
  SetPgfFile(dir.Path("missing.pgf"));
  char reply[64] = {};
  // The failed load still leaves a pool: one default sequence named "Test", with the scope bound
  // to its root.
  EXPECT_FALSE(LoadNew_PgfProcs(scope, view, reply));
  EXPECT_STREQ(reply, "error_file_not_loaded");
  ASSERT_EQ(Count_Stim(PgfPoolRoot_PgfBase), 1);
  EXPECT_STREQ(AsStimulation_Stim(Child_Stim(PgfPoolRoot_PgfBase, 1))->entryName, "Test");
  EXPECT_EQ(scope.root, PgfPoolRoot_PgfBase);
  Shutdown_PgfPool();
}

TEST_F(PoolTest, ARemoteLoadOfAStoredPoolAnswersNothing) {
  Fill(2);
  const std::string path = dir.Path("remote.pgf");
  SetPgfFile(path);
  // Stores two sequences at the path the remote load then reads.
  ASSERT_TRUE(Save_PgfPool());
  FreshPool();
  Fill(1);
  // reply starts non-empty to show that a successful load clears it.
  char reply[64] = "old";
  EXPECT_TRUE(LoadNew_PgfProcs(scope, view, reply));
  EXPECT_STREQ(reply, "");
  EXPECT_EQ(Names(), "S1 S2");
  EXPECT_EQ(scope.root, PgfPoolRoot_PgfBase);
}

TEST_F(PoolTest, APoolWithAnInvalidSequenceIsNotStored) {
  Fill(2);
  AsStimulation_Stim(pool->Sequence(2))->checkPassed = false;
  const std::string path = dir.Path("never.pgf");
  SetPgfFile(path);
  bool redraw = false;
  // The save is refused with a question, checking is turned on and no file is written.
  EXPECT_FALSE(DoSave_PgfProcs(scope, view, redraw));
  EXPECT_TRUE(Asked("Cannot store PGF-file: Some sequences are invalid!"));
  EXPECT_TRUE(scope.checking);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(PoolTest, AnUncheckedSequenceWithAnotherSequencesNameTurnsCheckingOff) {
  Fill(1);
  // A second, unchecked sequence that shares the name "S1".
  TreeNode twin = Sequence("S1", 1, 1);
  AsStimulation_Stim(twin)->checkPassed = false;
  scope.checking = true;
  bool redraw = false;
  // In the normal mode the duplicate name is reported and checking goes off.
  ActivateChecks_PgfProcs(scope, twin, false, true, redraw);
  EXPECT_TRUE(Asked("Stimulus name \"S1\" is not unique!"));
  EXPECT_FALSE(scope.checking);
  Reset_Responder();
  SetAutoAnswer_Responder(AutoAnswer::Always);
  // In template mode the same call asks nothing and turns checking back on.
  scope.templateMode = true;  // the same sequence shown as a replayed template
  ActivateChecks_PgfProcs(scope, twin, false, true, redraw);
  EXPECT_FALSE(Asked("is not unique!"));
  EXPECT_TRUE(scope.checking);
}

TEST_F(PoolTest, APoolFileMayNotShareItsNameWithADataFile) {
  Fill(1);
  const std::string data = dir.Path("cells.dat");
  // An empty "cells.dat" beside the chosen "cells.pgf" makes the names clash.
  std::FILE* f = std::fopen(data.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  PushAnswer_Responder(ModalAnswer{1, {dir.Path("cells.pgf")}});
  EXPECT_FALSE(ChangeFiles_PgfProcs(true));
  EXPECT_TRUE(Asked("There is already a data file with that name!"));
  // The current data file "Open.DAT" clashes with "open.pgf", although their case and extension
  // differ.
  std::snprintf(State_StimBase.handle.dataFileName, sizeof State_StimBase.handle.dataFileName, "%s",
                dir.Path("Open.DAT").c_str());
  PushAnswer_Responder(ModalAnswer{1, {dir.Path("open.pgf")}});
  EXPECT_FALSE(ChangeFiles_PgfProcs(true));
  EXPECT_TRUE(Asked("This name is used by the current data file!"));
  // With no data file name, "fresh.pgf" is accepted and becomes the pool file setting.
  State_StimBase.handle.dataFileName[0] = '\0';
  PushAnswer_Responder(ModalAnswer{1, {dir.Path("fresh.pgf")}});
  EXPECT_TRUE(ChangeFiles_PgfProcs(true));
  EXPECT_STREQ(Settings_Setup.PgfFile, dir.Path("fresh.pgf").c_str());
  // While acquiring, the change is refused with a note.
  State_StimBase.acquiring = true;
  EXPECT_FALSE(ChangeFiles_PgfProcs(true));
  EXPECT_TRUE(Noted("File cannot be opened while acquiring! "));
}

}  // namespace

namespace {

TEST_F(PoolTest, LeavingTheWindowReChecksTheShownSequenceAndTurnsCheckingOn) {
  Fill(1);
  TreeNode s = pool->Sequence(1);
  AsStimulation_Stim(s)->checkPassed = false;
  Channel(s, 1).leakOn = true;
  Channel(s, 1).stimOutputKind = 0;  // leak pulses without an output are tidied away
  scope.checking = false;
  // Switching with false leaves the leak on. With true the shown sequence is checked again: the
  // leak without an output is switched off, the check passes and checking is turned on.
  EXPECT_TRUE(AllowToSwitch_PgfProcs(scope, view, false));
  EXPECT_TRUE(Channel(s, 1).leakOn);
  EXPECT_TRUE(AllowToSwitch_PgfProcs(scope, view, true));
  EXPECT_FALSE(Channel(s, 1).leakOn);
  EXPECT_TRUE(scope.checking);
  EXPECT_TRUE(AsStimulation_Stim(s)->checkPassed);
}

}  // namespace

namespace {

TEST_F(PoolTest, ItemNumbersNameTheirPoolEntryChannelAndSegment) {
  view.seqOffset = 7;
  view.chnOffset = 3;
  view.segOffset = 5;
  // With offset 7, items 5 and 15 give pool positions 8 and 13, i.e. buttons 1 and 6.
  EXPECT_EQ(PoolButtonPosition_PgfProcs(view, 5), 8);
  EXPECT_EQ(PoolButtonPosition_PgfProcs(view, 15), 13);
  // Row items add their row to chnOffset 3, so "Chan1" gives 4 and "Chan4StimID" 7. Column items
  // add theirs to segOffset 5, so "Store1" and "Class1" both give 6 and "SegH6" gives 11.
  EXPECT_EQ(RowChannel_PgfProcs(view, 235), 4);      // "Chan1"
  EXPECT_EQ(RowChannel_PgfProcs(view, 289), 7);      // "Chan4StimID"
  EXPECT_EQ(ColumnSegment_PgfProcs(view, 46), 6);    // "Store1"
  EXPECT_EQ(ColumnSegment_PgfProcs(view, 47), 6);    // "Class1"
  EXPECT_EQ(ColumnSegment_PgfProcs(view, 129), 11);  // "SegH6"
}

}  // namespace
