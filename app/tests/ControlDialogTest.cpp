// The Control window on a headless desktop: the run status and what its
// switches and status line show, the activity stack, the abort check long
// operations poll, the clock's steps, the running average and comment, the
// pool buttons' pages and the refusals while something runs.
#include "app/ControlDialog.h"
#include "app/MainFilter.h"
#include "app/SeriesRun.h"
#include "app/WindowSwitch.h"
#include "app/tests/AppFixture.h"
#include "amplifier/Amplifier.h"
#include "base/RealTime.h"
#include "base/Strings.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "dialog/MacrosTools.h"
#include "platform/HeadlessBackend.h"
#include "shell/ModWindow.h"
#include "settings/Setup.h"
#include "stimulus/PgfPool.h"
#include "stimulus/PgfSelect.h"
#include "stimulus/StimFile.h"

#include <string>
#include <vector>

namespace {

// Each test opens the window itself with Open() on top of AppFixture's desk and toolkit. SetUp
// fixes the settings that shape the window, so the heights and texts the tests expect do not
// depend on a stored configuration: an 8-digit timer, no fixed protocols, both pool rows shown,
// and CtrlHeight at 0, which the first test expects opening to fill with 78.
class ControlDialog : public AppFixture {
 protected:
  // The base fixture comes first because the modules started here need its desk, menus and
  // toolkit. The default pool is built last; its one sequence, "Test", is the first pool button in
  // the page tests.
  void SetUp() override {
    AppFixture::SetUp();
    InitModule_StimFile();
    InitModule_WindowSwitch();
    InitModule_PgfSelect();
    InitModule_ControlDialog();
    Settings_Setup.TimerDigits = 8;
    Settings_Setup.ClearComment = false;
    Settings_Setup.FixedProtocols = 0;
    Settings_Setup.HideCtrlPGF = Settings_Setup.HideCtrlProt = false;
    Settings_Setup.CtrlHeight = 0;
    ASSERT_TRUE(GenDefPool_PgfPool());
  }
  // The window and pool are shut down before AppFixture closes the desk they live on.
  // InitModule_ControlDialog then sets the module's globals back to their starting values, so the
  // next test's SetUp does not find a window that is still open.
  void TearDown() override {
    Shutdown_ControlDialog();
    Shutdown_PgfPool();
    InitModule_ControlDialog();
    AppFixture::TearDown();
  }

