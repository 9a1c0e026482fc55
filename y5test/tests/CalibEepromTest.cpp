// "Calibrate" of a whole emulated rack of two boards whose calibration the
// rack's EEPROM holds: the scale records and C-fast tables the run stores
// there, read back by the independent blocks' script from the EEPROM image
// alone, are field by field what the calibration found for each board.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "amptest/TestBase.h"
#include "base/IOBase.h"
#include "base/TermIO.h"
#include "hardware/EmuClock.h"
#include "hardware/JvtEmu.h"
#include "interface/ADMeasure.h"
#include "interface/JVT.h"
#include "interface/JVTState.h"
#include "platform/Desktop.h"
#include "platform/Responder.h"
#include "shell/DialogUtils.h"
#include "shell/Graphics.h"
#include "y5/Y5Hooks.h"
#include "y5/Y5Init.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Scale.h"
#include "y5/Y5ScaleFiles.h"
#include "y5/Y5Types.h"
#include "y5/tests/Y5BlocksScript.h"
#include "y5/tests/Y5Fixture.h"
#include "y5test/Y5AutoCal.h"
#include "y5test/Y5CalibMenu.h"
#include "y5test/Y5MakeAuto.h"
#include "y5test/Y5TestGraphics.h"
#include "y5test/Y5Tester.h"
#include "y5test/tests/SectionFixture.h"
#include "y5test/tests/HeadlessDialogs.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kBoards = 2;

// What the calibration found for each board, kept as its steps end.
struct Found {
  Y5Scale scale;
  Y5CFastTable cfast = {};
  bool calibrated = false, tabled = false;
};
std::array<Found, kBoards> found;

int32_t device = -1;

// The bench cables the I-monitor output of the board being calibrated to
// the interface input the driver reads it on.
bool CableImon() {
  return AttachYmp5ModelImon_JvtEmu(device, FrameworkInput_JVT(State_Y5Types.ImonAdc));
}

// Whether the start read each board's serial number; a board that names
// none keeps that of the record its calibration replaces.
constexpr std::array<bool, kBoards> kNamed = {true, false};

// The board's scale calibration without its HF part, which alone would
// take twice the rest of the run under the sanitizers; the HF settings the
// record then holds are stored and compared like every other field.
bool CalibrateAndKeep() {
  if (!CableImon()) return false;
  char serial[sizeof SerialNumber_Y5Base];
  std::memcpy(serial, SerialNumber_Y5Base, sizeof serial);
  if (!kNamed.at(State_Y5Types.ActiveBoard)) SerialNumber_Y5Base[0] = 0;
  const bool ok = CalibAll_NoVrefX2_Y5AutoCal(nullptr);
  std::memcpy(SerialNumber_Y5Base, serial, sizeof serial);
  Found& f = found.at(State_Y5Types.ActiveBoard);
  f.scale = Scale_Y5Scale;
  f.calibrated = ok;
  return ok;
}

uint8_t TableAndKeep(bool verbose) {
  const uint8_t result = MakeCFastTable_Y5MakeAuto(verbose);
  Found& f = found.at(State_Y5Types.ActiveBoard);
  std::memcpy(f.cfast, CFastTable_Y5Auto, sizeof f.cfast);
  f.tabled = result == 0;
  return result;
}

// The bench: the 10 MOhm resistor the run asks for is plugged onto the
// board it names.
bool Plug10MOhm() {
  return PlugYmp5ModelCircuit_JvtEmu(device, State_Y5Types.ActiveBoard, ModelCircuitEmu::R10M,
                                     FrameworkInput_JVT(State_Y5Types.ImonAdc));
}

