// The automatic calibration on an emulated Kelo40 whose model cell the
// emulated bench switches as the calibration's instructions are answered
// (the answers are the alerts' defaults): the record it finds against the
// emulator's hidden truth, written to the EEPROM by the menu and read back
// by the independent block script; failed steps named and kept out of the
// EEPROM.
#include "kelo/KeAutoCalib.h"
#include "kelo/KeCalibSteps.h"
#include "kelo/KeHooks.h"
#include "kelo/KeMenu.h"
#include "kelo/KePanel.h"
#include "kelo/KeProtocol.h"
#include "kelo/KeScale.h"
#include "kelo/KeSet.h"
#include "kelo/KeTest.h"
#include "kelo/KeTypes.h"
#include "kelo/tests/KeBlocksSupport.h"
#include "kelo/tests/KeEmulatedFixture.h"
#include "kelo/tests/KeLimitsSupport.h"

#include "base/TermIO.h"
#include "hardware/Kelo40EmuStock.h"
#include "hardware/Kyv44UnitEmu.h"
#include "interface/ADMeasure.h"
#include "interface/EmulatedBench.h"
#include "platform/Responder.h"
#include "shell/Alert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string calibNotebook;
// The model cell's switches after each answered alert.
std::vector<Kelo40EmuCellSwitch> switches;
int32_t benchUnit = -1;

void AnsweredAtBench(StrRef message, StrRef button) {
  Answered_EmulatedBench(message, button);
  switches.push_back(Kelo40_Kyv44UnitEmu(benchUnit).cellSwitch);
}

class KeAutoCalibTest : public kelotest::KeEmulatedFixture {
 protected:
  void SetUp() override {
    KeEmulatedFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(AttachAmplifier(11));
    benchUnit = unit_;
    switches.clear();
    InstallAnsweredProc_Alert(AnsweredAtBench);
    Reset_Responder();
    calibNotebook.clear();
    NotebookHooks_TermIO hooks{};
    hooks.startLine = [] { calibNotebook += '\n'; };
    hooks.write = [](StrRef text) { calibNotebook += std::string(text.view()); };
    hooks.highlight = [](bool) {};
    hooks.eraseDisplay = [] {};
    hooks.forceUpdate = [] {};
    InstallNotebookHooks_TermIO(hooks);
    TestWriteMode_ADMeasure = 1;
  }
  void TearDown() override {
    DontTestIcelFilter_KePanel = false;
    TestWriteMode_ADMeasure = 0;
    InstallNotebookHooks_TermIO({});
    InstallAnsweredProc_Alert(nullptr);
    Reset_Responder();
    KeEmulatedFixture::TearDown();
  }
  // An amplifier as it leaves assembly (every part the calibration finds
  // lies off the stocked record's value) with the model cell's electrodes,
  // started from the stocked EEPROM.
  void AttachAmplifier(uint32_t seed) {
    ASSERT_TRUE(AttachKelo40_Kyv44UnitEmu(unit_, Kyv44UnitEmuPort::Amplifier, seed, Kelo40EmuParts::Scattered));
    InitAllModules_KeInit();
    StartOnTheSelfTestCell();
  }
  // "Calibrate Kelo40" with the alerts' default answers, the record found
  // against the circuit's truth and the EEPROM's pages read back.
  void CalibrateAndCheck();
  bool Alerted(const std::string& text) const {
    for (const ModalQuestion& q : Asked_Responder()) {
      if (std::find(q.texts.begin(), q.texts.end(), text) != q.texts.end()) return true;
    }
    return false;
  }
  std::vector<uint8_t> ScalePages() const {
    const std::vector<uint8_t> memory = EepromMemory_Kyv44UnitEmu(unit_, Kyv44UnitEmuEeprom::SpiPage);
    return {memory.begin() + 1024, memory.begin() + 1024 + 1536};
  }
};

// The -3 dB frequency of the cell-current filter at the frequency value the
// measurement sets on section 1, with its section 2 and quality values.
double IcelFilterMinus3dB(const Kelo40EmuTruth& t, int32_t units, bool highRange) {
  Kelo40EmuFilterDacs dacs;
  dacs.section1 = units;
  dacs.section2 = IcelFilterSection1ToSection2Units_KeSet(units);
  dacs.quality1 = 152;
  dacs.quality2 = 100;
  return IcelFilterMinus3dB_Kelo40Emu(t, dacs, highRange);
}

