// The interpreter on a virtual clock: bursts, delays, waits, trace lines and
// the control flow of REPEAT, IF, GOTO, BREAK and Chain.
#include "amplifier/Amplifier.h"
#include "protocol/ProtASCII.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtPayload.h"
#include "protocol/ProtProcs.h"
#include "protocol/ProtMacros.h"
#include "protocol/ProtRun.h"
#include "protocol/tests/ProtTestSupport.h"
#include "base/BufferText.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using K = ProtocolEventKind;

// The virtual time returned by the now hook. Tests set it before each poll, so timing depends only
// on the test.
double clockNow = 0.0;
// The clock value at each beep, so tests check both how many beeps came and when.
std::vector<double> beeps;

double Clock() { return clockNow; }
void Beep() { beeps.push_back(clockNow); }

// Runs protocols on the virtual clock with only the clock and beep hooks installed. The ProtProcs
// hooks are empty, so nothing prompts.
class ProtRun : public ::testing::Test {
 protected:
  // The clock starts at 100. The run status is set to Run, and trace lines are turned off unless a
  // test turns them on.
  void SetUp() override {
    clockNow = 100.0;
    beeps.clear();
    Hooks_ProtRun h{};
    h.now = Clock;
    h.beep = Beep;
    InstallHooks_ProtRun(h);
    InstallHooks_ProtProcs({});
    InitEvents_ProtProcs();
    InitModule_ProtRun();
    State_StimBase.runStatus = RunStatus::Run;
    State_StimBase.protocolRunning = false;
    State_StimBase.acquiring = false;
    // WriteEvents and the first value register are saved for TearDown, since tests change both.
    // MinWaitTime is set to 0 for every test.
    writeEvents = Settings_Setup.WriteEvents;
    values = Settings_Setup.Value[0];
    Settings_Setup.WriteEvents = false;
    Settings_Setup.MinWaitTime = 0.0;
  }
  void TearDown() override {
    // Any run still going is stopped before hooks and settings are restored, so no poll reaches a
    // hook that is gone.
    StopProtocol_ProtRun();
    State_StimBase.runStatus = RunStatus::Run;
    Settings_Setup.WriteEvents = writeEvents;
    Settings_Setup.Value[0] = values;
    InstallHooks_ProtRun({});
    InitEvents_ProtProcs();
  }
  TreeNode Protocol(const std::string& name) { return pool.AddProtocol(name); }
  // level is the nesting depth: 1 for a REPEAT or IF body, 2 for an inner body. delay is seconds
  // that hold the events after this one; for example, a Beep with delay 1.0 at 100 holds the next
  // events until 101.
  ProtocolEventRecord& Add(TreeNode p, K kind, int16_t level = 0, double delay = 0.0) {
    return pool.AddEvent(p, kind, level, delay);
  }
  // Each run starts at clock 100 with p selected, from event 0 to LastEvent_ProtBase.
  void Start(TreeNode p) {
    clockNow = 100.0;
    SwitchProtocol_ProtProcs(p);
    StartProtocol_ProtRun(0, LastEvent_ProtBase, false, true);
  }
  // Polls at the given clock times, then once more at the last.
  void PollAt(std::initializer_list<double> times) {
    for (double t : times) {
      clockNow = t;
      NextProtocol_ProtRun();
    }
  }
  // Polls every `step` seconds until the run ends or `until`.
  void Run(double until, double step = 0.25) {
    // The clock advances after each poll. From 100, Run(101.0) polls at 100, 100.25, 100.5, 100.75
    // and 101 unless the run ends first.
    for (; clockNow <= until && State_StimBase.protocolRunning; clockNow += step) NextProtocol_ProtRun();
  }
  bool Running() const { return State_StimBase.protocolRunning; }
  // Matches whole lines only.
  bool NotebookHas(const std::string& line) const {
    for (const std::string& l : Notebook_ProtTest)
      if (l == line) return true;
    return false;
  }

  TestPool_Prot pool;
  bool writeEvents = false;
  double values = 0.0;
};

// Three Beeps without delay all go at one poll. In Q, the first Beep's 1 s delay holds the other
// two: the 100.5 poll does nothing, and both come at 101.
TEST_F(ProtRun, NonBlockingEventsRunInOnePollAndADelayHoldsTheRest) {
  TreeNode p = Protocol("P");
  Add(p, K::Beep);
  Add(p, K::Beep);
  Add(p, K::Beep);
  Start(p);
  PollAt({100.0});
  EXPECT_EQ(beeps.size(), 3u);
  EXPECT_FALSE(Running()) << "the run ends at the next poll after its last event";

  TreeNode q = Protocol("Q");
  Add(q, K::Beep, 0, 1.0);
  Add(q, K::Beep);
  Add(q, K::Beep);
  beeps.clear();
  Start(q);
  PollAt({100.0, 100.5});
  EXPECT_EQ(beeps, std::vector<double>{100.0});
  PollAt({101.0});
  EXPECT_EQ(beeps, (std::vector<double>{100.0, 101.0, 101.0}));
}

