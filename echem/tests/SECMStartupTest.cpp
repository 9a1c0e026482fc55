#include "base/Strings.h"
#include "echem/SECMAutoFocus.h"
#include "echem/SECMStartup.h"
#include "echem/tests/SecmFixture.h"
#include "settings/Setup.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

SECMBoardRecorder& R() { return Recorder_SECMBoardRecorder; }

// The instrument's start-up on the emulated board, a cold one unless the
// test says otherwise, or on the recording board; the program files lie in
// the test's own folder.
class SecmStartup : public SecmTest {
 protected:
  void SetUp() override {
    SecmTest::SetUp();
    common_ = folder_.string() + "/";
    Assign_Strings(Settings_Setup.CommonPath, StrRef(std::string_view(common_)));
  }
  void TearDown() override {
    Settings_Setup.CommonPath[0] = '\0';
    SecmTest::TearDown();
  }

  void Cold() {
    HardwareRecord(false);
    Install_SECMBoardEmu(true);
  }

  // A fresh recording board and a clean slate of questions and lines.
  void Fresh() {
    Recorded();
    Reset_Responder();
    notebook_->lines.clear();
  }

  // The values written to task 784 in order, as (offset, value).
  static std::vector<std::pair<int32_t, int64_t>> SerialWrites() {
    std::vector<std::pair<int32_t, int64_t>> writes;
    for (const BoardWrite_SECMBoardRecorder& w : R().writes) {
      if (w.task != kSerialTask_SECMBoard || w.data) continue;
      uint64_t value = 0;
      std::memcpy(&value, w.bytes.data(), std::min<std::size_t>(w.bytes.size(), sizeof value));
      writes.emplace_back(w.offset, static_cast<int64_t>(value));
    }
    return writes;
  }

  // The 32-bit values written to (task 16, offset), in order.
  static std::vector<int32_t> UtilityWrites(int32_t offset, bool data) {
    std::vector<int32_t> values;
    for (const BoardWrite_SECMBoardRecorder& w : R().writes) {
      if (w.task != kUtilityTask_SECMBoard || w.offset != offset || w.data != data || w.bytes.size() != 4) continue;
      int32_t v = 0;
      std::memcpy(&v, w.bytes.data(), sizeof v);
      values.push_back(v);
    }
    return values;
  }

  static bool Called(int32_t task, int32_t proc) {
    for (const auto& p : R().procs) {
      if (p == std::make_pair(task, proc)) return true;
    }
    return false;
  }

  std::string common_;
};

// A cold board takes every step of the start-up before the stage controller
// can be reached: a start-up that left one out would not find it.
TEST_F(SecmStartup, ColdEmulatedBoardStartsAndReachesTheStageController) {
  Cold();
  SecmRtBoardEmu& b = Board_SECMBoardEmu;
  Drive_SecmPiezoStageEmu(b.stage, 2, 8'000'000);
  b.ledOn = true;
  SECMSettings_SECMGlobal.defaultSpeed = 250.0;
  Do_Initialize_39();
  EXPECT_FALSE(SECM_Demo_SECMGlobal);
  EXPECT_TRUE(Asked_Responder().empty()) << Asked_Responder().front().texts.back();
  for (const char* line : {"Lib Version: emu 1.0  Lib date: emulated", "OS Version: emu os 1.0  OS date: emulated",
                           "Connected to CPU on Slot  0, Layer  1",
                           "Program    665 installed as task     16, Version: 15.2", "maxsecm version: 15. 2",
                           "maxscan version: 15. 0", "mdd version (X-C16-3):        260",
                           "mdd version (X-AD16-4):        260",
                           "Program  40968 installed as task    784, Version: 1.0",
                           "Murovelde: Initialization was successful", "Position controller detected",
                           "SECM stage controller emulator"}) {
    EXPECT_TRUE(HasLine(line)) << line;
  }
  EXPECT_TRUE(b.serialOpen);
  EXPECT_NE(HandleCPU_SECMGlobal, 0);
  EXPECT_NE(HandleADBoard_SECMGlobal, 0);
  EXPECT_NE(HandleBuffer_SECMGlobal, 0);
  EXPECT_EQ(HandleSFADBoard_SECMGlobal, 0);  // no shear-force unit
  EXPECT_NEAR(Position_SecmPiezoStageEmu(b.stage, 2), 0.0, 1e-3);
  EXPECT_FALSE(b.ledOn);
  // The controller runs at the user's speed; signals 0 and 1 on, 5 off.
  EXPECT_DOUBLE_EQ(SECMSettings_SECMGlobal.defaultSpeed, 250.0);
  EXPECT_TRUE(SECMSettings_SECMGlobal.controllerSignals[0]);
  EXPECT_TRUE(SECMSettings_SECMGlobal.controllerSignals[1]);
  EXPECT_FALSE(SECMSettings_SECMGlobal.controllerSignals[5]);
}

