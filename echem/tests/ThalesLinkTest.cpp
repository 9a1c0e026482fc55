// The outside workstation's link on this platform: the parameter line as the
// workstation reads it, connect and disconnect in the notebook, a run that
// holds the protocol until a reply or a stop, one "ThEIS" sequence however
// many runs.
#include "echem/ThalesLink.h"
#include "echem/tests/EchemMethodsFixture.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtProcs.h"
#include "protocol/ProtRun.h"
#include "protocol/tests/ProtTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Read by the availability hook that SetUp installs, so a test turns the link off just by
// assigning false here.
bool linkOn = true;
// The interpreter's clock in the protocol test; runFor advances it by 0.1 s per step.
double clockNow = 0.0;
std::vector<std::string> sent;
std::string reply;

// Builds on the electrochemistry fixture: each test starts with fresh link module state, the link
// on, and only the availability hook installed.
class ThalesLink : public EchemMethods {
 protected:
  void SetUp() override {
    EchemMethods::SetUp();
    InitModule_ThalesLink();
    linkOn = true;
    sent.clear();
    reply.clear();
    // Only the first hook, whether the link is on, is given here; the other two stay null. A later
    // test installs a third hook that supplies a reply.
    InstallHooks_ThalesLink({[] { return linkOn; }, nullptr, nullptr});
  }
  // Stopping the link before clearing the hooks and the external-event flag means no test leaves
  // the protocol held for the next one.
  void TearDown() override {
    Stop_ThalesLink();
    InstallHooks_ThalesLink({});
    State_StimBase.externalEvent = false;
    EchemMethods::TearDown();
  }
  // A complete parameter set shared by the tests; ThEisRun stays 0, so starting with it only sends
  // the parameters and does not run.
  static ThalesEisPayload Parameters() {
    ThalesEisPayload p{};
    p.ThEisFMin = 0.1;
    p.ThEisFMax = 100000.0;
    p.ThEisFStart = 1000.0;
    p.ThEisAmpl = 0.01;
    p.ThEisSteps = 10;
    p.ThEisNwl = 2;
    p.ThEisNws = 10;
    return p;
  }
  // Counts pool sequences by entry name, which shows that repeated runs reuse a single "ThEIS"
  // sequence.
  int32_t Sequences(const char* name) const {
    int32_t n = 0;
    for (int32_t i = 1; i <= Entries_Tree(PgfPoolRoot_PgfBase); ++i)
      if (std::strcmp(AsStimulation_Stim(Get_Tree(PgfPoolRoot_PgfBase, i))->entryName, name) == 0) ++n;
    return n;
  }
};

// The expected line fixes each field's width and format: Fmax 100000 appears in exponent form, and
// Ampl 0.01 appears as 10.00000, a factor of 1000.
TEST_F(ThalesLink, TheParameterLineIsTheWorkstationsOwn) {
  ThalesEisPayload p = Parameters();
  EXPECT_EQ(ParameterLine_ThalesLink(p),
            "UseRuleFile=0:Fmin=   0.10000:Fmax=1.0000E+05:Fstart=1000.00000:Ampl=  10.00000:dfl=10:dfm=10:Nwl=2:"
            "Nws=10:ScanStrategy=0:ScanDirection=0:");
  // ThEisDirDown is the only field changed here, and it alone flips ScanDirection to 1.
  p.ThEisDirDown = 1;
  EXPECT_NE(ParameterLine_ThalesLink(p).find(":ScanDirection=1:"), std::string::npos);
  // A start without a run still connects, sends the parameter line and writes a result line to the
  // notebook.
  ASSERT_TRUE(StartThEis_ThalesLink(Parameters()));
  EXPECT_TRUE(HasLine("Send Parameters to Thales Software"));
  EXPECT_TRUE(HasLine("Thales Connect. DevID:   0"));
  EXPECT_TRUE(HasLine("Thales Send: " + ParameterLine_ThalesLink(Parameters())));
  EXPECT_TRUE(HasLine("Result:   -1"));
}

