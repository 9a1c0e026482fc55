/*
 * Exercises the SECM settings pass in both directions through an in-memory text image, plus the
 * hardware summary text. Write runs ProcessSettings_SECMSettings in write mode and returns the
 * bytes it produced. The read tests reset the globals to their defaults, load those bytes with
 * InitVariables_TextFile(image, false) and run the pass again, so a key that reads back shows as a
 * value that differs from the default. The fixture resets the settings record, the shear-force
 * tables and the autofocus module before each test and turns Settings_Setup.SECM on. Summary
 * captures the summary through notebook hooks that append to a namespace-scope string.
 */
#include "base/TermIO.h"
#include "echem/SECMAutoFocus.h"
#include "echem/SECMHardware.h"
#include "echem/SECMProcs.h"
#include "echem/SECMSettings.h"
#include "echem/SECMShearForce.h"
#include "settings/Setup.h"
#include "settings/TextFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The keys of a written pass, in order.
std::vector<std::string> Keys(const std::string& text) {
  // Splits on CR or LF and keeps the text before each line's first space. With "A 1\r\nB 2", the
  // '\r' ends line "A 1", the next search finds the '\n' at once, and the empty line this gives is
  // skipped, so the result is {"A", "B"}.
  std::vector<std::string> keys;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    // A line without a space makes find return npos, and substr(0, npos) keeps the whole line as
    // the key.
    if (!line.empty()) keys.push_back(line.substr(0, line.find(' ')));
    at = end + 1;
  }
  return keys;
}

// InitVariables_TextFile is called with true for writing, as opposed to the false used by the read
// tests. The pass must report success. The file pointer is cleared before the local image is
// destroyed.
std::string Write() {
  TextImage_TextFile image;
  InitVariables_TextFile(image, true);
  EXPECT_TRUE(ProcessSettings_SECMSettings(true));
  FileHandlePtr_TextFile = nullptr;
  return image.bytes;
}

// SetUp gives every test the same defaults, whatever an earlier test changed. TearDown only turns
// the SECM off, and the next SetUp resets everything else.
class SecmSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    SetInitSettings_SECMSettings(SECMSettings_SECMGlobal);
    SetInitSettings_SECMShearForce();
    InitModule_SECMAutoFocus();
    Settings_Setup.SECM = true;
  }
  void TearDown() override { Settings_Setup.SECM = false; }
};

