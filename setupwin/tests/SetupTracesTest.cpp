// The Trace Assign pane: sources per kind, duplicates counted within the
// shown rows, the guard of an open data file, Undo and Reset, and the check
// when the user is done with a changed assignment.
#include "setupwin/SetupTraces.h"
#include "setupwin/tests/SetupWinFixture.h"

namespace setupwintest {
namespace {

// A choice's button n is the alert's item n + 1.
constexpr int32_t kFirst = 2, kSecond = 3, kThird = 4;

class SetupTracesTest : public SetupWinTest {
 protected:
  void Play(const std::string& line) { ASSERT_TRUE(PlayLine_DialogTest(line)) << line; }
  static void Row(int32_t r, int8_t kind, int16_t source) {
    Settings_Setup.TcKind[r] = kind;
    Settings_Setup.TcEnumerator[r] = source;
  }
};

TEST_F(SetupTracesTest, EachKindHasItsNumberOfSources) {
  const struct {
    int32_t kind;
    uint8_t model;
    int16_t boards, probes;
    int32_t count;
  } cases[] = {
      {0, 3, 1, 0, 32},  {1, 3, 2, 0, 4},   {1, 3, 2, 4, 16}, {1, 3, 4, 16, 32}, {1, 0, 2, 4, 4},
      {2, 3, 1, 0, 16},  {4, 3, 1, 0, 17},  {6, 3, 1, 0, 14}, {7, 3, 1, 0, 8},   {8, 3, 1, 0, 5},
      {9, 3, 1, 0, 30},  {10, 3, 1, 0, 4},  {11, 3, 1, 0, 4}, {12, 3, 1, 0, 0},
  };
  for (const auto& c : cases) {
    Settings_Setup.ActiveAmpl = c.model;
    Settings_Setup.AmplBoards = c.boards;
    Settings_Setup.Probes = c.probes;
    EXPECT_EQ(SourceCount_SetupTraces(c.kind, Settings_Setup), c.count)
        << "kind " << c.kind << " model " << int(c.model) << " boards " << c.boards << " probes " << c.probes;
  }
}

TEST_F(SetupTracesTest, ASourceBeyondItsKindIsCutToTheLast) {
  Row(2, 4, 20);
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(Settings_Setup.TcEnumerator[2], 16);
  EXPECT_EQ(W().Items[TraceSource_SetupDialogBase(2)]->EntryCount, 32);
  EXPECT_FALSE(ItemEnabled_ModDialogUt(W(), TraceSource_SetupDialogBase(2), 18));
  EXPECT_TRUE(ItemEnabled_ModDialogUt(W(), TraceSource_SetupDialogBase(2), 17));
}

TEST_F(SetupTracesTest, DuplicatesCountOnlyWithinTheShownRows) {
  for (int32_t r = 1; r <= 32; ++r) Row(r, 0, int16_t(r - 1));
  Row(3, 2, 5);
  Row(7, 2, 5);
  Settings_Setup.ShownTraces = 10;
  EXPECT_EQ(Duplicates_SetupTraces(Settings_Setup), 1);
  Settings_Setup.ShownTraces = 6;
  EXPECT_EQ(Duplicates_SetupTraces(Settings_Setup), 0);
}

TEST_F(SetupTracesTest, ADuplicateKeepsTheWindowUntilResolvedOrUndone) {
  for (int32_t r = 1; r <= 32; ++r) Row(r, 0, int16_t(r - 1));
  Row(3, 2, 5);
  Settings_Setup.ShownTraces = 10;
  ASSERT_NO_FATAL_FAILURE(Open());
  Play("S PaneTrKind");
  Play("S TrKind7 2");
  Play("S TrEnum7 5");
  ASSERT_EQ(Settings_Setup.TcKind[7], 2);
  EXPECT_TRUE(Pending_SetupDialog.tcModeModified);
  PushAnswer_Responder(ModalAnswer{kThird, {}});  // Resolve
  EXPECT_FALSE(ExitDialog_SetupDialog());
  EXPECT_TRUE(AskedAbout("There are 1 duplicated trace assignment(s):"));
  EXPECT_TRUE(W().Visible);
  // Undo returns to the activation's assignment; nothing is left to restart.
  PushAnswer_Responder(ModalAnswer{kSecond, {}});
  EXPECT_TRUE(ExitDialog_SetupDialog());
  EXPECT_EQ(Settings_Setup.TcKind[7], 0);
  EXPECT_EQ(Settings_Setup.TcEnumerator[7], 6);
  EXPECT_EQ(calls.terminate, 0);
}

// A macro plays its lines into the window before the window's activation
// arrives. Undo then returns to the assignment the window was opened with,
// not to an older one (or none), which the quit would store; and an
// activation arriving after the change neither forgets it nor makes it the
// assignment Undo returns to, and neither does choosing the shown window
// again.
TEST_F(SetupTracesTest, AMacroBeforeTheActivationUndoesToTheAssignmentTheWindowOpenedWith) {
  for (const bool activatedBetween : {false, true}) {
    for (int32_t r = 1; r <= 32; ++r) Row(r, 0, int16_t((7 * r + (activatedBetween ? 3 : 5)) % 32));
    Settings_Setup.ShownTraces = 10;
    const SettingsRecord before = Settings_Setup;
    ASSERT_TRUE(Initialize_SetupDialog());
    Open_SetupDialog();
    Play("S PaneTrKind");
    Play("S TrKind7 2");
    Play("S TrEnum7 5");
    if (activatedBetween) RunLoop();
    Open_SetupDialog();  // chosen again while shown: keeps the change and what Undo returns to
    Reset_Responder();
    PushAnswer_Responder(ModalAnswer{kFirst, {}});  // Undo
    EXPECT_FALSE(ExitDialog_SetupDialog()) << activatedBetween;
    EXPECT_TRUE(AskedAbout("To activate the new trace assignments")) << activatedBetween;
    for (int32_t r = 1; r <= 32; ++r) {
      EXPECT_EQ(Settings_Setup.TcKind[r], before.TcKind[r]) << r << " " << activatedBetween;
      EXPECT_EQ(Settings_Setup.TcEnumerator[r], before.TcEnumerator[r]) << r << " " << activatedBetween;
    }
    Shutdown_SetupDialog();
  }
}

TEST_F(SetupTracesTest, ResetAsksToRestartAndUndoKeepsTheOldAssignment) {
  for (int32_t r = 1; r <= 32; ++r) Row(r, 2, int16_t((r - 1) % 16));
  ASSERT_NO_FATAL_FAILURE(Open());
  Play("S PaneTrKind");
  Play("S TrReset");
  for (int32_t r = 1; r <= 32; ++r) {
    EXPECT_EQ(Settings_Setup.TcKind[r], 0) << r;
    EXPECT_EQ(Settings_Setup.TcEnumerator[r], r - 1) << r;
  }
  PushAnswer_Responder(ModalAnswer{kFirst, {}});  // Undo
  EXPECT_FALSE(ExitDialog_SetupDialog());
  EXPECT_TRUE(AskedAbout("To activate the new trace assignments"));
  EXPECT_EQ(Settings_Setup.TcKind[5], 2);
  EXPECT_EQ(Settings_Setup.TcEnumerator[5], 4);
  EXPECT_FALSE(Pending_SetupDialog.tcModeModified);
}

TEST_F(SetupTracesTest, CancelWhileADataFileIsOpenLeavesTheAssignment) {
  Row(4, 0, 3);
  ASSERT_NO_FATAL_FAILURE(Open());
  Play("S PaneTrKind");
  State_StimBase.handle.dataFile.open = true;
  PushAnswer_Responder(ModalAnswer{kSecond, {}});  // Cancel
  PlayLine_DialogTest("S TrKind4 2");
  const bool stillOpen = State_StimBase.handle.dataFile.open;
  State_StimBase.handle.dataFile.open = false;
  EXPECT_TRUE(AskedAbout("Trace assignments cannot be changed while a data file is open!"));
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(Settings_Setup.TcKind[4], 0);
  EXPECT_FALSE(Pending_SetupDialog.tcModeModified);
}

}  // namespace
}  // namespace setupwintest