// The Beep's 2 s delay sets the target time to 102, and the Wait adds 3 s. In mode 1 that is 102 +
// 3 = 105, already reached at the late 105 poll. In mode 0 the 3 s count from the 105 poll, giving
// 108, so the 107.9 poll does nothing.
TEST_F(ProtRun, WaitModesCountFromTargetTimeOrFromNow) {
  const struct {
    uint8_t mode;
    double nextBeep;
  } cases[] = {{1, 105.0}, {0, 108.0}};
  for (const auto& c : cases) {
    TreeNode p = Protocol("W" + std::to_string(c.mode));
    Add(p, K::Beep, 0, 2.0);
    ProtocolEventRecord& wait = Add(p, K::Wait);
    As_ProtPayload<WaitPayload>(wait).WaitMode = c.mode;
    As_ProtPayload<WaitPayload>(wait).WaitTime = 3.0;
    Add(p, K::Beep);
    clockNow = 100.0;
    beeps.clear();
    Start(p);
    // Behind: the next poll comes 5 s late, when the Wait's time has passed
    // since the target time already.
    PollAt({100.0, 105.0, 105.0, 107.9, 108.0});
    ASSERT_EQ(beeps.size(), 2u) << int(c.mode);
    EXPECT_DOUBLE_EQ(beeps[1], c.nextBeep) << int(c.mode);
  }
}

// Mode 3 with a key code of zero does not wait. The Beep follows within two polls, and the status
// never leaves Run.
TEST_F(ProtRun, AKeyWaitWithoutAValidKeyDoesNotWait) {
  TreeNode p = Protocol("P");
  ProtocolEventRecord& wait = Add(p, K::Wait);
  As_ProtPayload<WaitPayload>(wait).WaitMode = 3;
  Add(p, K::Beep);
  Start(p);
  PollAt({100.0, 100.0});
  EXPECT_EQ(beeps.size(), 1u);
  EXPECT_EQ(State_StimBase.runStatus, RunStatus::Run);
}

// With key code 30 the run waits in status Wait. Once RecordLast_ProtProcs records that code, the
// next polls pass the Wait and the Beep runs.
TEST_F(ProtRun, AKeyWaitEndsWithItsKey) {
  TreeNode p = Protocol("P");
  ProtocolEventRecord& wait = Add(p, K::Wait);
  As_ProtPayload<WaitPayload>(wait).WaitMode = 3;
  As_ProtPayload<WaitPayload>(wait).WaitKeyCode = 30;
  Add(p, K::Beep);
  Start(p);
  PollAt({100.0, 101.0});
  EXPECT_TRUE(beeps.empty());
  EXPECT_EQ(State_StimBase.runStatus, RunStatus::Wait);
  RecordLast_ProtProcs(30, 0);
  PollAt({102.0, 102.0});
  EXPECT_EQ(beeps.size(), 1u);
  EXPECT_EQ(State_StimBase.runStatus, RunStatus::Run);
}

// An END_REPEAT with no REPEAT before it is skipped, not an error that stops the run.
TEST_F(ProtRun, ALeadingEndRepeatIsPassedOver) {
  TreeNode p = Protocol("P");
  Add(p, K::EndRepeat);
  Add(p, K::Beep);
  Start(p);
  PollAt({100.0});
  EXPECT_EQ(beeps.size(), 1u);
}

// Without WriteEvents only the "Execute protocol:" header appears. With it, each of the two events
// adds one "execute (" line. rfind(..., 0) == 0 tests that a line starts with the prefix.
TEST_F(ProtRun, TraceLinesOnlyWithWriteEvents) {
  TreeNode p = Protocol("P");
  Add(p, K::Beep);
  Add(p, K::Beep);
  Start(p);
  PollAt({100.0});
  EXPECT_TRUE(NotebookHas("Execute protocol:   P"));
  for (const std::string& l : Notebook_ProtTest) EXPECT_EQ(l.find("execute ("), std::string::npos) << l;
  Settings_Setup.WriteEvents = true;
  Notebook_ProtTest.clear();
  Start(p);
  PollAt({100.0});
  int traced = 0;
  for (const std::string& l : Notebook_ProtTest)
    if (l.rfind("         execute (", 0) == 0) ++traced;
  EXPECT_EQ(traced, 2);
}

// A loop writes its events' lines again and again; an event changed between
// two passes is written as it is now.
TEST_F(ProtRun, TraceLinesFollowAnEventChangedDuringTheRun) {
  // Events count from 0, so EventAt_ProtProcs(2) is the Wait, after the REPEAT and the Comment.
  // Its time goes from 10 to 2.5 after the first pass's poll.
  Settings_Setup.WriteEvents = true;
  TreeNode p = Protocol("P");
  As_ProtPayload<RepeatPayload>(Add(p, K::Repeat)).RepCount = 3;
  Add(p, K::Comment, 1);
  WaitPayload& w = As_ProtPayload<WaitPayload>(Add(p, K::Wait, 1));
  w.WaitMode = 1;
  w.WaitTime = 10.0;
  Add(p, K::EndRepeat, 1);
  Start(p);
  PollAt({100.0});
  As_ProtPayload<WaitPayload>(*EventAt_ProtProcs(2)).WaitTime = 2.5;
  Run(200.0);
  std::vector<std::string> waits;
  for (const std::string& l : Notebook_ProtTest)
    if (l.rfind("         execute (", 0) == 0 && l.find("Wait") != std::string::npos) waits.push_back(l.substr(l.find("): ")));
  ASSERT_EQ(waits.size(), 3u);
  EXPECT_NE(waits[0], waits[1]);
  EXPECT_EQ(waits[1], waits[2]);
  EXPECT_NE(waits[1].find("2.5"), std::string::npos) << waits[1];
}