// With the SECM off the pass writes nothing at all. With it on, comparing the whole vector catches
// a missing key, an extra key and a change of order.
TEST_F(SecmSettings, KeysInTheirOrderOnlyWithTheSecmOn) {
  Settings_Setup.SECM = false;
  EXPECT_TRUE(Write().empty());
  Settings_Setup.SECM = true;
  const std::vector<std::string> keys = Keys(Write());
  const std::vector<std::string> expected = {
      "SECM_Version", "SECM_medium", "SECM_tip_material", "SECM_sample_material", "SECM_tip_diameter",
      "SECM_sample_diameter", "SECM_RG_value", "SECM_HPGLScale", "SECM_MinIncrement", "SECM_XX_UserStartPos",
      "SECM_YY_UserStartPos", "SECM_ZZ_UserStartPos", "SECM_FF_UserStartPos", "SECM_DefaultSpeed", "SECM_LedLight",
      "SECM_SECMMotorsLeft", "SECM_SECMMotorsTop", "SECM_SECMMotorsShow", "SECM_SECMScanLeft", "SECM_SECMScanTop",
      "SECM_SECMScanShow", "SECM_SECMCorrection", "SECM_SECMPositionLeft", "SECM_SECMPositionTop",
      "SECM_SECMPositionShow", "SECM_SECMAutoFocusLeft", "SECM_SECMAutoFocusTop", "SECM_SECMAutoFocusShow",
      "SECM_SECMSFLeft", "SECM_SECMSFTop", "SECM_SECMSFHeight", "SECM_SECMSFShow", "SECM_SECMPosRange",
      "SECM_SECMPosLabelling", "SECM_SECMPosOverlay",
      // the distance control
      "SECM_SF_Frequency", "SECM_SF_Amplitude", "SECM_SF_BreakValue", "SECM_SF_PullupDistance",
      "SECM_SF_PiezoStepSize", "SECM_SF_SlopeDistance", "SECM_SF_MeasureInt", "SECM_SF_BaselineDelay",
      "SECM_SF_MeasureDelay", "SECM_SF_LastPhaseBreak", "SECM_SF_LastAmplBreak", "SECM_SF_LastADBreak",
      "SECM_DC_Frequency", "SECM_DC_Amplitude", "SECM_DC_BreakValue", "SECM_DC_PullupDistance",
      "SECM_DC_PiezoStepSize", "SECM_DC_SlopeDistance", "SECM_DC_MeasureInt", "SECM_DC_BaselineDelay",
      "SECM_DC_MeasureDelay", "SECM_DC_LastPhaseBreak", "SECM_DC_LastAmplBreak", "SECM_DC_LastADBreak",
      "SECM_ZMod_Freq", "SECM_ZMod_Ampl", "SECM_ZMod_BreakValue", "SECM_ZMod_PullupDistance",
      "SECM_ZMod_PiezoStepSize", "SECM_ZMod_SlopeDistance", "SECM_ZMod_MeasureInt", "SECM_ZMod_BaselineDelay",
      "SECM_ZMod_MeasureDelay", "SECM_ZMod_LastPhaseBreak", "SECM_ZMod_LastAmplBreak", "SECM_ZMod_LastADBreak",
      "SECM_Svet_Freq", "SECM_Svet_Ampl", "SECM_Svet_BreakValue", "SECM_Svet_PullupDistance",
      "SECM_Svet_PiezoStepSize", "SECM_Svet_SlopeDistance", "SECM_Svet_MeasureInt", "SECM_Svet_BaselineDelay",
      "SECM_Svet_MeasureDelay", "SECM_Svet_LastPhaseBreak", "SECM_Svet_LastAmplBreak", "SECM_Svet_LastADBreak",
      "SECM_SF_SamplesPerkHz", "SECM_SF_f_start", "SECM_SF_f_end",
      "SECM_SetPoint_0", "SECM_Kp_0", "SECM_Slope_0", "SECM_LimitHigh_0", "SECM_LimitLow_0",
      "SECM_SetPoint_1", "SECM_Kp_1", "SECM_Slope_1", "SECM_LimitHigh_1", "SECM_LimitLow_1",
      "SECM_SetPoint_2", "SECM_Kp_2", "SECM_Slope_2", "SECM_LimitHigh_2", "SECM_LimitLow_2",
      "SECM_SetPoint_3", "SECM_Kp_3", "SECM_Slope_3", "SECM_LimitHigh_3", "SECM_LimitLow_3",
      "SECM_SetPoint_4", "SECM_Kp_4", "SECM_Slope_4", "SECM_LimitHigh_4", "SECM_LimitLow_4",
      "SECM_SetPoint_5", "SECM_Kp_5", "SECM_Slope_5", "SECM_LimitHigh_5", "SECM_LimitLow_5",
      // the focus lock
      "SECM_AF_Aperture", "SECM_AF_LockRangeLimit", "SECM_AF_Averaging", "SECM_AF_LedIntensity",
      "SECM_AF_LoopGain"};
  EXPECT_EQ(keys, expected);
}