// With both flags set in one event, the connect line must come before the disconnect line.
TEST_F(ThalesLink, ACommandEventConnectsThenDisconnectsAndSendsOnlyAText) {
  ThalesPayload t{};
  t.ThalesConnect = 1;
  t.ThalesDisconnect = 1;
  ASSERT_TRUE(Event_ThalesLink(t));
  const std::vector<std::string>& lines = notebook_->lines;
  const auto connect = std::find(lines.begin(), lines.end(), "Thales Connect. DevID:   0");
  const auto disconnect = std::find(lines.begin(), lines.end(), "Thales Disconnect. DevID:   0");
  ASSERT_NE(connect, lines.end());
  ASSERT_NE(disconnect, lines.end());
  EXPECT_LT(connect - lines.begin(), disconnect - lines.begin());
  EXPECT_FALSE(Running_ThalesLink()) << "nothing sent";
  // Once the event carries command text it is sent, and the link counts as running until stopped.
  std::strcpy(t.ThalesCommand, "Remote:");
  t.ThalesConnect = t.ThalesDisconnect = 0;
  ASSERT_TRUE(Event_ThalesLink(t));
  EXPECT_TRUE(HasLine("Thales Send: Remote:"));
  EXPECT_TRUE(Running_ThalesLink());
  // With the link off both events fail and write nothing.
  Stop_ThalesLink();
  linkOn = false;
  // The notebook is emptied so the check below proves that neither refused call wrote anything.
  notebook_->lines.clear();
  EXPECT_FALSE(Event_ThalesLink(t));
  EXPECT_FALSE(StartThEis_ThalesLink(Parameters()));
  EXPECT_TRUE(notebook_->lines.empty());
}

TEST_F(ThalesLink, AStopReleasesTheProtocolAndRunsLeaveOneSequence) {
  ThalesEisPayload run = Parameters();
  run.ThEisRun = 1;
  // The pool size is taken before the runs so the growth can be checked as exactly one entry.
  const int32_t before = Entries_Tree(PgfPoolRoot_PgfBase);
  for (int32_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(StartThEis_ThalesLink(run));
    EXPECT_TRUE(HasLine("Thales Send: EIS:"));
    EXPECT_TRUE(State_StimBase.externalEvent) << "the protocol waits for the workstation";
    // No reply comes on this platform: polling keeps the hold.
    PeriodicTask_ThalesLink();
    EXPECT_TRUE(State_StimBase.externalEvent);
    Stop_ThalesLink();
    EXPECT_FALSE(State_StimBase.externalEvent) << "a stop always releases the protocol";
    EXPECT_FALSE(Running_ThalesLink());
  }
  EXPECT_EQ(Entries_Tree(PgfPoolRoot_PgfBase), before + 1);
  EXPECT_EQ(Sequences("ThEIS"), 1);
  TreeNode s = Sequence_ThalesLink();
  ASSERT_NE(s, nullptr);
  // The sequence has seven channels. Channel 1's build instruction only names the trace "Real",
  // and channel 4's unit is a one-byte string.
  EXPECT_EQ(Entries_Tree(s), 7);
  EXPECT_STREQ(AsChannel_Stim(Get_Tree(s, 1))->buildInstruction, ";Name=\"Real\"");
  EXPECT_STREQ(AsChannel_Stim(Get_Tree(s, 4))->adcUnit, "\xA1");
  // The sequence is not stored with the pool, even though it is counted among its entries.
  EXPECT_FALSE(GetStore_Tree(s)) << "not kept with the pool";
  // A reply ends the wait.
  InstallHooks_ThalesLink({[] { return true; }, nullptr, [](std::string& r) {
                             r = "EIS done";
                             return 8;
                           }});
  ASSERT_TRUE(StartThEis_ThalesLink(run));
  PeriodicTask_ThalesLink();
  EXPECT_FALSE(State_StimBase.externalEvent);
  EXPECT_TRUE(HasLine("EIS done"));
}

