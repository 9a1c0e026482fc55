// The amplifier EEPROM through the interface's digital lines: a rack of
// emulated boards whose registers connect and select the rack's EEPROM, the
// version page, the scale and C-fast blocks written and read back page by
// page, and the start identifying a board by what its EEPROM holds.
#include "y5/tests/Y5Fixture.h"

#include "y5/Y5Auto.h"
#include "y5/Y5EEPROM.h"
#include "y5/Y5Init.h"
#include "y5/Y5ScaleFiles.h"

#include "base/Strings.h"
#include "interface/JVTState.h"
#include "platform/Responder.h"
#include "settings/GLP.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using y5test::Y5Test;

// Each test first calls StartRack, and the helpers read or seed the emulated EEPROM's SPI page
// memory directly. This lets the tests compare the driver's view with the raw bytes.
class Y5EEPROMTest : public Y5Test {
 protected:
  // A KYV3200 with `boards` YMP16 boards and their rack's EEPROM of `kind`.
  void StartRack(int32_t boards, Ymp5EepromEmu kind) {
    ASSERT_TRUE(Init(InterfaceType::Kyv3200));
    // Output 9 carries the board command port and is also used below as the EEPROM's out line, so
    // the EEPROM is driven through the same lines as the boards' registers.
    ASSERT_TRUE(AttachCommandPort_JvtEmu(device_, FrameworkOutput_JVT(9)));
    // The DAC outputs are passed from 3 down to 0, in that order.
    const int32_t dacs[4] = {FrameworkOutput_JVT(3), FrameworkOutput_JVT(2), FrameworkOutput_JVT(1),
                             FrameworkOutput_JVT(0)};
    ASSERT_TRUE(AttachYmp5Rack_JvtEmu(device_, boards, true, FrameworkInput_JVT(7), dacs));
    JvtEmuLines lines;
    lines.outPort = FrameworkOutput_JVT(9);
    lines.inPort = FrameworkInput_JVT(17);
    ASSERT_TRUE(AttachYmp5Eeprom_JvtEmu(device_, kind, lines));
    InitAllModules_Y5Init();
    ASSERT_TRUE(InitInterface_Y5Init(3, 2));
    // The board counts are set after the interface start, so the rack has exactly `boards` boards
    // no matter what the start found.
    FirstRackBoards_Y5Base = Y5Boards_Y5Base = boards;
    IsYmp5N_Y5Base = boards > 1;
    FlushCache_VexaBoards();
  }

  // Returns a copy of the memory, so edits reach the emulator only through SetEepromMemory_JvtEmu.
  std::vector<uint8_t> Memory() const { return EepromMemory_JvtEmu(device_, JvtEmuEeprom::SpiPage); }

  // The version page a calibrated board carries.
  void PutVersion(const char* version) {
    std::vector<uint8_t> memory = Memory();
    // The first 256 bytes are zeroed so that the marker at offset 0 and the version at offset 16
    // both end in a terminator. The version must be shorter than 240 characters.
    std::memset(memory.data(), 0, 256);
    std::memcpy(memory.data(), "EEPROM_Ymp", 10);
    std::memcpy(memory.data() + 16, version, std::strlen(version));
    SetEepromMemory_JvtEmu(device_, JvtEmuEeprom::SpiPage, memory);
  }

  // Buffer that receives the failure text of the scale and C-fast reads and writes.
  char message_[256] = {};
};

