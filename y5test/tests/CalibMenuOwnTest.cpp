// The "Calibrate" menu built on its own: its further entries and their
// enabling, the KYV44 device check before a firmware upload, the unit's
// calibration kept as text, the FPGA refusal and the progress dialog's
// procedures, and the digital I/O entry on an emulated YMP16 board.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/IOBase.h"
#include "base/Strings.h"
#include "interface/EmulatedBench.h"
#include "interface/JVT.h"
#include "interface/tests/Kyv44Fixture.h"
#include "platform/Responder.h"
#include "shell/Alert.h"
#include "shell/ModMenus.h"
#include "y5test/KyvLattice.h"
#include "y5test/Y5CalibMenu.h"
#include "y5test/Y5TestExternal.h"
#include "y5test/tests/SectionFixture.h"

namespace y5test {
namespace {

bool firmwareCalled = false;
void Firmware() { firmwareCalled = true; }

class CalibMenuOwn : public SectionTest {
 protected:
  void SetUp() override {
    SectionTest::SetUp();
    InitModule_Y5CalibMenu();
  }
  void TearDown() override {
    Shutdown_Y5CalibMenu();
    SectionTest::TearDown();
  }
  static std::string Text(int32_t entry) {
    char text[256] = {};
    GetItemText_ModMenus(Menu_Y5CalibMenu, entry, text);
    return text;
  }
  static bool Enabled(int32_t entry) { return GetItemEnabled_ModMenus(Menu_Y5CalibMenu, entry); }
};

// Entries 11 on, in their order; on a KYV3200 the KYV44 entries are off,
// the version entry names the hardware.
TEST_F(CalibMenuOwn, FurtherEntriesFollowTheFixedOnesWithTheirEnabling) {
  ASSERT_NE(Install_Y5CalibMenu(false, nullptr, Firmware), 0);
  const char* const texts[] = {"-", "Join Units", "Split Units", "Upgrade FPGA", "Upgrade Firmware",
                               "Identify Amplifier Unit", "-"};
  for (int32_t k = 0; k < 7; ++k) EXPECT_EQ(Text(11 + k), texts[k]) << 11 + k;
  EXPECT_EQ(iJoinUnits_Y5CalibMenu, 12);
  EXPECT_EQ(iWriteFirmware_Y5CalibMenu, 15);
  EXPECT_EQ(iIdentify_Y5CalibMenu, 16);
  EXPECT_EQ(iWriteInfo_Y5CalibMenu, 18);
  EXPECT_EQ(Text(iDigitalTest_Y5CalibMenu), "Digital I/O Test");
  EXPECT_NE(Text(iWriteInfo_Y5CalibMenu), "Version Information") << "the open interface's version text";
  EXPECT_FALSE(EnableKyv44Functions_Y5CalibMenu());
  for (int32_t entry : {iJoinUnits_Y5CalibMenu, iSplitUnits_Y5CalibMenu, iWriteFPGA_Y5CalibMenu,
                        iWriteFirmware_Y5CalibMenu, iIdentify_Y5CalibMenu}) {
    EXPECT_FALSE(Enabled(entry)) << entry;
  }
  EXPECT_TRUE(Enabled(iWriteInfo_Y5CalibMenu));
  EXPECT_TRUE(Enabled(iDigitalTest_Y5CalibMenu));

  Close_JVT();
  UpdateVersionMenu_Y5CalibMenu();
  EXPECT_EQ(Text(iWriteInfo_Y5CalibMenu), "Version Information");
  EXPECT_FALSE(Enabled(iWriteInfo_Y5CalibMenu));
  EXPECT_FALSE(Enabled(iDigitalTest_Y5CalibMenu));
}

// The digital I/O entry tests the board's loop-back into the notebook.
TEST_F(CalibMenuOwn, TheDigitalEntryRunsTheLoopBack) {
  ASSERT_NE(Install_Y5CalibMenu(false, nullptr), 0);
  ASSERT_EQ(TestWriteMode_ADMeasure, 0) << "installing silences the commentary";
  ExecuteMenuProc_ModMenus(Menu_Y5CalibMenu, iDigitalTest_Y5CalibMenu);
  EXPECT_NE(Output().find("Digital I/O test passed."), std::string::npos) << Output();
  EXPECT_NE(Output().find("User digital port is OK."), std::string::npos) << "the commentary shows: " << Output();
  Output().clear();
  TestWriteMode_ADMeasure = 1;
  Close_JVT();
  DigitalTest_Y5CalibMenu();
  EXPECT_NE(Output().find("Digital I/O test: the interface is not open."), std::string::npos) << Output();
  EXPECT_NE(Output().find("Digital I/O test FAILED."), std::string::npos) << Output();
  EXPECT_EQ(TestWriteMode_ADMeasure, 1) << "the commentary's level as it was";
}

// With the user's plug on, the entry reads the outputs back through it and
// asks for the plug off again; skipped, the loop-back alone decides. The
// bench plugs what the user confirms.
TEST_F(CalibMenuOwn, TheDigitalEntryReadsTheOutputsBackWhenThePlugIsOn) {
  ASSERT_NE(Install_Y5CalibMenu(false, nullptr), 0);
  InstallAnsweredProc_Alert(Answered_EmulatedBench);
  SetAutoAnswer_Responder(AutoAnswer::Never);
  struct Case {
    int32_t answer;  // 1 Skip, 2 Continue
    bool readBack;
  };
  for (const Case c : {Case{2, true}, Case{1, false}}) {
    SCOPED_TRACE(c.answer);
    Output().clear();
    Reset_Responder();
    PushAnswer_Responder(ModalAnswer{c.answer + 1, {}});
    PushAnswer_Responder(ModalAnswer{1, {}});
    DigitalTest_Y5CalibMenu();
    EXPECT_TRUE(jvttest::Asked("Analog read-back of the digital outputs: connect the digital read-back plug to AD[0] "
                               "and press Continue, or Skip."));
    EXPECT_EQ(jvttest::Asked("Please remove the digital read-back plug from AD[0]."), c.readBack);
    EXPECT_EQ(Output().find("DigitalOut[0..7] to AD[0] is OK. ") != std::string::npos, c.readBack) << Output();
    EXPECT_NE(Output().find("Digital I/O test passed."), std::string::npos) << Output();
  }
  InstallAnsweredProc_Alert(nullptr);
  // The plug came off again: a read-back now fails.
  Y5MainResults main{};
  DigitalIOAnalog_Y5TestExternal(main);
  EXPECT_EQ(main.digitalIO.performed, 1);
  EXPECT_EQ(main.digitalIO.passed, 0);
}

TEST_F(CalibMenuOwn, TheFpgaEntryOnlyExplains) {
  Reset_Responder();
  WriteFPGA_Y5CalibMenu();
  ASSERT_EQ(Asked_Responder().size(), 1u);
  EXPECT_TRUE(jvttest::Asked("Function requires \"Windows\"."));
}

class Kyv44Maintenance : public jvttest::Kyv44Test {
 protected:
  void SetUp() override {
    jvttest::Kyv44Test::SetUp();
    NotebookHooks_TermIO hooks{};
    hooks.write = [](StrRef text) { Log() += text.view(); };
    InstallNotebookHooks_TermIO(hooks);
    InitModule_TermIO();
    Log().clear();
    saved_ = DefaultDir_IOBase;
    Assign_Strings(DefaultDir_IOBase, StrRef(folder_.string() + "/"));
  }
  void TearDown() override {
    Assign_Strings(DefaultDir_IOBase, StrRef(saved_));
    InstallNotebookHooks_TermIO({});
    jvttest::Kyv44Test::TearDown();
  }
  static std::string& Log() {
    static std::string text;
    return text;
  }
  std::string saved_;
};

// One device of one unit passes; each other count stops with its alert.
TEST_F(Kyv44Maintenance, TheDeviceCheckWantsOneDeviceOfOneUnit) {
  struct Case {
    int32_t layout;  // 0 none, 1 single, 2 joined pair, 3 two devices
    const char* alert;
  };
  for (const Case c : {Case{1, nullptr}, Case{2, "Error: this device has more than one unit. Split it first!"},
                       Case{3, "Error: multiple KYV4+4 device connected - only one allowed!"}}) {
    SCOPED_TRACE(c.layout);
    TearDown();
    SetUp();
    if (c.layout == 1) AddUnit(" 1", jvttest::UnitSetup(jvttest::kSingle, 1, 0));
    if (c.layout == 2) {
      AddUnit(" 1", jvttest::UnitSetup(jvttest::kMaster, 2, 0));
      AddUnit(" 2", jvttest::UnitSetup(jvttest::kMaster, 2, 1));
    }
    if (c.layout == 3) {
      AddUnit(" 1", jvttest::UnitSetup(jvttest::kSingle, 1, 0));
      AddUnit(" 2", jvttest::UnitSetup(jvttest::kMaster, 1, 0));
    }
    Reset_Responder();
    EXPECT_EQ(CheckDeviceAndUnitCount_Y5CalibMenu(), c.alert == nullptr);
    if (c.alert != nullptr) EXPECT_TRUE(jvttest::Asked(c.alert));
  }
}

// Two devices: the upload stops at the check, before the calibration text
// or the firmware file is touched.
TEST_F(Kyv44Maintenance, TwoDevicesStopTheFirmwareUploadBeforeAnyFile) {
  AddUnit(" 1", jvttest::UnitSetup(jvttest::kSingle, 1, 0));
  AddUnit(" 2", jvttest::UnitSetup(jvttest::kMaster, 1, 0));
  const std::string firmware = (folder_ / "fw.YMP").string();
  std::ofstream(firmware) << "not a firmware image";
  const auto before = std::filesystem::last_write_time(firmware);
  Reset_Responder();
  SetAutoAnswer_Responder(AutoAnswer::Never);
  PushAnswer_Responder(ModalAnswer{1, {firmware}});
  PushAnswer_Responder(ModalAnswer{1, {}});
  Kyv44_WriteFirmware_Y5CalibMenu();
  EXPECT_TRUE(jvttest::Asked("multiple KYV4+4 device connected"));
  EXPECT_EQ(Log().find("KYV44-Calibration"), std::string::npos) << Log();
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    EXPECT_EQ(entry.path().filename().string().rfind("KYV44Calib_", 0), std::string::npos) << entry.path();
  }
  EXPECT_EQ(std::filesystem::last_write_time(firmware), before);
  EXPECT_EQ(Asked_Responder().size(), 2u) << "the chooser and the refusal, nothing after";
}

// The calibration text is named after the first six characters of the
// unit's serial number, in the default folder.
TEST_F(Kyv44Maintenance, TheCalibrationTextCarriesSixSerialCharacters) {
  ASSERT_TRUE(InitSingle()) << ErrorMessage_Kyv44Tools;
  SaveKyv44Calibration_Y5CalibMenu();
  const std::string path = folder_.string() + "/KYV44Calib_654321.txt";
  EXPECT_TRUE(std::filesystem::exists(path)) << Log();
  EXPECT_NE(Log().find("KYV44-Calibration saved to: \"" + path + "\""), std::string::npos) << Log();
  // The independent reader finds the file's layout, the unit's identity and
  // its checksum.
  const std::string check = std::string("/usr/bin/python3 ") + QB_SOURCE_DIR +
                            "/interface/tests/kyv44_calib_check.py '" + path +
                            "' 'unit_serial_number=\"654321000000000\"' 'unit_count=1' 'unit_index=0'";
  EXPECT_EQ(std::system(check.c_str()), 0);
}

// Without an open KYV44 the firmware check refuses; the abort question's
// No lets the upload go on.
TEST_F(Kyv44Maintenance, FirmwareCheckAndAbortQuestion) {
  Reset_Responder();
  EXPECT_FALSE(CheckFirmware_KyvLattice());
  EXPECT_TRUE(jvttest::Asked("KYV4+4 not open!"));
  SetAutoAnswer_Responder(AutoAnswer::Never);
  PushAnswer_Responder(ModalAnswer{1, {}});  // No, the default and first
  EXPECT_FALSE(Abort_FPGA_Upload_KyvLattice(false));
  PushAnswer_Responder(ModalAnswer{2, {}});  // Yes
  EXPECT_TRUE(Abort_FPGA_Upload_KyvLattice(false));
  EXPECT_TRUE(jvttest::Asked("Abort uploading the FPGA? KYV4+4 will remain inoperational."));
  Reset_Responder();
  SetAutoAnswer_Responder(AutoAnswer::Always);
  EXPECT_FALSE(UploadFPGA_KyvLattice("fpga.YMP"));
  EXPECT_TRUE(jvttest::Asked("Function requires \"Windows\"."));

  ASSERT_TRUE(InitSingle()) << ErrorMessage_Kyv44Tools;  // firmware 7
  Reset_Responder();
  EXPECT_FALSE(CheckFirmware_KyvLattice());
  EXPECT_TRUE(jvttest::Asked("KYV4+4 Firmware must be upgraded to version 8 (or later) beforehand!"));
}

}  // namespace
}  // namespace y5test