// REPEAT 3 with a duration of 10 and an increment of 2. Without a body Wait the cycles last 10 and
// then 12, giving starts at 100, 110 and 122. A 15 s Wait outlasts the cycle, so the starts move
// to 100, 115 and 130.
TEST_F(ProtRun, RepeatCyclesStartFromCycleStartToCycleStart) {
  const struct {
    double bodyWait;
    std::vector<double> starts;
  } cases[] = {{0.0, {100.0, 110.0, 122.0}}, {15.0, {100.0, 115.0, 130.0}}};
  for (const auto& c : cases) {
    TreeNode p = Protocol("R" + std::to_string(int(c.bodyWait)));
    ProtocolEventRecord& repeat = Add(p, K::Repeat);
    RepeatPayload& r = As_ProtPayload<RepeatPayload>(repeat);
    r.RepCount = 3;
    r.RepDuration = 10.0;
    r.RepIncrement = 2.0;
    Add(p, K::Beep, 1);
    if (c.bodyWait > 0) {
      ProtocolEventRecord& w = Add(p, K::Wait, 1);
      As_ProtPayload<WaitPayload>(w).WaitMode = 1;
      As_ProtPayload<WaitPayload>(w).WaitTime = c.bodyWait;
    }
    Add(p, K::EndRepeat, 1);
    clockNow = 100.0;
    beeps.clear();
    Start(p);
    // Polls every 1/64 s. The tolerance of 1/32 allows the two-poll lag described below.
    Run(200.0, 1.0 / 64);
    ASSERT_EQ(beeps.size(), c.starts.size()) << c.bodyWait;
    // The END_REPEAT after a wait runs at the poll that ends the wait; the
    // body follows at the next poll.
    for (size_t n = 0; n < beeps.size(); ++n) EXPECT_NEAR(beeps[n], c.starts[n], 1.0 / 32) << c.bodyWait << " " << n;
  }
}

// A count of 1 runs the body once, and the trace says "repeat: 1 of 1".
TEST_F(ProtRun, ARepeatOfOneRunsOnceAndSaysSo) {
  Settings_Setup.WriteEvents = true;
  TreeNode p = Protocol("P");
  As_ProtPayload<RepeatPayload>(Add(p, K::Repeat)).RepCount = 1;
  Add(p, K::Beep, 1);
  Add(p, K::EndRepeat, 1);
  Start(p);
  Run(110.0);
  EXPECT_EQ(beeps.size(), 1u);
  EXPECT_TRUE(NotebookHas("          repeat: 1 of 1"));
}

// Each REPEAT block tells its end once, after its last round, with its
// REPEAT; the end of the outer block may delete the protocol that runs (as
// the impedance calibration deletes the protocol it made), and the run then
// ends without reading it again.
std::vector<std::string> endedBlocks;
// When set, RepeatEnded deletes this protocol as the Outer block ends.
TreeNode deletedAtEnd = nullptr;
// Records each block's owner and counter as it ends. For Outer it first deselects the running
// protocol, so the deleted node is no longer the selected one.
void RepeatEnded(const ProtocolEventRecord* repeat) {
  const RepeatPayload& r = As_ProtPayload<RepeatPayload>(*repeat);
  endedBlocks.push_back(std::string(r.RepOwner) + " " + std::to_string(r.RepCounter));
  if (std::string(r.RepOwner) == "Outer" && deletedAtEnd != nullptr) {
    SwitchProtocol_ProtProcs(nullptr);
    Delete_Tree(ProtocolTree_ProtBase, deletedAtEnd);
  }
}

TEST_F(ProtRun, EveryRepeatBlockTellsItsEndOnceAndItsProtocolMayGoThere) {
  for (const bool deleting : {false, true}) {
    // Starts from the hooks already installed, the clock and beep from SetUp, and adds only
    // repeatEnded.
    Hooks_ProtRun h = Hooks_ProtRun_Installed();
    h.repeatEnded = RepeatEnded;
    InstallHooks_ProtRun(h);
    TreeNode p = Protocol(deleting ? "Deleted" : "Kept");
    RepeatPayload& outer = As_ProtPayload<RepeatPayload>(Add(p, K::Repeat));
    outer.RepCount = 2;
    std::strcpy(outer.RepOwner, "Outer");
    RepeatPayload& inner = As_ProtPayload<RepeatPayload>(Add(p, K::Repeat, 1));
    inner.RepCount = 3;
    std::strcpy(inner.RepOwner, "Inner");
    Add(p, K::Beep, 2);
    Add(p, K::EndRepeat, 2);
    Add(p, K::EndRepeat, 1);
    endedBlocks.clear();
    beeps.clear();
    deletedAtEnd = deleting ? p : nullptr;
    Start(p);
    Run(200.0);
    EXPECT_FALSE(Running()) << deleting;
    // 2 outer rounds × 3 inner rounds = 6 beeps. The inner block ends once per outer round with
    // counter 3, and the outer block ends once with counter 2.
    EXPECT_EQ(beeps.size(), 6u) << deleting;
    EXPECT_EQ(endedBlocks, (std::vector<std::string>{"Inner 3", "Inner 3", "Outer 2"})) << deleting;
    TreeNode found = nullptr;
    // The protocol can be found afterwards only when it was not deleted.
    EXPECT_EQ(FindProtocolByName_ProtProcs(StrRef(deleting ? "Deleted" : "Kept"), found, 0), !deleting);
  }
  // Cleared so RepeatEnded deletes nothing if it is called later.
  deletedAtEnd = nullptr;
}