struct Truth {
  std::string field;
  double found;
  double truth;
  double tolerance;  // absolute
  // Left at its nominal value by the calibration, so no record can miss it:
  // the error amplifier's gain and offset (uncalibrated by decision) and the
  // test DAC's gain, measured on the multiplexer's transfer's own path.
  bool nominal = false;
};

// The calibration record's fields against the values the emulated circuit
// really has. Gains and slopes within 1 %, offsets within 0.5 mV, DAC
// offsets and intercepts within half a unit, the stimulus filters' DAC
// values within 1 % and the DAC's rounding. Readings through the
// multiplexer are corrected by its measured transfer, which holds the test
// DAC's own gain: quantities measured against the test stimulus keep it.
std::vector<Truth> TruthTable(const KeScale& r, const Kelo40EmuTruth& t) {
  std::vector<Truth> rows;
  auto gain = [&](const std::string& f, double found, double truth) { rows.push_back({f, found, truth, 0.01 * std::fabs(truth)}); };
  auto volts = [&](const std::string& f, double found, double truth) { rows.push_back({f, found, truth, 0.5e-3}); };
  auto units = [&](const std::string& f, double found, double truth) { rows.push_back({f, found, truth, 0.5}); };
  // A DAC value set to realise a quantity: within 1 % and the DAC's rounding.
  auto dac = [&](const std::string& f, double found, double truth) {
    rows.push_back({f, found, truth, 0.01 * std::fabs(truth) + 0.5});
  };
  auto nominal = [&](const std::string& f, double found, double truth, double tolerance) {
    rows.push_back({f, found, truth, tolerance, true});
  };
  const double tg = t.testGain;
  gain("MuxGain", r.MuxGain, t.muxGain * tg);
  volts("MuxOffset", r.MuxOffset, t.muxOffset);
  // Emulator order of the offset DACs: V-cel, V-pel, I-cel, V-comp, I-comp.
  gain("VcelOffsetDacGain", r.VcelOffsetDacGain, 1 / t.offsetDacGain[0]);
  gain("VpelOffsetDacGain", r.VpelOffsetDacGain, 1 / t.offsetDacGain[1]);
  gain("IcelOffsetDacGain", r.IcelOffsetDacGain, 1 / t.offsetDacGain[2]);
  gain("VcompOffsetDacGain", r.VcompOffsetDacGain, 1 / t.offsetDacGain[3]);
  gain("IcompOffsetDacGain", r.IcompOffsetDacGain, 1 / t.offsetDacGain[4]);
  volts("VcelOffsetDacOffset", r.VcelOffsetDacOffset, -t.offsetDacOffset[0] / t.offsetDacGain[0]);
  volts("VpelOffsetDacOffset", r.VpelOffsetDacOffset, -t.offsetDacOffset[1] / t.offsetDacGain[1]);
  volts("IcelOffsetDacOffset", r.IcelOffsetDacOffset, -t.offsetDacOffset[2] / t.offsetDacGain[2]);
  volts("VcompOffsetDacOffset", r.VcompOffsetDacOffset, -t.offsetDacOffset[3] / t.offsetDacGain[3]);
  volts("IcompOffsetDacOffset", r.IcompOffsetDacOffset, -t.offsetDacOffset[4] / t.offsetDacGain[4]);
  for (int32_t i = 0; i < kStimFilters_KeScale; ++i) {
    const std::string n = std::to_string(i);
    gain("StimFilterGain" + n, r.StimFilterGain[i], t.stimGain / tg);
    volts("StimFilterOffset" + n, r.StimFilterOffset[i], -t.stimOffset / tg);
    if (i > 0) {
      dac("StimFilterTauUnits" + n, r.StimFilterTauUnits[i], std::min(255.0, t.stimTauFactor / r.StimFilterTau[i]));
    }
  }
  gain("ClampCtrlTauSlope", r.ClampCtrlTauSlope, t.tauOffsetSlope[0] / tg);
  gain("CompCtrlTauSlope", r.CompCtrlTauSlope, t.tauOffsetSlope[1] / tg);
  // At the fit's offset DAC setting of 2047 units (-0.25 mV).
  volts("CompCtrlTauIntercept", r.CompCtrlTauIntercept, (t.tauOffsetIntercept[1] - (2047 / 4000.0 - 0.512)) / tg);
  gain("ClampCtrlGainConstant", r.ClampCtrlGainConstant, t.gainConstant[0]);
  units("ClampCtrlGainOffset", r.ClampCtrlGainOffset, t.gainOffset[0]);
  gain("CompCtrlGainConstant", r.CompCtrlGainConstant, t.gainConstant[1]);
  units("CompCtrlGainOffset", r.CompCtrlGainOffset, t.gainOffset[1]);
  // Not calibrated (decided): the measurement keeps none of its readings.
  nominal("ClampErrorAmpGain", r.ClampErrorAmpGain, 1, 0.01);
  nominal("ClampErrorAmpOffset", r.ClampErrorAmpOffset, 0, 0.5e-3);
  volts("PCompCtrlZeroCorrection", r.PCompCtrlZeroCorrection, -t.pOffset[1]);
  // The clamp controller's two zeros share the offset their fix-up adds (the
  // offset DAC's volts that bring V-cel to 0 in the bath): their difference
  // is what the time-constant fit (at 2047 units) and the P zero found.
  volts("ClampCtrlTauIntercept-PClampCtrlZeroCorrection", r.ClampCtrlTauIntercept - r.PClampCtrlZeroCorrection,
        (t.tauOffsetIntercept[0] - (2047 / 4000.0 - 0.512)) / tg + t.pOffset[0]);
  gain("IcelHeadstageGain", r.IcelHeadstageGain, t.icelHeadstageGain);
  nominal("TestDacGain", r.TestDacGain, 1, 0.01);
  volts("TestDacOffset", r.TestDacOffset, t.testOffset / tg);
  for (int32_t i = 0; i < kGains_KeScale; ++i) {
    const double range = i >= 3 ? 10 : 1;
    gain("IcelGains" + std::to_string(i), r.IcelGains[i],
         CelShuntResistor_KeScale * range * 255.0 / kGainTable_KeScale[i].units * t.icelGainFactor / tg);
    volts("IcelGainAmpOffset" + std::to_string(i), r.IcelGainAmpOffset[i], t.icelOutputOffset);
  }
  for (int32_t range = 0; range < 2; ++range) {
    const double f8 = IcelFilterMinus3dB(t, 8, range == 1);
    const double f40 = IcelFilterMinus3dB(t, 40, range == 1);
    const double k = 32 / (f40 - f8);
    gain("IcelFilterSlope" + std::to_string(range), r.IcelFilterSlope[range], k);
    units("IcelFilterIntercept" + std::to_string(range), r.IcelFilterIntercept[range], 8 - k * f8);
  }
  for (int32_t s = 0; s < kIcelFilters_KeScale; ++s) {
    gain("IcelFilterGain" + std::to_string(s), r.IcelFilterGain[s], t.icelFilterGain);
    volts("IcelFilterOffset" + std::to_string(s), r.IcelFilterOffset[s], t.icelFilterOffset);
  }
  // The zero corrections: the paths' own offsets (the current electrode off,
  // the potential one in the bath).
  volts("VpelZeroCorrection", r.VpelZeroCorrection, t.pathOffset[1]);
  volts("VcelZeroCorrection", r.VcelZeroCorrection, t.pathOffset[0]);
  volts("IcelZeroCorrection", r.IcelZeroCorrection, t.pathOffset[2]);
  gain("VpelFilterGain", r.VpelFilterGain, t.vpelOutputGain * tg);
  volts("VpelFilterOffset", r.VpelFilterOffset, t.vpelOutputOffset);
  return rows;
}

