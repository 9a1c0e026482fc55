// The calibration run of "Calibrate" on an emulated rack of two boards:
// the final alert over all slots, which slots are stored, the user's
// refusals, the run with tests switched off, the temporary files of the
// extended stimulus range, the write-access probe before anything is
// written, and the stepping over boards and selector positions. The
// measurements themselves are scripted here; their own tests meet the
// emulated board.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/IOBase.h"
#include "platform/Desktop.h"
#include "platform/Responder.h"
#include "shell/DialogUtils.h"
#include "shell/Graphics.h"
#include "y5/Y5ScaleFiles.h"
#include "y5/Y5Types.h"
#include "y5test/Y5CalibMenu.h"
#include "y5test/Y5MakeAuto.h"
#include "y5test/tests/SectionFixture.h"
#include "y5test/tests/HeadlessDialogs.h"

namespace y5test {
namespace {

namespace fs = std::filesystem;

// What the scripted steps answer, per board, and what they saw.
struct Script {
  std::array<bool, 2> scaleOk{true, true}, vpOk{true, true};
  uint8_t cfastResult = 0;
  float tableMark = 100;  // the table made names the board: the mark + its number
  bool give10MOhm = true;
  int32_t scaleCalls = 0, cfastCalls = 0, vpCalls = 0;
  std::vector<std::string> tempSeen;  // temporary files present during the extended step
};
Script script;
fs::path folder;

std::vector<std::string> TempFiles() {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().find("_temp") != std::string::npos) found.push_back(e.path().filename());
  return found;
}

const CalibrationSteps_Y5CalibMenu kScripted{
    [] { return true; },
    [] {
      ++script.scaleCalls;
      // Each board's record tells which board calibrated it.
      Scale_Y5Scale.MuxAmpGain = 1 + State_Y5Types.ActiveBoard;
      return script.scaleOk[State_Y5Types.ActiveBoard];
    },
    [] {
      for (const std::string& f : TempFiles()) script.tempSeen.push_back(f);
      Scale_Y5Scale.MuxAmpGain = 10 + State_Y5Types.ActiveBoard;
      return true;
    },
    [](bool) {
      ++script.cfastCalls;
      CFastTable_Y5Auto[0] = script.tableMark + static_cast<float>(State_Y5Types.ActiveBoard);
      return script.cfastResult;
    },
    [](bool) {
      ++script.vpCalls;
      return script.vpOk[State_Y5Types.ActiveBoard];
    },
    [] { return script.give10MOhm; },
    [] { return true; },
    [] { return true; },
};

class CalibRun : public SectionTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(y5test::OpenHeadlessDialogs());
    SectionTest::SetUp();
    InitModule_Y5CalibMenu();
    script = Script{};
    folder = fs::path(testing::TempDir()) / ("qb_calibrun_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::snprintf(ScaleFileName_Y5Init, sizeof ScaleFileName_Y5Init, "%s/SCALE", folder.c_str());
    std::snprintf(CFastFileName_Y5Init, sizeof CFastFileName_Y5Init, "%s/CFAST", folder.c_str());
    ScaleFromDisk_Y5Base = true;
    IsYmp5N_Y5Base = true;
    FirstRackBoards_Y5Base = Y5Boards_Y5Base = 2;
    version = HardwareVersion_Y5Base;
    HardwareVersion_Y5Base &= static_cast<uint16_t>(~(1 << 14));
    InstallCalibrationSteps_Y5CalibMenu(kScripted);
  }
  void TearDown() override {
    InstallCalibrationSteps_Y5CalibMenu({});
    HardwareVersion_Y5Base = version;
    ScaleFromDisk_Y5Base = false;
    IsYmp5N_Y5Base = false;
    FirstRackBoards_Y5Base = Y5Boards_Y5Base = 1;
    MaxSelectors_Y5Base = 0;
    ScaleFileName_Y5Init[0] = CFastFileName_Y5Init[0] = 0;
    SetDirectory_IOBase(StrRef(fs::temp_directory_path().c_str()));
    fs::remove_all(folder);
    SectionTest::TearDown();
    Close_Desktop();
    Reset_Responder();
  }
  static bool AskedFor(const std::string& part) {
    for (const ModalQuestion& q : Asked_Responder())
      for (const std::string& t : q.texts)
        if (t.find(part) != std::string::npos) return true;
    return false;
  }
  // The scale record stored for a board, read back from its file; its mux
  // gain names the board whose calibration it holds (0: no file).
  static double StoredMark(const char* file) {
    std::ifstream in(folder / file, std::ios::binary);
    if (!in) return 0;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    Y5Scale record;
    char serial[16] = {};
    char letter = 0;
    if (!FileToScale_Y5ScaleFiles(bytes.data(), static_cast<int32_t>(bytes.size()), record, StrRef(""), 0,
                                  StrVar(serial), letter))
      return -1;
    return record.MuxAmpGain;
  }
  // The C-fast table stored for a board, read back from its file; its first
  // word names the board whose run made it (0: no file).
  static float StoredTable(const char* file) {
    std::ifstream in(folder / file, std::ios::binary);
    if (!in) return 0;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    Y5CFastTable table{};
    if (!FileToCFast_Y5ScaleFiles(bytes.data(), static_cast<int32_t>(bytes.size()), table)) return -1;
    return table[0];
  }
  uint16_t version = 0;
};

