#include "echem/SECMGlobal.h"
#include "echem/SECMHardware.h"
#include "echem/SECMProcs.h"
#include "echem/SECMScanRecord.h"
#include "echem/tests/SecmFixture.h"
#include "platform/tests/RunCommand.h"
#include "replay/ShowPulsed.h"
#include "tree/Pulsed.h"
#include "tree/PulsedFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace {

using Fields = std::map<std::string, std::string>;

// A record whose every field holds a value of its own, so that a field
// stored at the wrong offset shows.
SecmScanRecord Distinct(uint8_t mode) {
  SecmScanRecord r{};
  std::memcpy(r.label, "SCM", 4);
  r.mode = mode;
  r.xAxis = 2;
  r.alternate = 1;
  r.operationMode = 3;
  double* reals[] = {&r.xxOffset,       &r.yyOffset,      &r.zzOffset,        &r.xPosition,     &r.yPosition,
                     &r.zPosition,      &r.xSlope,        &r.ySlope,          &r.speed,         &r.stopLevel,
                     &r.lineWait,       &r.templateScale, &r.minIncrement,    &r.sfAmplitude,   &r.sfFrequency,
                     &r.breakValue,     &r.yIncrement,    &r.xIncrement,      &r.pullupDistance, &r.piezoStepSize,
                     &r.measureInterval, &r.distance,     &r.slopeDistance,   &r.trackSetPoint, &r.trackSlope,
                     &r.trackKp};
  double v = 1.0;
  for (double* field : reals) *field = (v += 1.0);
  r.xPoint = 31;
  r.yPoint = 32;
  r.regulationInput = 5;
  r.collisionPrevention = 1;
  return r;
}

double Narrow(double value) { return static_cast<double>(static_cast<float>(value)); }

// Records of the modes whose fields share an offset with a common one:
// constant distance (byte 6), template (32 and 36) and pull up (no line
// wait), each with values that tell the two fields of a shared offset apart.
struct SharedOffsets {
  SecmScanRecord cd, plan, pull;
};

SharedOffsets SharedOffsetRecords() {
  SharedOffsets r{Distinct(15), Distinct(6), Distinct(11)};
  r.cd.xAxis = 1;
  r.cd.regulationInput = 4;
  r.plan.sfAmplitude = 0.5;
  r.plan.templateScale = 2.0;
  r.pull.lineWait = 1.0;
  r.pull.speed = 0.1;
  return r;
}

// Stores `records` one after the other into `path`; bytes a record leaves
// alone would show as 0xEE.
void WriteStored(const std::filesystem::path& path, const std::vector<SecmScanRecord>& records) {
  std::ofstream out(path, std::ios::binary);
  for (const SecmScanRecord& r : records) {
    uint8_t image[kStoredBytes_SECMScanRecord];
    std::memset(image, 0xEE, sizeof image);
    ToStored_SECMScanRecord(r, image);
    out.write(reinterpret_cast<const char*>(image), sizeof image);
  }
}

// What the Python reader written from the byte layout prints for `arguments`.
std::string ScanRecordScript(const std::string& arguments) {
  return RunCommand("python3 " + std::string(QB_SOURCE_DIR) + "/echem/tests/scan_record.py " + arguments);
}

// Decodes stored records with the Python reader written from the byte layout.
class SecmScanRecordFile : public SecmTest {
 protected:
  std::vector<Fields> Read(const std::vector<SecmScanRecord>& records) {
    const std::filesystem::path path = folder_ / "records.bin";
    WriteStored(path, records);
    return Decode(path);
  }

  static std::vector<Fields> Decode(const std::filesystem::path& path) {
    const std::string text = ScanRecordScript("'" + path.string() + "'");
    std::vector<Fields> records;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      Fields f;
      std::istringstream words(line);
      for (std::string w; words >> w;) {
        const size_t eq = w.find('=');
        if (eq != std::string::npos) f[w.substr(0, eq)] = w.substr(eq + 1);
      }
      records.push_back(f);
    }
    return records;
  }

  static double Num(const Fields& f, const std::string& name) {
    const auto it = f.find(name);
    return it == f.end() ? -999.0 : std::stod(it->second);
  }
};