TEST_F(ThalesLink, ARunWhoseSequenceCannotBeMadeFailsWithoutHoldingTheProtocol) {
  ThalesEisPayload run = Parameters();
  run.ThEisRun = 1;
  Shutdown_PgfPool();
  EXPECT_FALSE(StartThEis_ThalesLink(run));
  EXPECT_TRUE(Asked("Thales Impedance Spectroscopy: creating stimulus failed."));
  EXPECT_FALSE(HasLine("Thales Send: EIS:"));
  EXPECT_FALSE(State_StimBase.externalEvent);
  ASSERT_TRUE(GenDefPool_PgfPool());
}

// The interpreter hands both events to the link as the program installs it:
// with the link on a run holds the protocol until the user stops it, which
// releases the link too; with it off the event fails and says why.
TEST_F(ThalesLink, AProtocolReachesTheLinkAndItsStopReleasesIt) {
  // Wires the interpreter to the link's real entry points and gives it the test clock. The process
  // hooks stay at their defaults.
  TestPool_Prot pool;
  Hooks_ProtRun run{};
  run.now = [] { return clockNow; };
  run.thalesEis = ThEisEvent_ThalesLink;
  run.thales = ThalesEvent_ThalesLink;
  run.thalesStop = Stop_ThalesLink;
  InstallHooks_ProtRun(run);
  InstallHooks_ProtProcs({});
  InitEvents_ProtProcs();
  InitModule_ProtRun();
  // WriteEvents is saved here and restored at the end. MinWaitTime 0 keeps the steps from waiting
  // on the clock.
  const bool writeEvents = Settings_Setup.WriteEvents;
  Settings_Setup.WriteEvents = false;
  Settings_Setup.MinWaitTime = 0.0;
  // The protocol is: connect, a Thales EIS run, then a beep that is reached only once the run is
  // released.
  TreeNode p = pool.AddProtocol("Workstation");
  ThalesPayload& command = As_ProtPayload<ThalesPayload>(pool.AddEvent(p, K::Thales));
  command.ThalesConnect = 1;
  ThalesEisPayload& eis = As_ProtPayload<ThalesEisPayload>(pool.AddEvent(p, K::ThalesEIS));
  eis = Parameters();
  eis.ThEisRun = 1;
  pool.AddEvent(p, K::Beep);
  // Calls the interpreter once per 0.1 s of test clock and returns early once the protocol stops.
  // For example, 5.0 s is at most 50 calls.
  auto runFor = [](double seconds) {
    for (const double end = clockNow + seconds; clockNow < end && State_StimBase.protocolRunning; clockNow += 0.1)
      NextProtocol_ProtRun();
  };

  State_StimBase.runStatus = RunStatus::Run;
  SwitchProtocol_ProtProcs(p);
  StartProtocol_ProtRun(0, LastEvent_ProtBase, false, true);
  runFor(5.0);
  EXPECT_TRUE(State_StimBase.protocolRunning) << "no reply comes: the workstation holds the run";
  EXPECT_TRUE(Running_ThalesLink());
  EXPECT_TRUE(HasLine("Thales Send: EIS:"));
  EXPECT_EQ(Sequences("ThEIS"), 1);
  // Setting the stop status is the only action taken; the following steps must carry that stop
  // through to the link.
  State_StimBase.runStatus = RunStatus::Stop;
  runFor(1.0);
  EXPECT_FALSE(State_StimBase.protocolRunning);
  EXPECT_FALSE(Running_ThalesLink()) << "the stop reached the link";
  EXPECT_FALSE(State_StimBase.externalEvent);

  // The second start uses the same protocol with the link off, so the first event fails at once
  // and ends the run.
  linkOn = false;
  Notebook_ProtTest.clear();
  State_StimBase.runStatus = RunStatus::Run;
  StartProtocol_ProtRun(0, LastEvent_ProtBase, false, true);
  runFor(1.0);
  EXPECT_FALSE(State_StimBase.protocolRunning) << "the event failed and ended the run";
  EXPECT_TRUE(HasLine(" ## Thales event failed: the outside workstation link is off ## "));
  EXPECT_FALSE(State_StimBase.externalEvent);

  Settings_Setup.WriteEvents = writeEvents;
  InstallHooks_ProtRun({});
  InitEvents_ProtProcs();
}

}  // namespace