class CalibEeprom : public y5test::Y5Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(y5test::OpenHeadlessDialogs());
    Y5Test::SetUp();
    y5test::Output().clear();
    NotebookHooks_TermIO hooks{};
    hooks.write = [](StrRef text) { y5test::Output() += text.view(); };
    InstallNotebookHooks_TermIO(hooks);
    InitModule_TermIO();
    TestWriteMode_ADMeasure = 1;
    // A KYV3200 with a rack of two YMP16 boards and the rack's EEPROM on
    // the amplifier port's lines.
    ASSERT_TRUE(Init(InterfaceType::Kyv3200));
    device = device_;
    ASSERT_TRUE(AttachCommandPort_JvtEmu(device_, FrameworkOutput_JVT(9)));
    const int32_t dacs[4] = {FrameworkOutput_JVT(3), FrameworkOutput_JVT(2), FrameworkOutput_JVT(1),
                             FrameworkOutput_JVT(0)};
    ASSERT_TRUE(AttachYmp5Rack_JvtEmu(device_, kBoards, true, FrameworkInput_JVT(7), dacs));
    JvtEmuLines lines;
    lines.outPort = FrameworkOutput_JVT(9);
    lines.inPort = FrameworkInput_JVT(17);
    ASSERT_TRUE(AttachYmp5Eeprom_JvtEmu(device_, Ymp5EepromEmu::Large, lines));
    // Stocked as the program stocks an emulated rack: the version page and
    // each board's default record and empty table.
    StockEmulatedBoards_Y5Hooks();
    InitAllModules_Y5Init();
    ASSERT_TRUE(InitInterface_Y5Init(3, 2));
    amplKind = AmplKind_Y5Base;
    AmplKind_Y5Base = 3;
    FirstRackBoards_Y5Base = Y5Boards_Y5Base = kBoards;
    IsYmp5N_Y5Base = true;
    BoardVersion_Y5Base = 'S';
    // The serial number the start reads from the rack's version page.
    std::snprintf(SerialNumber_Y5Base, sizeof SerialNumber_Y5Base, "EMU001");
    version = HardwareVersion_Y5Base;
    // No extended stimulus range: the shortest run that makes the tables.
    HardwareVersion_Y5Base &= static_cast<uint16_t>(~(1 << 14));
    CopyY5BaseFields_Y5Panel();
    FillAdcAndDac_Y5Panel(State_Y5Types);
    ASSERT_TRUE(AttachYmp5Model_JvtEmu(device_, 7, FrameworkOutput_JVT(std::abs(State_Y5Types.TestDac))));
    ASSERT_TRUE(SetYmp5ProbeCurrents_JvtEmu(device_, Ymp5ProbeCurrentsEmu::On));
    SetMode_EmuClock(EmuClockMode::Stepped, 1'000'000);
    InitAllModules_Y5Tester();
    InitHardware_Y5Set();
    InitModule_TestBase();
    InitModule_Y5TestGraphics();
    Pausing_TestBase = false;
    InitModule_Y5AutoCal();
    InitModule_Y5CalibMenu();
    // Each board's calibration lives in the rack's EEPROM.
    for (int32_t board = kBoards - 1; board >= 0; --board) {
      SetY5Board_Y5Panel(board);
      State_Y5Types.EEPROMKind = 2;
    }
    ScaleFromDisk_Y5Base = false;
    folder = fs::path(testing::TempDir()) / ("qb_calibeeprom_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::snprintf(ScaleFileName_Y5Init, sizeof ScaleFileName_Y5Init, "%s/SCALE", folder.c_str());
    std::snprintf(CFastFileName_Y5Init, sizeof CFastFileName_Y5Init, "%s/CFAST", folder.c_str());
    // The nominal limits beside the run's files.
    const fs::path limits = folder / "Selftest_1x0.YMP";
    ASSERT_EQ(std::system(("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/y5test/tests/selftest_nominal.py '" +
                           limits.string() + "'")
                              .c_str()),
              0);
    std::snprintf(RangesName_Y5CalibMenu, sizeof RangesName_Y5CalibMenu, "%s", limits.c_str());
    found = {};
    CalibrationSteps_Y5CalibMenu steps{};
    steps.scale = CalibrateAndKeep;
    steps.cfastTable = TableAndKeep;
    steps.request10MOhm = Plug10MOhm;
    InstallCalibrationSteps_Y5CalibMenu(steps);
  }
  void TearDown() override {
    InstallCalibrationSteps_Y5CalibMenu({});
    // The run keeps its temporary record's name from one run to the next;
    // the write-access probe of a run to disk forgets ours, whose folder
    // goes now.
    ScaleFromDisk_Y5Base = true;
    ScaleIsWritable_Y5CalibMenu();
    ScaleFromDisk_Y5Base = false;
    InstallNotebookHooks_TermIO({});
    TestWriteMode_ADMeasure = 0;
    HardwareVersion_Y5Base = version;
    IsYmp5N_Y5Base = false;
    SerialNumber_Y5Base[0] = 0;
    FirstRackBoards_Y5Base = Y5Boards_Y5Base = 1;
    ScaleFileName_Y5Init[0] = CFastFileName_Y5Init[0] = 0;
    RangesName_Y5CalibMenu[0] = ReportFolder_Y5CalibMenu[0] = 0;
    AmplKind_Y5Base = amplKind;
    // The run's start may leave the current folder in the test's folder,
    // which goes now.
    SetDirectory_IOBase(StrRef(fs::temp_directory_path().c_str()));
    fs::remove_all(folder);
    Y5Test::TearDown();
    Close_Desktop();
    Reset_Responder();
    device = -1;
  }

  // The EEPROM as the rack holds it, read by the blocks' script.
  std::map<std::string, std::string> EepromFields() {
    const std::vector<uint8_t> memory = EepromMemory_JvtEmu(device_, JvtEmuEeprom::SpiPage);
    const fs::path image = folder / "eeprom.bin";
    std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(memory.data()),
                                                 static_cast<std::streamsize>(memory.size()));
    return y5test::BlocksFields("eeprom", image.string());
  }

  fs::path folder;
  uint16_t version = 0;
  uint8_t amplKind = 0;
};