// The outcome over both boards and the slots stored; an earlier board's
// failure is not hidden by a later board's success, and a refused
// resistor stores nothing. A table that failed is not stored; its slot's
// record is.
TEST_F(CalibRun, TheFinalAlertAndTheStoredSlotsCoverEveryBoard) {
  struct Case {
    const char* what;
    std::array<bool, 2> scaleOk, vpOk;
    uint8_t cfast;
    bool give10MOhm;
    const char* alert;
    double board1, board2;  // the stored record's mark, 0 none
    float table1, table2;   // the stored table's mark, 0 none
  };
  const Case cases[] = {
      {"both good", {true, true}, {true, true}, 0, true, "Calibration successful.", 1, 2, 100, 101},
      {"the first fails", {false, true}, {true, true}, 0, true, "Some errors occurred during the calibration!", 0, 2,
       0, 101},
      {"the second fails", {true, false}, {true, true}, 0, true, "Some errors occurred during the calibration!", 1, 0,
       100, 0},
      {"an offset fails", {true, true}, {true, false}, 0, true, "Some errors occurred during the calibration!", 1, 0,
       100, 0},
      {"noise too high", {true, true}, {true, true}, kNoiseHigh_Y5MakeAuto, true,
       "Some errors occurred during the calibration!", 1, 2, 0, 0},
      {"a singular matrix", {true, true}, {true, true}, kSingular_Y5MakeAuto, true,
       "Some errors occurred during the calibration!", 1, 2, 0, 0},
      {"resistor refused", {true, true}, {true, true}, 0, false, "Calibration aborted.", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(folder)) fs::remove(e.path());
    Reset_Responder();
    Output().clear();
    script = Script{};
    script.scaleOk = c.scaleOk;
    script.vpOk = c.vpOk;
    script.cfastResult = c.cfast;
    script.give10MOhm = c.give10MOhm;
    SetY5Board_Y5Panel(1);
    EXPECT_EQ(DoAutoCalibration_Y5CalibMenu(true), c.alert == std::string("Calibration successful."));
    EXPECT_TRUE(AskedFor(c.alert)) << Output();
    EXPECT_EQ(script.scaleCalls, 2);
    EXPECT_EQ(StoredMark("SCALE.YMP"), c.board1) << Output();
    EXPECT_EQ(StoredMark("SCALE.YM2"), c.board2) << Output();
    EXPECT_EQ(StoredTable("CFAST.YMP"), c.table1) << Output();
    EXPECT_EQ(StoredTable("CFAST.YM2"), c.table2) << Output();
    if (c.cfast != 0) {
      const char* reason = c.cfast == kNoiseHigh_Y5MakeAuto ? "Noise was high while generating C-fast table."
                                                            : "Singular response matrix (inversion impossible) while "
                                                              "generating C-fast table.";
      EXPECT_NE(Output().find(reason), std::string::npos) << Output();
      EXPECT_NE(Output().find("/2, 2. amplifier: Generating CFast Table failed!"), std::string::npos);
      EXPECT_EQ(Output().find("CFast Table '"), std::string::npos) << Output();
      EXPECT_NE(Output().find("CFast Table not stored: generating it failed; the stored table is kept."),
                std::string::npos);
    }
    if (!c.give10MOhm) {
      EXPECT_NE(Output().find("Calibrating VpOffset aborted!"), std::string::npos) << Output();
      EXPECT_EQ(script.vpCalls, 0);
    }
    EXPECT_TRUE(TempFiles().empty());
  }
}

// A table that fails leaves the table stored by an earlier run as it was,
// byte for byte, while the slot's new record is stored.
TEST_F(CalibRun, AFailedTableKeepsTheTableStoredBefore) {
  SetY5Board_Y5Panel(0);
  ASSERT_TRUE(DoAutoCalibration_Y5CalibMenu(false)) << Output();
  std::ifstream before(folder / "CFAST.YMP", std::ios::binary);
  const std::vector<uint8_t> kept((std::istreambuf_iterator<char>(before)), {});
  ASSERT_FALSE(kept.empty());
  for (const uint8_t result : {kNoiseLow_Y5MakeAuto, kSaturation_Y5MakeAuto, kSingular_Y5MakeAuto}) {
    SCOPED_TRACE(int{result});
    Output().clear();
    script = Script{};
    script.cfastResult = result;
    script.tableMark = 500;  // differs from the stored one, as a new measurement would
    SetY5Board_Y5Panel(0);
    EXPECT_FALSE(DoAutoCalibration_Y5CalibMenu(false)) << Output();
    EXPECT_EQ(script.cfastCalls, 1);
    std::ifstream after(folder / "CFAST.YMP", std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>((std::istreambuf_iterator<char>(after)), {}), kept);
    EXPECT_EQ(StoredMark("SCALE.YMP"), 1) << Output();
  }
}