// A program in a version this program does not know: the demonstration,
// after the other program was still installed.
TEST_F(SecmStartup, UnknownProgramVersionMeansTheDemonstration) {
  struct Case {
    uint16_t utility[2];
    uint16_t scan[2];
    const char* program;
  };
  const Case cases[] = {{{15, 1}, {15, 0}, "MAXSECM.EXE"}, {{15, 2}, {14, 0}, "MAXSCAN.EXE"}};
  for (const Case& c : cases) {
    Cold();
    Reset_Responder();
    notebook_->lines.clear();
    SecmRtBoardEmu& b = Board_SECMBoardEmu;
    std::memcpy(b.utilityVersion, c.utility, sizeof c.utility);
    std::memcpy(b.scanVersion, c.scan, sizeof c.scan);
    Do_Initialize_39();
    EXPECT_TRUE(SECM_Demo_SECMGlobal) << c.program;
    EXPECT_TRUE(Asked(std::string("Murovelde error: incompatible version of RT program \"") + c.program +
                      ". Murovelde will run in DEMO mode only\""))
        << c.program;
    EXPECT_EQ(Asked_Responder().size(), 1u) << c.program;
    EXPECT_EQ(b.installed[1], 785) << c.program;
    EXPECT_EQ(HandleADBoard_SECMGlobal, 0) << c.program;  // no drivers in the demonstration
    EXPECT_TRUE(HasLine("Yes, here I am !")) << c.program;
  }
}

// The calls of the whole start-up in their order, the program descriptors'
// values and the serial line's parameters.
TEST_F(SecmStartup, CallsInTheirOrder) {
  Fresh();
  Do_Initialize_39();
  const std::vector<std::string> expected = {"init_lib",
                                             "reset_board 0 100",
                                             "connect_cpu 0 65535 0",
                                             "load_osx ROM",
                                             "get_slot",
                                             "install 665 16 " + common_ + "rt/maxsecm.exe 0 0 0 11776",
                                             "prog_version 16",
                                             "install 785 18 " + common_ + "rt/maxscan.exe 1 0 120 11776",
                                             "prog_version 18",
                                             "load_mdd 2 32822",
                                             "load_mdd 4 32818",
                                             "load_mdd 3 32800",
                                             "install 40967 768 " + common_ + "rt/x1pa007.lib 1 3 123 10248",
                                             "prog_version 768",
                                             "install 40968 784 " + common_ + "rt/x1pa008.lib 0 3 0 10240",
                                             "prog_version 784",
                                             "func 784 15 2 3",
                                             "func 784 5 2 3",
                                             "open_channel 103 14 1025 1 1 0 1",
                                             "read_channel 103 14",
                                             "led_off"};
  EXPECT_EQ(R().calls, expected);
  const std::vector<std::pair<int32_t, int64_t>> line = {{4, 40967}, {6, 768},     {8, 16},      {9, 0},  {10, 1},
                                                         {40, 512},  {48, 512},    {24, 38400},  {34, 38400},
                                                         {28, 8},    {29, 1},      {30, 0},      {318, 0}};
  EXPECT_EQ(SerialWrites(), line);
  EXPECT_TRUE(Called(kUtilityTask_SECMBoard, 4));
  EXPECT_FALSE(Called(kUtilityTask_SECMBoard, 5));  // no shear-force unit
  EXPECT_TRUE(Called(kSerialTask_SECMBoard, 2));
  EXPECT_TRUE(HasLine("Murovelde: Initialization was successful"));
  // The recording board's line answers nothing.
  EXPECT_TRUE(Asked("Position Controller not found !"));
}

// The stage controller counts as found only with an answer to "who" of at
// least 8 characters; after a shorter one it is not set up.
TEST_F(SecmStartup, AShortWhoAnswerMeansNoController) {
  // The serial lines sent before "who" get an empty answer each.
  const auto linesBeforeWho = [] {
    const auto who = std::find(R().sent.begin(), R().sent.end(), "who");
    return who == R().sent.end() ? -1 : static_cast<int32_t>(who - R().sent.begin());
  };
  Fresh();
  Do_Initialize_39();
  const int32_t before = linesBeforeWho();
  ASSERT_GE(before, 0);
  const struct {
    const char* answer;
    bool found;
  } cases[] = {{"", false}, {"Stage 7", false}, {"Stage 08", true}};
  for (const auto& c : cases) {
    Fresh();
    R().answers.assign(static_cast<std::size_t>(before), "");
    R().answers.push_back(c.answer);
    Do_Initialize_39();
    ASSERT_EQ(linesBeforeWho(), before) << c.answer;
    EXPECT_EQ(Asked("Position Controller not found !"), !c.found) << c.answer;
    EXPECT_EQ(HasLine("Position controller detected"), c.found) << c.answer;
    EXPECT_EQ(HasLine(c.answer), c.found) << c.answer;
    // Its set-up: the joystick off, its limits asked, the motors halted.
    for (const char* line : {"j x- y- z-", "sl x? y? z?", "halt"})
      EXPECT_EQ(std::count(R().sent.begin(), R().sent.end(), line), c.found ? 1 : 0) << c.answer << " " << line;
  }
}