// Every field away from its default, so that a key read into the wrong
// field, or not read at all, shows. The controller's signal switches are
// the hardware's last state and stay out of the file.
TEST_F(SecmSettings, EveryKeyReadsBack) {
  // A reference to the global record, so every assignment below changes what Write serializes.
  SecmSettingsRecord& s = SECMSettings_SECMGlobal;
  std::snprintf(s.medium, sizeof s.medium, "KCl 0.1 M");
  std::snprintf(s.tipMaterial, sizeof s.tipMaterial, "Pt");
  std::snprintf(s.sampleMaterial, sizeof s.sampleMaterial, "Au disk");
  s.tipDiameter = 2.5e-5;
  s.sampleDiameter = 1.25e-3;
  s.rgValue = 7.5;
  s.hpglScale = 0.375;
  s.minIncrement = 0.125;
  // -1234.5, -1244.5, -1254.5 and -1264.5: each axis gets a different value, so swapped axis keys
  // would fail.
  for (int i = 0; i < 4; ++i) s.userStartPos[i] = -1234.5 - 10 * i;
  s.defaultSpeed = 250.0;
  // Indices 0, 2, 4 and 6 become true; after the read all seven are expected false.
  for (int i = 0; i < 7; ++i) s.controllerSignals[i] = i % 2 == 0;
  s.ledLight = !s.ledLight;
  // Each field gets its own value, 11, 28, 45 and so on up to 181, so a key read into a
  // neighbour's field shows.
  int16_t place = 11;
  for (int16_t* p : {&s.motorsLeft, &s.motorsTop, &s.positionLeft, &s.positionTop, &s.autoFocusLeft,
                     &s.autoFocusTop, &s.sfLeft, &s.sfTop, &s.sfHeight, &s.scanLeft, &s.scanTop}) {
    *p = place;
    place = static_cast<int16_t>(place + 17);
  }
  for (bool* b : {&s.motorsShow, &s.positionShow, &s.autoFocusShow, &s.sfShow, &s.scanShow, &s.positionCorrection,
                  &s.posOverlay})
    *b = !*b;
  s.posRange = 3.5e-4;
  s.posLabelling = 3;
  // A copy taken before Write. The record itself is then reset to its defaults, so a field that
  // isn't read back keeps a default that differs from this copy.
  const SecmSettingsRecord written = s;
  const std::string text = Write();
  SetInitSettings_SECMSettings(s);
  TextImage_TextFile image;
  image.bytes = text;
  InitVariables_TextFile(image, false);
  EXPECT_TRUE(ProcessSettings_SECMSettings(false));
  FileHandlePtr_TextFile = nullptr;
  EXPECT_STREQ(s.medium, written.medium);
  EXPECT_STREQ(s.tipMaterial, written.tipMaterial);
  EXPECT_STREQ(s.sampleMaterial, written.sampleMaterial);
  EXPECT_EQ(s.tipDiameter, written.tipDiameter);
  EXPECT_EQ(s.sampleDiameter, written.sampleDiameter);
  EXPECT_EQ(s.rgValue, written.rgValue);
  EXPECT_EQ(s.hpglScale, written.hpglScale);
  EXPECT_EQ(s.minIncrement, written.minIncrement);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.userStartPos[i], written.userStartPos[i]) << i;
  EXPECT_EQ(s.defaultSpeed, written.defaultSpeed);
  // The reset cleared the switches, and the text never sets them, since no "Signal" appears in it.
  for (int i = 0; i < 7; ++i) EXPECT_FALSE(s.controllerSignals[i]) << i;
  EXPECT_EQ(text.find("Signal"), std::string::npos);
  EXPECT_EQ(s.ledLight, written.ledLight);
  EXPECT_EQ(s.motorsLeft, written.motorsLeft);
  EXPECT_EQ(s.motorsTop, written.motorsTop);
  EXPECT_EQ(s.motorsShow, written.motorsShow);
  EXPECT_EQ(s.positionLeft, written.positionLeft);
  EXPECT_EQ(s.positionTop, written.positionTop);
  EXPECT_EQ(s.positionShow, written.positionShow);
  EXPECT_EQ(s.autoFocusLeft, written.autoFocusLeft);
  EXPECT_EQ(s.autoFocusTop, written.autoFocusTop);
  EXPECT_EQ(s.autoFocusShow, written.autoFocusShow);
  EXPECT_EQ(s.sfLeft, written.sfLeft);
  EXPECT_EQ(s.sfTop, written.sfTop);
  EXPECT_EQ(s.sfHeight, written.sfHeight);
  EXPECT_EQ(s.sfShow, written.sfShow);
  EXPECT_EQ(s.scanLeft, written.scanLeft);
  EXPECT_EQ(s.scanTop, written.scanTop);
  EXPECT_EQ(s.scanShow, written.scanShow);
  EXPECT_EQ(s.positionCorrection, written.positionCorrection);
  EXPECT_EQ(s.posRange, written.posRange);
  EXPECT_EQ(s.posOverlay, written.posOverlay);
  EXPECT_EQ(s.posLabelling, written.posLabelling);
}