// The stored value every field of a record must read back as, by the
// script's name: integers and texts as they are, reals as their 32-bit
// rounding.
class Expected {
 public:
  void Real(const std::string& name, double value) {
    values_[name] = static_cast<double>(static_cast<float>(value));
  }
  void Int(const std::string& name, int64_t value) { values_[name] = static_cast<double>(value); }
  void Text(const std::string& name, const char* text, std::size_t size) {
    texts_[name] = std::string(text, strnlen(text, size));
  }
  template <typename T>
  void Reals(const std::string& name, const T& values) {
    for (std::size_t i = 0; i < std::size(values); ++i) Real(name + "." + std::to_string(i), values[i]);
  }
  template <typename T>
  void Ints(const std::string& name, const T& values) {
    for (std::size_t i = 0; i < std::size(values); ++i) Int(name + "." + std::to_string(i), values[i]);
  }
  template <typename Lin, std::size_t N>
  void Table(const std::string& name, const Lin& t, const char* values, const double (&perSegment)[N]) {
    Int(name + ".Last", t.Last);
    Int(name + ".Index", t.Index);
    Ints(name + ".Switches", t.Switches);
    Real(name + ".Max", t.Max);
    Real(name + ".Min", t.Min);
    Reals(name + "." + values, perSegment);
    Int(name + ".DacValue", t.DacValue);
    Int(name + ".SwitchValue", t.SwitchValue);
  }

  // Every expected field against the script's `fields` under `prefix`;
  // the names compared.
  std::set<std::string> Check(const std::map<std::string, std::string>& fields, const std::string& prefix) const {
    std::set<std::string> seen;
    for (const auto& [name, value] : values_) {
      seen.insert(name);
      const auto at = fields.find(prefix + name);
      if (at == fields.end()) {
        ADD_FAILURE() << prefix << name << " not read back";
        continue;
      }
      EXPECT_EQ(std::stod(at->second), value) << prefix << name;
    }
    for (const auto& [name, text] : texts_) {
      seen.insert(name);
      const auto at = fields.find(prefix + name);
      if (at == fields.end()) {
        ADD_FAILURE() << prefix << name << " not read back";
        continue;
      }
      EXPECT_EQ(at->second, text) << prefix << name;
    }
    return seen;
  }

