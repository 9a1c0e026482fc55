// The YMP400 driver against the emulated unit on the USB layer, all waits on
// a virtual clock: the start in remote mode, a unit that never answers, the
// inquiry cycle, a busy unit's retried setting, the lost remote mode, the
// holding knobs and the shutdown.
#include "amplifier/tests/Ymp400Fixture.h"

namespace ymp400ampltest {
namespace {

using namespace ymp400test;

TEST_F(Ymp400AmplTest, StartsInRemoteModeAndLearnsTheUnit) {
  const double began = Seconds();
  ASSERT_TRUE(StartRemote());
  EXPECT_TRUE(IsActive_Ymp400Ampl());
  // The power-up wait, then a reset that a unit without an interface only
  // confirms when the external stimulus is asked again after 5 s.
  EXPECT_GE(Seconds() - began, 15.0);
  EXPECT_LT(Seconds() - began, 16.0);
  EXPECT_TRUE(InOrder(Received(), {"get_revision", "set_remote on", "soft_reset", "set_extstim 20e-6", "get_revision",
                                   "get_mode", "get_extstim", "get_serialno"}));
  EXPECT_TRUE(NotebookHas("YMP400 serial number:      X40001C"));
  EXPECT_TRUE(NotebookHas("YMP400 firmware revision:  12-Mar-2014"));
  EXPECT_EQ(GetSendDelay_Ymp400Ampl(), 0.01);
  EXPECT_EQ(Board_Y5AD.boardVersion, 'C');
  EXPECT_EQ(Board_Y5AD.amplKind, 1);
  // The holding values go to zero once the queue has room.
  EXPECT_TRUE(Steps([] { return InOrder(Received(), {"set_vhold 0.0", "set_ihold 0.0", "set_vp 0.0"}); }));
  bool remote = false;
  Edit_Ymp400Emulator([&](Ymp400Emu& unit) { remote = unit.remote; });
  EXPECT_TRUE(remote);
  EXPECT_TRUE(Asked_Responder().empty());
}

// Right after a window was served the dialog loop holds back its next poll
// (and the driver's event filter) for a poll increment of real time; the
// start's waits serve the link themselves and do not hang on that pace.
TEST_F(Ymp400AmplTest, StartDoesNotWaitForTheDialogLoopsPace) {
  SetPollIncrement_ModDialogLoop(3600.0);
  const double began = Seconds();
  const bool started = StartRemote();
  SetPollIncrement_ModDialogLoop(0.1);
  PollTime_3 = 0;
  ASSERT_TRUE(started);
  EXPECT_TRUE(IsActive_Ymp400Ampl());
  EXPECT_LT(Seconds() - began, 16.0);
  EXPECT_TRUE(NotebookHas("YMP400 serial number:      X40001C"));
  EXPECT_TRUE(Asked_Responder().empty());
}

TEST_F(Ymp400AmplTest, SendDelayFollowsTheRevision) {
  struct Case {
    const char* revision;
    double delay;
  } cases[] = {
      {"2.10", 0.01},        {"12-Mar-2014", 0.01}, {"02-Aug-2012", 0.01},
      {"31-Jul-2012", 0.05}, {"build7", 0.05},      {".9", 0.05},
  };
  for (const Case& c : cases) EXPECT_EQ(DelayOfRevision_Ymp400Ampl(StrRef::FromC(c.revision)), c.delay) << c.revision;
}

TEST_F(Ymp400AmplTest, SilentUnitAsksThenRunsWithoutAmplifierControl) {
  struct Case {
    std::vector<int32_t> answers;  // empty: nobody answers
    bool result;
    int32_t questions;
  } cases[] = {
      {{}, true, 3},
      {{1}, false, 1},   // "Exit": the start is refused
      {{2}, true, 1},    // "Demo" mode
      {{3, 1}, false, 2},
  };
  for (const Case& c : cases) {
    InitModule_Ymp400Ampl();
    Attach_Ymp400Emulator();
    Edit_Ymp400Emulator([](Ymp400Emu& unit) { unit.powered = false; });
    Reset_Responder();
    for (const int32_t b : c.answers) Press(b);
    const double began = Seconds();
    EXPECT_EQ(StartRemote(), c.result);
    EXPECT_FALSE(IsActive_Ymp400Ampl());
    EXPECT_EQ(Asked("YMP400 communication failed!  Please, check power and connections."), c.questions);
    // Every try waits for the unit to power up and then 20 s for its answer.
    EXPECT_GE(Seconds() - began, 30.0 * c.questions);
    EXPECT_TRUE(NotebookHas("## YMP400 communication error: timeout while setting remote mode! ## "));
    Shutdown_Ymp400_USB();
  }
}

// A unit that takes remote mode but never confirms its reset is asked four
// times, 5 s each, then the user is told and may go on without it.
TEST_F(Ymp400AmplTest, AResetNeverConfirmedIsToldAfterFourTries) {
  Edit_Ymp400Emulator([](Ymp400Emu& unit) { unit.unanswered = {"soft_reset", "set_extstim"}; });
  Press(2);  // "Demo"
  const double began = Seconds();
  EXPECT_TRUE(StartRemote());
  EXPECT_FALSE(IsActive_Ymp400Ampl());
  EXPECT_EQ(Asked("YMP400 communication error: timeout while waiting for YMP400 reset!"), 1);
  // The power-up wait and four reset windows.
  EXPECT_GE(Seconds() - began, 10.0 + 4 * 5.0);
  const std::vector<std::string> lines = Received();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "soft_reset"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "set_extstim 20e-6"), 3) << "asked again at each new window";
}