// The distance control's and the focus lock's keys read back what was
// written: a value in a record of each group, a Z-tracking limit, the
// spectrum's samples per kHz and a focus-lock value.
TEST_F(SecmSettings, DistanceControlAndFocusKeysReadBack) {
  // Values that differ from the defaults, one per shear-force group, plus a Z-tracking row, the
  // spectrum and the focus lock.
  CD_Params_SECMShearForce[0].frequency = 321000.0;
  CD_Params_SECMShearForce[1].lastADBreak = 4e-11;
  CD_Params_SECMShearForce[2].amplitude = 2.5e-7;
  CD_Params_SECMShearForce[3].measureDelay = 0.25;
  ZTrack_SECMShearForce[5].limitLow = -7.5;
  Spectrum_SECMShearForce.samplesPerkHz = 42;
  Focus_SECMAutoFocus.loopGain = 17;
  Focus_SECMAutoFocus.lockRange = 0.004;
  const std::string text = Write();
  SetInitSettings_SECMShearForce();
  InitModule_SECMAutoFocus();
  // Confirms that the reset really restored the default before the read, so a passing check below
  // comes from the text and not from leftover state.
  ASSERT_EQ(CD_Params_SECMShearForce[0].frequency, 500000.0);
  TextImage_TextFile image;
  image.bytes = text;
  InitVariables_TextFile(image, false);
  EXPECT_TRUE(ProcessSettings_SECMSettings(false));
  FileHandlePtr_TextFile = nullptr;
  EXPECT_EQ(CD_Params_SECMShearForce[0].frequency, 321000.0);
  EXPECT_EQ(CD_Params_SECMShearForce[1].lastADBreak, 4e-11);
  EXPECT_EQ(CD_Params_SECMShearForce[2].amplitude, 2.5e-7);
  EXPECT_EQ(CD_Params_SECMShearForce[3].measureDelay, 0.25);
  EXPECT_EQ(ZTrack_SECMShearForce[5].limitLow, -7.5);
  EXPECT_EQ(Spectrum_SECMShearForce.samplesPerkHz, 42);
  EXPECT_EQ(Focus_SECMAutoFocus.loopGain, 17);
  EXPECT_EQ(Focus_SECMAutoFocus.lockRange, 0.004);
}