 private:
  std::map<std::string, double> values_;
  std::map<std::string, std::string> texts_;
};

Expected FromRecord(const Y5Scale& s) {
  Expected e;
  e.Text("Tag", s.Tag, sizeof s.Tag);
  e.Text("dateBytes", s.CalibDate, sizeof s.CalibDate);
  for (int32_t r = 0; r < 3; ++r) {
    const Y5ScaleRange& g = s.Range[r];
    const std::string n = "Range." + std::to_string(r) + ".";
    const std::pair<const char*, uint16_t> words[] = {
        {"RangeSwitches", g.RangeSwitches}, {"ProbeResistor", g.ProbeResistor}, {"ProbeOffsetDac", g.ProbeOffsetDac},
        {"TFastDac1", g.TFastDac1},         {"TFastDac2", g.TFastDac2},         {"TSlowDac1", g.TSlowDac1},
        {"TSlowDac2", g.TSlowDac2},         {"HFCompSwitches", g.HFCompSwitches}, {"HFCompDac", g.HFCompDac},
        {"GainTrimDac", g.GainTrimDac}};
    for (const auto& [name, word] : words) e.Int(n + name, word);
    e.Real(n + "RangeGain", g.RangeGain);
  }
  e.Reals("InjectionCap", s.InjectionCap);
  e.Reals("CSlowRangeCap", s.CSlowRangeCap);
  e.Reals("CCRangeStimScale", s.CCRangeStimScale);
  for (int32_t v = 0; v < 2; ++v) {
    const std::string n = "F2Var" + std::to_string(v) + ".";
    e.Int(n + "Flag", s.F2Var[v].Flag);
    e.Real(n + "k1", s.F2Var[v].kSection1);
    e.Real(n + "k2", s.F2Var[v].kSection2);
  }
  e.Reals("CFastTaus", s.CFastTaus);
  const std::pair<const char*, double> reals[] = {
      {"kCFastAmp", s.kCFastAmp},   {"kCSlow", s.kCSlow},       {"kGSeries", s.kGSeries},
      {"kRs", s.kRs},               {"kRsFraction", s.kRsFraction}, {"kGLeak", s.kGLeak},
      {"kStimScale", s.kStimScale}, {"bStimScale", s.bStimScale}, {"kVpOffset", s.kVpOffset},
      {"bVpOffset", s.bVpOffset},   {"StimDacGain", s.StimDacGain}, {"MuxAmpOffset", s.MuxAmpOffset},
      {"MuxAmpGain", s.MuxAmpGain}, {"VmonGain", s.VmonGain},   {"VmonOffset", s.VmonOffset}};
  for (const auto& [name, value] : reals) e.Real(name, value);
  e.Int("F2OffsetDacImon", s.F2OffsetDacImon);
  e.Int("F2OffsetDacVmon", s.F2OffsetDacVmon);
  e.Table("CSlowLin", s.CSlowLin, "Add", s.CSlowLin.Add);
  e.Table("GSeriesLin", s.GSeriesLin, "Factor", s.GSeriesLin.Factor);
  e.Table("CFast1Lin", s.CFast1Lin, "Add", s.CFast1Lin.Add);
  e.Table("CFast2Lin", s.CFast2Lin, "Add", s.CFast2Lin.Add);
  e.Table("RsCompLin", s.RsCompLin, "Factor", s.RsCompLin.Factor);
  e.Table("GLeakLin", s.GLeakLin, "Factor", s.GLeakLin.Factor);
  e.Table("ReserveLin", s.ReserveLin, "Factor", s.ReserveLin.Factor);
  e.Int("VCStimDacOffset", s.VCStimDacOffset);
  e.Ints("CCStimDacOffset", s.CCStimDacOffset);
  e.Int("MuxAdcOffset", s.MuxAdcOffset);
  e.Text("BoardVersion", &s.BoardVersion, 1);
  e.Int("CalibAdBoard", s.CalibAdBoard);
  e.Text("SerialNumber", s.SerialNumber, 6);
  e.Reals("ExternalGainFactors", s.ExternalGainFactors);
  e.Ints("CCOffsetDac", s.CCOffsetDac);
  e.Reals("ExternalZeroOffsets", s.ExternalZeroOffsets);
  e.Reals("F1Bandwidths", s.F1Bandwidths);
  e.Int("F2CalibKind", s.F2CalibKind);
  e.Int("VrefX2Calibrated", s.VrefX2Calibrated);
  e.Int("RefGainTrimDac", s.RefGainTrimDac);
  return e;
}

