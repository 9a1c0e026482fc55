/*
 * Checks the lock-in settings against their text-file form and their resets: the order of the
 * written keys, a write, reset and read round trip that gives back the same text, the reset values
 * for each environment, the checks made when loaded settings are initialized, and what a protocol
 * event does to the ranges and the write flag. Write and Read each use their own
 * TextImage_TextFile, so settings pass between them only as text, while Settings_LockInCalc is
 * module state that each test inherits from the fixture.
 */
#include "measure/LockInSettings.h"
#include "settings/TextFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Notebook hook that drops every message, so processing the settings prints nothing during the
// tests.
void Silent(StrRef, bool) {}

// Write mode: InitVariables_TextFile with true starts an empty image, ProcessSettings_LockIn(true)
// fills it from Settings_LockInCalc, and its bytes are returned.
std::string Write() {
  TextImage_TextFile image;
  InitVariables_TextFile(image, true);
  EXPECT_TRUE(ProcessSettings_LockIn(true));
  return image.bytes;
}

// Read mode mirrors Write: the image is preloaded with the text and ProcessSettings_LockIn(false)
// stores its values; the result tells whether reading succeeded.
bool Read(const std::string& text) {
  TextImage_TextFile image;
  image.bytes = text;
  InitVariables_TextFile(image, false);
  return ProcessSettings_LockIn(false);
}

// Takes each line up to its first space as the key; a line without a space gives the whole line,
// since find returns npos and substr(0, npos) keeps it all.
std::vector<std::string> Keys(const std::string& text) {
  std::vector<std::string> keys;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) keys.push_back(line.substr(0, line.find(' ')));
  return keys;
}

class LockInSettingsTest : public ::testing::Test {
 protected:
  // Every test starts from the module's initial settings for the environment {0, 3, 0, true}, with
  // the notebook silenced.
  void SetUp() override {
    InstallNotebook_TextFile(Silent);
    SetEnvironment_LockInCalc({0, 3, 0, true});
    InitModule_LockInCalc();
  }
};

TEST_F(LockInSettingsTest, KeysAreWrittenInTheirOrderAndReadBack) {
  const std::vector<std::string> keys = Keys(Write());
  const std::vector<std::string> expected = {
      "LockIn_ID", "LockIn_CalibSequence", "LockIn_IntAttenuation", "LockIn_IntPhase", "LockIn_ManualPhaseShift",
      "LockIn_Cycle", "LockIn_Interval", "LockIn_SamplingOffset", "LockIn_ReadChannel", "LockIn_WriteFlag",
      "LockIn_Calibration", "LockIn_LMode", "LockIn_AmplType", "LockIn_YmpF2Bandw", "LockIn_YmpF2Freq",
      "LockIn_YmpStimFiltOn", "LockIn_YmpAmpl", "LockIn_YmpF2Resp", "LockIn_YmpF1", "LockIn_YmpMux", "LockIn_YmpGain",
      "LockIn_YRange_CM", "LockIn_YRange_GM", "LockIn_YRange_GS", "LockIn_YRange_RealY", "LockIn_YRange_ImagY",
      "LockIn_YRange_DC", "LockIn_YRange_CV", "LockIn_YRange_GP", "LockIn_YRange_AdmitY", "LockIn_YRange_RealZ",
      "LockIn_YRange_ImagZ", "LockIn_YRange_ImpZ", "LockIn_YRange_Phase", "LockIn_CreateCM", "LockIn_CreateGM",
      "LockIn_CreateGS", "LockIn_CreateRealY", "LockIn_CreateImagY", "LockIn_CreateDC", "LockIn_CreateAvg",
      "LockIn_CreateCV", "LockIn_CreateGP", "LockIn_CreateAdmitY", "LockIn_CreateRealZ", "LockIn_CreateImagZ",
      "LockIn_CreateImpZ", "LockIn_CreatePhase", "LockIn_AmplifierSet", "LockIn_Vrev", "LockIn_Skip",
      "LockIn_SetVrev", "LockIn_SetSkip", "LockIn_PhaseRange180", "LockIn_ParentTrace", "LockIn_ManualAttenuation",
      "LockIn_TotPhaseShift", "LockIn_TotAttenuation", "LockIn_PointsToAverage"};
  EXPECT_EQ(keys, expected);

  // One field of each kind is changed; FullReset_LockInCalc clears the module before Read, so the
  // checks see only what the text restored, and a second Write must match the first byte for byte.
  Settings_LockInCalc.intPhase = -12.5;
  Settings_LockInCalc.yRange[static_cast<int>(LockInTraceKind::Phase)] = 90.0;
  Settings_LockInCalc.create[static_cast<int>(LockInTraceKind::Avg)] = true;
  Settings_LockInCalc.skip = 7;
  const std::string text = Write();
  FullReset_LockInCalc();
  ASSERT_TRUE(Read(text));
  EXPECT_EQ(Settings_LockInCalc.intPhase, -12.5);
  EXPECT_EQ(Settings_LockInCalc.yRange[static_cast<int>(LockInTraceKind::Phase)], 90.0);
  EXPECT_TRUE(Settings_LockInCalc.create[static_cast<int>(LockInTraceKind::Avg)]);
  EXPECT_EQ(Settings_LockInCalc.skip, 7);
  EXPECT_EQ(Write(), text);
}