// IF on value register 1 against a constant; the body beeps.
TEST_F(ProtRun, ConditionsCompareAsTheOperatorSays) {
  const struct {
    double left;
    uint8_t op;
    double right;
    double tolerance;
    bool taken;
  } cases[] = {
      {1.000005, 4, 1.0, 0.0, true}, {1.0001, 4, 1.0, 0.0, false}, {1.4, 4, 1.0, 0.5, true},
      {3.0, 0, 2.0, 0.0, true},      {-3.0, 2, 2.0, 0.0, true},    {-3.0, 3, 2.0, 0.0, false},
      {9.0, 6, 3.0, 0.0, true},      {7.0, 6, 0.5, 0.0, false},    {1.0001, 5, 1.0, 0.0, true},
  };
  // The left side reads Settings_Setup.Value[0] and the right side the constant IfValue. With
  // operator 4 and tolerance 0, a difference of 0.000005 is taken and 0.0001 is not; a tolerance
  // of 0.5 takes 1.4 against 1.0.
  for (const auto& c : cases) {
    TreeNode p = Protocol("C");
    ConditionPayload& i = As_ProtPayload<ConditionPayload>(Add(p, K::If));
    i.IfLeftSource = 4;
    i.IfLeftChannel = 0;
    i.IfOperator = c.op;
    i.IfRightSource = 5;
    i.IfValue = c.right;
    i.IfTolerance = c.tolerance;
    Add(p, K::Beep, 1);
    Add(p, K::EndIf, 1);
    Settings_Setup.Value[0] = c.left;
    beeps.clear();
    Start(p);
    Run(101.0);
    EXPECT_EQ(beeps.size(), c.taken ? 1u : 0u) << c.left << " op " << int(c.op) << " " << c.right;
    // For operator 6 with a right side below 1, the condition text must also say ": invalid ".
    if (c.op == 6 && c.right < 1) {
      EXPECT_NE(ConditionText_ProtRun().find(": invalid "), std::string::npos);
    }
    // Each case deletes its protocol, so the next case again starts with only one protocol named
    // "C".
    TreeNode doomed = p;
    Delete_Tree(ProtocolTree_ProtBase, doomed);
  }
}

// The two beeps are the IF body's and the one after END_IF. The ELSIF and ELSE bodies are skipped,
// and the condition text stays the IF's " => TRUE", showing the ELSIF was never evaluated.
TEST_F(ProtRun, AnElsifAfterATakenBranchIsNotEvaluated) {
  TreeNode p = Protocol("P");
  As_ProtPayload<ConditionPayload>(Add(p, K::If)).IfLeftSource = 17;
  Add(p, K::Beep, 1);
  ConditionPayload& e = As_ProtPayload<ConditionPayload>(Add(p, K::Elsif, 1));
  e.IfLeftSource = 4;
  e.IfRightSource = 5;
  Add(p, K::Beep, 1);
  Add(p, K::Beep, 1);
  Add(p, K::Else, 1);
  Add(p, K::Beep, 1);
  Add(p, K::EndIf, 1);
  Add(p, K::Beep, 0);
  Start(p);
  Run(101.0);
  EXPECT_EQ(beeps.size(), 2u);
  EXPECT_EQ(ConditionText_ProtRun(), " => TRUE");
}

TEST_F(ProtRun, GotoJumpsBackwardsAndAMissingMarkIsReported) {
  TreeNode p = Protocol("P");
  std::strcpy(As_ProtPayload<TextPayload>(Add(p, K::GotoMark)).text, "top");
  Add(p, K::Beep);
  ConditionPayload& i = As_ProtPayload<ConditionPayload>(Add(p, K::If));
  i.IfLeftSource = 4;  // a value register: the repeat counter stays 0 outside a REPEAT
  i.IfOperator = 1;
  i.IfRightSource = 5;
  i.IfValue = 2.0;
  ValuePayload& v = As_ProtPayload<ValuePayload>(Add(p, K::Value, 1));
  v.ValTarget = 11;
  v.ValMode = 1;
  v.ValValue = 1.0;
  // Jumps to the mark "top" although it is written "TOP".
  std::strcpy(As_ProtPayload<TextPayload>(Add(p, K::Goto, 1)).text, "TOP");
  Add(p, K::EndIf, 1);
  Settings_Setup.Value[0] = 0.0;
  Start(p);
  Run(101.0);
  // Three beeps: the Beep after the mark runs three times, so the IF body jumped back twice before
  // the IF stopped being taken.
  EXPECT_EQ(beeps.size(), 3u);
  EXPECT_FALSE(Running());

  // A GOTO whose mark does not exist ends the run before the Beep after it, and names the mark in
  // the notebook.
  TreeNode q = Protocol("Q");
  std::strcpy(As_ProtPayload<TextPayload>(Add(q, K::Goto)).text, "nowhere");
  Add(q, K::Beep);
  beeps.clear();
  Notebook_ProtTest.clear();
  Start(q);
  Run(101.0);
  EXPECT_TRUE(beeps.empty());
  EXPECT_FALSE(Running());
  EXPECT_TRUE(NotebookHas(" ## GOTO: mark \"nowhere\" not found ## "));
}