TEST_F(Y5EEPROMTest, TheVersionPageIsWrittenAndReadThroughTheBoard) {
  StartRack(1, Ymp5EepromEmu::Large);
  ASSERT_TRUE(WriteVersion_Y5EEPROM(StrRef("X12Y34S1"), true));
  const std::vector<uint8_t> memory = Memory();
  // The written page must match the layout that PutVersion builds by hand: the marker at offset 0
  // and the version at offset 16.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(memory.data())), "EEPROM_Ymp");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(memory.data() + 16)), "X12Y34S1");
  // EEPROMKind is cleared so that the value 2 afterwards can only come from the read.
  State_Y5Types.EEPROMKind = 0;
  char text[16] = {};
  ASSERT_TRUE(ReadVersion_Y5EEPROM(text, false));
  EXPECT_STREQ(text, "X12Y34S1");
  EXPECT_EQ(State_Y5Types.EEPROMKind, 2);
  // The access is closed again: the board's data path is off.
  FlushCache_VexaBoards();
  EXPECT_FALSE(EepromConnected_Ymp5BoardEmu(Ymp5Rack_JvtEmu(device_)));
}

TEST_F(Y5EEPROMTest, AnErasedEEPROMHasNoVersionPage) {
  StartRack(1, Ymp5EepromEmu::Large);
  // The buffer is preset to "old", so a read that reports success but leaves this text would fail
  // the check; success with an empty text counts as no page.
  char text[16] = "old";
  EXPECT_FALSE(ReadVersion_Y5EEPROM(text, false) && text[0] != 0);
  EXPECT_NE(State_Y5Types.EEPROMKind, 2);
}

TEST_F(Y5EEPROMTest, ScaleAndCFastBlocksRoundTripAtTheBoardsPages) {
  StartRack(2, Ymp5EepromEmu::Large);
  // EEPROMKind is set again after the switch, because the switch loads board 1's own record.
  State_Y5Types.EEPROMKind = 2;
  SetY5Board_Y5Panel(1);
  ASSERT_EQ(State_Y5Types.ActiveBoard, 1);
  State_Y5Types.EEPROMKind = 2;
  LoadDefaults_Y5Scale();
  Scale_Y5Scale.Range[1].RangeGain = 5.1e8;
  std::memcpy(Scale_Y5Scale.CalibDate, "03-Mar-2026", 11);
  ASSERT_TRUE(WriteScale_Y5EEPROM(message_)) << message_;
  // The table repeats with period 97: entry 96 is 0.25 * 96 = 24.0 and entry 97 wraps to 0.
  for (int32_t i = 0; i < kCFastValues_Y5Scale; ++i) CFastTable_Y5Auto[i] = 0.25f * static_cast<float>(i % 97);
  ASSERT_TRUE(WriteCFast_Y5EEPROM(message_)) << message_;
  // Board 1's blocks start at pages 60 and 76; page 4 (board 0) stays erased.
  const std::vector<uint8_t> memory = Memory();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(memory.data() + 60 * 256)), "YmpScaleID");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(memory.data() + 76 * 256)), "YmpCFastID");
  // 0xFF marks erased bytes, so board 0's scale page was not touched by board 1's writes.
  EXPECT_EQ(memory[4 * 256], 0xFF);

  LoadDefaults_Y5Scale();
  std::memset(CFastTable_Y5Auto, 0, sizeof CFastTable_Y5Auto);
  // The loaded flags are cleared so that the two reads must set them.
  ScaleFileLoaded_Y5Init = CFastFileLoaded_Y5Init = false;
  ASSERT_TRUE(ReadScale_Y5EEPROM(message_)) << message_;
  EXPECT_FLOAT_EQ(static_cast<float>(Scale_Y5Scale.Range[1].RangeGain), 5.1e8f);
  EXPECT_STREQ(Scale_Y5Scale.CalibDate, "03-Mar-2026");
  ASSERT_TRUE(ReadCFast_Y5EEPROM(message_)) << message_;
  EXPECT_FLOAT_EQ(CFastTable_Y5Auto[96], 24.0f);
  EXPECT_FLOAT_EQ(CFastTable_Y5Auto[97], 0.0f);
  EXPECT_TRUE(ScaleFileLoaded_Y5Init);
  EXPECT_TRUE(CFastFileLoaded_Y5Init);
}