TEST_F(Ymp400AmplTest, InquiryCycleAsksEveryParameter) {
  ASSERT_TRUE(StartRemote());
  ASSERT_TRUE(Steps([] { return Received().back() == "set_vp 0.0"; }));
  ClearReceived();
  ASSERT_TRUE(Steps([] { return Received().size() >= 2 * kInquiries_Ymp400; }, 2000));
  const Lines all = Received();
  const Lines cycle(all.begin(), all.begin() + kInquiries_Ymp400);
  auto count = [&](const std::string& q) { return std::count(cycle.begin(), cycle.end(), q); };
  EXPECT_EQ(count("get_change"), 16);
  for (const char* q : {"get_cfast", "get_cslowrange", "get_cslowvalue", "get_extstim", "get_filter", "get_gain",
                        "get_lfvc", "get_mode", "get_rscomp", "get_rseries", "get_rsrange", "get_tfast", "get_ihold",
                        "get_vhold", "get_vp", "get_noise"}) {
    EXPECT_EQ(count(q), 1) << q;
  }
  // Without an interface the monitors are read: V-monitor once, I-monitor
  // twice, the rest of the places ask for clipping.
  EXPECT_EQ(count("get_vmon"), 1);
  EXPECT_EQ(count("get_imon"), 2);
  EXPECT_EQ(count("get_clipping"), 12);
  // The next cycle repeats the first.
  EXPECT_EQ(Lines(all.begin() + kInquiries_Ymp400, all.begin() + 2 * kInquiries_Ymp400), cycle);
}

TEST_F(Ymp400AmplTest, BusyUnitGetsTheSettingAgain) {
  ASSERT_TRUE(StartRemote());
  ASSERT_TRUE(Steps([] { return Received().back() == "set_vp 0.0"; }));
  Edit_Ymp400Emulator([](Ymp400Emu& unit) { unit.busySettings = 2; });
  ClearReceived();
  Send_Ymp400Ampl(StrRef("set_gain 2.0"));
  ASSERT_TRUE(Steps([] { return ActiveState_Ymp400.gain == 2.0; }));
  const Lines lines = Received();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "set_gain 2.0"), 3);
  EXPECT_FALSE(Comm_Ymp400.busy);
}