// The defaults the program starts with, a row of each table.
TEST_F(SecmSettings, DistanceControlAndFocusDefaults) {
  // Zeroes the rows first, so the values checked below come from SetInitSettings_SECMProcs and
  // InitAllModules_SECMProcs and not from the fixture's SetUp.
  CD_Params_SECMShearForce[1] = {};
  ZTrack_SECMShearForce[3] = {};
  Focus_SECMAutoFocus = {};
  SetInitSettings_SECMProcs();
  InitAllModules_SECMProcs();
  const SecmConstDistParams& dc = CD_Params_SECMShearForce[1];
  EXPECT_EQ(dc.frequency, 500000.0);
  EXPECT_EQ(dc.lastADBreak, 2e-11);
  EXPECT_EQ(dc.measureInt, 0.001);
  EXPECT_EQ(dc.baselineDelay, 0.005);
  EXPECT_EQ(CD_Params_SECMShearForce[3].amplitude, 1e-6);
  EXPECT_EQ(CD_Params_SECMShearForce[2].lastPhaseBreak, 10.0);
  const SecmZTrackParams& vmon2 = ZTrack_SECMShearForce[3];
  EXPECT_EQ(vmon2.setPoint, 0.01);
  EXPECT_EQ(vmon2.slope, 1e6);
  EXPECT_EQ(vmon2.limitLow, -1.0);
  EXPECT_EQ(ZTrack_SECMShearForce[5].limitHigh, 180.0);
  EXPECT_EQ(Spectrum_SECMShearForce.fStart, 200000.0);
  EXPECT_EQ(Spectrum_SECMShearForce.fEnd, 800000.0);
  EXPECT_EQ(Spectrum_SECMShearForce.points, 1000);
  EXPECT_EQ(Focus_SECMAutoFocus.ledIntensity, 90);
  EXPECT_EQ(Focus_SECMAutoFocus.averaging, 5);
  EXPECT_EQ(Focus_SECMAutoFocus.loopGain, 10);
  EXPECT_EQ(Focus_SECMAutoFocus.aperture, 1.0);
  EXPECT_EQ(Focus_SECMAutoFocus.lockRange, 0.002);
}

}  // namespace

namespace {

// The hooks are lambdas without captures, so they reach the collected text through this
// namespace-scope string. It is cleared at the start of each Summary.
std::string summary;

// What the hardware summary of `record` writes, up to the next text.
std::string Summary(const SecmHardwareRecord& record) {
  // Swaps the record under test into HW_SECMGlobal and puts the kept one back before returning, so
  // other tests see the global unchanged.
  const SecmHardwareRecord kept = HW_SECMGlobal;
  HW_SECMGlobal = record;
  summary.clear();
  NotebookHooks_TermIO hooks{};
  // Each new line becomes a '\n' and each write is appended. The expected summaries begin with
  // "\n\n" because of two line starts before the heading.
  hooks.startLine = [] { summary += '\n'; };
  hooks.write = [](StrRef text) { summary.append(text.view()); };
  InstallNotebookHooks_TermIO(hooks);
  WriteHardwareSummary_SECMSettings();
  // The summary's last empty line shows once the next text comes.
  WriteString_TermIO("next");
  WriteLn_TermIO();
  // Empty hooks after the capture, so later output doesn't land in this string.
  InstallNotebookHooks_TermIO({});
  HW_SECMGlobal = kept;
  return summary;
}

}  // namespace