// Each failing call: the user is told, and the start-up goes on as far as
// it can. A board reset that keeps failing while nobody answers ends in the
// demonstration instead of trying for ever.
TEST_F(SecmStartup, FailuresAreToldAndTheStartUpGoesOn) {
  struct Case {
    const char* call;
    uint16_t status;
    const char* alert;
    bool demo;
    bool initialized;
  };
  const Case cases[] = {
      {"init_lib", 0xFFFD, "Murovelde - Error loading the board library: file not found.", true, false},
      {"init_lib", 0xFFFE, "Murovelde - Error loading the board library: some functions missing.", true, false},
      {"init_lib", 3, "Murovelde - Error in max_init_lib.", true, false},
      {"reset_board", 1, "Murovelde: Initialization of MAX board failed!", true, false},
      {"connect_cpu", 1, "max_connect_cpu", true, false},
      {"load_osx", 1, "max_load_osx", false, false},
      {"get_slot", 1, "max_get_slot", false, false},
      {"install", 1, "Murovelde: maxsecm.exe not loaded !", true, true},
      {"prog_version", 1, "Murovelde error: max_get_prog_version", false, true},
      {"load_mdd", 1, "Error loading mdd driver for module X-C16-3", false, true},
      {"open_channel", 1, "Wrong AD range: check module", false, true},
  };
  for (const Case& c : cases) {
    Fresh();
    R().statuses[c.call] = {c.status};
    Do_Initialize_39();
    EXPECT_TRUE(Asked(c.alert)) << c.call << " " << c.status;
    EXPECT_EQ(SECM_Demo_SECMGlobal, c.demo) << c.call << " " << c.status;
    EXPECT_TRUE(HasLine(c.initialized ? "Murovelde: Initialization was successful" : "Murovelde: Not initialized !"))
        << c.call << " " << c.status;
  }
  // Nothing after a failed board part: no serial line.
  Fresh();
  R().statuses["load_osx"] = {1};
  Do_Initialize_39();
  EXPECT_TRUE(SerialWrites().empty());
  EXPECT_EQ(std::count(R().calls.begin(), R().calls.end(), "reset_board 0 100"), 1);
}

// "Repeat" chosen by the user: the library opening is tried again at once;
// a board reset runs the whole board part again.
TEST_F(SecmStartup, RepeatTriesAgain) {
  Fresh();
  R().statuses["init_lib"] = {kLibFileMissing_SECMBoard};
  PushAnswer_Responder({3, {}});
  Do_Initialize_39();
  ASSERT_GE(R().calls.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(R().calls.begin(), R().calls.begin() + 3),
            (std::vector<std::string>{"init_lib", "init_lib", "reset_board 0 100"}));
  EXPECT_FALSE(SECM_Demo_SECMGlobal);

  Fresh();
  R().statuses["reset_board"] = {1};
  PushAnswer_Responder({3, {}});
  Do_Initialize_39();
  ASSERT_GE(R().calls.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(R().calls.begin(), R().calls.begin() + 5),
            (std::vector<std::string>{"init_lib", "reset_board 0 100", "init_lib", "reset_board 0 100",
                                      "connect_cpu 0 65535 0"}));
  EXPECT_FALSE(SECM_Demo_SECMGlobal);
  EXPECT_TRUE(HasLine("Murovelde: Initialization was successful"));
}

// The menu's reset in the demonstration: the controller counts as found,
// nobody is warned about modules that are not there, and the user's speed
// stays (the demonstration's controller tells none).
TEST_F(SecmStartup, DemonstrationResetKeepsTheSettings) {
  SECM_Demo_SECMGlobal = true;
  SECMSettings_SECMGlobal.defaultSpeed = 250.0;
  Do_Initialize_39();
  EXPECT_TRUE(HasLine("Murovelde: Initialization was successful"));
  EXPECT_TRUE(HasLine("Position controller detected"));
  EXPECT_TRUE(HasLine("Yes, here I am !"));
  EXPECT_TRUE(Asked_Responder().empty());
  EXPECT_DOUBLE_EQ(SECMSettings_SECMGlobal.defaultSpeed, 250.0);
}