// A record without a date is not a fresh calibration: it is read as it is,
// the EEPROM keeps it as it is, and the start tells the user to recalibrate.
TEST_F(Y5EEPROMTest, AnUndatedRecordStaysUndatedAndTheStartAsksForACalibration) {
  StartRack(1, Ymp5EepromEmu::Large);
  // This version ends in the letter with no digit after it.
  PutVersion("X12Y34S");
  State_Y5Types.EEPROMKind = 2;
  LoadDefaults_Y5Scale();
  Scale_Y5Scale.Range[1].RangeGain = 5.2e8;
  ASSERT_TRUE(WriteScale_Y5EEPROM(message_)) << message_;
  ASSERT_TRUE(WriteCFast_Y5EEPROM(message_)) << message_;
  // Snapshot of the EEPROM; later comparisons show that neither the read nor the start writes a
  // date back.
  const std::vector<uint8_t> before = Memory();
  LoadDefaults_Y5Scale();
  ASSERT_TRUE(ReadScale_Y5EEPROM(message_)) << message_;
  EXPECT_FLOAT_EQ(static_cast<float>(Scale_Y5Scale.Range[1].RangeGain), 5.2e8f);
  EXPECT_EQ(Scale_Y5Scale.CalibDate[0], 0);
  EXPECT_TRUE(Memory() == before) << "the EEPROM was written";

  InitAllModules_Y5Init();
  Reset_Responder();
  SetAutoAnswer_Responder(AutoAnswer::Always);
  // Both flags start true, so the checks below prove that the start cleared them.
  bool noHardware = true, quit = true;
  InitializeAndCheckForLife_Ymp5Init(3, false, false, true, true, noHardware, quit);
  EXPECT_FALSE(noHardware);
  EXPECT_FALSE(quit);
  EXPECT_EQ(State_Y5Types.CalibDate[0], 0);
  EXPECT_TRUE(Memory() == before) << "the start wrote the EEPROM";
  EXPECT_TRUE(jvttest::NotebookHas("Calibration date of YMP16 unavailable - should be recalibrated."));
  bool told = false;
  for (const ModalQuestion& q : Asked_Responder()) {
    for (const std::string& t : q.texts) {
      told = told || t == "The calibration file is outdated. The amplifier should be recalibrated.";
    }
  }
  EXPECT_TRUE(told);
}

TEST_F(Y5EEPROMTest, ErasedBlocksAreReportedAndLeaveTheCalibration) {
  StartRack(1, Ymp5EepromEmu::Large);
  State_Y5Types.EEPROMKind = 2;
  LoadDefaults_Y5Scale();
  Scale_Y5Scale.Range[1].RangeGain = 7e8;
  EXPECT_FALSE(ReadScale_Y5EEPROM(message_));
  EXPECT_STREQ(message_, "Reading Scale from EEPROM failed: is empty");
  EXPECT_DOUBLE_EQ(Scale_Y5Scale.Range[1].RangeGain, 7e8);
}

TEST_F(Y5EEPROMTest, UnderEnforcedGLPAnExpiredRecordIsRefused) {
  StartRack(1, Ymp5EepromEmu::Large);
  State_Y5Types.EEPROMKind = 2;
  LoadDefaults_Y5Scale();
  std::memcpy(Scale_Y5Scale.CalibDate, "03-Mar-1999", 11);
  ASSERT_TRUE(WriteScale_Y5EEPROM(message_)) << message_;
  LoadDefaults_Y5Scale();
  // The GLP settings are global, so their values are saved here and restored at the end for the
  // other tests.
  const bool enforce = Enforce_GLP, check = Check_GLP;
  const double expiry = CalibExpiry_GLP;
  Enforce_GLP = Check_GLP = true;
  CalibExpiry_GLP = 365;
  EXPECT_FALSE(ReadScale_Y5EEPROM(message_));
  EXPECT_STREQ(message_, "Calibration expired");
  // The refused record must not replace the defaults loaded before, so the date stays empty.
  EXPECT_EQ(Scale_Y5Scale.CalibDate[0], 0);  // the record in use stays
  Enforce_GLP = enforce;
  Check_GLP = check;
  CalibExpiry_GLP = expiry;
}