// Every mode's fields land at their offsets: what the reader finds for the
// mode equals the record narrowed to 32-bit reals, and every other byte is 0.
TEST_F(SecmScanRecordFile, EachModeStoresItsOwnFields) {
  struct Case {
    uint8_t mode;
    std::vector<std::string> own;  // the mode's fields besides the common ones
  };
  const std::vector<Case> cases = {
      {0, {}},
      {1, {"stopLevel"}},
      {2, {"xSlope", "xIncrement"}},
      {4, {"xSlope", "ySlope", "lineWait", "yIncrement", "xIncrement"}},
      {6, {"xSlope", "ySlope", "templateScale", "minIncrement"}},
      {8,
       {"distance", "slopeDistance", "breakValue", "pullupDistance", "piezoStepSize", "measureInterval", "yIncrement",
        "xIncrement"}},
      {10, {}},
      {17, {"xSlope", "ySlope", "trackSetPoint", "trackSlope", "trackKp", "yIncrement", "xIncrement"}},
      {42, {}},
  };
  std::vector<SecmScanRecord> records;
  for (const Case& c : cases) records.push_back(Distinct(c.mode));
  const std::vector<Fields> read = Read(records);
  ASSERT_EQ(read.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(static_cast<int>(cases[i].mode));
    const SecmScanRecord& r = records[i];
    const Fields& f = read[i];
    const std::map<std::string, double> values = {
        {"xxOffset", r.xxOffset},           {"yyOffset", r.yyOffset},       {"zzOffset", r.zzOffset},
        {"xPosition", r.xPosition},         {"yPosition", r.yPosition},     {"zPosition", r.zPosition},
        {"speed", r.speed},                 {"xSlope", r.xSlope},           {"ySlope", r.ySlope},
        {"stopLevel", r.stopLevel},         {"lineWait", r.lineWait},       {"templateScale", r.templateScale},
        {"minIncrement", r.minIncrement},   {"sfAmplitude", r.sfAmplitude}, {"sfFrequency", r.sfFrequency},
        {"breakValue", r.breakValue},       {"yIncrement", r.yIncrement},   {"xIncrement", r.xIncrement},
        {"pullupDistance", r.pullupDistance}, {"piezoStepSize", r.piezoStepSize},
        {"measureInterval", r.measureInterval}, {"distance", r.distance}, {"slopeDistance", r.slopeDistance},
        {"trackSetPoint", r.trackSetPoint}, {"trackSlope", r.trackSlope}, {"trackKp", r.trackKp}};
    EXPECT_EQ(f.at("label"), "SCM");
    EXPECT_EQ(Num(f, "mode"), cases[i].mode);
    EXPECT_EQ(Num(f, "alternate"), 1);
    EXPECT_EQ(Num(f, "operationMode"), 3);
    EXPECT_EQ(Num(f, "xPoint"), 31);
    EXPECT_EQ(Num(f, "yPoint"), 32);
    std::vector<std::string> expected = {"xxOffset", "yyOffset",  "zzOffset", "xPosition",
                                         "yPosition", "zPosition", "speed"};
    if (cases[i].mode != 6) expected.insert(expected.end(), {"sfAmplitude", "sfFrequency"});
    expected.insert(expected.end(), cases[i].own.begin(), cases[i].own.end());
    for (const std::string& name : expected) {
      ASSERT_TRUE(f.count(name)) << name;
      EXPECT_EQ(Num(f, name), Narrow(values.at(name))) << name;
    }
    EXPECT_EQ(Num(f, "unusedZero"), 1);
  }
}

// Where a mode's field shares an offset with a common one, the mode's field
// is stored; a field the mode does not name is not; a real without an exact
// 32-bit form is stored as its nearest 32-bit value.
TEST_F(SecmScanRecordFile, SharedOffsetsHoldTheModesField) {
  const auto [cd, plan, pull] = SharedOffsetRecords();
  const std::vector<Fields> read = Read({cd, plan, pull});
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(Num(read[0], "regulationInput"), 4);
  EXPECT_EQ(Num(read[1], "templateScale"), 2.0);
  EXPECT_EQ(read[2].count("lineWait"), 0u);
  EXPECT_EQ(Num(read[2], "unusedZero"), 1);
  EXPECT_EQ(Num(read[2], "speed"), static_cast<double>(0.1f));
}