TEST_F(Ymp400AmplTest, LostRemoteModeAsksWhatToDo) {
  struct Case {
    std::vector<int32_t> answers;
    bool active;
    bool remote;
  } cases[] = {
      {{1}, false, false},  // "Deactivate"
      {{3}, true, true},    // "Set Remote"
      {{2}, true, false},   // "Set Local": the driver goes on with the unit in local mode
  };
  for (const Case& c : cases) {
    InitModule_Ymp400Ampl();
    Attach_Ymp400Emulator();
    Reset_Responder();
    ASSERT_TRUE(StartRemote());
    Edit_Ymp400Emulator([](Ymp400Emu& unit) { Panel_Ymp400Emu(unit, "remote", "off"); });
    for (const int32_t b : c.answers) Press(b);
    EXPECT_TRUE(Steps([] { return Asked("The YMP400 is not in REMOTE mode anymore!") > 0; }));
    EXPECT_EQ(IsActive_Ymp400Ampl(), c.active);
    bool remote = false;
    Edit_Ymp400Emulator([&](Ymp400Emu& unit) { remote = unit.remote; });
    EXPECT_EQ(remote, c.remote);
    // Asked once: a unit the user left in local mode is not asked about at
    // every poll.
    Steps([] { return false; }, 100);
    EXPECT_EQ(Asked("The YMP400 is not in REMOTE mode anymore!"), 1);
    Shutdown_Ymp400_USB();
  }
}

TEST_F(Ymp400AmplTest, ShutdownLeavesRemoteModeInVoltageClamp) {
  ASSERT_TRUE(StartRemote());
  Edit_Ymp400Emulator([](Ymp400Emu& unit) { Panel_Ymp400Emu(unit, "mode", "cc"); });
  ASSERT_TRUE(Steps([] { return ActiveState_Ymp400.mode == Ymp400Mode::CC; }));
  ClearReceived();
  ShutdownHardware_Ymp4();
  EXPECT_TRUE(InOrder(Received(), {"set_mode vc", "set_remote off"}));
  EXPECT_FALSE(IsActive_Ymp400Ampl());
  EXPECT_FALSE(IsOpen_Ymp400_USB());
  std::string mode;
  bool remote = true;
  Edit_Ymp400Emulator([&](Ymp400Emu& unit) {
    mode = unit.mode;
    remote = unit.remote;
  });
  EXPECT_EQ(mode, "vc");
  EXPECT_FALSE(remote);
}

TEST_F(Ymp400AmplTest, UnpluggedUnitIsToldOnce) {
  ASSERT_TRUE(StartRemote());
  Unplug_Ymp400Emulator();
  Steps([] { return !IsOpen_Ymp400_USB(); });
  Steps([] { return false; }, 10);
  EXPECT_EQ(Asked("The YMP400 was detached from the USB bus!"), 1);
  EXPECT_TRUE(NotebookHas(" ## The YMP400 was detached from the USB bus! ## "));
}

TEST_F(Ymp400WithInterface, ResetAsksForTheExternalStimulusAndWiringIsTold) {
  StartQuietly();
  EXPECT_TRUE(InOrder(Received(), {"set_remote on", "soft_reset", "set_extstim 20e-6", "get_serialno"}));
  EXPECT_TRUE(NotebookHas("gain [V-monitor] = "));
  EXPECT_TRUE(NotebookHas("is not connected to \"EXTERNAL INPUT\"; or"));
}

TEST_F(Ymp400WithInterface, LocalStartTakesTheKnobsAsTheyAre) {
  Settings_Setup.ActiveAmpl = static_cast<uint8_t>(AmplifierModel::Ymp4Local);
  Knob("vhold", "0.01");
  Knob("vp", "-0.002");
  ShowAlerts_Ymp400Ampl = false;
  ASSERT_TRUE(Initialize_Ymp4(false, StrRef("Exit")));
  EXPECT_TRUE(IsActive_Ymp400Ampl());
  EXPECT_EQ(ActiveState_Ymp400.expectedVHold, 0.01);
  EXPECT_EQ(ActiveState_Ymp400.expectedVp, -0.002);
  Steps([] { return false; }, 20);
  const Lines lines = Received();
  EXPECT_TRUE(InOrder(lines, {"set_remote off", "get_vhold", "get_ihold", "get_vp", "get_revision"}));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "soft_reset"), 0);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "set_vhold 0.0"), 0);
}

TEST_F(Ymp400WithInterface, LocalUnitOutsideVoltageClampIsRefusedOnAbort) {
  Settings_Setup.ActiveAmpl = static_cast<uint8_t>(AmplifierModel::Ymp4Local);
  Knob("mode", "cc");
  Press(2);  // "Abort"
  EXPECT_FALSE(Initialize_Ymp4(false, StrRef("Exit")));
  EXPECT_FALSE(IsActive_Ymp400Ampl());
  EXPECT_EQ(Asked("Please switch the YMP400 to VC-mode."), 1);
}

