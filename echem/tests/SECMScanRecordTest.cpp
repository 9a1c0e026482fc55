#include "echem/SECMGlobal.h"
#include "echem/SECMHardware.h"
#include "echem/SECMProcs.h"
#include "echem/SECMScanRecord.h"
#include "echem/tests/SecmFixture.h"
#include "platform/tests/RunCommand.h"
#include "tree/Pulsed.h"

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

// Decodes stored records with the Python reader written from the byte layout.
class SecmScanRecordFile : public SecmTest {
 protected:
  std::vector<Fields> Read(const std::vector<SecmScanRecord>& records) {
    const std::filesystem::path path = folder_ / "records.bin";
    {
      std::ofstream out(path, std::ios::binary);
      for (const SecmScanRecord& r : records) {
        uint8_t image[kStoredBytes_SECMScanRecord];
        std::memset(image, 0xEE, sizeof image);
        ToStored_SECMScanRecord(r, image);
        out.write(reinterpret_cast<const char*>(image), sizeof image);
      }
    }
    return Decode(path);
  }

  static std::vector<Fields> Decode(const std::filesystem::path& path) {
    const std::string text =
        RunCommand("python3 " + std::string(QB_SOURCE_DIR) + "/echem/tests/scan_record.py '" + path.string() + "'");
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
  SecmScanRecord cd = Distinct(15);
  cd.xAxis = 1;
  cd.regulationInput = 4;
  SecmScanRecord plan = Distinct(6);
  plan.sfAmplitude = 0.5;
  plan.templateScale = 2.0;
  SecmScanRecord pull = Distinct(11);
  pull.lineWait = 1.0;
  pull.speed = 0.1;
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

}  // namespace