// Every stored sweep's series gets the record of where the probe stands:
// without a scan running it is a reset record (mode 0, X axis 1, regulation
// input 4) with the origins along each axis's direction and the position.
TEST_F(SecmScanRecordFile, TheSeriesGetsWhereTheProbeStands) {
  InitAllModules_SECMProcs();
  HW_SECMGlobal.direction[0] = 1;
  HW_SECMGlobal.direction[1] = -1;
  HW_SECMGlobal.direction[2] = 1;
  xxpos_offset_SECMGlobal = 100.0;
  yypos_offset_SECMGlobal = 200.0;
  zzpos_offset_SECMGlobal = -50.0;
  motor_xxpos_SECMGlobal = 1000.0;
  motor_xpos_SECMGlobal = 10.0;
  motor_x_drift_comp_SECMGlobal = 0.5;
  motor_yypos_SECMGlobal = 2000.0;
  motor_ypos_SECMGlobal = -20.0;
  motor_y_drift_comp_SECMGlobal = 1.5;
  motor_zzpos_SECMGlobal = 300.0;
  motor_zpos_SECMGlobal = 4.0;
  motor_z_drift_comp_SECMGlobal = 99.0;  // Z has no drift compensation in the record
  PulsedSeries series{};
  std::memset(series.scan.bytes, 0xEE, sizeof series.scan.bytes);
  GetSeriesParam_SECMProcs(series);
  const std::filesystem::path path = folder_ / "series.bin";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(series.scan.bytes), 96);
  const std::vector<Fields> read = Decode(path);
  ASSERT_EQ(read.size(), 1u);
  const Fields& f = read[0];
  EXPECT_EQ(f.at("label"), "SCM");
  EXPECT_EQ(Num(f, "mode"), 0);
  EXPECT_EQ(Num(f, "xAxis"), 1);
  EXPECT_EQ(Num(f, "xxOffset"), Narrow(-100e-6));
  EXPECT_EQ(Num(f, "yyOffset"), Narrow(200e-6));
  EXPECT_EQ(Num(f, "zzOffset"), Narrow(50e-6));
  EXPECT_EQ(Num(f, "xPosition"), Narrow(1010.5e-6));
  EXPECT_EQ(Num(f, "yPosition"), Narrow(1981.5e-6));
  EXPECT_EQ(Num(f, "zPosition"), Narrow(304e-6));
  EXPECT_EQ(Num(f, "speed"), 0.0);
  EXPECT_EQ(Num(f, "unusedZero"), 1);
  EXPECT_EQ(ScanParams_SECMProcs.regulationInput, 4);
}

// An installed scan control fills the record itself.
TEST_F(SecmScanRecordFile, AnInstalledScanControlFillsTheRecord) {
  InitAllModules_SECMProcs();
  ScanHooks_SECMProcs hooks;
  hooks.storeParams = [](SecmScanRecord& r) { r = Distinct(4); };
  InstallScanHooks_SECMProcs(hooks);
  PulsedSeries series{};
  GetSeriesParam_SECMProcs(series);
  InstallScanHooks_SECMProcs({});
  EXPECT_EQ(series.scan.bytes[5], 4);
  float lineWait = 0.0f;
  std::memcpy(&lineWait, series.scan.bytes + 40, 4);
  EXPECT_EQ(lineWait, static_cast<float>(Distinct(4).lineWait));
}