void KeAutoCalibTest::CalibrateAndCheck() {
  const std::vector<uint8_t> before = ScalePages();
  DoCalibrate_KeMenu();
  EXPECT_TRUE(Alerted("Calibration succeeded.")) << calibNotebook;
  EXPECT_TRUE(Alerted("Scale successfully written."));
  for (const char* instruction : {"Switch Cel to OFF.", "Switch Cel and Pel to ON, Rm to 100k and Cm to OFF!",
                                  "Switch Cel and Pel to BATH."}) {
    EXPECT_TRUE(Alerted(instruction)) << instruction;
  }
  // The start alert, three instructions, then the two outcomes.
  ASSERT_GE(switches.size(), 4u);
  EXPECT_EQ(switches[0], Kelo40EmuCellSwitch::Bath);
  EXPECT_EQ(switches[1], Kelo40EmuCellSwitch::CelOff);
  EXPECT_EQ(switches[2], Kelo40EmuCellSwitch::CellWithoutCm);
  EXPECT_EQ(switches[3], Kelo40EmuCellSwitch::Bath);

  const KeScale& r = Scale_KeScale;
  const Kelo40EmuTruth t = Kelo40_Kyv44UnitEmu(unit_).truth;
  for (const Truth& row : TruthTable(r, t)) {
    if (std::getenv("KELO_CALIB_TABLE") != nullptr) {
      std::printf("| %s | %.6g | %.6g | %.3g |\n", row.field.c_str(), row.found, row.truth, row.tolerance);
    }
    EXPECT_NEAR(row.found, row.truth, row.tolerance) << row.field;
  }
  EXPECT_STREQ(r.Marker, "Ke_v9");
  EXPECT_STREQ(r.SerialNumber, State_KeTypes.SerialNumber);
  EXPECT_NE(r.CalibrationDate[0], '\0');

  const std::vector<uint8_t> after = ScalePages();
  EXPECT_NE(after, before);
  ketest::TempFolder folder;
  const std::string path = folder.File("scale.bin");
  ketest::WriteBytes(path, after.data(), after.size());
  const auto f = ketest::ScriptRead("scale", path);
  ASSERT_FALSE(f.empty());
  EXPECT_EQ(f.at("Marker"), "Ke_v9");
  for (const Truth& row : TruthTable(r, t)) {
    // A row of two fields is read back through its fields below.
    if (row.field.find('-') == std::string::npos) EXPECT_EQ(ketest::Num(f, row.field.c_str()), row.found) << row.field;
  }
  EXPECT_EQ(ketest::Num(f, "ClampCtrlTauIntercept"), r.ClampCtrlTauIntercept);
  EXPECT_EQ(ketest::Num(f, "PClampCtrlZeroCorrection"), r.PClampCtrlZeroCorrection);
}