// Inside REPEAT 5, the BREAK with target 1 leaves after the first Beep. The rest of the body and
// the other rounds are skipped, and the Beep after END_REPEAT runs, so 2 beeps.
TEST_F(ProtRun, BreakLeavesItsBlockOrEndsTheRun) {
  TreeNode p = Protocol("P");
  As_ProtPayload<RepeatPayload>(Add(p, K::Repeat)).RepCount = 5;
  Add(p, K::Beep, 1);
  As_ProtPayload<BreakPayload>(Add(p, K::Break, 1)).BreakTarget = 1;
  Add(p, K::Beep, 1);
  Add(p, K::EndRepeat, 1);
  Add(p, K::Beep, 0);
  Start(p);
  Run(101.0);
  EXPECT_EQ(beeps.size(), 2u);

  TreeNode q = Protocol("Q");
  // Target 2 with no IF around it is reported and ends the run before the Beep.
  As_ProtPayload<BreakPayload>(Add(q, K::Break)).BreakTarget = 2;
  Add(q, K::Beep);
  Notebook_ProtTest.clear();
  beeps.clear();
  Start(q);
  Run(101.0);
  EXPECT_TRUE(beeps.empty());
  EXPECT_TRUE(NotebookHas("BREAK if Event without END_IF"));
}

// A left-over END_REPEAT, read from text as the user wrote it, is a line
// error; in the run it closes no loop, so the loop that a BREAK left is never
// entered again.
TEST_F(ProtRun, AStrayEndRepeatIsReportedAndNeverRestartsALoop) {
  const struct {
    const char* where;
    int32_t strayLine;
    std::vector<const char*> lines;
  } cases[] = {
      {"top level", 5,
       {"REPEAT  (0s): inf", "Beep  (0s)", "BREAK  (0s): repeat", "END_REPEAT", "END_REPEAT", "Beep  (0s)"}},
      {"inside an IF", 6,
       {"REPEAT  (0s): inf", "Beep  (0s)", "BREAK  (0s): repeat", "END_REPEAT", "IF  (0s): TRUE", "END_REPEAT",
        "END_IF", "Beep  (0s)"}},
  };
  for (const auto& c : cases) {
    TreeNode p = Protocol(c.where);
    // p is made the current protocol with no current event before the text is pasted.
    Protocol_ProtBase = p;
    Event_ProtBase = nullptr;
    char name[] = "Test.Paste";
    TextBuffer text = Create_Buffer(name, BufferOrganization::Text);
    for (const char* line : c.lines) Append_BufferText(text, StrRef::FromC(line));
    Notebook_ProtTest.clear();
    // Every pasted line becomes an event, the stray END_REPEAT included, so the entry count equals
    // the line count. The stray line is the 5th or 6th pasted line, counted from 1.
    PasteText_ProtASCII(text);
    Delete_Buffer(text);
    ASSERT_EQ(Entries_Tree(p), static_cast<int32_t>(c.lines.size())) << c.where;
    EXPECT_EQ(Notebook_ProtTest, std::vector<std::string>{"Protocol \"" + std::string(c.where) +
                                                          "->END_REPEAT\", line[" +
                                                          std::to_string(c.strayLine) +
                                                          "]:  EndRepeat without Repeat."})
        << c.where;
    beeps.clear();
    Start(p);
    Run(160.0);
    EXPECT_FALSE(Running()) << c.where;
    // The endless loop beeps once and breaks out. The stray END_REPEAT does not send the run back
    // into it, so the final Beep is the second and last.
    EXPECT_EQ(beeps.size(), 2u) << c.where << ": once in the loop, once after it";
  }
}

// Sub's two beeps come first, then the run returns to Main's Beep after the Chain, giving 3.
TEST_F(ProtRun, AChainReturnsToTheEventAfterItAndNestsAtMost49Deep) {
  TreeNode main = Protocol("Main");
  TreeNode sub = Protocol("Sub");
  ChainPayload& c = As_ProtPayload<ChainPayload>(Add(main, K::Chain));
  std::strcpy(c.ChainProtocol, "Sub");
  c.ChainReturn = 1;
  Add(main, K::Beep);
  Add(sub, K::Beep);
  Add(sub, K::Beep);
  Start(main);
  Run(101.0);
  EXPECT_EQ(beeps.size(), 3u);

  // A protocol that chains to itself nests until the limit, and the run ends with the notebook
  // message.
  TreeNode self = Protocol("Self");
  ChainPayload& s = As_ProtPayload<ChainPayload>(Add(self, K::Chain));
  std::strcpy(s.ChainProtocol, "Self");
  s.ChainReturn = 1;
  Notebook_ProtTest.clear();
  Start(self);
  Run(200.0, 1.0);
  EXPECT_FALSE(Running());
  EXPECT_TRUE(NotebookHas(" ## Too many subroutine calls ## "));
}

// With no protocol selected the start is refused. The 5 s delay keeps P running, so the second
// start is refused too.
TEST_F(ProtRun, StartsAreRefusedWithTheirWords) {
  StartProtocol_ProtRun(0, 0, false, true);
  EXPECT_TRUE(NotebookHas("There is no Protocol to execute!"));
  TreeNode p = Protocol("P");
  Add(p, K::Beep, 0, 5.0);
  Start(p);
  StartProtocol_ProtRun(0, 0, false, true);
  EXPECT_TRUE(NotebookHas("Cannot start a Protocol while executing one!"));
}