TEST_F(Ymp400WithInterface, HoldingKnobsAlertAtMostEveryFiveSeconds) {
  StartQuietly();
  const std::string knobs = "The 3 knobs for VHold, IHold, and VP should not be used!";
  Knob("vhold", "0.004");
  ASSERT_TRUE(Steps(ChangeTold));
  Steps([] { return false; }, 3);
  EXPECT_EQ(Asked(knobs), 0);
  Knob("vhold", "0.006");
  ASSERT_TRUE(Steps(ChangeTold));
  Steps([] { return false; }, 3);
  EXPECT_EQ(Asked(knobs), 1);
  EXPECT_EQ(ActiveState_Ymp400.expectedVHold, 0.006);
  EXPECT_TRUE(NotebookHas("VHold=     6.0mV/  0.000mV, IHold="));
  // Turned again at once: taken without a second alert for 5 s.
  Knob("vp", "0.02");
  ASSERT_TRUE(Steps(ChangeTold));
  Steps([] { return false; }, 3);
  EXPECT_EQ(Asked(knobs), 1);
  Steps([] { return false; }, 90);
  EXPECT_EQ(Asked(knobs), 2);
  EXPECT_EQ(ActiveState_Ymp400.expectedVp, 0.02);
}

TEST_F(Ymp400WithInterface, ModeMismatchWithoutAlertsFollowsTheUnit) {
  StartQuietly();
  ShowAlerts_Ymp400Ampl = false;
  Knob("mode", "cc");
  ASSERT_TRUE(Steps([] { return State_Amplifier.recordingMode == RecordingMode::CClamp; }));
  Knob("mode", "vc");
  ASSERT_TRUE(Steps([] { return State_Amplifier.recordingMode == RecordingMode::WholeCell; }));
  EXPECT_TRUE(Asked_Responder().empty());
}

TEST_F(Ymp400WithInterface, RemoteUnitInAnotherModeIsWaitedForThenAsked) {
  StartQuietly();
  // The program is in current clamp, the unit stays in voltage clamp: after
  // 8 s of silent waiting the user is asked, breaks and ignores the mode.
  SetMode_Amplifier(RecordingMode::CClamp);
  PressInModeWindow(1);  // "Break"
  Press(1);              // "Ignore"
  const int64_t began = micros;
  PeriodicTask_Ymp4();
  EXPECT_GE(micros - began, 8'000'000);
  EXPECT_EQ(Asked("Waiting for YMP400 to switch mode..."), 1);
  EXPECT_EQ(Asked("Ignore YMP400 mode settings"), 1);
  EXPECT_TRUE(IsActive_Ymp400Ampl());
  // Ignored from now on.
  Steps([] { return false; }, 20);
  EXPECT_EQ(Asked("Waiting for YMP400 to switch mode..."), 1);
  EXPECT_EQ(State_Amplifier.recordingMode, RecordingMode::CClamp);
}

// "Cancel" in the question after "Break" brings the mode window back while
// the modes disagree; "Always Sync" then takes the unit's mode, and from
// then on the program follows the unit without asking.
TEST_F(Ymp400WithInterface, CancelAsksAgainAndAlwaysSyncFollowsTheUnitFromThenOn) {
  StartQuietly();
  SetMode_Amplifier(RecordingMode::CClamp);
  PressInModeWindow(1);  // "Break"
  Press(3);              // "Cancel"
  PressInModeWindow(1);  // "Break"
  Press(2);              // "Always Sync"
  PeriodicTask_Ymp4();
  EXPECT_EQ(Asked("Waiting for YMP400 to switch mode..."), 2);
  EXPECT_EQ(Asked("Ignore YMP400 mode settings"), 2);
  EXPECT_EQ(State_Amplifier.recordingMode, RecordingMode::WholeCell) << "the unit stayed in voltage clamp";
  EXPECT_TRUE(IsActive_Ymp400Ampl());
  Knob("mode", "cc");
  ASSERT_TRUE(Steps([] { return State_Amplifier.recordingMode == RecordingMode::CClamp; }));
  EXPECT_EQ(Asked("Waiting for YMP400 to switch mode..."), 2) << "nothing asked once synchronised";
}

}  // namespace
}  // namespace ymp400ampltest
