#include "dialog/LoopDialog.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogTools.h"
#include "dialog/tests/ToolkitStart.h"
#include "platform/Surface.h"
#include "base/Strings.h"
#include "echem/SECMAutoFocusWindow.h"
#include "echem/SECMMotion.h"
#include "echem/SECMMotorsWindow.h"
#include "echem/SECMPositionWindow.h"
#include "echem/SECMProcs.h"
#include "echem/SECMScan.h"
#include "echem/SECMScanWindow.h"
#include "echem/SECMShearForceWindow.h"
#include "echem/tests/SecmFixture.h"
#include "platform/tests/RunCommand.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

#include <cstddef>
#include <cstring>
#include <fstream>

namespace {

// What the move dialog showed while it was open: its title, its message
// line and the dark pixels drawn in that line's box, its elapsed time.
struct Seen {
  std::string title;
  std::string line;
  std::string elapsed;
  int32_t dark = 0;
};
Seen seen_;

void Look() {
  for (DialogPtr d = RootDialog_ModDialogTools.Next; d; d = d->Next) {
    if (std::strcmp(d->Name, "LoopDialog") != 0) continue;
    GetTitle_Desktop(d->MacWindow, seen_.title);
    seen_.line = d->Items[4]->Text;  // the message line
    seen_.elapsed = d->Items[3]->Text;
    const Rect16& r = d->Items[4]->Rect;
    const Surface& surface = *ContentSurface_Desktop(d->MacWindow);
    int32_t dark = 0;
    for (int32_t y = r.top; y < r.bottom; ++y) {
      for (int32_t x = r.left; x < r.right; ++x) {
        const Pixel p = GetPixel_Surface(surface, x, y);
        if (p == MakePixel(0, 0, 0)) ++dark;
      }
    }
    seen_.dark = std::max(seen_.dark, dark);
  }
}

// The front on a headless desk (its move dialog is a modal window).
class SecmProcs : public SecmTest {
 protected:
  void SetUp() override {
    SecmTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(OpenDesk_DialogTest(1024, 768, list_));
    ASSERT_NO_FATAL_FAILURE(StartToolkit_DialogTest({}));
    InitModule_LoopDialog();
    // Each pass of a modal dialog's loop lets 50 ms of emulated time pass,
    // and the open move dialog is looked at.
    seen_ = Seen{};
    InstallClock_LoopDialog([] {
      AdvanceClock_EmuClock(50'000'000);
      Look();
      return Now_SECMGlobal();
    });
    InitAllModules_SECMProcs();
    SetInitSettings_SECMProcs();
    Settings_Setup.SECM = true;
    State_StimBase.externalEvent = false;
    std::memset(payload_, 0, sizeof payload_);
  }
  void TearDown() override {
    Shutdown_SECMProcs();
    Settings_Setup.SECM = false;
    State_StimBase.externalEvent = false;
    InstallClock_LoopDialog(nullptr);
    CloseDesk_DialogTest();
    SecmTest::TearDown();
  }
  void Target(int axis, double metres) {
    std::memcpy(payload_ + 8 * axis, &metres, sizeof metres);
    payload_[41 + axis] = 1;
  }
  // The move dialog is a window of its own, looked at while it loops.
  static bool DialogShown() { return seen_.title == "Moving Probe..."; }