// Count calls of the two stop hooks.
int32_t zuzevStops = 0;
int32_t recordingStops = 0;

// A start takes the amplifier from the test zuzev and ends the editor's
// macro recording; a refused start touches neither.
TEST_F(ProtRun, AStartStopsTheTestZuzevAndTheMacroRecording) {
  // The amplifier driver hooks are global, so they are copied first and put back at the end.
  const DriverHooks_Amplifier saved = DriverHooks_AmplifierGet();
  DriverHooks_Amplifier driver = saved;
  driver.stopTestZuzev = [] { ++zuzevStops; };
  InstallDriverHooks_Amplifier(driver);
  // Only the clock and stopMacroRecording are installed. The empty start goes first, so the counts
  // prove that a refused start calls neither stop hook.
  Hooks_ProtRun h{};
  h.now = Clock;
  h.stopMacroRecording = [] { ++recordingStops; };
  InstallHooks_ProtRun(h);
  zuzevStops = recordingStops = 0;
  StartProtocol_ProtRun(0, 0, false, true);
  EXPECT_EQ(zuzevStops, 0) << "no protocol: refused";
  EXPECT_EQ(recordingStops, 0);
  TreeNode p = Protocol("P");
  Add(p, K::Beep, 0, 5.0);
  Start(p);
  EXPECT_EQ(zuzevStops, 1);
  EXPECT_EQ(recordingStops, 1);
  InstallDriverHooks_Amplifier(saved);
}

// An IF on remote-control text tests the line received last: a text it
// contains (letter case counts), or with no text that a line came at all;
// the operator "not" turns the answer round.
std::string batchLine;
// Always reports that a line came, with value 0. An empty batchLine stands for no text.
bool LastBatchLine(std::string& line, double& value) {
  line = batchLine;
  value = 0.0;
  return true;
}

TEST_F(ProtRun, AnIfOnRemoteControlTextTestsTheLastLineReceived) {
  Hooks_ProtMacros macros{};
  macros.batchInput = LastBatchLine;
  InstallHooks_ProtMacros(macros);
  const struct {
    const char* line;
    const char* text;
    uint8_t op;
    bool taken;
  } cases[] = {
      {"Reply_Done 3", "Done", 0, true}, {"Reply_Done 3", "done", 0, false}, {"Reply_Done 3", "Done", 1, false},
      {"Reply_Done 3", "", 0, true},     {"", "", 0, false},                 {"", "", 1, true},
      {"", "Done", 0, false},            {"Busy", "Done", 1, true},
  };
  for (const auto& c : cases) {
    TreeNode p = Protocol("B");
    ConditionPayload& i = As_ProtPayload<ConditionPayload>(Add(p, K::If));
    i.IfLeftSource = 13;
    i.IfOperator = c.op;
    std::strncpy(i.IfText, c.text, sizeof i.IfText - 1);
    Add(p, K::Beep, 1);
    Add(p, K::EndIf, 1);
    batchLine = c.line;
    beeps.clear();
    Notebook_ProtTest.clear();
    Start(p);
    Run(101.0);
    EXPECT_EQ(beeps.size(), c.taken ? 1u : 0u) << '"' << c.line << "\" text \"" << c.text << "\" op " << int(c.op);
    // The condition text begins with "BatchComm. ", and because the hook is installed the
    // not-available message never appears.
    EXPECT_EQ(ConditionText_ProtRun().rfind("BatchComm. ", 0), 0u) << ConditionText_ProtRun();
    EXPECT_FALSE(NotebookHas(" ## IF on remote-control text: not available ## "));
    TreeNode doomed = p;
    Delete_Tree(ProtocolTree_ProtBase, doomed);
  }
  // Removes the macros hook so later tests meet the not-available path.
  InstallHooks_ProtMacros({});
}

// The SECM event holds the run while the action it started goes on: the
// next event runs only once the external-event flag is cleared, and a stop
// releases the hold for good.
std::vector<std::string> secmCalls;

// The secmEvent hook sets externalEvent, which holds the Beep. Polls up to 102 leave the run going
// with no beeps; clearing the flag lets it finish. The hooks are called in the order start, event,
// stop.
TEST_F(ProtRun, ExternalEventHoldsTheNextEvent) {
  Hooks_ProtRun h = Hooks_ProtRun_Installed();
  h.secmEvent = [](uint8_t* payload) {
    secmCalls.push_back("event " + std::to_string(payload[47]));
    State_StimBase.externalEvent = true;
    return true;
  };
  h.protocolStart = [] { secmCalls.push_back("start"); };
  h.protocolStop = [] { secmCalls.push_back("stop"); };
  InstallHooks_ProtRun(h);
  secmCalls.clear();
  TreeNode p = Protocol("Secm");
  As_ProtPayload<MuroveldePayload>(Add(p, K::Murovelde)).SecmScanMode = 3;
  Add(p, K::Beep);
  Start(p);
  Run(102.0);
  EXPECT_TRUE(Running());
  EXPECT_TRUE(beeps.empty());
  State_StimBase.externalEvent = false;
  Run(103.0);
  EXPECT_FALSE(Running());
  EXPECT_EQ(beeps.size(), 1u);
  EXPECT_EQ(secmCalls, (std::vector<std::string>{"start", "event 3", "stop"}));

  // A stop while held ends the run and its hold.
  Start(p);
  Run(101.0);
  ASSERT_TRUE(State_StimBase.externalEvent);
  // A stop while held ends the run and clears externalEvent. TearDown sets the status back to Run.
  State_StimBase.runStatus = RunStatus::Stop;
  Run(102.0);
  EXPECT_FALSE(Running());
  EXPECT_FALSE(State_StimBase.externalEvent);
}