TEST_F(Y5EEPROMTest, WithASelectorPositionTheDiskIsTheTarget) {
  StartRack(1, Ymp5EepromEmu::Large);
  State_Y5Types.EEPROMKind = 2;
  // With EEPROMKind 2, no selector position and no disk flag, the EEPROM is both target. A nonzero
  // selector position moves both targets away, and the disk flag moves only the reads.
  ScaleFromDisk_Y5Base = false;
  EXPECT_TRUE(IsWriteTarget_Y5EEPROM());
  EXPECT_TRUE(IsReadTarget_Y5EEPROM());
  State_Y5Types.SelectorPosition = 2;
  EXPECT_FALSE(IsWriteTarget_Y5EEPROM());
  EXPECT_FALSE(IsReadTarget_Y5EEPROM());
  State_Y5Types.SelectorPosition = 0;
  ScaleFromDisk_Y5Base = true;
  EXPECT_TRUE(IsWriteTarget_Y5EEPROM());
  EXPECT_FALSE(IsReadTarget_Y5EEPROM());
}

// The start without a version file: the board is known by its EEPROM, and
// its calibration comes from there.
TEST_F(Y5EEPROMTest, TheStartIdentifiesTheBoardByItsEEPROM) {
  StartRack(2, Ymp5EepromEmu::Large);
  // One version page serves the rack: it must yield serial X12Y34, letter S and, as checked below,
  // two boards.
  PutVersion("X12Y34S2");
  for (int32_t b = 0; b < 2; ++b) {
    SetY5Board_Y5Panel(b);
    State_Y5Types.EEPROMKind = 2;
    LoadDefaults_Y5Scale();
    // The gains differ per board, 5e8 and 5e8 + 1e7 = 5.1e8, so the record for board 1 can be told
    // apart.
    Scale_Y5Scale.Range[1].RangeGain = 5e8 + b * 1e7;
    std::memcpy(Scale_Y5Scale.CalibDate, "03-Mar-2026", 11);
    ASSERT_TRUE(WriteScale_Y5EEPROM(message_)) << message_;
    ASSERT_TRUE(WriteCFast_Y5EEPROM(message_)) << message_;
  }
  SetY5Board_Y5Panel(0);
  // A fresh program: the record's letter is not the interface's.
  InitAllModules_Y5Init();
  Reset_Responder();
  SetAutoAnswer_Responder(AutoAnswer::Always);
  bool noHardware = true, quit = true;
  InitializeAndCheckForLife_Ymp5Init(3, false, false, true, true, noHardware, quit);
  EXPECT_FALSE(noHardware);
  EXPECT_FALSE(quit);
  // Any question asked during the start fails the test, because a rack identified by its EEPROM
  // must start without asking.
  for (const ModalQuestion& q : Asked_Responder()) {
    for (const std::string& t : q.texts) ADD_FAILURE() << "asked: " << t;
  }
  EXPECT_EQ(Y5Boards_Y5Base, 2);
  EXPECT_EQ(BoardVersion_Y5Base, 'S');
  EXPECT_STREQ(SerialNumber1_Y5Base, "X12Y34");
  EXPECT_EQ(State_Y5Types.EEPROMKind, 2);
  const Y5StoredState* second = StoredState_Y5Select(1, 1);
  ASSERT_NE(second, nullptr);
  // Board 1's record must carry the 5.1e8 gain written for it, read back from its own EEPROM
  // blocks.
  EXPECT_FLOAT_EQ(static_cast<float>(second->scale.Range[1].RangeGain), 5.1e8f);
  EXPECT_TRUE(jvttest::NotebookHas("   YMP16_2: 03-Mar-2026"));
}

}  // namespace