// Scripted answers (the alerts' defaults) take the calibration through its
// three instructions, the bench switching the model cell after each; the
// record found matches the circuit, goes to the EEPROM and reads back equal
// through the independent block script. So on two amplifiers, the second
// (40) the program's emulated one.
TEST_F(KeAutoCalibTest, CalibrationFindsTheCircuitAndIsStored) {
  for (const uint32_t seed : {11u, 40u}) {
    SCOPED_TRACE(seed);
    if (seed != 11) ASSERT_NO_FATAL_FAILURE(AttachAmplifier(seed));
    Reset_Responder();
    switches.clear();
    CalibrateAndCheck();
  }
}

// The table has teeth: the record as the stocked EEPROM holds it (what
// the calibration starts from) misses every calibrated row but the
// stimulus filters' smallest DAC values, on this and other amplifiers (40
// is the program's emulated one), so a calibration that finds nothing
// fails it.
TEST_F(KeAutoCalibTest, UncalibratedRecordMissesEveryCalibratedRow) {
  const KeScale uncalibrated = Scale_KeScale;
  for (const uint32_t seed : {11u, 12u, 13u, 40u}) {
    Kelo40Emu amp;
    Reset_Kelo40Emu(amp, seed);
    int32_t nominal = 0;
    for (const Truth& row : TruthTable(uncalibrated, amp.truth)) {
      if (row.nominal) {
        ++nominal;
        continue;
      }
      // A DAC value of a few units moves by less than its rounding.
      if (row.field.rfind("StimFilterTauUnits", 0) == 0 && row.truth < 10) continue;
      EXPECT_GT(std::fabs(row.found - row.truth), row.tolerance) << row.field << " of amplifier " << seed;
    }
    EXPECT_EQ(nominal, 3);
  }
}