// With the tests switched off no C-fast table is made and the notebook
// says so; no pipette offset is asked for, yet both records and the tables
// they had are stored.
TEST_F(CalibRun, WithTestsOffTheTableIsSkippedAndTheRecordsStillStored) {
  SetDirectory_IOBase(StrRef(folder.c_str()));
  std::ofstream(folder / "YmpTest.Off") << "";
  CFastTable_Y5Auto[0] = 7.0f;
  SetY5Board_Y5Panel(0);
  EXPECT_TRUE(DoAutoCalibration_Y5CalibMenu(true)) << Output();
  EXPECT_EQ(script.cfastCalls, 0);
  EXPECT_EQ(script.vpCalls, 0);
  for (const char* board : {"1", "2"}) {
    const std::string name = std::string("/2, ") + board + ". amplifier: Generating CFast Table ";
    EXPECT_NE(Output().find(name + "skipped."), std::string::npos) << Output();
    EXPECT_EQ(Output().find(name + "successful!"), std::string::npos) << Output();
  }
  EXPECT_EQ(Output().find("Calibrating VpOffset"), std::string::npos);
  EXPECT_EQ(StoredMark("SCALE.YMP"), 1);
  EXPECT_EQ(StoredMark("SCALE.YM2"), 2);
  EXPECT_TRUE(fs::exists(folder / "CFAST.YM2"));
}

// Boards with the extended stimulus range park its record in a temporary
// file during the run and store it under its own name; the temporary files
// are gone afterwards. Boards without it never make one.
TEST_F(CalibRun, OnlyTheExtendedRangeUsesTemporaryFiles) {
  for (const bool extended : {false, true}) {
    SCOPED_TRACE(extended);
    for (const auto& e : fs::directory_iterator(folder)) fs::remove(e.path());
    script = Script{};
    Output().clear();
    if (extended) HardwareVersion_Y5Base |= 1 << 14;
    SetY5Board_Y5Panel(0);
    EXPECT_TRUE(DoAutoCalibration_Y5CalibMenu(false)) << Output();
    EXPECT_EQ(script.scaleCalls, 1);
    EXPECT_EQ(script.tempSeen.size(), extended ? 1U : 0U);
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_EQ(StoredMark("SCALE.YMP"), 1) << Output();
    EXPECT_EQ(StoredMark("SCALE_Ext.YMP"), extended ? 10 : 0) << Output();
  }
}

// The probe of write access comes before anything is written, and its
// alert says which file could not be written.
TEST_F(CalibRun, AScaleFileThatCannotBeWrittenStopsTheRunBeforeItStarts) {
  struct Case {
    const char* what;
    std::string scaleName;
    uint8_t eepromKind;
    bool fromDisk;
    const char* alert;
  };
  fs::create_directories(folder / "SCALE.YMP");
  const Case cases[] = {
      {"no folder for a new file", (folder / "missing" / "SCALE").string(), 1, true, "Error creating scale file,"},
      {"no folder for the temporary file", (folder / "missing" / "SCALE").string(), 2, false,
       "Error creating temporary file,"},
      {"the scale file cannot be opened", (folder / "SCALE").string(), 1, true, "Error writing to scale file,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset_Responder();
    std::snprintf(ScaleFileName_Y5Init, sizeof ScaleFileName_Y5Init, "%s", c.scaleName.c_str());
    State_Y5Types.EEPROMKind = c.eepromKind;
    State_Y5Types.SelectorPosition = 0;
    ScaleFromDisk_Y5Base = c.fromDisk;
    EXPECT_FALSE(ScaleIsWritable_Y5CalibMenu());
    EXPECT_TRUE(AskedFor(std::string(c.alert) + "\rwrite access failed:\r\r"));
    EXPECT_FALSE(fs::exists(folder / "missing"));
  }
  // A folder that takes files: the probe leaves nothing behind.
  fs::remove(folder / "SCALE.YMP");
  std::snprintf(ScaleFileName_Y5Init, sizeof ScaleFileName_Y5Init, "%s/SCALE", folder.c_str());
  State_Y5Types.EEPROMKind = 1;
  EXPECT_TRUE(ScaleIsWritable_Y5CalibMenu());
  EXPECT_TRUE(fs::is_empty(folder));
}

// An all-run visits every selector position of every board in order.
TEST_F(CalibRun, TheAllRunStepsOverPositionsThenBoards) {
  struct Case {
    int32_t selectors;
    std::vector<std::pair<int32_t, int32_t>> slots;
  };
  const Case cases[] = {
      {0, {{1, 0}}},
      {2, {{0, 2}, {1, 1}, {1, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selectors);
    MaxSelectors_Y5Base = c.selectors;
    SetY5Board_Y5Panel(0);
    if (c.selectors > 0) SetSelector_Y5Panel(1);
    std::vector<std::pair<int32_t, int32_t>> seen;
    while (ActivateNext_Y5CalibMenu()) seen.emplace_back(State_Y5Types.ActiveBoard, State_Y5Types.SelectorPosition);
    EXPECT_EQ(seen, c.slots);
  }
}

}  // namespace
}  // namespace y5test