// Reading a stored record: the common fields, then those its mode names; a
// shared offset fills both of its fields; what the mode does not name reads 0.
TEST(SecmScanRecordRead, ModesReadTheirOwnFields) {
  struct Case {
    const char* what;
    SecmScanRecord record;
    void (*check)(const SecmScanRecord& read, const uint8_t* image);
  };
  const auto [cd, plan, pull] = SharedOffsetRecords();
  SecmScanRecord unused = Distinct(9);
  SecmScanRecord unknown = Distinct(42);
  const Case cases[] = {
      {"constant distance: byte 6 is the regulation input", cd,
       [](const SecmScanRecord& r, const uint8_t* image) {
         EXPECT_EQ(image[6], 4);
         EXPECT_EQ(r.xAxis, 4);
         EXPECT_EQ(r.regulationInput, 4);
         EXPECT_EQ(r.distance, Narrow(Distinct(15).distance));
         EXPECT_EQ(r.collisionPrevention, 0);
       }},
      {"template: 32 and 36 fill both pairs", plan,
       [](const SecmScanRecord& r, const uint8_t*) {
         EXPECT_EQ(r.sfAmplitude, 2.0);
         EXPECT_EQ(r.templateScale, 2.0);
         EXPECT_EQ(r.minIncrement, r.sfFrequency);
         EXPECT_EQ(r.xIncrement, 0.0);
       }},
      {"pull up: no line wait, speed narrowed", pull,
       [](const SecmScanRecord& r, const uint8_t*) {
         EXPECT_EQ(r.lineWait, 0.0);
         EXPECT_EQ(r.speed, static_cast<double>(0.1f));
         EXPECT_EQ(r.xPoint, 31);
       }},
      {"code 9: common fields only", unused,
       [](const SecmScanRecord& r, const uint8_t*) {
         EXPECT_EQ(r.xSlope, 0.0);
         EXPECT_EQ(r.xIncrement, 0.0);
         EXPECT_EQ(r.xPosition, Narrow(Distinct(9).xPosition));
         EXPECT_EQ(r.xAxis, 2);
       }},
      {"code 42: common fields only", unknown,
       [](const SecmScanRecord& r, const uint8_t*) {
         EXPECT_EQ(r.mode, 42);
         EXPECT_EQ(r.yIncrement, 0.0);
         EXPECT_EQ(r.sfFrequency, Narrow(Distinct(42).sfFrequency));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t image[kStoredBytes_SECMScanRecord];
    ToStored_SECMScanRecord(c.record, image);
    for (int32_t at = 81; at < kStoredBytes_SECMScanRecord; ++at) EXPECT_EQ(image[at], 0) << at;
    SecmScanRecord read;
    std::memset(&read, 0xEE, sizeof read);
    FromStored_SECMScanRecord(image, read, false);
    EXPECT_EQ(std::memcmp(read.label, "SCM", 4), 0);
    EXPECT_EQ(read.mode, c.record.mode);
    EXPECT_EQ(read.stopLevel, 0.0);
    EXPECT_EQ(read.trackKp, 0.0);
    c.check(read, image);
  }
}

// A series record carries the block through the installed codec: a file
// that holds something at an offset its mode does not name reads as 0 there
// (the plain block kept it and wrote it out again), and a big-endian image
// the reader writes from the layout reads as the little-endian one.
class SecmScanBlockCodec : public SecmScanRecordFile {
 protected:
  void SetUp() override {
    SecmScanRecordFile::SetUp();
    InitModule_PulsedFile();
    saved_ = NeighbourCodecs_PulsedFileHooks();
    NeighbourCodecs_PulsedFile codecs = saved_;
    codecs.fileToScan = FileToScan_SECMScanRecord;
    codecs.scanToFile = ScanToFile_SECMScanRecord;
    InstallNeighbourCodecs_PulsedFile(codecs);
  }
  void TearDown() override {
    InstallNeighbourCodecs_PulsedFile(saved_);
    SecmScanRecordFile::TearDown();
  }
  NeighbourCodecs_PulsedFile saved_{};
};

TEST_F(SecmScanBlockCodec, StoredSeriesKeepOnlyTheModesFields) {
  const uint8_t modes[] = {2, 4, 7, 11};
  std::vector<uint8_t> file;
  for (uint8_t mode : modes) {
    PulsedSeries series{};
    ToStored_SECMScanRecord(Distinct(mode), series.scan.bytes);
    void* image = nullptr;
    ASSERT_TRUE(RamToFile_PulsedFile(&series, 2, image));
    uint8_t* bytes = static_cast<uint8_t*>(image);
    // Junk where no mode of these four keeps anything, and at 80 for all
    // but the constant-distance one.
    bytes[1312 + 90] = 0x5A;
    if (mode != 7) bytes[1312 + 80] = 0x5A;
    // The tree reads a record in place: its room holds the memory form.
    std::vector<uint8_t> copy(std::max<size_t>(sizeof(PulsedSeries), 1728));
    std::memcpy(copy.data(), bytes, 1728);
    PulsedSeries read{};
    ASSERT_TRUE(FileToRam_PulsedFile(copy.data(), 2, 1728, false));
    std::memcpy(&read, copy.data(), sizeof read);
    EXPECT_EQ(read.scan.bytes[90], 0) << int(mode);
    EXPECT_EQ(read.scan.bytes[80], mode == 7 ? 1 : 0) << int(mode);
    ASSERT_TRUE(RamToFile_PulsedFile(&read, 2, image));
    file.insert(file.end(), static_cast<uint8_t*>(image), static_cast<uint8_t*>(image) + 1728);
  }
  const std::filesystem::path path = folder_ / "series.bin";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                              static_cast<std::streamsize>(file.size()));
  const std::string text = ScanRecordScript("series '" + path.string() + "'");
  std::istringstream lines(text);
  int32_t n = 0;
  for (std::string line; std::getline(lines, line); ++n) {
    SCOPED_TRACE(line);
    ASSERT_LT(n, 4);
    EXPECT_NE(line.find(" mode=" + std::to_string(modes[n]) + " "), std::string::npos);
    EXPECT_NE(line.find("unusedZero=1"), std::string::npos);
    std::ostringstream speed;
    speed << "speed=" << Narrow(Distinct(modes[n]).speed);
    EXPECT_NE(line.find(speed.str()), std::string::npos);
  }
  EXPECT_EQ(n, 4);
}

// The analysis reads a series' matrix point from its block; a block of a
// series that no scan made names none.
TEST(SecmScanRecordRead, MatrixIndicesOfABlock) {
  SecmScanBlock block{};
  uint16_t x = 9, y = 9;
  EXPECT_FALSE(MatrixIndices_SECMScanRecord(block, x, y));
  SecmScanRecord r = Distinct(5);
  ToStored_SECMScanRecord(r, block.bytes);
  ASSERT_TRUE(MatrixIndices_SECMScanRecord(block, x, y));
  EXPECT_EQ(x, 31);
  EXPECT_EQ(y, 32);
}

// The Parameters window's scan pane shows a stored series' record with the
// fields of its mode; a series that no scan made has no pane.
TEST(SecmScanRecordRead, ThePaneShowsAStoredSeriesRecord) {
  PulsedSeries series{};
  ScanParams_ShowPulsed shown;
  EXPECT_FALSE(ScanParameters_SECMProcs(&series, shown));
  ToStored_SECMScanRecord(Distinct(8), series.scan.bytes);
  ASSERT_TRUE(ScanParameters_SECMProcs(&series, shown));
  EXPECT_EQ(shown.scanMode, 8);
  EXPECT_EQ(shown.regulationInput, 5);
  EXPECT_EQ(shown.scanAxis, 5);  // byte 6 is the regulation input in this mode
  EXPECT_TRUE(shown.collisionPrevention);
  EXPECT_EQ(shown.cdDistance, Narrow(Distinct(8).distance));
  EXPECT_EQ(shown.xStart, Narrow(Distinct(8).xPosition));
  EXPECT_EQ(shown.matrixYIndex, 32);
  EXPECT_EQ(shown.lineWait, 0.0);
}

TEST_F(SecmScanBlockCodec, ABigEndianImageReadsAsTheLittleEndianOne) {
  const uint8_t modes[] = {1, 2, 5, 6, 8, 13, 17};
  const std::filesystem::path little = folder_ / "little.bin", big = folder_ / "big.bin";
  std::vector<SecmScanRecord> records;
  for (uint8_t mode : modes) records.push_back(Distinct(mode));
  WriteStored(little, records);
  ScanRecordScript("bigendian '" + little.string() + "' '" + big.string() + "'");
  std::ifstream in(big, std::ios::binary);
  for (uint8_t mode : modes) {
    SCOPED_TRACE(static_cast<int>(mode));
    uint8_t image[kStoredBytes_SECMScanRecord] = {};
    ASSERT_TRUE(in.read(reinterpret_cast<char*>(image), sizeof image));
    SecmScanBlock fromBig{}, fromLittle{};
    FileToScan_SECMScanRecord(image, fromBig, true);
    EXPECT_EQ(std::memcmp(image, "SCM", 4), 0);
    uint8_t plain[kStoredBytes_SECMScanRecord];
    ToStored_SECMScanRecord(Distinct(mode), plain);
    FileToScan_SECMScanRecord(plain, fromLittle, false);
    EXPECT_EQ(std::memcmp(fromBig.bytes, fromLittle.bytes, sizeof plain), 0);
    EXPECT_EQ(std::memcmp(fromLittle.bytes, plain, sizeof plain), 0);
  }
}

}  // namespace