// A step that fails ends the run with the alert naming it, and nothing of
// the record reaches the EEPROM. With the cell-current filter not to be
// tested its step is skipped and said so, but the block's result stays what
// its other steps gave.
TEST_F(KeAutoCalibTest, FailedStepIsNamedAndNeverStored) {
  struct Case {
    const char* name;
    void (*fault)(Kelo40EmuFaults&);
    bool skipFilter;
    const char* alert;
  };
  const Case cases[] = {
      {"stuck V-pel offset DAC", [](Kelo40EmuFaults& f) { f.stuckOffsetDac[1] = true; }, false,
       "Calibration failed in VpelOffset:"},
      {"stuck V-pel offset DAC, filter not tested", [](Kelo40EmuFaults& f) { f.stuckOffsetDac[1] = true; }, true,
       "Calibration failed in VpelOffset:"},
      {"dead low filter range", [](Kelo40EmuFaults& f) { f.deadIcelLowRange = true; }, false,
       "Calibration failed in IcelFilter"},
      {"stimulus filter without corners", [](Kelo40EmuFaults& f) { f.stimFilterOpen = true; }, false,
       "Calibration failed in StimFilter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Kelo40EmuFaults faults;
    c.fault(faults);
    SetKelo40Faults_Kyv44UnitEmu(unit_, faults);
    DontTestIcelFilter_KePanel = c.skipFilter;
    Reset_Responder();
    const std::vector<uint8_t> before = ScalePages();
    DoCalibrate_KeMenu();
    EXPECT_TRUE(Alerted(c.alert)) << calibNotebook;
    EXPECT_FALSE(Alerted("Calibration succeeded."));
    EXPECT_FALSE(Alerted("Scale successfully written."));
    EXPECT_EQ(ScalePages(), before);
  }
}

// The -3 dB points a chirp reads off a four-pole Bessel filter, held
// between samples and sampled, lie below the filter's; the driver gives the
// filter's back. The sampled points were found independently by summing the
// filter's response over the staircase's images (400 Hz read as 397.472 Hz
// at 0.5 ms, the high range's first setting).
TEST(KeIcelFilterMinus3dB, SampledPointGivesTheFiltersBack) {
  struct Case {
    int32_t range, setting;
    double sampled, filter;
  };
  const Case cases[] = {
      {1, 0, 397.472222, 400}, {1, 1, 1987.361110, 2000}, {0, 0, 3.492625, 3.5}, {0, 1, 17.463124, 17.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_NEAR(IcelFilterMinus3dB_KeTest(c.range, c.setting, c.sampled), c.filter, 2e-4 * c.filter);
  }
  // Outside the chirp's bins nothing is known to correct.
  EXPECT_EQ(IcelFilterMinus3dB_KeTest(1, 0, 3000), 3000);
  EXPECT_EQ(IcelFilterMinus3dB_KeTest(1, 0, -1), -1);
}

TEST_F(KeAutoCalibTest, SkippedFilterStepIsSaid) {
  Kelo40EmuFaults faults;
  faults.deadIcelLowRange = true;
  SetKelo40Faults_Kyv44UnitEmu(unit_, faults);
  DontTestIcelFilter_KePanel = true;
  EXPECT_TRUE(All_KeAutoCalib());
  EXPECT_NE(calibNotebook.find("Kelo40 calibration: the cell-current filter steps were skipped."), std::string::npos);
  for (int32_t s = 0; s < kIcelFilters_KeScale; ++s) {
    EXPECT_EQ(Scale_KeScale.IcelFilterUnits[0][s], 0);
    EXPECT_EQ(Scale_KeScale.IcelFilterGain[s], 1);
  }
}

// A fit whose slope or intercept is not a number fails its step and leaves
// the record and the EEPROM as they were: the multiplexer's gain of 0 makes
// every corrected reading infinite.
TEST_F(KeAutoCalibTest, TimeConstantStepRefusesANonNumberFit) {
  for (bool (*step)() : {ClampCtrlTauOffset_KeCalibSteps, CompCtrlTauOffset_KeCalibSteps}) {
    SetDefaults_KeScale();
    Scale_KeScale.MuxGain = 0;
    Scale_KeScale.ClampCtrlTauSlope = 1.25;
    Scale_KeScale.ClampCtrlTauIntercept = -0.5;
    Scale_KeScale.CompCtrlTauSlope = 2.5;
    Scale_KeScale.CompCtrlTauIntercept = 0.75;
    const std::vector<uint8_t> pages = ScalePages();
    EXPECT_FALSE(step());
    EXPECT_EQ(Scale_KeScale.ClampCtrlTauSlope, 1.25);
    EXPECT_EQ(Scale_KeScale.ClampCtrlTauIntercept, -0.5);
    EXPECT_EQ(Scale_KeScale.CompCtrlTauSlope, 2.5);
    EXPECT_EQ(Scale_KeScale.CompCtrlTauIntercept, 0.75);
    EXPECT_EQ(ScalePages(), pages);
  }
}

// A stimulus filter whose chirp finds no corner fails the step before the
// filters' time-constant DAC values are fitted: they stay as they were.
TEST_F(KeAutoCalibTest, MissingStimulusFilterCornerFailsBeforeTheTimeConstantsChange) {
  Kelo40EmuFaults faults;
  faults.stimFilterOpen = true;
  SetKelo40Faults_Kyv44UnitEmu(unit_, faults);
  SetDefaults_KeScale();
  Scale_KeScale.MuxGain = 1;
  Scale_KeScale.StimFilterTauUnits[4] = 77;
  const KeScale before = Scale_KeScale;
  EXPECT_FALSE(StimFilter_KeCalibSteps());
  EXPECT_STREQ(LastStep_KeCalibSteps(), "StimFilter");
  EXPECT_NE(calibNotebook.find("   FAILED"), std::string::npos) << calibNotebook;
  for (int32_t i = 0; i < kStimFilters_KeScale; ++i) {
    EXPECT_EQ(Scale_KeScale.StimFilterTauUnits[i], before.StimFilterTauUnits[i]) << i;
  }
}

// The controllers' time-constant offsets give the circuit's slope within
// 1 % for several amplifiers (40 is the program's emulated one): the error
// channel spans some 10 mV, a few dozen of the converter's steps, which the
// averaged readings resolve only through the circuit's noise.
TEST_F(KeAutoCalibTest, TimeConstantSlopesFollowTheCircuitOfEachAmplifier) {
  for (const uint32_t seed : {11u, 12u, 13u, 40u}) {
    ASSERT_TRUE(AttachKelo40_Kyv44UnitEmu(unit_, Kyv44UnitEmuPort::Amplifier, seed));
    InitAllModules_KeInit();
    Stock_Kelo40EmuStock(StockEeprom_KeHooks);
    ASSERT_EQ(InitDevice_KeInit(true, true, message_), KeInitResult::Ok) << message_;
    SetSaveMode_KePanel(false);
    Results_KeProtocol = KeTestResults{};
    SetDefaults_KeScale();
    MeasureMuxTransfer_KeTest();
    Scale_KeScale.MuxGain = Results_KeProtocol.MuxTransfer.gain.value;
    Scale_KeScale.MuxOffset = Results_KeProtocol.MuxTransfer.offset.value;
    ASSERT_TRUE(ClampCtrlTauOffset_KeCalibSteps()) << seed;
    ASSERT_TRUE(CompCtrlTauOffset_KeCalibSteps()) << seed;
    const Kelo40EmuTruth t = Kelo40_Kyv44UnitEmu(unit_).truth;
    EXPECT_NEAR(Scale_KeScale.ClampCtrlTauSlope, t.tauOffsetSlope[0], 0.01 * t.tauOffsetSlope[0]) << seed;
    EXPECT_NEAR(Scale_KeScale.CompCtrlTauSlope, t.tauOffsetSlope[1], 0.01 * t.tauOffsetSlope[1]) << seed;
  }
}

// The gain amplifier's offsets write a heading of their own, yet a failure
// there names that step, not the cell-current gains before it.
TEST_F(KeAutoCalibTest, GainAmplifierOffsetStepIsNamed) {
  SetDefaults_KeScale();
  Scale_KeScale.MuxGain = 1;
  ASSERT_TRUE(IcelGain_KeCalibSteps());
  EXPECT_STREQ(LastStep_KeCalibSteps(), "IcelGain");
  IcelGainAmpOffset_KeCalibSteps();
  EXPECT_STREQ(LastStep_KeCalibSteps(), "IcelGainAmpOffset");
  EXPECT_EQ(calibNotebook.find("\nIcelGainAmpOffset"), std::string::npos);
  EXPECT_NE(calibNotebook.find("IcelGainAmp Offsets:"), std::string::npos);
}

}  // namespace