// The settings record's defaults, field by field.
TEST_F(SecmSettings, RecordDefaults) {
  // Labelled arrays, so a failing check names its field. Bools and int16 fields are widened to
  // int32 for the comparison.
  const SecmSettingsRecord& s = SECMSettings_SECMGlobal;
  for (const char* text : {s.medium, s.tipMaterial, s.sampleMaterial}) EXPECT_STREQ(text, "");
  const struct {
    const char* field;
    double value;
    double expected;
  } reals[] = {{"tipDiameter", s.tipDiameter, 1e-5},     {"sampleDiameter", s.sampleDiameter, 5e-4},
               {"rgValue", s.rgValue, 10.0},             {"hpglScale", s.hpglScale, 1.0},
               {"minIncrement", s.minIncrement, 5.0},    {"userStartPos XX", s.userStartPos[0], 0.0},
               {"userStartPos YY", s.userStartPos[1], 0.0}, {"userStartPos ZZ", s.userStartPos[2], 0.0},
               {"userStartPos FF", s.userStartPos[3], 0.0}, {"defaultSpeed", s.defaultSpeed, 500.0},
               {"posRange", s.posRange, 5e-4}};
  // Exact equality: the defaults are compared as literals.
  for (const auto& r : reals) EXPECT_EQ(r.value, r.expected) << r.field;
  const struct {
    const char* field;
    int32_t value;
    int32_t expected;
  } whole[] = {{"ledLight", s.ledLight, 1},          {"motorsLeft", s.motorsLeft, 294},
               {"motorsTop", s.motorsTop, 689},      {"motorsShow", s.motorsShow, 1},
               {"positionLeft", s.positionLeft, 6},  {"positionTop", s.positionTop, 641},
               {"positionShow", s.positionShow, 0},  {"autoFocusLeft", s.autoFocusLeft, 992},
               {"autoFocusTop", s.autoFocusTop, 337}, {"autoFocusShow", s.autoFocusShow, 0},
               {"sfLeft", s.sfLeft, 870},            {"sfTop", s.sfTop, 44},
               {"sfHeight", s.sfHeight, 0},          {"sfShow", s.sfShow, 0},
               {"scanLeft", s.scanLeft, 782},        {"scanTop", s.scanTop, 689},
               {"scanShow", s.scanShow, 1},          {"positionCorrection", s.positionCorrection, 0},
               {"posOverlay", s.posOverlay, 1},      {"posLabelling", s.posLabelling, 2}};
  for (const auto& w : whole) EXPECT_EQ(w.value, w.expected) << w.field;
  // Each controller switch starts off.
  for (const bool on : s.controllerSignals) EXPECT_FALSE(on);
}

// The demonstration's record: both piezos with their ranges, the XX, YY and
// ZZ axes, no focus axis.
TEST(SecmSummary, DemonstrationRecord) {
  // The record filled by SetHardwareDefaults_109 as it stands. Its summary ends with an empty
  // line, which shows as "\n" before "next".
  SecmHardwareRecord demo;
  SetHardwareDefaults_109(demo);
  EXPECT_EQ(Summary(demo),
            "\n\nMurovelde hardware configuration:\n"
            "  Configuration File Version: 12\n"
            "  SECM Demo mode\n"
            "  Murovelde Controller Version: 6\n"
            "  Baudrate:    38400\n"
            " Piezo: \n"
            "  Range:         100.00000000 um\n"
            " XY Piezo Stage: \n"
            "  Range:         100.00000000 um\n"
            " Ranges of motor axes:\n"
            "  XX axis:      25000.00000000 um\n"
            "  YY axis:      25000.00000000 um\n"
            "  ZZ axis:      50000.00000000 um\n"
            "\nnext");
}

// A record without any piezo: the missing Z piezo is said, the missing XY
// stage leaves an empty line, and only the ZZ motor axis is listed.
TEST(SecmSummary, RecordWithoutPiezosOrXYMotors) {
  // Starts from the same defaults and turns off every piezo, the XY motors and the focus axis. The
  // expected text shows how the summary words each missing part.
  SecmHardwareRecord bench;
  SetHardwareDefaults_109(bench);
  bench.hasZPiezo = 0;
  bench.hasXYPiezo = 0;
  bench.hasXYMotors = 0;
  bench.hasFocusAxis = 0;
  // Zeroes the whole name first, because the memcpy copies the 7 characters without a terminator.
  std::memset(bench.name, 0, sizeof bench.name);
  std::memcpy(bench.name, "Bench 2", 7);
  bench.baudRate = 38400;
  // The ZZ range, printed as 50000.00000000 um and the only motor axis listed with the XY motors
  // off.
  bench.travel[2] = 50000.0;
  EXPECT_EQ(Summary(bench),
            "\n\nMurovelde hardware configuration:\n"
            "  Configuration File Version: 12\n"
            "  Bench 2\n"
            "  Murovelde Controller Version: 6\n"
            "  Baudrate:    38400\n"
            " No Piezo available\n"
            "\n"
            " Ranges of motor axes:\n"
            "  ZZ axis:      50000.00000000 um\n"
            "\nnext");
}