TEST_F(LockInSettingsTest, ResetValuesByRunKindAndAmplifier) {
  struct Case {
    LockInEnvironment environment;
    LockInMode mode;
    LockInCalibrationMode calibration;
    bool range180, createCM, createRealY;
  } cases[] = {
      {{0, 3, 0, true}, LockInMode::Off, LockInCalibrationMode::Calculated, false, true, false},
      {{1, 0, 0, false}, LockInMode::Off, LockInCalibrationMode::Measured, false, true, false},
      {{2, 10, 0, false}, LockInMode::BasicSpectroscopy, LockInCalibrationMode::Manual, true, false, true},
  };
  // Each case resets under another environment: mode, calibration, phase range and the two create
  // flags depend on it, while yRange[1], amplifierSet and id are the same in all three.
  for (const Case& c : cases) {
    SetEnvironment_LockInCalc(c.environment);
    FullReset_LockInCalc();
    const LockInSettings& s = Settings_LockInCalc;
    EXPECT_EQ(s.mode, static_cast<uint8_t>(c.mode));
    EXPECT_EQ(s.calibration, static_cast<uint8_t>(c.calibration));
    EXPECT_EQ(s.phaseRange180, c.range180);
    EXPECT_EQ(s.create[1], c.createCM);
    EXPECT_EQ(s.create[4], c.createRealY);
    EXPECT_EQ(s.yRange[1], 4e-11);
    EXPECT_EQ(s.amplifierSet, 0xFFFF);
    EXPECT_STREQ(s.id, "LockIn2");
  }
}

TEST_F(LockInSettingsTest, LoadedIdentifiersAndAmplifiers) {
  struct Case {
    const char* id;
    uint8_t amplType;
    bool kept;
  } cases[] = {{"LockIn2", 3, true}, {"LOCK9.15", 3, true}, {"LockIn3", 3, false}, {"LockIn2", 4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    FullReset_LockInCalc();
    // The id is zeroed first and the case's string copied without its terminator, cut to the
    // array's size.
    std::memset(Settings_LockInCalc.id, 0, sizeof Settings_LockInCalc.id);
    std::memcpy(Settings_LockInCalc.id, c.id, std::min(std::strlen(c.id), sizeof Settings_LockInCalc.id));
    Settings_LockInCalc.amplType = c.amplType;
    Settings_LockInCalc.intAttenuation = 0.8;
    Settings_LockInCalc.manualAttenuation = 0.0;
    // Keeps intAttenuation 0.8 only for the id and amplifier pairs marked kept and otherwise sets
    // 1.0; a manual attenuation of 0 becomes 1.0 in every case, and the critical attenuation
    // follows intAttenuation.
    Initialize_LockInCalc(false);
    EXPECT_EQ(Settings_LockInCalc.intAttenuation, c.kept ? 0.8 : 1.0);
    EXPECT_EQ(Settings_LockInCalc.manualAttenuation, 1.0);
    EXPECT_EQ(Critical_LockInCalc.attenuation, Settings_LockInCalc.intAttenuation);
    if (c.kept) {
      EXPECT_EQ(std::string(Settings_LockInCalc.id, 8).substr(0, std::strlen(c.id)), c.id);
    }
  }
}

TEST_F(LockInSettingsTest, ProtocolEventSetsRangesAndTheReport) {
  Settings_LockInCalc.writeFlag = false;
  // Ranges for slots 1 to 3, their three flags, then a write-flag code: slot 1 keeps 4e-11 because
  // its value is 0, slot 2 takes 5e-9, and slot 3 keeps 4e-7 because its flag is false.
  ExecuteLockIn_LockIn({0.0, 5e-9, 6e-7, true, true, false, 1});
  EXPECT_EQ(Settings_LockInCalc.yRange[1], 4e-11);  // 0 leaves it
  EXPECT_EQ(Settings_LockInCalc.yRange[2], 5e-9);
  EXPECT_EQ(Settings_LockInCalc.yRange[3], 4e-7);  // flag not set
  EXPECT_TRUE(Settings_LockInCalc.writeFlag);
  // Code 0 leaves writeFlag as it is; code 2 below clears it.
  ExecuteLockIn_LockIn({0, 0, 0, false, false, false, 0});
  EXPECT_TRUE(Settings_LockInCalc.writeFlag);
  ExecuteLockIn_LockIn({0, 0, 0, false, false, false, 2});
  EXPECT_FALSE(Settings_LockInCalc.writeFlag);
}

}  // namespace