// The whole rack calibrated with the tests on: each board's record and
// C-fast table in the EEPROM, as the script reads them, hold what that
// board's calibration found: every field of the record (integers and texts
// exactly, reals at their stored 32-bit rounding) and every value of the
// table exactly. Every field the script reads of a record is one compared.
// Each record names the board it calibrated as the stocked one did: by the
// board's own serial number or, where it has none, the replaced record's.
TEST_F(CalibEeprom, TheStoredRecordsAndTablesAreWhatEachBoardsCalibrationFound) {
  ASSERT_TRUE(DoAutoCalibration_Y5CalibMenu(true)) << y5test::Output();
  const std::map<std::string, std::string> fields = EepromFields();
  ASSERT_FALSE(fields.empty());
  // The script's short names for fields it also lists in full.
  const std::set<std::string> aliases = {"CSlowLin.Add3", "GSeriesLin.Switches0", "GSeriesLin.Factor2",
                                         "RsCompLin.Factor1"};
  for (int32_t board = 0; board < kBoards; ++board) {
    SCOPED_TRACE(board);
    const Found& f = found[board];
    ASSERT_TRUE(f.calibrated && f.tabled) << y5test::Output();
    const std::string scale = "scale" + std::to_string(board) + ".", cfast = "cfast" + std::to_string(board) + ".";
    EXPECT_EQ(fields.at(scale + "sumMatches"), "1");
    EXPECT_EQ(fields.at(scale + "tailZero"), "1");
    EXPECT_EQ(fields.at(scale + "SerialNumber"), "EMU001");
    EXPECT_EQ(fields.at(scale + "BoardVersion"), "S");
    const std::set<std::string> compared = FromRecord(f.scale).Check(fields, scale);
    for (const auto& [name, value] : fields) {
      if (name.rfind(scale, 0) != 0) continue;
      const std::string field = name.substr(scale.size());
      if (field == "sumMatches" || field == "tailZero" || aliases.count(field) != 0) continue;
      EXPECT_EQ(compared.count(field), 1U) << name << " is stored but not compared";
    }
    EXPECT_EQ(fields.at(cfast + "sumMatches"), "1");
    ASSERT_EQ(fields.at(cfast + "count"), std::to_string(kCFastValues_Y5Scale));
    int32_t differ = 0;
    for (int32_t i = 0; i < kCFastValues_Y5Scale; ++i) {
      const auto at = fields.find(cfast + "value." + std::to_string(i));
      ASSERT_NE(at, fields.end()) << i;
      if (std::stod(at->second) != static_cast<double>(f.cfast[i])) {
        if (++differ <= 5) ADD_FAILURE() << cfast << "value." << i << ": " << at->second << " != " << f.cfast[i];
      }
    }
    EXPECT_EQ(differ, 0);
  }
  // The boards' constants are their own: a record stored for the wrong
  // board would not pass.
  EXPECT_NE(found[0].scale.kCFastAmp, found[1].scale.kCFastAmp);
  EXPECT_NE(found[0].cfast[1 + 2 * 256 + 16 * 4], found[1].cfast[1 + 2 * 256 + 16 * 4]);
}

}  // namespace