  // An ASSERT inside a helper returns only from the helper, so a failed open stops Open() but the
  // calling test goes on.
  void Open() { ASSERT_TRUE(Initialize_ControlDialog()); }
  // Sequences "S2" .. "Sn" after the default "Test"; names starting with
  // "_" are separators.
  static void AddSequences(const std::vector<std::string>& names) {
    // Each name becomes a stimulus in the pool tree after "Test", in the order given, and is
    // marked as having passed its check. The page test shows that a name starting with "_" gets a
    // pool button with empty text.
    for (const std::string& n : names) {
      TreeNode s = GenDefStimulus_PgfPool(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase, StrRef(n));
      ASSERT_NE(s, nullptr);
      AsStimulation_Stim(s)->checkPassed = true;
    }
  }
  // Item numbers are 1-based, as the name table of the first test shows: item 1 is "Stop" and item
  // 94 is the last.
  static DialogItem& Item(int32_t item) { return *Dialog_ControlDialog.Items[item]; }
  // This reads the item's value as a bool, so it only fits switches and the status field whose
  // value is a flag.
  static bool On(int32_t item) { return *static_cast<bool*>(Item(item).ValueRef); }
  static std::string Text(int32_t item) { return Item(item).Text; }
  // Pool buttons come in pairs, a switch and then its number label. This matches "PG1" at item 17
  // and "PG6" at item 27 in the name table: with n = 6 the offset is 2 * 5 = 10.
  static int32_t Button(int32_t n) { return kPg1_ControlDialog + 2 * (n - 1); }
  // The text is matched inside single notebook lines, so a message that wraps onto two lines would
  // not be found.
  bool NotebookHas(const std::string& text) {
    for (const std::string& l : NotebookLines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

// The identifier "N" is the name the macro lines below use to reach this window, as in "  N
// Average  4".
TEST_F(ControlDialog, TheWindowHasItsIdentifierItemsAndDefaultHeight) {
  Open();
  EXPECT_STREQ(Dialog_ControlDialog.IdName, "N");
  EXPECT_EQ(Dialog_ControlDialog.ItemCount, 94);
  // Only a sample of the 94 items is checked: the first and last pool and protocol buttons and the
  // ends of the fixed-protocol range.
  const struct {
    int32_t item;
    const char* name;
  } names[] = {{1, "Stop"},       {2, "Break"},        {3, "Store"},        {4, "Next"},       {5, "Wait"},
               {6, "Resume"},     {7, "HideAll"},      {8, "TimerSet"},     {9, "Timer"},      {10, "Time"},
               {11, "Status"},    {12, "Comment"},     {13, "CommentH"},    {14, "Average"},   {15, "AverageH"},
               {16, "PGFIndex"},  {17, "PG1"},         {18, "PG1H"},        {27, "PG6"},       {28, "PG6H"},
               {29, "PGFBegin"},  {30, "PGFPageLeft"}, {31, "PGFPageRight"}, {32, "PGFEnd"},   {33, "PGFTitle"},
               {34, "ProtIndex"}, {35, "Pr1"},         {46, "Pr6H"},        {47, "ProtBegin"}, {50, "ProtEnd"},
               {51, "ProtTitle"}, {52, "FixedProtocol1"}, {90, "FixedProtocol39"}, {91, "FixedProtAssign"},
               {92, "FixedProtTitle"}, {93, "Memory"}, {94, "WindowSwitch"}};
  for (const auto& n : names) EXPECT_STREQ(Item(n.item).Name, n.name) << n.item;
  EXPECT_EQ(Text(kStatus_ControlDialog), "idle");
  EXPECT_EQ(Text(kPgfTitle_ControlDialog), "PGF");
  EXPECT_EQ(Text(kProtTitle_ControlDialog), "Protocol");
  // FixedProtocols is 0 from SetUp, so even the first fixed-protocol button is hidden.
  EXPECT_FALSE(Item(kFixedProtocol1_ControlDialog).Visible) << "no fixed protocols configured";
  EXPECT_EQ(Settings_Setup.CtrlHeight, 78);
}

// The four inputs of DefaultHeight_ControlDialog and the height in pixels each combination should
// give.
struct HeightCase {
  bool analysisOnly, hidePgf, hideProt;
  int32_t fixed, height;
};

TEST_F(ControlDialog, DefaultHeightFollowsTheRowsShown) {
  // The cases fit rows of 8 fixed protocols, each row 16 pixels high plus 4 once. 7 gives 78 + 16
  // + 4 = 98 and 15 gives 78 + 2 * 16 + 4 = 114. Hiding the PGF row removes 16 and hiding the
  // protocol row removes 18, so with both hidden the base is 44. 39 protocols need 5 rows, giving
  // 128.
  const HeightCase cases[] = {{false, false, false, 0, 78}, {true, false, false, 0, 45},
                              {false, true, false, 0, 62},  {false, false, true, 0, 60},
                              {false, false, false, 7, 98}, {false, false, false, 15, 114},
                              {false, true, true, 39, 44 + 5 * 16 + 4}};
  for (const HeightCase& c : cases)
    EXPECT_EQ(DefaultHeight_ControlDialog(c.analysisOnly, c.hidePgf, c.hideProt, c.fixed), c.height)
        << c.analysisOnly << c.hidePgf << c.hideProt << c.fixed;
}

// Each run status turns on at most one of the four switches, and Run turns on none. The loop
// leaves Quit for the end because it is the only status that sets quitRequested.
TEST_F(ControlDialog, SetStatusShowsTheRunSwitchesAndQuitEndsTheLoop) {
  Open();
  const struct {
    RunStatus status;
    bool stop, brk, next, wait;
  } cases[] = {{RunStatus::Stop, true, false, false, false},  {RunStatus::Break, false, true, false, false},
               {RunStatus::Next, false, false, true, false},  {RunStatus::Wait, false, false, false, true},
               {RunStatus::Run, false, false, false, false}};
  for (const auto& c : cases) {
    SetStatus_ControlDialog(c.status);
    EXPECT_EQ(State_StimBase.runStatus, c.status);
    EXPECT_EQ(On(kStop_ControlDialog), c.stop);
    EXPECT_EQ(On(kBreak_ControlDialog), c.brk);
    EXPECT_EQ(On(kNext_ControlDialog), c.next);
    EXPECT_EQ(On(kWait_ControlDialog), c.wait);
    EXPECT_FALSE(State_StimBase.quitRequested);
  }
  SetStatus_ControlDialog(RunStatus::Quit);
  EXPECT_TRUE(State_StimBase.quitRequested);
}

// While nothing is acquired, "Wait" leaves the status at Run and the switch is set back off. Once
// acquiring, Wait takes effect and the status line reads "aq: waiting".
TEST_F(ControlDialog, WaitWhileNothingRunsStaysRun) {
  Open();
  SetWait_ControlDialog(true);
  EXPECT_EQ(State_StimBase.runStatus, RunStatus::Run);
  EXPECT_FALSE(On(kWait_ControlDialog));
  State_StimBase.acquiring = true;
  SetWait_ControlDialog(true);
  EXPECT_EQ(State_StimBase.runStatus, RunStatus::Wait);
  EXPECT_TRUE(On(kWait_ControlDialog));
  UpdateStatus_ControlDialog();
  EXPECT_EQ(Text(kStatus_ControlDialog), "aq: waiting");
  SetWait_ControlDialog(false);
  EXPECT_EQ(State_StimBase.runStatus, RunStatus::Run);
}

// One row of the status table: the run flags, the trigger wait, the activity stack, the login lock
// and the test-zuzev state, and the code and text these should give.
struct StatusCase {
  bool acquiring, protocol, trigger, activity, locked;
  RunStatus status;
  uint8_t testZuzev;
  StatusKind_ControlDialog code;
  const char* text;
};

// The cases are listed from the highest priority down. Each case sets every input, so nothing is
// left over from the case before. A trigger wait wins even over a lock, Wait is read before plain
// acquiring, and a test zuzev of 1 gives the code Test but still the text "idle".
TEST_F(ControlDialog, TheStatusLineTakesTheFirstRowThatHolds) {
  using C = StatusKind_ControlDialog;
  const StatusCase cases[] = {
      {true, true, true, true, true, RunStatus::Run, 0, C::WaitForTrigger, "wait for trigger"},
      {true, true, false, true, false, RunStatus::Wait, 0, C::Waiting, "aq: waiting"},
      {true, true, false, true, false, RunStatus::Run, 0, C::Acquiring, "acquiring"},
      // A test zuzev's acquisition is not a series.
      {true, false, false, false, false, RunStatus::Run, 2, C::Noise, "noise"},
      {false, true, false, true, false, RunStatus::Wait, 0, C::Waiting, "ex: waiting"},
      {false, true, false, true, false, RunStatus::Run, 0, C::RunProtocol, "run protocol"},
      {false, false, false, true, true, RunStatus::Run, 0, C::Activity, "Export"},
      {false, false, false, false, false, RunStatus::Run, 1, C::Test, "idle"},
      {false, false, false, false, true, RunStatus::Run, 0, C::Locked, "locked"},
      {false, false, false, false, false, RunStatus::Run, 0, C::Idle, "idle"},
  };
  Open();
  for (const StatusCase& c : cases) {
    // Emptying the activity stack first stops the "Export" activity of an earlier case from
    // lasting into this one.
    AbortRunning_ControlDialog();
    if (c.activity) StartRunning_ControlDialog("Export");
    State_StimBase.acquiring = c.acquiring;
    State_StimBase.protocolRunning = c.protocol;
    State_StimBase.runStatus = c.status;
    WaitingForTrigger_ControlDialog = c.trigger;
    LoginLock_ControlDialog = c.locked;
    TestZuzevState_ControlDialog = c.testZuzev;
    UpdateStatus_ControlDialog();
    EXPECT_EQ(StatusCode_ControlDialog(), c.code) << c.text;
    EXPECT_EQ(Text(kStatus_ControlDialog), c.text);
  }
}

// The acquisition tells its wait for a trigger: the status line reads it
// and the "Resume" switch that releases a simulated trigger stays on; once
// the trigger came the switch falls back.
TEST_F(ControlDialog, TheAcquisitionsTriggerWaitShowsAndKeepsTheResumeSwitch) {
  // Resume is forced on by writing its value directly, as a click on the switch would. It has to
  // stay on for as long as the trigger is waited for.
  Open();
  State_StimBase.acquiring = true;
  SetWaitingForTrigger_ControlDialog(true);
  EXPECT_EQ(StatusCode_ControlDialog(), StatusKind_ControlDialog::WaitForTrigger);
  EXPECT_EQ(Text(kStatus_ControlDialog), "wait for trigger");
  *static_cast<bool*>(Item(kResume_ControlDialog).ValueRef) = true;
  UpdateStatus_ControlDialog();
  EXPECT_TRUE(On(kResume_ControlDialog));
  SetWaitingForTrigger_ControlDialog(false);
  EXPECT_EQ(Text(kStatus_ControlDialog), "acquiring");
  // Ending the trigger wait alone turns Resume off and changes the text to "acquiring", without a
  // separate call to UpdateStatus_ControlDialog.
  EXPECT_FALSE(On(kResume_ControlDialog));
  State_StimBase.acquiring = false;
  UpdateStatus_ControlDialog();
}

// While acquiring, each refresh flips the status field's highlight, so two calls in a row must
// give opposite values.
TEST_F(ControlDialog, TheStatusFieldBlinksWhileBusyAndTheResumeSwitchFallsBack) {
  Open();
  State_StimBase.acquiring = true;
  UpdateStatus_ControlDialog();
  const bool first = On(kStatus_ControlDialog);
  UpdateStatus_ControlDialog();
  EXPECT_NE(On(kStatus_ControlDialog), first) << "the highlight turns over each refresh";
  *static_cast<bool*>(Item(kResume_ControlDialog).ValueRef) = true;
  WaitingForTrigger_ControlDialog = true;
  UpdateStatus_ControlDialog();
  EXPECT_TRUE(On(kResume_ControlDialog)) << "kept while the trigger is waited for";
  WaitingForTrigger_ControlDialog = false;
  UpdateStatus_ControlDialog();
  EXPECT_FALSE(On(kResume_ControlDialog));
  State_StimBase.acquiring = false;
  UpdateStatus_ControlDialog();
  EXPECT_EQ(Text(kStatus_ControlDialog), "idle");
  // After the blinking, going idle must leave the highlight off whichever state the flip had
  // reached.
  EXPECT_FALSE(On(kStatus_ControlDialog)) << "idle is never highlighted";
}

// One case for Aborted_ControlDialog: whether an activity runs, the run status, and the expected
// answer.
struct AbortCase {
  bool activity;
  RunStatus status;
  bool aborted;
};

// This test never opens the window, because Aborted_ControlDialog needs only the activity stack
// and the run status. Break aborts only a running activity, Quit aborts always, and Stop never
// does.
TEST_F(ControlDialog, AbortedEndsAnActivityOnBreakAndEverythingOnQuit) {
  const AbortCase cases[] = {
      {true, RunStatus::Run, false},   {true, RunStatus::Stop, false},  {true, RunStatus::Break, true},
      {true, RunStatus::Quit, true},   {false, RunStatus::Stop, false}, {false, RunStatus::Break, false},
      {false, RunStatus::Quit, true},
  };
  for (const AbortCase& c : cases) {
    AbortRunning_ControlDialog();
    if (c.activity) StartRunning_ControlDialog("Export");
    State_StimBase.runStatus = c.status;
    EXPECT_EQ(Aborted_ControlDialog(), c.aborted) << c.activity << " " << int(c.status);
  }
}

// The activity stack holds 12 names, and the status text is always the top one. Stopping all 12
// empties the stack and brings the status line back to "idle".
TEST_F(ControlDialog, TwelveNestedActivitiesUnwindAndTheThirteenthOverwrites) {
  Open();
  for (int32_t n = 1; n <= 12; ++n) StartRunning_ControlDialog(StrRef("A" + std::to_string(n)));
  EXPECT_STREQ(StatusText_ControlDialog(), "A12");
  for (int32_t n = 11; n >= 1; --n) {
    StopRunning_ControlDialog();
    EXPECT_STREQ(StatusText_ControlDialog(), ("A" + std::to_string(n)).c_str());
    EXPECT_TRUE(ActivityRunning_ControlDialog());
  }
  StopRunning_ControlDialog();
  EXPECT_FALSE(ActivityRunning_ControlDialog());
  EXPECT_EQ(Text(kStatus_ControlDialog), "idle");

  // The thirteenth overwrites the twelfth: its stop brings back the eleventh.
  for (int32_t n = 1; n <= 13; ++n) StartRunning_ControlDialog(StrRef("B" + std::to_string(n)));
  EXPECT_STREQ(StatusText_ControlDialog(), "B13");
  // B13 took B12's slot, so one stop goes straight down to B11.
  StopRunning_ControlDialog();
  EXPECT_STREQ(StatusText_ControlDialog(), "B11");
}

// A Break left from before is reset to Run when an activity starts while idle. While a series is
// acquired, the Break is kept for that series.
TEST_F(ControlDialog, AnActivityStartedWhileIdleClearsAnOldBreak) {
  Open();
  SetStatus_ControlDialog(RunStatus::Break);
  StartRunning_ControlDialog("Print");
  EXPECT_EQ(State_StimBase.runStatus, RunStatus::Run);
  SetStatus_ControlDialog(RunStatus::Break);
  State_StimBase.acquiring = true;
  StartRunning_ControlDialog("Export");
  EXPECT_EQ(State_StimBase.runStatus, RunStatus::Break) << "a running series keeps its break";
}

// One case for the timer: the number of digits, the step in seconds the timer should move by, and
// the length of the "Time" text.
struct TimerCase {
  int16_t digits;
  double step;
  size_t length;
};

// Each case shuts the window down and reopens it, so the timer fields are built with that case's
// digit count. With 10 digits the timer steps in tenths, with 11 in hundredths, and with 8 or 9 in
// whole seconds.
TEST_F(ControlDialog, TheClockStepsByTheTimerDigits) {
  const TimerCase cases[] = {{10, 0.1, 10}, {11, 0.01, 11}, {8, 1.0, 8}, {9, 1.0, 9}};
  for (const TimerCase& c : cases) {
    Settings_Setup.TimerDigits = c.digits;
    Shutdown_ControlDialog();
    Open();
    ResetTimer_ControlDialog();
    EXPECT_EQ(Text(kTimer_ControlDialog).substr(0, 8), "00:00:00") << c.digits;
    EXPECT_EQ(Text(kTime_ControlDialog).size(), c.length) << c.digits;
    // Just under a step: nothing changes; one step on, the timer moves.
    AdvanceClock_Headless(int64_t(c.step * 1000.0 * 0.4));
    // This first tick comes 0.4 of a step after the reset, so the timer has not moved yet, and it
    // sets the text the next tick is compared with.
    TimerTick_ControlDialog();
    const std::string before = Text(kTimer_ControlDialog);
    // The second advance brings the total to 1.6 steps, which crosses a step boundary; with 10
    // digits that is 40 ms plus 120 ms past a 100 ms step.
    AdvanceClock_Headless(int64_t(c.step * 1000.0 * 1.2));
    TimerTick_ControlDialog();
    EXPECT_NE(Text(kTimer_ControlDialog), before) << c.digits;
  }
}

// The program's clock falls 30 s behind the computer's (the computer's clock
// set forward, a sleep): the next check a minute later takes the jump, but
// never while a series is acquired; the automatic search, scheduled in the
// old time, runs at once. A drift under 10 s is left alone.
TEST_F(ControlDialog, TheClockFollowsAJumpOfTenSecondsButNotWhileAcquiring) {
  // The first 61 s pass the once-a-minute check, so the checks below fall at known times measured
  // from start.
  Open();
  AdvanceClock_Headless(61000);
  TimerTick_ControlDialog();
  const double start = ProgramTime_SeriesRun();
  Resync_RealTime(-30.0);
  State_StimBase.acquiring = true;
  AdvanceClock_Headless(61000);
  TimerTick_ControlDialog();
  // Only the 61 s of the clock have passed: the 30 s jump is held back while a series is acquired.
  EXPECT_NEAR(ProgramTime_SeriesRun() - start, 61.0, 0.5) << "not while acquiring";
  State_StimBase.acquiring = false;
  // The automatic search is put an hour ahead in the old time. Taking the jump must reset it to 0
  // so that it runs at once.
  State_Amplifier.nextSearchTime = ProgramTime_SeriesRun() + 3600.0;
  AdvanceClock_Headless(61000);
  TimerTick_ControlDialog();
  // 122 s of the clock plus the 30 s jump. The program's time and the computer's then agree again,
  // which GetTimeDiff_RealTime near 0 shows.
  EXPECT_NEAR(ProgramTime_SeriesRun() - start, 122.0 + 30.0, 0.5);
  EXPECT_NEAR(GetTimeDiff_RealTime(), 0.0, 0.5);
  EXPECT_EQ(State_Amplifier.nextSearchTime, 0.0);
  Resync_RealTime(-5.0);
  AdvanceClock_Headless(61000);
  TimerTick_ControlDialog();
  EXPECT_NEAR(ProgramTime_SeriesRun() - start, 183.0 + 30.0, 0.5) << "5 s are no jump";
  Resync_RealTime(5.0);
}

// The value is sent as a macro line to the window "N", as a user's edit would arrive. While
// acquiring, both the variable and the field keep 1 and the notebook gets the refusal.
TEST_F(ControlDialog, TheRunningAverageIsRefusedWhileAcquiring) {
  Open();
  State_StimBase.acquiring = true;
  char refused[80] = "  N  Average  4";
  ExecuteString_MacrosTools(refused);
  EXPECT_EQ(RunningAverage_ControlDialog, 1);
  EXPECT_EQ(*static_cast<int32_t*>(Item(kAverage_ControlDialog).ValueRef), 1) << "the field shows the kept value";
  EXPECT_TRUE(NotebookHas("Cannot change Running Average while acquiring !"));
  State_StimBase.acquiring = false;
  char line[80] = "  N  Average  4";
  ExecuteString_MacrosTools(line);
  EXPECT_EQ(RunningAverage_ControlDialog, 4);
  // The accepted change keeps the previous value, 1, in OldRunningAverage_ControlDialog.
  EXPECT_EQ(OldRunningAverage_ControlDialog, 1);
}

// ClearComment is on, but the comment is kept because no series has run that could clear it.
TEST_F(ControlDialog, TheCommentStaysForTheNextSeriesUnlessCleared) {
  Settings_Setup.ClearComment = true;
  Open();
  char line[80] = "  N  Comment  \"cell 3\"";
  ASSERT_TRUE(ExecuteString_MacrosTools(line));
  EXPECT_STREQ(Comment_ControlDialog, "cell 3") << "no series runs: the comment waits for the next";
}

// The pool holds 8 entries: Test, S2, the "_sep" separator with empty text, and S4 to S8. Paging
// right sets the offset to 5, so S6, the last button of the old page, becomes the first of the new
// one, and buttons 4 to 6 are empty. The selected "Test" is then off the page, so no switch on the
// page is on.
TEST_F(ControlDialog, PoolButtonsShowAPageOfSixAndScroll) {
  AddSequences({"S2", "_sep", "S4", "S5", "S6", "S7", "S8"});
  Open();
  const char* first[] = {"Test", "S2", "", "S4", "S5", "S6"};
  for (int32_t n = 1; n <= 6; ++n) {
    EXPECT_EQ(Text(Button(n)), first[n - 1]) << n;
    EXPECT_EQ(Text(Button(n) + 1), std::to_string(n));
  }
  EXPECT_TRUE(On(Button(1))) << "the first sequence is selected";
  char right[80] = "  N  PGFPageRight";
  ASSERT_TRUE(ExecuteString_MacrosTools(right));
  EXPECT_EQ(SeqScrollOffset_PgfBase, 5);
  EXPECT_EQ(Text(Button(1)), "S6");
  EXPECT_EQ(Text(Button(3)), "S8");
  EXPECT_EQ(Text(Button(4)), "");
  EXPECT_FALSE(On(Button(1))) << "the selection is off the page";
  char begin[80] = "  N  PGFBegin";
  ASSERT_TRUE(ExecuteString_MacrosTools(begin));
  EXPECT_EQ(Text(Button(1)), "Test");
  EXPECT_TRUE(On(Button(1)));
}

// Each refusal must leave the switch that was clicked off, keep "Test" selected and keep the
// active index at 1.
TEST_F(ControlDialog, SequenceStartsAreRefusedWhileSomethingRuns) {
  AddSequences({"S2"});
  Open();
  const struct {
    bool protocol, acquiring;
    const char* text;
  } cases[] = {{true, false, "Cannot start a Series while executing a protocol!"},
               {false, true, "Cannot start a Series while acquiring one!"}};
  for (const auto& c : cases) {
    State_StimBase.protocolRunning = c.protocol;
    State_StimBase.acquiring = c.acquiring;
    EXPECT_FALSE(ExecSequence_ControlDialog(1));
    EXPECT_TRUE(NotebookHas(c.text)) << c.text;
    char line[80] = "  N  PG2  TRUE";
    ExecuteString_MacrosTools(line);
    EXPECT_FALSE(On(Button(2))) << "the clicked switch is restored";
    EXPECT_TRUE(On(Button(1))) << "the selection stays";
    EXPECT_EQ(ActiveSeqIndex_PgfBase, 1);
  }
  State_StimBase.protocolRunning = State_StimBase.acquiring = false;
  // With the run flags cleared, an index beyond the two sequences is written to the notebook as
  // not found, and ExecSequence_ControlDialog fails.
  char index[80] = "  N  PGFIndex  7";
  ASSERT_TRUE(ExecuteString_MacrosTools(index));
  EXPECT_TRUE(NotebookHas("Sequence[7] not found."));
  EXPECT_FALSE(ExecSequence_ControlDialog(7)) << "no sequence at that position";
}

// With no protocols, the first protocol button still reads "Prot-1" and the next is empty. The
// refusals are checked from acquiring first down to a missing protocol, with the exact text each
// one writes into the message buffer.
TEST_F(ControlDialog, AnEmptyProtocolPoolShowsProtOneAndRefusesStarts) {
  Open();
  EXPECT_EQ(Text(kPr1_ControlDialog), "Prot-1");
  EXPECT_EQ(Text(kPr1_ControlDialog + 2), "");
  const struct {
    bool acquiring, protocol;
    const char* text;
  } cases[] = {{true, false, "Cannot execute a new protocol while acquiring!"},
               {false, true, "Cannot execute a new protocol while executing one!"},
               {false, false, "Protocol not found."}};
  for (const auto& c : cases) {
    State_StimBase.acquiring = c.acquiring;
    State_StimBase.protocolRunning = c.protocol;
    char message[128] = "";
    EXPECT_FALSE(ExecProtocol_ControlDialog(1, message));
    EXPECT_STREQ(message, c.text);
  }
  // An empty name returns TRUE, so a caller cannot tell it from a protocol that did run.
  EXPECT_TRUE(RunProtocolbyName_ControlDialog("")) << "an empty name starts nothing and succeeds";
}

// The configuration changed the rows the window is to show: the rebuilt
// window follows it and keeps its place, visibility and command keys.
TEST_F(ControlDialog, ARebuildFollowsTheConfigurationAndKeepsPlaceAndKeys) {
  // Before the rebuild the test sets a place and a command key, takes the window's position, makes
  // the window show "acquiring" and lets 65 s pass. After the rebuild it checks that each of these
  // survives, besides the extra rows.
  Settings_Setup.CtrlLeft = 30;
  Settings_Setup.CtrlTop = 50;
  Settings_Setup.CtrlShow = true;
  Open();
  SetCommandKey_ModDialogUt(Dialog_ControlDialog, kStop_ControlDialog, kEvCharacter, 'S', 0, false, true);
  int32_t x = 0, y = 0, w = 0, h = 0;
  GetDialogPosition_ModDialogUt(&Dialog_ControlDialog, x, y, w, h);
  // With 0 fixed protocols the ninth button is hidden. With 15 the window has two rows of 8, so
  // the fifteenth is shown.
  EXPECT_FALSE(Item(kFixedProtocol1_ControlDialog + 8).Visible);
  State_StimBase.acquiring = true;
  UpdateStatus_ControlDialog();
  Settings_Setup.FixedProtocols = 15;
  AdvanceClock_Headless(65000);
  Recreate_ControlDialog();
  ASSERT_TRUE(Dialog_ControlDialog.Open);
  EXPECT_TRUE(Dialog_ControlDialog.Visible);
  EXPECT_TRUE(Item(kFixedProtocol1_ControlDialog + 14).Visible) << "two rows of fixed protocols now";
  EXPECT_TRUE(Item(kFixedProtAssign_ControlDialog).Visible);
  EXPECT_EQ(Settings_Setup.CtrlHeight, DefaultHeight_ControlDialog(false, false, false, 15));
  int32_t x2 = 0, y2 = 0, w2 = 0, h2 = 0;
  GetDialogPosition_ModDialogUt(&Dialog_ControlDialog, x2, y2, w2, h2);
  EXPECT_EQ(x2, x);
  EXPECT_EQ(y2, y);
  // Two rows of 16 plus 4, the same 36 pixels that separate 78 from 114 in the height table.
  EXPECT_EQ(h2, h + 2 * 16 + 4);
  EXPECT_EQ(Item(kStop_ControlDialog).KeyChar, 'S');
  EXPECT_EQ(Item(kStop_ControlDialog).KeyCode, kEvCharacter);
  EXPECT_EQ(Text(kStatus_ControlDialog), "acquiring") << "the new status field shows what runs";
  // 65 s on the 8-digit timer reads 00:01:05, so the rebuild did not restart the clock.
  EXPECT_EQ(Text(kTimer_ControlDialog).substr(0, 8), "00:01:05") << "the timer runs on";
  State_StimBase.acquiring = false;
}

// The rebuild also writes the window's visibility back to the setting, so CtrlShow turns false.
TEST_F(ControlDialog, AHiddenWindowStaysHiddenWhenRebuilt) {
  Settings_Setup.CtrlShow = true;
  Open();
  Hide_ModDialog(&Dialog_ControlDialog);
  Recreate_ControlDialog();
  ASSERT_TRUE(Dialog_ControlDialog.Open);
  EXPECT_FALSE(Dialog_ControlDialog.Visible);
  EXPECT_FALSE(Settings_Setup.CtrlShow);
}

// Escape that closes another dialog brings the Control window forward when
// it is shown; a hidden Control window stays hidden.
TEST_F(ControlDialog, EscapeThatClosesAnotherDialogBringsTheShownWindowForward) {
  // Each pass opens the window and shuts it down again. The other window is created at the front
  // so the Control window starts behind it. The closing record's hide handler accepts, so the
  // Escape character (27) is consumed and the test can then see whether the Control window moved
  // to the front.
  for (const bool shown : {true, false}) {
    Open();
    if (!shown) Hide_ModDialog(&Dialog_ControlDialog);
    WindowParameters place{100, 700, 300, 900, 22, 12};
    GraphicsWindow other = Create_ModWindow(0, place, 4, StrRef("Other"), true, true, true);
    ASSERT_NE(other, nullptr);
    ASSERT_FALSE(IsInFront_ModWindow(Dialog_ControlDialog.Window));
    DialogRecord closing;
    closing.Handlers.HideProc = [](int32_t) { return true; };
    closing.Handlers.DeactivateProc = [] {};
    EventCode code = kEvCharacter;
    uint8_t character = 27;
    ModifierSet modifiers = 0;
    MainEventFilter_5(nullptr, &closing, code, character, modifiers, true);
    EXPECT_EQ(code, kEvConsumed) << shown;
    EXPECT_EQ(IsInFront_ModWindow(Dialog_ControlDialog.Window), shown) << shown;
    if (shown) {
      EXPECT_TRUE(Dialog_ControlDialog.InFront);
    }
    EXPECT_EQ(Dialog_ControlDialog.Visible, shown) << shown;
    Remove_ModWindow(other);
    Shutdown_ControlDialog();
  }
}

}  // namespace
