// The KYV44 device-information block on emulated units: checks, EEPROM
// writes with verification, the calibration text file (read back by an
// independent script) and the calibration measurements.
#include "interface/tests/Kyv44Fixture.h"

#include "platform/tests/RunCommand.h"

#include <cstring>

namespace jvttest {
namespace {

// D refers to the module's own block, so writes through it change the state that the Tools
// functions read, and the checks see their effects.
Kyv44DeviceInformation& D = DeviceInformation_Kyv44Tools;

// The buffer holds the 15-character unit serial plus its terminator.
std::string Serial() {
  char text[16];
  GetUnitSerialNumber_Kyv44Tools(text);
  return text;
}

// Serial numbers are right-padded with '0' or cut to 15 characters. For example, "12345" gains ten
// zeros, and the 20-digit number keeps only its first 15 digits.
TEST(Kyv44Block, UnitSerialNumberIsCutOrPaddedToFifteen) {
  InitModule_Kyv44Interface();
  const std::pair<const char*, const char*> cases[] = {
      {"12345", "123450000000000"},
      {"12345678901234567890", "123456789012345"},
      {"", "000000000000000"},
  };
  for (const auto& [given, kept] : cases) {
    SetUnitSerialNumber_Kyv44Tools(StrRef::FromC(given));
    EXPECT_EQ(Serial(), kept);
    // Byte 0 stays 32, the length byte that UnitSerial in Kyv44UnitsTest decodes as (32 - 2) / 2 =
    // 15 characters at every other byte from offset 2.
    EXPECT_EQ(D.unitSerial[0], 32);
    EXPECT_EQ(D.unitSerial[1], 3);
  }
}

// The 15-digit serial is built from the six-digit prefix, then 12 as "12", 7 as "07", 345 as
// "0345", and one type digit. The type digit is '0' for a count of 0 or 1, and index + 1 for a
// count of 2.
TEST(Kyv44Block, TypeDigitFollowsCountAndIndex) {
  InitModule_Kyv44Interface();
  struct Case {
    int32_t index;
    int32_t count;
    char digit;
  };
  for (const Case c : {Case{0, 1, '0'}, Case{1, 1, '0'}, Case{0, 2, '1'}, Case{1, 2, '2'}, Case{0, 0, '0'}}) {
    InitDeviceAndVexaInformation_Kyv44Tools(c.index, c.count, 12, 7, 345, "999999");
    EXPECT_EQ(Serial(), std::string("99999912070345") + c.digit);
    // Only the unit at index 0 copies its unit serial into the device serial; other indices leave
    // it empty.
    EXPECT_EQ(std::string(D.deviceSerial), c.index == 0 ? Serial() : std::string());
  }
}

// Each damage makes the check name its field.
TEST(Kyv44Block, ChecksNameTheFirstBadField) {
  InitModule_Kyv44Interface();
  InitDeviceAndVexaInformation_Kyv44Tools(0, 1, 1, 7, 1, "123456");
  // Each case starts from this valid block, so only its own damage can be reported.
  const Kyv44DeviceInformation good = D;
  struct Case {
    void (*damage)(Kyv44DeviceInformation&);
    const char* field;
  };
  const Case cases[] = {
      {[](Kyv44DeviceInformation& b) { b.unitSerial[0] = 34; }, "unit_serial_number_1"},
      {[](Kyv44DeviceInformation& b) { b.unitSerial[3] = 1; }, "unit_serial_number_1"},
      {[](Kyv44DeviceInformation& b) {
         // A length of 30 (14 characters) with the 15th character's byte cleared is reported as
         // the second serial check, unlike length 34, which fails the first check.
         b.unitSerial[0] = 30;
         b.unitSerial[30] = 0;
       },
       "unit_serial_number_2"},
      {[](Kyv44DeviceInformation& b) { b.unitSerial[4] = 'x'; }, "unit_serial_number_2"},
      {[](Kyv44DeviceInformation& b) { b.deviceSerial[3] = 'A'; }, "device_serial_number"},
      {[](Kyv44DeviceInformation& b) { b.description[0] = 'W'; }, "description"},
      {[](Kyv44DeviceInformation& b) { b.eepromVersion[2] = '4'; }, "EEPROM_version"},
      {[](Kyv44DeviceInformation& b) { b.crc = 12345; }, "EEPROM_CRC"},
  };
  for (const Case& c : cases) {
    Kyv44DeviceInformation b = good;
    // The sum is taken before the damage, so each block is valid except for the damaged field. In
    // the last case the damage is the CRC itself.
    b.crc = ByteSum_Kyv44Tools(b);
    c.damage(b);
    char field[80];
    EXPECT_FALSE(ValidateDeviceInformation_Kyv44Tools(b, field));
    EXPECT_STREQ(field, c.field);
  }
  Kyv44DeviceInformation b = good;
  char field[80];
  b.crc = 0;  // an unset CRC is accepted
  EXPECT_TRUE(ValidateDeviceInformation_Kyv44Tools(b, field));
  // Four bytes copy the terminator as well, making the version exactly "v01".
  std::memcpy(b.eepromVersion, "v01", 4);
  b.crc = 777;  // not compared: the sum is stored instead
  EXPECT_TRUE(ValidateDeviceInformation_Kyv44Tools(b, field));
  // After validation, the v01 block holds its freshly computed sum in place of 777.
  EXPECT_EQ(b.crc, ByteSum_Kyv44Tools(b));
}

TEST_F(Kyv44Test, ReadAdoptsTheBlockAndItsCalibration) {
  ASSERT_TRUE(InitSingle()) << ErrorText();
  Kyv44DeviceInformation block = Block(ids_[0]);
  block.inputScale[3] = 1.01 / 3200;
  block.outputOffset[2] = 0.002;
  block.crc = 0;
  // The block is summed again after the edits, so it passes the CRC check with the changed
  // calibration.
  block.crc = ByteSum_Kyv44Tools(block);
  PutBlock(ids_[0], block);
  ASSERT_TRUE(ReadDeviceInformation_Kyv44Tools(0)) << ErrorMessage_Kyv44Tools;
  EXPECT_EQ(Serial(), kSingle);
  double scale = 0.0;
  double offset = 0.0;
  // The scale at ADC channel 3 shows that the read copied the block's calibration into the
  // interface's scaling.
  GetAdcScale_Kyv44Interface(0, 3, scale, offset);
  EXPECT_DOUBLE_EQ(scale, 1.01 / 3200);
  GetDacScale_Kyv44Interface(0, 2, scale, offset);
  EXPECT_DOUBLE_EQ(offset, 0.002);
  // A damaged block leaves memory and scaling alone.
  block.crc += 1;
  PutBlock(ids_[0], block);
  // A marker value that a failed read must not overwrite.
  D.inputScale[3] = 0.5;
  EXPECT_FALSE(ReadDeviceInformation_Kyv44Tools(0));
  EXPECT_STREQ(ErrorMessage_Kyv44Tools, "Compare failed (EEPROM_CRC).");
  EXPECT_DOUBLE_EQ(D.inputScale[3], 0.5);
}

// A v01 block with an arbitrary CRC reads in without a CRC check. Writing it back stores version
// "v03", its byte sum, the edited scale, and a 20-character write date.
TEST_F(Kyv44Test, WriteStoresAVersion3BlockWithItsSum) {
  ASSERT_TRUE(InitSingle()) << ErrorText();
  Kyv44DeviceInformation block = Block(ids_[0]);
  std::memcpy(block.eepromVersion, "v01", 4);
  block.crc = 99;
  PutBlock(ids_[0], block);
  ASSERT_TRUE(ReadDeviceInformation_Kyv44Tools(0)) << ErrorMessage_Kyv44Tools;
  D.outputScale[1] = 1.002 / 3200;
  ASSERT_TRUE(WriteDeviceInformation_Kyv44Tools(0)) << ErrorMessage_Kyv44Tools;
  const Kyv44DeviceInformation stored = Block(ids_[0]);
  EXPECT_EQ(std::string(stored.eepromVersion), "v03");
  EXPECT_EQ(stored.crc, ByteSum_Kyv44Tools(stored));
  EXPECT_DOUBLE_EQ(stored.outputScale[1], 1.002 / 3200);
  EXPECT_EQ(std::strlen(stored.writeDate), 20u) << stored.writeDate;
}

// The last piece of a write is padded with zeros: the bytes after the
// caller's data are never sent.
TEST_F(Kyv44Test, EepromWriteSendsOnlyTheCallersBytes) {
  ASSERT_TRUE(InitSingle()) << ErrorText();
  // Bytes past the first 100 are 0xEE, so any of them sent would show up in the stored copy.
  std::vector<uint8_t> source(128, 0xEE);
  for (int32_t i = 0; i < 100; ++i) source[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  bool written = false;
  ASSERT_EQ(WriteToEEPROM_Kyv44Tools(0, 0x1000, source.data(), 100, written), 0);
  EXPECT_TRUE(written);
  uint8_t stored[128];
  PeekEeprom_Kyv44UnitEmu(ids_[0], 0x1000, stored, sizeof stored);
  for (int32_t i = 0; i < 100; ++i) ASSERT_EQ(stored[i], i);
  // 100 bytes take two 64-byte pieces (128 bytes), so bytes 100 to 127 must be the zero padding.
  for (int32_t i = 100; i < 128; ++i) EXPECT_EQ(stored[i], 0) << i;
}

TEST_F(Kyv44Test, EepromWriteRefusedByTheUnitIsNotRepeated) {
  ASSERT_TRUE(InitSingle()) << ErrorText();
  Kyv44UnitEmuFaults faults;
  faults.ioErrorAddress = 0x600000;  // the EEPROM window
  SetFaults_Kyv44UnitEmu(ids_[0], faults);
  const int32_t before = TransferCount_Kyv44UnitEmu(ids_[0], 0x600000);
  uint8_t data[64] = {};
  // Starts true so the check proves the function clears it.
  bool written = true;
  EXPECT_NE(WriteToEEPROM_Kyv44Tools(0, 0, data, 64, written), 0);
  EXPECT_FALSE(written);
  // Exactly one transfer reached the EEPROM window, so a refused write gets no second attempt.
  EXPECT_EQ(TransferCount_Kyv44UnitEmu(ids_[0], 0x600000) - before, 1);
}

// A read-back that fails after a piece was written repeats the write, six
// attempts in all.
TEST_F(Kyv44Test, FailedReadBackRepeatsTheWriteSixTimes) {
  ASSERT_TRUE(InitSingle()) << ErrorText();
  Kyv44UnitEmuFaults faults;
  faults.shortReadAddress = 0x600000;
  SetFaults_Kyv44UnitEmu(ids_[0], faults);
  const int32_t before = TransferCount_Kyv44UnitEmu(ids_[0], 0x600000);
  uint8_t data[64] = {1, 2, 3};
  bool written = false;
  EXPECT_NE(WriteToEEPROM_Kyv44Tools(0, 0, data, 64, written), 0);
  // The piece did reach the unit, so written is true even though the call fails.
  EXPECT_TRUE(written);
  // 12 transfers: six attempts, each one write and one read-back.
  EXPECT_EQ(TransferCount_Kyv44UnitEmu(ids_[0], 0x600000) - before, 12);  // a write and a read each
}

TEST_F(Kyv44Test, DebugSwitchDumpsEveryBlockRead) {
  Switch("KYV44EEPROMDebug.On");
  // The module is initialised after the switch exists.
  InitModule_Kyv44Tools();
  ASSERT_TRUE(InitSingle()) << ErrorText();
  ASSERT_TRUE(ReadDeviceInformation_Kyv44Tools(0)) << ErrorMessage_Kyv44Tools;
  Kyv44DeviceInformation block = Block(ids_[0]);
  block.crc += 1;
  PutBlock(ids_[0], block);
  EXPECT_FALSE(ReadDeviceInformation_Kyv44Tools(0));
  // Each block read makes its own dump, numbered _000 for the first read and _001 for the second.
  std::ifstream first(folder_ / "KYV44Calib_654321_000.txt");
  std::ifstream second(folder_ / "KYV44Calib_654321_001.txt");
  std::string text((std::istreambuf_iterator<char>(second)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(first.good());
  EXPECT_NE(text.find("Function \"ReadDeviceInformation: Compare failed (EEPROM_CRC).\"\n"), std::string::npos)
      << text;
  // The dump lists the block (its CRC line) before the failure line.
  EXPECT_LT(text.find("CRC "), text.find("Function"));
}

TEST_F(Kyv44Test, CalibrationFileRoundTripsAndItsChecksumIsIndependentlyRight) {
  ASSERT_TRUE(InitSingle()) << ErrorText();
  ASSERT_TRUE(ReadDeviceInformation_Kyv44Tools(0)) << ErrorMessage_Kyv44Tools;
  for (int32_t i = 0; i < 9; ++i) {
    // For channel 0 the scale is 1/3200 = 3.125E-04, the value the script expects for
    // input_calibration_scale0. Output offset 1 is 0.0123, which the script expects as
    // 1.230000000E-02.
    D.inputScale[i] = (1.0 + i * 1e-3) / 3200;
    D.inputOffset[i] = -0.001 * i;
  }
  for (int32_t i = 0; i < 5; ++i) {
    D.outputScale[i] = (1.0 - i * 2e-3) / 3200;
    D.outputOffset[i] = 0.0123 * i;
  }
  const Kyv44DeviceInformation saved = D;
  const std::string folder = folder_.string() + "/";
  // The folder needs its trailing slash. true allows an existing file to be overwritten.
  ASSERT_TRUE(SaveCalibInfoAsASCII_Kyv44Tools(StrRef(folder), true)) << ErrorMessage_Kyv44Tools;
  const std::string path = folder + "KYV44Calib_654321.txt";
  ASSERT_TRUE(std::filesystem::exists(path));
  // A separate script reads the file and checks the serial, two values, the unit count and the
  // checksum.
  const std::string command = std::string("/usr/bin/python3 ") + QB_SOURCE_DIR +
                              "/interface/tests/kyv44_calib_check.py '" + path +
                              "' 'unit_serial_number=\"654321000000000\"' 'input_calibration_scale0= "
                              "3.125000000E-04' 'output_calibration_offset1= 1.230000000E-02' 'unit_count=1'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  // The block is reset to an empty serial, so the load alone must restore everything.
  InitDeviceInformation_Kyv44Tools(0, 1, "");
  int32_t missing = -1;
  ASSERT_TRUE(LoadCalibInfoAsASCII_Kyv44Tools(StrRef(path), true, missing)) << ErrorMessage_Kyv44Tools;
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(Serial(), kSingle);
  for (int32_t i = 0; i < 9; ++i) {
    // Values are compared to one part in 1e9, since the file keeps ten significant digits.
    EXPECT_NEAR(D.inputScale[i], saved.inputScale[i], 1e-9 * saved.inputScale[i]);
    EXPECT_NEAR(D.inputOffset[i], saved.inputOffset[i], 1e-12);
  }
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_NEAR(D.outputScale[i], saved.outputScale[i], 1e-9 * saved.outputScale[i]);
    EXPECT_NEAR(D.outputOffset[i], saved.outputOffset[i], 1e-12);
  }
}

TEST_F(Kyv44Test, SavingWithoutOverwriteKeepsAnExistingFile) {
  ASSERT_TRUE(InitSingle()) << ErrorText();
  const std::string path = (folder_ / "KYV44Calib_654321.txt").string();
  std::ofstream(path) << "mine\n";
  // With overwrite off, the save still reports success but leaves the existing file untouched.
  EXPECT_TRUE(SaveCalibInfoAsASCII_Kyv44Tools(StrRef(folder_.string() + "/"), false));
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "mine");
}

// edit changes the written text; loads and missing are the expected result and the expected count
// of missing keys.
struct LoadCase {
  const char* name;
  std::string (*edit)(std::string);
  bool loads;
  int32_t missing;
};

TEST(Kyv44CalibFile, LoadingChecksTheCrcAndCountsMissingKeys) {
  InitModule_Kyv44Interface();
  InitModule_Kyv44Tools();
  InitDeviceAndVexaInformation_Kyv44Tools(0, 1, 1, 7, 1, "123456");
  const std::string text = CalibText_Kyv44Tools(true);
  const LoadCase cases[] = {
      {"as written", [](std::string t) { return t; }, true, 0},
      {"no CRC line", [](std::string t) { return t.substr(0, t.rfind("CRC ")); }, false, 0},
      {"CRC 0", [](std::string t) { return t.substr(0, t.rfind("CRC ")) + "CRC 0\n"; }, true, 0},
      {"changed value",
       [](std::string t) {
         const size_t at = t.find("input_calibration_offset3");
         // The character 5 positions past the 25-character key is swapped between '1' and '2'
         // (anything else becomes '1'). This changes a value while the CRC line stays old.
         t[at + 30] = t[at + 30] == '1' ? '2' : '1';
         return t;
       },
       false, 0},
      {"missing key",
       [](std::string t) {
         const size_t at = t.find("output_calibration_scale2");
         const size_t end = t.find('\n', at);
         t.erase(at, end - at + 1);
         // The CRC is replaced by 0, which skips the CRC check, so the failure comes from the
         // missing key alone (missing = 1).
         return t.substr(0, t.rfind("CRC ")) + "CRC 0\n";
       },
       false, 1},
  };
  for (const LoadCase& c : cases) {
    // The block is reset before each case, so a partial load from the previous case cannot carry
    // over.
    InitDeviceAndVexaInformation_Kyv44Tools(0, 1, 1, 7, 1, "123456");
    int32_t missing = -1;
    // Cleared so that a failure's output shows only this case's message.
    ErrorMessage_Kyv44Tools[0] = '\0';
    EXPECT_EQ(ParseCalibText_Kyv44Tools(c.edit(text), true, missing), c.loads) << c.name << ErrorMessage_Kyv44Tools;
    EXPECT_EQ(missing, c.missing) << c.name;
  }
}

TEST_F(Kyv44Test, CalibrationIsRecoveredFromTheUnit) {
  ModelCellParams cell;
  cell.gain = 1.013;
  cell.offset = 0.0125;
  Kyv44UnitEmuSetup setup = UnitSetup(kSingle, 1, 0);
  setup.cell = cell;
  ASSERT_TRUE(InitSingle(setup)) << ErrorText();
  EnableScaling_JVT(true);
  ASSERT_TRUE(ReadDeviceInformation_Kyv44Tools(0)) << ErrorMessage_Kyv44Tools;
  // Two-point input calibration of AD 1 against DA 1 at 0 V and 6.852 V.
  SetDac_Kyv44Tools(0, 1, 0.0);
  double low = 0.0;
  ASSERT_TRUE(ReadADLow_Kyv44Tools(0, 1, low)) << ErrorMessage_Kyv44Tools;
  SetDac_Kyv44Tools(0, 1, 6.852);
  EXPECT_DOUBLE_EQ(DacValues_Kyv44Tools[1], 6.852);
  double high = 0.0;
  double factor = 0.0;
  double offset = 0.0;
  // From readings at 0 V and 6.852 V, the factor comes out as the inverse of the cell's gain
  // (1/1.013) and the offset as its negative (-0.0125).
  ASSERT_TRUE(ReadADHigh_Kyv44Tools(0, 1, 0.0, 6.852, low, high, factor, offset)) << ErrorMessage_Kyv44Tools;
  EXPECT_NEAR(1.0 / factor, cell.gain, 1e-3 * cell.gain);
  EXPECT_NEAR(-offset, cell.offset, 1e-3 * cell.offset);
  // The stored input scale, times 3200, is the same inverse gain.
  EXPECT_NEAR(D.inputScale[1] * 3200, 1.0 / cell.gain, 1e-3);
  // The corrected input now reads the DAC's voltage.
  EXPECT_NEAR(ReadAdcReal_JVT(1), 6.852, 0.01);
}

TEST_F(Kyv44Test, ListingShowsTheBlock) {
  ASSERT_TRUE(InitSingle()) << ErrorText();
  ASSERT_TRUE(ReadDeviceInformation_Kyv44Tools(0)) << ErrorMessage_Kyv44Tools;
  // Cleared so only this listing is searched.
  Notebook().clear();
  DeviceInformationToNotebook_Kyv44Tools();
  EXPECT_TRUE(NotebookHas("                      nnnnnnrrffddddt"));
  EXPECT_TRUE(NotebookHas("unit serial number:   654321000000000"));
  EXPECT_TRUE(NotebookHas("output_fifo_size: 262136"));
  EXPECT_TRUE(NotebookHas("write_date: n.a."));
  EXPECT_TRUE(NotebookHas("input scaling: "));
}

TEST(Kyv44Block, InitializeEepromNeedsAnotherSystem) {
  // On this system the call fails with a message naming the required system.
  EXPECT_FALSE(InitializeEEPROM_Kyv44Tools(0, 0, 0, 0));
  EXPECT_STREQ(ErrorMessage_Kyv44Tools, "Function requires \"Windows\".");
}

}  // namespace
}  // namespace jvttest