// The outside workstation's events reach the hooks the program installs with
// their payloads; a failed one ends the run, a held one holds it, and every
// stop, of a held run or not, tells the workstation's side.
std::vector<std::string> thalesCalls;
// Both what the impedance hook returns and what it writes to externalEvent, so true means the
// event succeeded and now holds the run.
bool thalesAnswer = true;

TEST_F(ProtRun, TheWorkstationEventsReachTheirHooksAndEveryStopIsTold) {
  Hooks_ProtRun h = Hooks_ProtRun_Installed();
  h.thalesEis = [](const uint8_t* payload) {
    thalesCalls.push_back("eis " + std::to_string(payload[0]));
    State_StimBase.externalEvent = thalesAnswer;
    return thalesAnswer;
  };
  h.thales = [](const uint8_t* payload) {
    // The command text is read from two bytes into the payload, which gives "Hello" here.
    thalesCalls.push_back("command " + std::string(reinterpret_cast<const char*>(payload) + 2));
    return true;
  };
  h.thalesStop = [] { thalesCalls.push_back("stop"); };
  InstallHooks_ProtRun(h);
  TreeNode p = Protocol("Workstation");
  std::strcpy(As_ProtPayload<ThalesPayload>(Add(p, K::Thales)).ThalesCommand, "Hello");
  As_ProtPayload<ThalesEisPayload>(Add(p, K::ThalesEIS)).ThEisRun = 1;
  Add(p, K::Beep);
  Notebook_ProtTest.clear();

  struct Case {
    bool answer;     // what the impedance event's hook answers (and holds)
    bool stop;       // the user stops the held run
    size_t beeps;    // events after it that ran
  };
  // In the held case the user stops, and no Beep runs. In the failed case the run ends at the
  // event. Both end with externalEvent cleared and the stop hook called once.
  const Case cases[] = {{true, true, 0}, {false, false, 0}};
  for (const Case& c : cases) {
    thalesCalls.clear();
    beeps.clear();
    thalesAnswer = c.answer;
    Start(p);
    Run(105.0);
    if (c.stop) {
      EXPECT_TRUE(Running()) << "the workstation holds the run";
      State_StimBase.runStatus = RunStatus::Stop;
      Run(106.0);
    }
    EXPECT_FALSE(Running());
    EXPECT_FALSE(State_StimBase.externalEvent);
    EXPECT_EQ(beeps.size(), c.beeps);
    EXPECT_EQ(thalesCalls, (std::vector<std::string>{"command Hello", "eis 1", "stop"}));
    // The Stop status is reset after each case, so the next Start is not stopped at once.
    State_StimBase.runStatus = RunStatus::Run;
  }
  EXPECT_FALSE(NotebookHas(" ## Thales_EIS event skipped: not available ## "));
  // A stop with no run under way tells the workstation's side too.
  thalesCalls.clear();
  // A stop with nothing running still calls thalesStop.
  StopProtocol_ProtRun();
  EXPECT_EQ(thalesCalls, (std::vector<std::string>{"stop"}));
}

// Events of parts the program does not have are reported, one notebook line
// each, and the run goes on past them to its end.
TEST_F(ProtRun, EventsOfPartsNotBuiltAreReportedAndTheRunGoesOn) {
  // Only the clock and beep hooks from SetUp are installed, so every listed kind is skipped with
  // its own line. The two IFs on sources 13 and 14 with "not" each run their body. Those two beeps
  // and the final one make 3.
  TreeNode p = Protocol("Missing");
  const K kinds[] = {K::Murovelde, K::SqrVoltamm, K::OCP, K::CV, K::EIS, K::ThalesEIS, K::Thales};
  for (K kind : kinds) Add(p, kind);
  for (uint8_t source : {13, 14}) {
    ConditionPayload& c = As_ProtPayload<ConditionPayload>(Add(p, K::If));
    c.IfLeftSource = source;
    c.IfOperator = 1;  // "not": nothing was received, so the body runs
    Add(p, K::Beep, 1);
    Add(p, K::EndIf, 1);
  }
  Add(p, K::Beep);
  Notebook_ProtTest.clear();
  Start(p);
  Run(110.0);
  EXPECT_FALSE(Running());
  EXPECT_EQ(beeps.size(), 3u);
  for (K kind : kinds)
    EXPECT_TRUE(NotebookHas(" ## " + std::string(Keyword_ProtTree(static_cast<int32_t>(kind))) +
                            " event skipped: not available ## "))
        << Keyword_ProtTree(static_cast<int32_t>(kind));
  EXPECT_TRUE(NotebookHas(" ## IF on remote-control text: not available ## "));
  EXPECT_TRUE(NotebookHas(" ## IF on serial text: not available ## "));
}


// With the solution changer and the serial terminal in the program their
// events reach them; a refused change fails the event with its reason, and
// an IF on serial text tests the terminal's last input.
std::vector<std::string> terminal;
std::string serialLine;

