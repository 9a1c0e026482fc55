// The series state block, the scale and C-fast files and the EEPROM blocks:
// round trips, the other byte order, older layouts and their repairs,
// refused files that leave the calibration alone, and each layout read by
// the independent script y5_blocks.py.
#include "y5/tests/Y5BlocksScript.h"
#include "y5/tests/Y5Fixture.h"

#include "y5/Y5EEPROM.h"
#include "y5/Y5ScaleFiles.h"
#include "y5/Y5StateFile.h"

#include "base/Strings.h"
#include "settings/GLP.h"
#include "settings/SingleBlockFile.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <utility>

namespace {

using y5test::Y5Test;

// Builds a state whose fields hold distinct values so that round trips and the script's reads can
// be compared field by field; the read-back checks expect SelectorPosition 3, EEPROMKind 2 and
// ActiveBoard 1 after this start.
Y5State SampleState() {
  Y5State s;
  InitializeState_Y5Panel(s, 1, 2, 3, false, false, true);
  s.RealCurrentGain = 2e9;
  s.F2Frequency = 2873.5;
  s.CFastTau = 3.5e-6;
  s.CSlow = 12.5e-12;
  s.GSeries = 2.5e-7;
  s.VHold = -0.07;
  s.SpareReal = 42.25;
  std::strcpy(s.SerialNumber, "X12Y34");
  std::strcpy(s.CalibDate, "12-Dec-2026");
  s.Boards = 2;
  s.ImonAdc = 4;
  s.StimDacOffset = -12;
  s.MaxDigitalBit = 7;
  s.BoardVersion = 'T';
  s.Mode = 1;
  s.GainRange = 2;
  s.VCCSlowRange = 3;
  s.Gain = 4;
  s.Filter1 = 1;
  s.Mux = 11;
  s.BoardVersionClass = 3;
  s.VmonFactor = 0.5;
  s.VmonOffset = 0.001;
  s.CCStimDacScale = 7.5;
  s.VmonFilterFreq = 1234.5;
  s.StimScale = -2.5;
  // These two are set to non-zero values so that a read showing zero proves the block does not
  // carry them.
  s.RsPredFraction = 0.3;  // not stored
  s.RefGainTrim = 1000;    // not stored
  // Set true here so that the round trip, which expects false, shows the flag is not stored
  // either.
  s.BaseFieldsCopied = true;
  return s;
}

// The numeric fields of the block and their widths: the other byte order is
// made by reversing each.
std::vector<std::pair<int32_t, int32_t>> NumericFields(bool cslow2) {
  // The list holds 24 eight-byte fields at offsets 8 to 192, nine two-byte fields at 208 to 224,
  // then twelve more eight-byte fields; bytes not named here, such as text, keep their order when
  // the other byte order is made.
  std::vector<std::pair<int32_t, int32_t>> f;
  for (int32_t o = 8; o < 200; o += 8) {
    // With a second CSlow, the eight bytes at 80 and at 88 each hold two four-byte values, so each
    // half is reversed on its own; the float reads at 80 and 84 below depend on this split.
    if (cslow2 && (o == 80 || o == 88)) {
      f.push_back({o, 4});
      f.push_back({o + 4, 4});
    } else {
      f.push_back({o, 8});
    }
  }
  for (int32_t o = 208; o <= 224; o += 2) f.push_back({o, 2});
  for (int32_t o : {264, 272, 296, 304, 312, 320, 328, 336, 360, 376, 384, 392}) f.push_back({o, 8});
  return f;
}

using y5test::BlocksFields;

// A missing key gives -999, which no expected value in these tests equals, so the check fails with
// both numbers shown; std::stod throws if the script's text is not a number.
double Num(const std::map<std::string, std::string>& m, const std::string& key) {
  auto it = m.find(key);
  return it == m.end() ? -999.0 : std::stod(it->second);
}

// A missing key gives "<missing>" rather than an empty string, because some fields, such as
// dateBytes, are expected to be empty.
std::string Text(const std::map<std::string, std::string>& m, const std::string& key) {
  auto it = m.find(key);
  return it == m.end() ? "<missing>" : it->second;
}

void Save(const std::string& path, const uint8_t* data, int32_t length) {
  // The temporary stream is closed at the end of this statement, so the whole file is on disk
  // before the script is run on it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), length);
}

TEST_F(Y5Test, StateBlockRoundTripInBothByteOrders) {
  const Y5State a = SampleState();
  uint8_t block[kBlockSize_Y5StateFile];
  StateToFile_Y5StateFile(a, block);
  EXPECT_TRUE(IsYmpState_Y5StateFile(block));
  Y5State b;
  // The last argument says whether the block's numbers are in the other byte order; here they are
  // in the host's.
  FileToState_Y5StateFile(block, b, false);
  EXPECT_DOUBLE_EQ(b.CSlow, 12.5e-12);
  EXPECT_DOUBLE_EQ(b.VHold, -0.07);
  EXPECT_STREQ(b.SerialNumber, "X12Y34");
  EXPECT_EQ(b.SelectorPosition, 3);
  EXPECT_EQ(b.EEPROMKind, 2);
  // The fields the block does not store come back as zero or false.
  EXPECT_EQ(b.RsPredFraction, 0);
  EXPECT_EQ(b.RefGainTrim, 0);
  EXPECT_FALSE(b.RefGainTrimOn);
  EXPECT_FALSE(b.BaseFieldsCopied);
  uint8_t again[kBlockSize_Y5StateFile];
  StateToFile_Y5StateFile(b, again);
  // Writing the read state again gives the same bytes, so every stored field survives the round
  // trip unchanged.
  EXPECT_EQ(std::memcmp(block, again, sizeof block), 0);

  uint8_t swapped[kBlockSize_Y5StateFile];
  std::memcpy(swapped, block, sizeof block);
  // Reversing each numeric field makes the block as the other byte order would write it.
  for (auto [offset, width] : NumericFields(false)) std::reverse(swapped + offset, swapped + offset + width);
  Y5State c;
  // Read with swapping on, then written in host order, the swapped block must give back the
  // original bytes.
  FileToState_Y5StateFile(swapped, c, true);
  StateToFile_Y5StateFile(c, again);
  EXPECT_EQ(std::memcmp(block, again, sizeof block), 0);
}

TEST_F(Y5Test, StateBlockSecondCSlowAndRepairs) {
  Y5State a = SampleState();
  a.HasCSlow2 = true;
  a.CSlow2 = 3.25e-12;
  a.RSeries2 = 8e6;
  uint8_t block[kBlockSize_Y5StateFile];
  StateToFile_Y5StateFile(a, block);
  float packed = 0;
  // With a second CSlow, the first CSlow and CSlow2 are packed as four-byte floats at 80 and 84.
  std::memcpy(&packed, block + 80, 4);
  EXPECT_FLOAT_EQ(packed, 12.5e-12f);
  std::memcpy(&packed, block + 84, 4);
  EXPECT_FLOAT_EQ(packed, 3.25e-12f);
  Y5State b;
  FileToState_Y5StateFile(block, b, false);
  // Compared as floats because the packed value has only float precision.
  EXPECT_FLOAT_EQ(static_cast<float>(b.CSlow2), 3.25e-12f);
  EXPECT_FLOAT_EQ(static_cast<float>(b.RSeries2), 8e6f);

  struct Repair {
    uint8_t mode;
    double hold, read;
  };
  // Each case gives a mode, the CCIHold written and the CCIHold expected on reading: in mode 2 a
  // hold of 50 reads as 5e-8, that is 50 times 1e-9, while 5e-11 stays as it is; in mode 1, 50
  // stays 50.
  for (const Repair& r : {Repair{2, 50, 5e-8}, Repair{2, 5e-11, 5e-11}, Repair{1, 50, 50}}) {
    a = SampleState();
    a.Mode = r.mode;
    a.CCIHold = r.hold;
    // Zero VmonFactor and CCStimDacScale are written so that the read can be seen to replace them,
    // with 0.1 and with StimDacScale.
    a.VmonFactor = 0;
    a.CCStimDacScale = 0;
    StateToFile_Y5StateFile(a, block);
    FileToState_Y5StateFile(block, b, false);
    EXPECT_DOUBLE_EQ(b.CCIHold, r.read) << r.hold;
    EXPECT_DOUBLE_EQ(b.VmonFactor, 0.1);
    EXPECT_DOUBLE_EQ(b.CCStimDacScale, a.StimDacScale);
  }
}

TEST_F(Y5Test, OlderStateBlocks) {
  uint8_t block[kV8BlockSize_Y5StateFileV8] = {};
  block[0] = 1;       // voltage clamp
  block[47] = 1;      // "862": StimFilter at 47
  // The board letter at 98 and the byte at 99 are read as the interface; with 'E' and 2 the test
  // expects BoardInterface 2 and two boards.
  block[98] = 'E';
  block[99] = 2;
  // Four bytes are copied so that the version text ends with its terminating zero.
  std::memcpy(block + 100, "862", 4);
  Y5State s;
  FileV8ToStateV9_Y5StateFileV8(block, s, false);
  EXPECT_STREQ(s.StateVersion, "YMP_v86");
  EXPECT_TRUE(s.StimFilter);
  EXPECT_EQ(s.StimScale, 0);
  EXPECT_EQ(s.BoardInterface, 2);
  EXPECT_EQ(s.Boards, 2);
  std::memset(block, 0, sizeof block);
  // With 'H' the test expects BoardInterface 3.
  block[98] = 'H';
  std::memcpy(block + 100, "877", 4);
  const float nanoAmpere = 50;
  // The older block holds the hold current as a float at 72; 50 written there reads as 5e-8.
  std::memcpy(block + 72, &nanoAmpere, 4);
  FileV8ToStateV9_Y5StateFileV8(block, s, false);
  EXPECT_STREQ(s.StateVersion, "YMP_v87");
  EXPECT_EQ(s.BoardInterface, 3);
  EXPECT_DOUBLE_EQ(s.CCIHold, 5e-8);
  uint8_t written[kV8BlockSize_Y5StateFileV8];
  // 0xEE marks every byte first, so any byte the writer skips still shows 0xEE afterwards.
  std::memset(written, 0xEE, sizeof written);
  StateV9ToFileV8_Y5StateFileV8(s, written);
  EXPECT_EQ(std::memcmp(written + 100, "877", 4), 0);
  EXPECT_EQ(written[67], 0xEE);  // unused bytes keep the caller's
  Y5State back;
  FileV8ToStateV9_Y5StateFileV8(written, back, false);
  // Reading back what was written gives the same hold current, so the conversion runs both ways.
  EXPECT_DOUBLE_EQ(back.CCIHold, 5e-8);
}

TEST_F(Y5Test, StateBlockAsTheScriptReadsIt) {
  Y5State a = SampleState();
  uint8_t block[kBlockSize_Y5StateFile];
  StateToFile_Y5StateFile(a, block);
  const std::string path = (folder_ / "state.bin").string();
  Save(path, block, sizeof block);
  const auto f = BlocksFields("state", path);
  ASSERT_FALSE(f.empty());
  EXPECT_EQ(Text(f, "StateVersion"), "YMP_v9");
  // Exact equality holds because the script decodes the same eight bytes as a double.
  EXPECT_EQ(Num(f, "RealCurrentGain"), a.RealCurrentGain);
  EXPECT_EQ(Num(f, "F2Frequency"), a.F2Frequency);
  EXPECT_EQ(Num(f, "CSlow"), a.CSlow);
  EXPECT_EQ(Num(f, "GSeries"), a.GSeries);
  EXPECT_EQ(Num(f, "VHold"), a.VHold);
  EXPECT_EQ(Num(f, "SpareReal"), a.SpareReal);
  EXPECT_EQ(Text(f, "SerialNumber"), "X12Y34");
  EXPECT_EQ(Num(f, "Boards"), 2);
  EXPECT_EQ(Num(f, "ImonAdc"), 4);
  EXPECT_EQ(Num(f, "StimDacOffset"), -12);
  EXPECT_EQ(Text(f, "BoardVersion"), "T");
  EXPECT_EQ(Num(f, "ActiveBoard"), 1);
  EXPECT_EQ(Num(f, "GainRange"), 2);
  EXPECT_EQ(Num(f, "VCCSlowRange"), 3);
  // The script names this gap field after its offset; the writer leaves it zero.
  EXPECT_EQ(Num(f, "unused250"), 0);
  EXPECT_EQ(Num(f, "SelectorPosition"), 3);
  EXPECT_EQ(Num(f, "StimScale"), -2.5);
  EXPECT_EQ(Num(f, "Gain"), 4);
  EXPECT_EQ(Num(f, "Filter1"), 1);
  EXPECT_EQ(Num(f, "Mux"), 11);
  EXPECT_EQ(Num(f, "BoardVersionClass"), 3);
  EXPECT_EQ(Num(f, "VmonFactor"), 0.5);
  EXPECT_EQ(Text(f, "CalibDate"), "12-Dec-2026");
  EXPECT_EQ(Num(f, "EEPROMKind"), 2);
  EXPECT_EQ(Num(f, "CCStimDacScale"), 7.5);
  EXPECT_EQ(Num(f, "VmonFilterFreq"), 1234.5);
}

TEST_F(Y5Test, ScaleFileRoundTripAndTheScript) {
  Assign_Strings(SerialNumber_Y5Base, "X12Y34");
  LoadDefaults_Y5Scale();
  Scale_Y5Scale.Range[1].RangeGain = 4.9e8;
  Scale_Y5Scale.CCStimDacOffset[2] = -33;
  Scale_Y5Scale.BoardVersion = 'T';
  std::strcpy(Scale_Y5Scale.Tag, "YMP16_USB/1/0");
  std::strcpy(Scale_Y5Scale.CalibDate, "01-Jan-2020");  // a file dates itself by its header
  uint8_t file[kScaleFileSize_Y5ScaleFiles];
  int32_t length = 0;
  ScaleToFile_Y5ScaleFiles(Scale_Y5Scale, file, length);
  // 2330 bytes are the 282-byte header plus 2048 data bytes, which matches headerSize and dataSize
  // as the script reads them.
  ASSERT_EQ(length, 2330);
  const std::string path = (folder_ / "SCALE-X12Y34.YMP").string();
  Save(path, file, length);
  const auto f = BlocksFields("scale", path);
  ASSERT_FALSE(f.empty());
  EXPECT_EQ(Num(f, "fileSize"), 2330);
  EXPECT_EQ(Num(f, "header.version"), 203);
  EXPECT_EQ(Num(f, "header.headerSize"), 282);
  EXPECT_EQ(Num(f, "header.dataSize"), 2048);
  EXPECT_EQ(Num(f, "header.sumMatches"), 1);
  // Values stored as four-byte floats are expected as the double of that float, not of the double
  // set above.
  EXPECT_EQ(Num(f, "Range.1.RangeGain"), static_cast<double>(4.9e8f));
  EXPECT_EQ(Num(f, "Range.2.ProbeResistor"), 3);
  EXPECT_EQ(Num(f, "Range.0.HFCompDac"), 4095);
  EXPECT_EQ(Num(f, "InjectionCap.3"), static_cast<double>(1e-11f));
  EXPECT_EQ(Num(f, "F2Var1.Flag"), 1);
  EXPECT_EQ(Num(f, "kGSeries"), static_cast<double>(0.41f));
  EXPECT_EQ(Num(f, "StimDacGain"), static_cast<double>(0.1f));
  EXPECT_EQ(Num(f, "F2OffsetDacImon"), 26);
  EXPECT_EQ(Num(f, "CSlowLin.Last"), 31);
  EXPECT_EQ(Num(f, "CSlowLin.Max"), 4095);
  EXPECT_EQ(Num(f, "CSlowLin.Add3"), 6144);
  EXPECT_EQ(Num(f, "GSeriesLin.Switches0"), 7);
  EXPECT_EQ(Num(f, "GSeriesLin.Factor2"), 10);
  EXPECT_EQ(Num(f, "CCStimDacOffset.2"), -33);
  EXPECT_EQ(Num(f, "CCOffsetDac.3"), 2048);
  EXPECT_EQ(Text(f, "BoardVersion"), "T");
  EXPECT_EQ(Text(f, "SerialNumber"), "X12Y34");
  EXPECT_EQ(Text(f, "dateBytes"), "");  // the date lives in the header
  EXPECT_EQ(Text(f, "Tag"), "YMP16_USB/1/0");
  EXPECT_EQ(Num(f, "RefGainTrimDac"), 2550);
  EXPECT_EQ(Num(f, "tailZero"), 1);

  Y5Scale read;
  char serial[8] = {};
  char letter = 0;
  // The expected serial and board letter are passed in; serial and letter come back with what the
  // file itself holds.
  ASSERT_TRUE(FileToScale_Y5ScaleFiles(file, length, read, "X12Y34", 'T', serial, letter));
  EXPECT_STREQ(serial, "X12Y34");
  EXPECT_EQ(letter, 'T');
  EXPECT_FLOAT_EQ(static_cast<float>(read.Range[1].RangeGain), 4.9e8f);
  EXPECT_EQ(read.CCStimDacOffset[2], -33);
  // The date read is the one the script finds in the header, not the one set in the record.
  EXPECT_EQ(std::string(read.CalibDate), Text(f, "header.date"));
}

TEST_F(Y5Test, OlderScaleFileSizesReadWithTheirFixUps) {
  LoadDefaults_Y5Scale();
  Scale_Y5Scale.CCOffsetDac[1] = 100;
  Scale_Y5Scale.CCOffsetDac[2] = 200;
  Scale_Y5Scale.BoardVersion = 'T';
  // 1370 and 1322 are data sizes of older scale files; each file here is the 282-byte header
  // followed by that many data bytes.
  for (int32_t size : {1370, 1322}) {
    uint8_t file[282 + 2048] = {};
    WriteScaleImage_Y5ScaleFiles(Scale_Y5Scale, false, file + 282);
    // Bytes past the older data size are zeroed, so nothing written beyond it can be read as data.
    std::memset(file + 282 + size, 0, static_cast<std::size_t>(2048 - size));
    // The header gets the data size and the whole file length, 282 plus the data size.
    MakeHeader_SingleBlockFile(StrRef("YMP5-Scale"), file, static_cast<uint32_t>(size), 282 + size, 0);
    Y5Scale read;
    char serial[8] = {};
    char letter = 0;
    ASSERT_TRUE(FileToScale_Y5ScaleFiles(file, 282 + size, read, "", 'T', serial, letter)) << size;
    EXPECT_DOUBLE_EQ(read.VmonGain, 0.01) << size;
    EXPECT_EQ(read.CCOffsetDac[3], 2048) << size;
    // The 1370-byte file still carries the first two CCOffsetDac values, while the 1322-byte file
    // gets the default 2048 for them; in both, the third value is the default.
    EXPECT_EQ(read.CCOffsetDac[1], size == 1370 ? 100 : 2048) << size;
    EXPECT_EQ(read.CCOffsetDac[2], size == 1370 ? 200 : 2048) << size;
    EXPECT_EQ(read.ExternalGainFactors[0], 1.0) << size;
  }
}

TEST_F(Y5Test, ARefusedScaleFileLeavesTheCalibrationAlone) {
  Assign_Strings(SerialNumber_Y5Base, "X12Y34");
  BoardVersion_Y5Base = 'T';
  LoadDefaults_Y5Scale();
  Y5Scale other = Scale_Y5Scale;
  other.Range[1].RangeGain = 7e8;
  uint8_t file[kScaleFileSize_Y5ScaleFiles];
  int32_t length = 0;
  // The file is written while the base serial is Z99Z99, so it carries a serial that differs from
  // the connected one, which is restored on the next line.
  Assign_Strings(SerialNumber_Y5Base, "Z99Z99");
  ScaleToFile_Y5ScaleFiles(other, file, length);
  Assign_Strings(SerialNumber_Y5Base, "X12Y34");
  struct Case {
    const char* name;
    std::function<void(uint8_t*, int32_t&)> damage;
    uint8_t error;
  };
  // The error expected for each refusal: 9 for another serial, 17 for a wrong file ID, 16 for a
  // file too short to hold its data or even its header.
  const std::vector<Case> cases = {
      {"another serial", [](uint8_t*, int32_t&) {}, 9},
      {"wrong name", [](uint8_t* f, int32_t&) { f[0] = 'Q'; }, 17},
      {"cut short", [](uint8_t*, int32_t& n) { n = 1000; }, 16},
      {"no header", [](uint8_t*, int32_t& n) { n = 100; }, 16},
  };
  for (const Case& c : cases) {
    uint8_t copy[kScaleFileSize_Y5ScaleFiles];
    std::memcpy(copy, file, sizeof copy);
    int32_t n = length;
    c.damage(copy, n);
    char serial[8] = {};
    char letter = 0;
    LoadDefaults_Y5Scale();
    // A non-default gain is put in place so the test can tell a reset to defaults (5e8) apart from
    // keeping this value or loading the file's 7e8.
    Scale_Y5Scale.Range[1].RangeGain = 5.5e8;  // the calibration in force
    EXPECT_FALSE(CheckScaleFile_Y5Init(copy, n, serial, letter)) << c.name;
    EXPECT_EQ(Error_Y5Error, c.error) << c.name;
    EXPECT_DOUBLE_EQ(Scale_Y5Scale.Range[1].RangeGain, 5e8) << c.name;  // defaults, never zero
    EXPECT_DOUBLE_EQ(Scale_Y5Scale.kGSeries, 0.41) << c.name;
    EXPECT_FALSE(ScaleFileLoaded_Y5Init) << c.name;
    char message[256] = {};
    // The message is built from the error left by the check, and from the serial and letter that
    // the check took from the file.
    ConflictError_Y5Init("SCALE", serial, letter, message);
    if (c.error == 9) {
      EXPECT_STREQ(message, "The Serial No (Z99Z99) in this SCALE file does not match the connected YMP5 (X12Y34)!");
    }
    if (c.error == 17) {
      EXPECT_STREQ(message, "This is not a SCALE file (wrong file ID).");
    }
  }
  // With the checksum checked, a damaged data byte is told as such, and the
  // defaults stay in force.
  const bool check = Check_GLP;
  Check_GLP = true;
  // The flipped byte is 100 bytes into the data, after the 282-byte header, so only the checksum
  // can show the damage.
  file[282 + 100] ^= 0x5A;
  char serial[8] = {};
  char letter = 0;
  Scale_Y5Scale.Range[1].RangeGain = 5.5e8;
  EXPECT_FALSE(CheckScaleFile_Y5Init(file, length, serial, letter));
  Check_GLP = check;
  EXPECT_EQ(Error_Y5Error, 30);
  EXPECT_DOUBLE_EQ(Scale_Y5Scale.Range[1].RangeGain, 5e8);
  EXPECT_DOUBLE_EQ(Scale_Y5Scale.kGSeries, 0.41);
  char message[256] = {};
  ConflictError_Y5Init("SCALE", serial, letter, message);
  EXPECT_STREQ(message, "CRC value of SCALE file is incorrect.");
}

TEST_F(Y5Test, CFastFileRoundTripAndTheScript) {
  Y5CFastTable table;
  // The values are -100 plus half the index, so the last one, at index 2306, is 1053.
  for (int32_t i = 0; i < kCFastValues_Y5Scale; ++i) table[i] = 0.5f * i - 100;
  uint8_t file[kCFastFileSize_Y5ScaleFiles];
  int32_t length = 0;
  CFastToFile_Y5ScaleFiles(table, file, length);
  // 9510 bytes are the 282-byte header plus 9228 data bytes, which is 2307 four-byte values.
  ASSERT_EQ(length, 9510);
  const std::string path = (folder_ / "CFAST.YMP").string();
  Save(path, file, length);
  const auto f = BlocksFields("cfast", path);
  EXPECT_EQ(Num(f, "header.dataSize"), 9228);
  EXPECT_EQ(Num(f, "count"), 2307);
  EXPECT_EQ(Num(f, "first"), -100);
  EXPECT_EQ(Num(f, "last"), 0.5 * 2306 - 100);
  EXPECT_EQ(Num(f, "header.sumMatches"), 1);
  ASSERT_TRUE(CheckCFastFile_Y5Init(file, length));
  EXPECT_EQ(CFastTable_Y5Auto[2306], table[2306]);
  file[0] = 'X';
  // A value is put into the table in force so the test can see that the refused file leaves it as
  // it was.
  CFastTable_Y5Auto[0] = 7;
  EXPECT_FALSE(CheckCFastFile_Y5Init(file, length));
  EXPECT_EQ(CFastTable_Y5Auto[0], 7);
}

TEST_F(Y5Test, FileNamesFollowSerialRackAndSelector) {
  Assign_Strings(SerialNumber_Y5Base, "X12Y34");
  // With two boards in the first rack, ActiveBoard 1 and VrefX2 set, the expected names carry
  // "_Ext" and end in ".YM2".
  FirstRackBoards_Y5Base = 2;
  Y5Boards_Y5Base = 2;
  State_Y5Types.ActiveBoard = 1;
  State_Y5Types.VrefX2 = true;
  // With no earlier scale file name, the default name has no folder.
  ScaleFileName_Y5Init[0] = 0;
  char name[256];
  DefaultScaleName_Y5Init(name, false);
  EXPECT_STREQ(name, "SCALE-X12Y34_Ext.YM2");
  char cfast[256];
  DefaultCFastName_Y5Init(name, cfast, false);
  EXPECT_STREQ(cfast, "CFAST-X12Y34.YM2");
  // With the second argument true, the short form "SC" is expected instead of "SCALE-".
  DefaultScaleName_Y5Init(name, true);
  EXPECT_STREQ(name, "SCX12Y34_Ext.YM2");
  State_Y5Types.ActiveBoard = 0;
  State_Y5Types.VrefX2 = false;
  State_Y5Types.SelectorPosition = 3;
  // An earlier file name gives its folder to the new name, and selector position 3 adds "_3" after
  // the extension.
  Assign_Strings(ScaleFileName_Y5Init, "/data/amp/old.YMP");
  DefaultScaleName_Y5Init(name, false);
  EXPECT_STREQ(name, "/data/amp/SCALE-X12Y34.YMP_3");
}

TEST_F(Y5Test, EEPROMBlocksCheckIdSumAndByteOrder) {
  // For board index 2 the pages expected are 116 for the scale block, 132 for the C-fast block and
  // 260 for the extended range's scale block.
  EXPECT_EQ(ScalePage_Y5EEPROM(2, false), 116);
  EXPECT_EQ(CFastPage_Y5EEPROM(2), 132);
  EXPECT_EQ(ScalePage_Y5EEPROM(2, true), 260);
  LoadDefaults_Y5Scale();
  std::strcpy(Scale_Y5Scale.CalibDate, "12-Dec-2026");
  Scale_Y5Scale.Range[0].RangeGain = 4e6;
  std::vector<uint8_t> block(kScaleBlock_Y5EEPROM);
  MakeScaleBlock_Y5EEPROM(Scale_Y5Scale, block.data());
  Y5Scale read;
  char message[256] = {};
  ASSERT_TRUE(ReadScaleBlock_Y5EEPROM(block.data(), read, message)) << message;
  EXPECT_STREQ(read.CalibDate, "12-Dec-2026");
  EXPECT_FLOAT_EQ(static_cast<float>(read.Range[0].RangeGain), 4e6f);
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"erased", [](std::vector<uint8_t>& b) { std::fill(b.begin(), b.end(), 0xFF); },
       "Reading Scale from EEPROM failed: is empty"},
      {"another id", [](std::vector<uint8_t>& b) { b[0] = 'X'; },
       "Reading Scale from EEPROM failed: not a scale record."},
      {"a changed byte", [](std::vector<uint8_t>& b) { b[100] ^= 1; }, "Reading Scale from EEPROM failed: CRC error"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> copy = block;
    c.damage(copy);
    // A value set before each refused read shows that a failed read leaves the record untouched.
    read.Range[0].RangeGain = 1;
    EXPECT_FALSE(ReadScaleBlock_Y5EEPROM(copy.data(), read, message)) << c.name;
    EXPECT_STREQ(message, c.message) << c.name;
    EXPECT_EQ(read.Range[0].RangeGain, 1) << c.name;
  }
  // The C-fast block of the other byte order: flag, header and values
  // swapped; the byte sum does not depend on the order.
  Y5CFastTable table;
  for (int32_t i = 0; i < kCFastValues_Y5Scale; ++i) table[i] = static_cast<float>(i) * 0.25f;
  std::vector<uint8_t> cf(kCFastBlock_Y5EEPROM);
  MakeCFastBlock_Y5EEPROM(table, cf.data());
  // The byte at 20 is the flag that names the byte order, so it is flipped between 1 and 0.
  cf[20] = cf[20] == 1 ? 0 : 1;
  // Each four-byte value from offset 32 on is reversed into the other order.
  for (int32_t i = 0; i < kCFastValues_Y5Scale; ++i) std::reverse(cf.begin() + 32 + 4 * i, cf.begin() + 36 + 4 * i);
  // The sum field is zeroed before summing, since the sum is taken over the block with that field
  // at zero.
  std::fill(cf.begin() + 16, cf.begin() + 20, 0);
  uint32_t sum = 0;
  for (uint8_t b : cf) sum += b;
  // The sum is stored in the order the flag names: with flag 1, byte 16 takes the lowest byte
  // (shift 0); otherwise it takes the highest (shift 24).
  for (int32_t i = 0; i < 4; ++i) cf[16 + i] = static_cast<uint8_t>(sum >> (cf[20] == 1 ? 8 * i : 24 - 8 * i));
  Y5CFastTable back = {};
  ASSERT_TRUE(ReadCFastBlock_Y5EEPROM(cf.data(), back, message)) << message;
  // Index 1000 holds 1000 times 0.25, that is 250.
  EXPECT_EQ(back[1000], 250.0f);
  std::fill(cf.begin(), cf.end(), 0xAD);
  EXPECT_FALSE(ReadCFastBlock_Y5EEPROM(cf.data(), back, message));
  EXPECT_STREQ(message, "Reading CFast table from EEPROM failed: is empty");
}

}  // namespace