  BufferHandle list_ = nullptr;
  uint8_t payload_[256];
};

TEST_F(SecmProcs, BringUpShowsTheDemonstration) {
  ASSERT_TRUE(InitDialog_SECMProcs());
  EXPECT_TRUE(MurovIsActive_SECMGlobal);
  EXPECT_TRUE(SECM_Demo_SECMGlobal);
  EXPECT_TRUE(Asked("Not implemented -> running in demo mode only."));
  EXPECT_TRUE(HasLine("Murovelde hardware configuration:"));
  EXPECT_TRUE(HasLine("  SECM Demo mode"));
  EXPECT_TRUE(HasLine("  Configuration File Version: 12"));
  EXPECT_TRUE(HasLine("  ZZ axis:      50000.00000000 um"));
  EXPECT_EQ(HW_SECMGlobal.slotNumbers[4], 10);
  // The windows are made at once, shown or hidden as stored; AutoFocus only
  // with the focus-lock unit.
  for (DialogPtr d : {Dialog_SECMScan(), Dialog_SECMMotors(), Dialog_SECMPosition(), Dialog_SECMShearForce()})
    EXPECT_TRUE(d->Open) << d->Name;
  EXPECT_TRUE(Dialog_SECMMotors()->Visible);
  EXPECT_FALSE(Dialog_SECMPosition()->Visible);
  EXPECT_EQ(Dialog_SECMAutoFocus()->Open, HW_SECMGlobal.hasAutofocus != 0);
}

TEST_F(SecmProcs, OffMeansNothing) {
  Settings_Setup.SECM = false;
  EXPECT_TRUE(InitDialog_SECMProcs());
  EXPECT_FALSE(MurovIsActive_SECMGlobal);
  Target(2, 1e-6);
  EXPECT_FALSE(SECM_Event_SECMProcs(payload_));
  EXPECT_TRUE(Asked_Responder().empty());
}

TEST_F(SecmProcs, EventWithoutMoveOrScan) {
  ASSERT_TRUE(InitDialog_SECMProcs());
  Reset_Responder();
  EXPECT_TRUE(SECM_Event_SECMProcs(payload_));
  EXPECT_FALSE(State_StimBase.externalEvent);
  EXPECT_FALSE(DialogShown());
}

// In the demonstration the motors stand still, so the move is complete at
// once: the dialog closes by itself and the event succeeds.
TEST_F(SecmProcs, DemonstrationMoveCompletes) {
  ASSERT_TRUE(InitDialog_SECMProcs());
  DebugMode_SECMGlobal = true;
  zz_sollpos_SECMGlobal = 7.0;
  payload_[40] = 1;  // relative
  Target(2, 1e-6);
  EXPECT_TRUE(SECM_Event_SECMProcs(payload_));
  EXPECT_FALSE(State_StimBase.externalEvent);
  EXPECT_TRUE(DialogShown());
  // The stop before the move reads the demonstration's stage where it was
  // last sent, so the relative move goes on 1 µm from there.
  EXPECT_TRUE(HasLine("move to (X, Y, Z, z):      0.000,      0.000,      8.000,      0.000"));
}

TEST_F(SecmProcs, ScanKindsWithoutTheScanModesFail) {
  ASSERT_TRUE(InitDialog_SECMProcs());
  for (uint8_t kind : {3, 10, 16, 200}) {
    payload_[47] = kind;
    EXPECT_FALSE(SECM_Event_SECMProcs(payload_)) << int(kind);
    EXPECT_FALSE(State_StimBase.externalEvent);
  }
  static int32_t started = 0;
  ScanHooks_SECMProcs scan;
  scan.start = [](int32_t code) {
    started = code;
    return true;
  };
  InstallScanHooks_SECMProcs(scan);
  payload_[47] = 11;
  payload_[46] = 1;
  EXPECT_TRUE(SECM_Event_SECMProcs(payload_));
  EXPECT_EQ(started, 13);
  EXPECT_TRUE(State_StimBase.externalEvent);
  EXPECT_TRUE(GoBackWaiting_SECMGlobal);
  ProtocolStop_SECMProcs();
  EXPECT_FALSE(State_StimBase.externalEvent);
  EXPECT_FALSE(GoBackWaiting_SECMGlobal);
  HW_SECMGlobal.hasXYPiezo = 0;
  payload_[47] = 1;
  payload_[46] = 1;
  EXPECT_TRUE(SECM_Event_SECMProcs(payload_));
  EXPECT_EQ(started, 1);
  EXPECT_EQ(payload_[46], 0);  // a tip down without the stage does not go back
  InstallScanHooks_SECMProcs({});
}

// An unexpected step is told once, not on every poll.
TEST_F(SecmProcs, UnknownScanFlagIsReportedOnce) {
  ASSERT_TRUE(InitDialog_SECMProcs());
  ScanFlag_SECMScan = 12;
  for (int i = 0; i < 5; ++i) PeriodicTask_SECMProcs();
  int told = 0;
  for (const std::string& line : notebook_->lines) told += line == "Unknown ScanFlag:  12";
  EXPECT_EQ(told, 1);
  ScanFlag_SECMScan = 0;
}

TEST_F(SecmProcs, PositionsAsSweepParameters) {
  motor_xxpos_SECMGlobal = 100.0;
  motor_xpos_SECMGlobal = 2.0;
  motor_x_drift_comp_SECMGlobal = 0.5;
  motor_zzpos_SECMGlobal = 10.0;
  motor_zpos_SECMGlobal = 1.0;
  motor_z_drift_comp_SECMGlobal = 3.0;
  double v = -1.0;
  ASSERT_TRUE(GetParam_SECMProcs(0, v));
  EXPECT_DOUBLE_EQ(v, 102.5e-6);
  ASSERT_TRUE(GetParam_SECMProcs(2, v));
  EXPECT_DOUBLE_EQ(v, 11e-6);
  v = -1.0;
  EXPECT_FALSE(GetParam_SECMProcs(3, v));
  EXPECT_EQ(v, -1.0);
}

TEST_F(SecmProcs, ScanListFollowsTheHardware) {
  ScanListEntry_SECMProcs entries[16];
  SetHardwareDefaults_109(HW_SECMGlobal);
  ASSERT_EQ(ScanList_SECMProcs(entries), 15);
  EXPECT_STREQ(entries[0].text, "No Scan");
  EXPECT_STREQ(entries[10].text, "Fast 3D Scan");
  EXPECT_STREQ(entries[14].text, "Surface Tracked 3D Scan");
  HW_SECMGlobal.slotNumbers[4] = 3;
  HW_SECMGlobal.hasXYMotors = 0;
  HW_SECMGlobal.hasXYPiezo = 0;
  ASSERT_EQ(ScanList_SECMProcs(entries), 12);
  EXPECT_STREQ(entries[10].text, "SF-Spectra Scan");
  EXPECT_FALSE(entries[4].enabled);
  EXPECT_FALSE(entries[11].enabled);
  EXPECT_TRUE(entries[3].enabled);
}

// On the emulated instrument the event waits in its dialog until the
// motors stop, and the probe is where the event sent it.
TEST_F(SecmProcs, EmulatedMoveEndsWhereItWasSent) {
  UseEmulatedHardware_SECMProcs(true);
  ASSERT_TRUE(InitDialog_SECMProcs());
  UseEmulatedHardware_SECMProcs(false);
  EXPECT_FALSE(SECM_Demo_SECMGlobal);
  EXPECT_TRUE(HasLine("Position controller detected"));
  Target(0, 1e-3);  // 1000 µm at 500 µm/s
  const double before = Seconds();
  EXPECT_TRUE(SECM_Event_SECMProcs(payload_));
  EXPECT_GE(Seconds() - before, 2.0);
  EXPECT_FALSE(Moving_SecmPositionerEmu(Board_SECMBoardEmu.positioner));
  EXPECT_NEAR(Position_SecmPositionerEmu(Board_SECMBoardEmu.positioner, 0), 100000.0, 1e-6);
  // The dialog stood open with its warning drawn.
  EXPECT_EQ(seen_.title, "Moving Probe...");
  EXPECT_EQ(seen_.line, "Aborting leaves probe at unknown position.");
  EXPECT_GT(seen_.dark, 50);
  EXPECT_EQ(seen_.elapsed.rfind("00:00:0", 0), 0u) << seen_.elapsed;
}

// A controller that falls silent while the probe moves ends the move after
// the silence a motor wait allows: the event fails and the protocol is not
// held. Were the dialog to wait on, the controller would answer again after
// a minute and the move would end as a success.
TEST_F(SecmProcs, SilentControllerFailsTheMove) {
  UseEmulatedHardware_SECMProcs(true);
  ASSERT_TRUE(InitDialog_SECMProcs());
  UseEmulatedHardware_SECMProcs(false);
  static double answersAgainAt = 0.0;
  answersAgainAt = Seconds() + 60.0;
  InstallClock_LoopDialog([] {
    AdvanceClock_EmuClock(50'000'000);
    Board_SECMBoardEmu.positioner.silent = static_cast<double>(Now_EmuClock()) * 1e-9 < answersAgainAt;
    Look();
    return Now_SECMGlobal();
  });
  Target(0, 1e-3);  // 1000 µm at 500 µm/s
  const double before = Seconds();
  EXPECT_FALSE(SECM_Event_SECMProcs(payload_));
  EXPECT_FALSE(State_StimBase.externalEvent);
  EXPECT_TRUE(DialogShown());
  EXPECT_TRUE(HasLine("Murovelde: position controller does not answer; the move failed"));
  EXPECT_GE(Seconds() - before, kSilentLimit_SECMMotion);
  EXPECT_LT(Seconds() - before, 10.0);
  Board_SECMBoardEmu.positioner.silent = false;
}

// What each scan kind starts and whether its go back waits, with and
// without the X/Y piezo stage; a go back that does not wait is cleared in
// the event and the protocol editor shows the events anew.
TEST_F(SecmProcs, ScanKindsFollowTheStage) {
  ASSERT_TRUE(InitDialog_SECMProcs());
  static int32_t started = 0;
  static int32_t shownAnew = 0;
  ScanHooks_SECMProcs scan;
  scan.start = [](int32_t code) {
    started = code;
    return true;
  };
  InstallScanHooks_SECMProcs(scan);
  InstallEventsChanged_SECMProcs([] { ++shownAnew; });
  struct Case {
    uint8_t piezo;
    uint8_t kind;
    int32_t code;
    bool waits;
  };
  const Case cases[] = {{1, 1, 1, true},  {0, 1, 1, false}, {1, 2, 11, true},  {0, 2, 11, true},
                        {1, 11, 13, true}, {0, 11, 17, true}, {1, 15, 17, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "piezo " << int(c.piezo) << " kind " << int(c.kind));
    HW_SECMGlobal.hasXYPiezo = c.piezo;
    started = shownAnew = 0;
    payload_[46] = 1;
    payload_[47] = c.kind;
    EXPECT_TRUE(SECM_Event_SECMProcs(payload_));
    EXPECT_EQ(started, c.code);
    EXPECT_TRUE(State_StimBase.externalEvent);
    EXPECT_EQ(GoBackWaiting_SECMGlobal, c.waits);
    EXPECT_EQ(payload_[46], c.waits ? 1 : 0);
    EXPECT_EQ(shownAnew, c.waits ? 0 : 1);
    ProtocolStop_SECMProcs();
  }
  InstallEventsChanged_SECMProcs(nullptr);
  InstallScanHooks_SECMProcs({});
}

// "Pause Murovelde Board": the refresh comes due as ever, but the board's
// state is not read and the Scan window does not show the input. Unpaused,
// one refresh reads the state once and every window draws from it.
TEST_F(SecmProcs, PausedBoardIsNeitherReadNorDrawn) {
  ASSERT_TRUE(InitDialog_SECMProcs());
  Show_SECMScan();
  Show_SECMMotors();
  Show_SECMShearForce();
  Recorded();
  HW_SECMGlobal.controllerVersion = 6;
  HW_SECMGlobal.hasXYPiezo = 1;
  DialogItem* current = nullptr;
  for (int32_t i = 1; i <= Dialog_SECMScan()->ItemCount; ++i)
    if (std::strcmp(Dialog_SECMScan()->Items[i]->Name, "Current") == 0) current = Dialog_SECMScan()->Items[i];
  ASSERT_NE(current, nullptr);
  double& shown = *static_cast<double*>(current->ValueRef);
  const auto stateReads = [] {
    return std::count(Recorder_SECMBoardRecorder.procs.begin(), Recorder_SECMBoardRecorder.procs.end(),
                      std::pair<int32_t, int32_t>(kUtilityTask_SECMBoard, 26));
  };
  // The board's state block and the state last read both hold an input.
  const float input = 1234.0f;
  std::memcpy(Recorder_SECMBoardRecorder.utilityData + offsetof(SecmStateRecord, adInput), &input, sizeof input);
  SECMState_SECMGlobal.adInput = input;
  const float amplitude = 0.75f;
  std::memcpy(Recorder_SECMBoardRecorder.utilityData + offsetof(SecmStateRecord, sfAmplitude), &amplitude,
              sizeof amplitude);
  shown = -1.0;  // what no refresh shows
  SECMskipUpdate_SECMGlobal = true;
  for (int i = 0; i < 3; ++i) {
    PeriodicTask_SECMProcs();
    AdvanceClock_EmuClock(300'000'000);
  }
  EXPECT_EQ(stateReads(), 0);
  EXPECT_EQ(shown, -1.0);
  SECMskipUpdate_SECMGlobal = false;
  PeriodicTask_SECMProcs();
  // The refresh reads the block once; the windows draw from what it read.
  EXPECT_EQ(stateReads(), 1);
  EXPECT_NE(shown, -1.0);
  EXPECT_EQ(shown, analog_read_volt_SECMGlobal(1));
  double lockIn[4] = {};
  ShownLockIn_SECMShearForce(lockIn);
  EXPECT_EQ(lockIn[1], amplitude);
}

// The control window's break follows the setting, the amplifier's hardware
// stop the active instrument; both reach the running scan.
TEST_F(SecmProcs, BreakAndStopReachTheScan) {
  static int32_t aborted = 0;
  static int32_t stopped = 0;
  aborted = stopped = 0;
  ScanHooks_SECMProcs scan;
  scan.abort = [] { ++aborted; };
  scan.stop = [] { ++stopped; };
  InstallScanHooks_SECMProcs(scan);
  AbortExecution_SECMProcs();
  Stop_SECMProcs();
  EXPECT_EQ(aborted, 1);
  EXPECT_EQ(stopped, 0);
  ASSERT_TRUE(InitDialog_SECMProcs());
  AbortExecution_SECMProcs();
  Stop_SECMProcs();
  EXPECT_EQ(aborted, 2);
  EXPECT_EQ(stopped, 1);
  Settings_Setup.SECM = false;
  AbortExecution_SECMProcs();
  EXPECT_EQ(aborted, 2);
  InstallScanHooks_SECMProcs({});
}

// The configuration's window places take the Scan window's place and
// visibility while the instrument is active; a window not there is hidden,
// and the way back leaves the settings as they are.
TEST_F(SecmProcs, WindowPlacesGoIntoTheSettings) {
  SecmSettingsRecord& s = SECMSettings_SECMGlobal;
  ScaleAllDialogPos_SECMProcs(true);
  EXPECT_EQ(s.scanLeft, 782) << "not active: nothing taken";
  EXPECT_TRUE(s.scanShow);
  ASSERT_TRUE(InitDialog_SECMProcs());
  Shutdown_SECMScan();
  ScaleAllDialogPos_SECMProcs(true);
  EXPECT_FALSE(s.scanShow) << "the window is not there";
  Show_SECMScan();
  SetWindowPos_ModDialog(Dialog_SECMScan(), 120, 40, 0, 0);
  ScaleAllDialogPos_SECMProcs(true);
  EXPECT_EQ(s.scanLeft, 40);
  EXPECT_EQ(s.scanTop, 120);
  EXPECT_TRUE(s.scanShow);
  s.scanLeft = 7;
  ScaleAllDialogPos_SECMProcs(false);
  EXPECT_EQ(s.scanLeft, 7);
  Hide_ModDialog(Dialog_SECMScan());
  ScaleAllDialogPos_SECMProcs(true);
  EXPECT_FALSE(s.scanShow);
}

// Each SECM window moved by the user is found at its new place when the
// configuration remembered it and the window is made again; the Constant
// Distance Modes window keeps its height too.
TEST_F(SecmProcs, EveryWindowIsMadeAgainWhereItWasLeft) {
  SecmSettingsRecord& s = SECMSettings_SECMGlobal;
  struct Case {
    const char* name;
    void (*show)();
    void (*shutdown)();
    bool (*make)();
    DialogPtr (*dialog)();
    int16_t *left, *top;
    bool* shown;
    int32_t toTop, toLeft;
  } cases[] = {
      {"Motors", Show_SECMMotors, Shutdown_SECMMotors, InitDialog_SECMMotors, Dialog_SECMMotors, &s.motorsLeft,
       &s.motorsTop, &s.motorsShow, 60, 30},
      {"Positions", Show_SECMPosition, Shutdown_SECMPosition, InitDialog_SECMPosition, Dialog_SECMPosition,
       &s.positionLeft, &s.positionTop, &s.positionShow, 90, 250},
      {"AutoFocus", Show_SECMAutoFocus, Shutdown_SECMAutoFocus, InitDialog_SECMAutoFocus, Dialog_SECMAutoFocus,
       &s.autoFocusLeft, &s.autoFocusTop, &s.autoFocusShow, 140, 420},
      {"Constant Distance Modes", Show_SECMShearForce, Shutdown_SECMShearForce, InitDialog_SECMShearForce,
       Dialog_SECMShearForce, &s.sfLeft, &s.sfTop, &s.sfShow, 70, 600},
      {"Scan", Show_SECMScan, Shutdown_SECMScan, InitDialog_SECMScan, Dialog_SECMScan, &s.scanLeft, &s.scanTop,
       &s.scanShow, 300, 80},
  };
  ASSERT_TRUE(InitDialog_SECMProcs());
  for (const Case& c : cases) {
    c.show();
    SetWindowPos_ModDialog(c.dialog(), c.toTop, c.toLeft, 0, 0);
  }
  int32_t x = 0, y = 0, width = 0, sfHeight = 0;
  GetDialogPosition_ModDialogUt(Dialog_SECMShearForce(), x, y, width, sfHeight);
  Hide_ModDialog(Dialog_SECMPosition());
  ScaleAllDialogPos_SECMProcs(true);
  EXPECT_EQ(s.sfHeight, sfHeight);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(*c.left, c.toLeft);
    EXPECT_EQ(*c.top, c.toTop);
    EXPECT_EQ(*c.shown, c.dialog() != Dialog_SECMPosition());
    c.shutdown();
    ASSERT_TRUE(c.make());
    int32_t height = 0;
    GetDialogPosition_ModDialogUt(c.dialog(), x, y, width, height);
    EXPECT_EQ(x, c.toLeft);
    EXPECT_EQ(y, c.toTop);
    EXPECT_EQ(c.dialog()->Visible, *c.shown);
  }
  GetDialogPosition_ModDialogUt(Dialog_SECMShearForce(), x, y, width, sfHeight);
  EXPECT_EQ(sfHeight, s.sfHeight);
}