TEST_F(SecmStartup, WrongAdRangeIsListed) {
  Fresh();
  R().channelWords[0] = 7;
  Do_Initialize_39();
  EXPECT_TRUE(Asked("Wrong AD range: check module"));
  EXPECT_TRUE(HasLine("AD Range: 7"));
  EXPECT_EQ(std::count(notebook_->lines.begin(), notebook_->lines.end(), "AD Range: 0"), 3);
}

// Below version 6 the signals are not sent; signal 0 counts as on.
TEST_F(SecmStartup, ControllerSignalsByVersion) {
  for (const int32_t version : {5, 6}) {
    Fresh();
    HW_SECMGlobal.controllerVersion = version;
    SECMSettings_SECMGlobal.controllerSignals[0] = false;
    Do_Initialize_39();
    int64_t signal = -1;
    EXPECT_EQ(Written_SECMBoardRecorder(kUtilityTask_SECMBoard, 116, 1, signal), version >= 6) << version;
    EXPECT_TRUE(SECMSettings_SECMGlobal.controllerSignals[0]) << version;
  }
}

// A shear-force unit: its module, its channels, the oscillator's start-up
// (18 s of settling voltages) and the calibration values. A module that
// does not load leaves the unit inactive.
TEST_F(SecmStartup, ShearForceUnit) {
  Fresh();
  HW_SECMGlobal.slotNumbers[4] = 5;
  HW_SECMGlobal.sfScalingMode = 1;
  for (int i = 0; i < 7; ++i) HW_SECMGlobal.sfCalibration[i] = i + 1;
  double before = Seconds();
  Do_Initialize_39();
  EXPECT_TRUE(HasLine("mdd version (X-AD16-4 ShearForce):          3"));
  EXPECT_TRUE(Called(kUtilityTask_SECMBoard, 5));
  EXPECT_NE(std::find(R().calls.begin(), R().calls.end(), "open_channel 105 14 1025 1 1 0 1"), R().calls.end());
  EXPECT_EQ(UtilityWrites(60, false), (std::vector<int32_t>{-500000, 1000000, 5000000, 0}));
  EXPECT_GE(Seconds() - before, 18.0);
  int64_t signal = -1;
  ASSERT_TRUE(Written_SECMBoardRecorder(kUtilityTask_SECMBoard, 116, 1, signal));
  float calibration[2] = {};
  std::memcpy(&calibration[0], &UtilityWrites(94, true).at(0), 4);
  std::memcpy(&calibration[1], &UtilityWrites(78, true).at(0), 4);
  EXPECT_EQ(calibration[0], 1.0f);
  EXPECT_EQ(calibration[1], 7.0f);

  Fresh();
  HW_SECMGlobal.slotNumbers[4] = 5;
  HW_SECMGlobal.sfScalingMode = 1;
  R().statuses["load_mdd"] = {0, 0, 0, 1};
  before = Seconds();
  Do_Initialize_39();
  EXPECT_TRUE(Asked("Error loading mdd driver for module X-AD16-4 (ShearForce)"));
  EXPECT_EQ(HW_SECMGlobal.slotNumbers[4], 0);
  EXPECT_FALSE(Called(kUtilityTask_SECMBoard, 5));
  EXPECT_TRUE(UtilityWrites(60, false).empty());
  EXPECT_LT(Seconds() - before, 18.0);
}

// The focus-lock unit gets its five settings at the start-up.
TEST_F(SecmStartup, FocusLockSettingsAreSent) {
  Fresh();
  InitModule_SECMAutoFocus();
  HW_SECMGlobal.hasFocusAxis = 1;
  HW_SECMGlobal.hasAutofocus = 1;
  Do_Initialize_39();
  const std::vector<std::string> settings = {"UL X=    90.0", "RT F=     5.0", "LR T=      10.0", "LR Y=     1.0",
                                             "LR Z=       2.000"};
  const auto first = std::find(R().sent.begin(), R().sent.end(), settings[0]);
  ASSERT_NE(first, R().sent.end());
  ASSERT_GE(R().sent.end() - first, 5);
  EXPECT_EQ(std::vector<std::string>(first, first + 5), settings);
  for (const std::string& line : settings) EXPECT_TRUE(HasLine(line)) << line;
}

// The calibration moves the motors only when the user confirms it.
TEST_F(SecmStartup, CalibrationOnlyWhenConfirmed) {
  Fresh();
  CalibrateMotors_38();  // nobody there: Cancel
  EXPECT_TRUE(Asked("WARNING: During the calibration, the motors will move to their end positions!"));
  EXPECT_TRUE(R().sent.empty());
  Fresh();
  PushAnswer_Responder({2, {}});
  CalibrateMotors_38();
  EXPECT_FALSE(R().sent.empty());
}

}  // namespace