TEST_F(ProtRun, ChangerAndSerialEventsReachTheirParts) {
  Hooks_ProtRun h{};
  h.now = Clock;
  h.beep = Beep;
  // Records payload bytes 0 and 1 and the text from byte 2, which here are solution 2, set-marker
  // 1 and "wash". A first byte of 5 or more is refused with a message.
  h.solutionChanger = [](const uint8_t* payload, std::string& message) {
    terminal.push_back("changer " + std::to_string(payload[0]) + " " + std::to_string(payload[1]) + " " +
                       std::string(reinterpret_cast<const char*>(payload + 2)));
    if (payload[0] < 5) return true;
    message = "Solution Changer has no entry 5";
    return false;
  };
  h.serialSend = [](StrRef text, std::string&) {
    terminal.push_back("send " + std::string(text.view()));
    return true;
  };
  // Reports serialLine as the terminal's last input, with echo on.
  h.serialInput = [](std::string& line, bool& echo) {
    line = serialLine;
    echo = true;
    return true;
  };
  InstallHooks_ProtRun(h);
  struct Case {
    const char* line;
    const char* text;
    uint8_t op;
    bool taken;
    const char* note;
  };
  // The "\\r" in these strings is a backslash followed by r, not a carriage return. The notes show
  // how each IF is reported. An empty line with empty IfText is not taken, and a line with empty
  // IfText is taken.
  const Case cases[] = {
      {"OK\\r", "OK", 0, true, "Serial-Event: \"OK\\r\" contains \"OK\"."},
      {"ERR\\r", "OK", 0, false, "Serial-Event: \"ERR\\r\" contains not \"OK\"."},
      {"ERR", "OK", 1, true, "Serial-Event: \"ERR\" contains not \"OK\"."},
      {"", "", 0, false, "Serial-Event: empty."},
      {"23.5", "", 0, true, "Serial-Event: not empty \"23.5\"."},
  };
  for (const Case& c : cases) {
    TreeNode p = Protocol("S");
    std::strncpy(As_ProtPayload<TextPayload>(Add(p, K::Serial)).text, "ID?\\r", 79);
    SolChangerPayload& change = As_ProtPayload<SolChangerPayload>(Add(p, K::SolChanger));
    change.ChangerSolution = 2;
    change.ChangerSetMarker = 1;
    std::strncpy(change.ChangerMarker, "wash", 79);
    ConditionPayload& i = As_ProtPayload<ConditionPayload>(Add(p, K::If));
    i.IfLeftSource = 14;
    i.IfOperator = c.op;
    std::strncpy(i.IfText, c.text, sizeof i.IfText - 1);
    Add(p, K::Beep, 1);
    Add(p, K::EndIf, 1);
    serialLine = c.line;
    beeps.clear();
    terminal.clear();
    Notebook_ProtTest.clear();
    Start(p);
    Run(101.0);
    EXPECT_EQ(terminal, (std::vector<std::string>{"send ID?\\r", "changer 2 1 wash"}));
    EXPECT_EQ(beeps.size(), c.taken ? 1u : 0u) << c.line << " / " << c.text;
    EXPECT_TRUE(NotebookHas(c.note)) << c.note;
    EXPECT_FALSE(NotebookHas(" ## IF on serial text: not available ## "));
    TreeNode doomed = p;
    Delete_Tree(ProtocolTree_ProtBase, doomed);
  }
  // Solution 5 is refused by the hook, and its message reaches the notebook.
  TreeNode p = Protocol("Refused");
  As_ProtPayload<SolChangerPayload>(Add(p, K::SolChanger)).ChangerSolution = 5;
  Add(p, K::Beep);
  Notebook_ProtTest.clear();
  Start(p);
  Run(101.0);
  EXPECT_TRUE(NotebookHas("Solution Changer has no entry 5"));
}

}  // namespace

namespace {

// With the lock-in in the program its event hands it the payload.
std::vector<LockInPayload> lockInEvents;

// The unnamed namespace is the same one reopened in this file, so the ProtRun fixture is in scope.
// The hook copies the payload as a LockInPayload, and the fields set below must come through
// unchanged.
TEST_F(ProtRun, TheLockInEventReachesTheLockIn) {
  Hooks_ProtRun h{};
  h.now = Clock;
  h.beep = Beep;
  h.lockIn = [](const uint8_t* payload, std::string&) {
    lockInEvents.push_back(*reinterpret_cast<const LockInPayload*>(payload));
    return true;
  };
  InstallHooks_ProtRun(h);
  TreeNode p = Protocol("L");
  LockInPayload& l = As_ProtPayload<LockInPayload>(Add(p, K::LockIn));
  l.LockCmRange = 2e-11;
  l.LockSetCm = 1;
  l.LockWrite = 2;
  lockInEvents.clear();
  Notebook_ProtTest.clear();
  Start(p);
  Run(101.0);
  ASSERT_EQ(lockInEvents.size(), 1u);
  EXPECT_EQ(lockInEvents[0].LockCmRange, 2e-11);
  EXPECT_EQ(lockInEvents[0].LockSetCm, 1);
  EXPECT_EQ(lockInEvents[0].LockWrite, 2);
  EXPECT_FALSE(NotebookHas(" ## LockIn event skipped: not available ## "));
}

}  // namespace