// Under emulation a hardware description in the configuration's common
// path drives the instrument; one that does not load means the
// demonstration, told by its alert and the demonstration's summary. Without
// a file the emulated instrument describes itself.
TEST_F(SecmProcs, EmulatedBringUpReadsTheHardwareFile) {
  struct Case {
    const char* name;
    const char* fields;  // nullptr: no file
    bool demo;
    const char* summary;
    const char* alert;
  };
  const Case cases[] = {
      {"good", "name=Bench-7 xPiezoDirection=1 yPiezoDirection=1 zPiezoDirection=1", false, "  Bench-7", nullptr},
      {"v11", "version=11 name=Foreign", true, "  SECM Demo mode",
       "Incompatible version of Murovelde Hardware configuration file!"},
      {"short", "truncate=300 name=Foreign", true, "  SECM Demo mode",
       "Error reading Murovelde Hardware file (Murovelde.config)"},
      {"none", nullptr, false, "  SECM Emulated", nullptr},
  };
  {
    std::ofstream list(folder_ / "list.txt");
    for (const Case& c : cases) {
      std::filesystem::create_directory(folder_ / c.name);
      if (c.fields != nullptr) list << (folder_ / c.name / "Murovelde.config").string() << ' ' << c.fields << '\n';
    }
  }
  ASSERT_EQ(RunCommand("python3 " + std::string(QB_SOURCE_DIR) + "/echem/tests/secm_config.py --batch '" +
                       (folder_ / "list.txt").string() + "' && echo ok"),
            "ok");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shutdown_SECMProcs();
    Reset_Responder();
    notebook_->lines.clear();
    Assign_Strings(Settings_Setup.CommonPath, StrRef((folder_ / c.name).string() + "/"));
    UseEmulatedHardware_SECMProcs(true);
    EXPECT_TRUE(InitDialog_SECMProcs());
    UseEmulatedHardware_SECMProcs(false);
    EXPECT_EQ(SECM_Demo_SECMGlobal, c.demo);
    EXPECT_TRUE(HasLine(c.summary));
    EXPECT_EQ(Asked(c.alert != nullptr ? c.alert : "Murovelde Hardware"), c.alert != nullptr);
  }
  Settings_Setup.CommonPath[0] = '\0';
}

}  // namespace
