// The step items of the amplifier window are worked by the keys a key file
// gives them: gain, holding and the test zuzev's display scaling, each
// step kept inside its list or limits.
#include "amplwin/tests/AmplWindowFixture.h"
#include "dialog/MacrosTools.h"
#include "dialog/ModDialogUt.h"
#include "editor/ANSIBase.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace ampl;

class AmplKeys : public AmplWindowTest {
 protected:
  void TearDown() override {
    AmplOnly_StimBase = false;
    if (!folder.empty()) std::filesystem::remove_all(folder);
    AmplWindowTest::TearDown();
  }
  // Loads a key file that gives each of the fourteen step items a key.
  void LoadKeys() {
    char pattern[] = "/tmp/qb_amplkeys_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    const std::string name = folder + "/Quillbrooke.key";
    std::ofstream(name, std::ios::binary) << "MACRO-FILE 900\n"
                                             "  Y  GainInc  Key Char +\n"
                                             "  Y  GainDec  Key Char -\n"
                                             "  Y  HoldInc1  Key Char u\n"
                                             "  Y  HoldDec1  Key Char d\n"
                                             "  Y  HoldInc2  Key Char U\n"
                                             "  Y  HoldDec2  Key Char D\n"
                                             "  Y  IScaleInc  Key Char a\n"
                                             "  Y  IScaleDec  Key Char b\n"
                                             "  Y  IOffsetInc  Key Char c\n"
                                             "  Y  IOffsetDec  Key Char e\n"
                                             "  Y  VScaleInc  Key Char f\n"
                                             "  Y  VScaleDec  Key Char g\n"
                                             "  Y  VOffsetInc  Key Char h\n"
                                             "  Y  VOffsetDec  Key Char i\n";
    int32_t functionKeys[32] = {};
    ASSERT_TRUE(LoadKeys_MacrosTools(StrRef(std::string_view(name)), functionKeys, 32, false));
  }
  static void Press(char key) {
    Process_ModDialog(&Dialog_Ymp5Base, kEvCharacter, static_cast<uint8_t>(key), 0, nullptr);
  }
  std::string folder;
};

TEST_F(AmplKeys, TheKeyFilesKeysStepTheGainNeverOutOfItsList) {
  ASSERT_NO_FATAL_FAILURE(OpenOnPort());
  ASSERT_NO_FATAL_FAILURE(LoadKeys());
  EXPECT_EQ(Item(kGainInc).KeyChar, '+');
  EXPECT_EQ(Item(kHoldDec2).KeyChar, 'D');
  EXPECT_EQ(Item(kIScaleInc).KeyChar, 'a');
  const struct {
    bool currentClamp;
    int32_t start;
    char key;
    int32_t entry;
  } cases[] = {
      // The top and bottom entries stay; the separator after entry 5 is skipped.
      {false, 19, '+', 19}, {false, 0, '-', 0}, {false, 5, '+', 7}, {false, 7, '-', 5}, {false, 3, '+', 4},
      // In current clamp the high range cannot be chosen, so the step stays.
      {true, 12, '+', 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + c.key);
    ASSERT_TRUE(Macro("Mode 3"));
    ASSERT_TRUE(Macro(c.currentClamp ? "Gain 9" : "Gain " + std::to_string(c.start)));
    if (c.currentClamp) {
      ASSERT_TRUE(Macro("Mode 4"));
      ASSERT_TRUE(Macro("Gain " + std::to_string(c.start)));
    }
    ASSERT_EQ(GainItem_AmplGain.entry, c.start);
    ClearCommandLog_JvtEmu(device_);
    Error_Y5Error = 0;
    Press(c.key);
    EXPECT_EQ(GainItem_AmplGain.entry, c.entry);
    EXPECT_EQ(State_Y5Types.GainRange * 7 + State_Y5Types.Gain, c.entry);
    // No index outside the list reaches the driver, and a step that finds
    // no entry sends the board nothing.
    EXPECT_NE(Error_Y5Error, kRangeError_Y5Error);
    if (c.entry == c.start) {
      EXPECT_TRUE(Words().empty());
    }
  }
}

TEST_F(AmplKeys, TheKeyFilesKeysStepHoldingAndScaling) {
  Settings_Setup.TestScalingEnabled = true;
  ASSERT_NO_FATAL_FAILURE(OpenOnPort());
  ASSERT_NO_FATAL_FAILURE(LoadKeys());
  ASSERT_TRUE(Macro("Mode 3"));
  AmplWindow_AmplProcs& w = Window_AmplProcs;
  SettingsRecord& s = Settings_Setup;
  const struct {
    const char* start;  // the macro lines that set the values first
    char key;
    double* value;
    double expected;
  } cases[] = {
      // Macro values are the numbers shown: millivolts.
      {"VHold 0", 'u', &State_Amplifier.lastVHold, 0.01},
      {"VHold 0", 'd', &State_Amplifier.lastVHold, -0.01},
      {"VHold 20", 'U', &State_Amplifier.lastVHold, 0.021},
      {"VHold 20", 'D', &State_Amplifier.lastVHold, 0.019},
      {"IScale 2", 'a', &w.testCurrentScale, 4.0},
      {"IScale 2", 'b', &w.testCurrentScale, 1.0},
      // An offset moves by a tenth of the scale's unit.
      {"IScale 2\nIOffset 0", 'c', &w.testCurrentOffset, 0.05},
      {"IScale 2\nIOffset 0", 'e', &w.testCurrentOffset, -0.05},
      {"VScale 4", 'f', &s.TestVScale, 8.0},
      {"VScale 4", 'g', &s.TestVScale, 2.0},
      {"VScale 4\nVOffset 0", 'h', &s.TestVOffset, 0.025},
      {"VScale 4\nVOffset 0", 'i', &s.TestVOffset, -0.025},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " " + c.key);
    std::istringstream lines(c.start);
    for (std::string line; std::getline(lines, line);) ASSERT_TRUE(Macro(line));
    Press(c.key);
    EXPECT_NEAR(*c.value, c.expected, 1e-9);
  }
  // The holding steps stop at the item's limits.
  ASSERT_TRUE(Macro("VHold " + std::to_string(w.vHoldMax * 1000.0)));
  ASSERT_NEAR(State_Amplifier.lastVHold, w.vHoldMax, 1e-9);
  Press('u');
  EXPECT_NEAR(State_Amplifier.lastVHold, w.vHoldMax, 1e-9);
}

// Without acquisition the window keeps only the six step items of gain and
// holding: a key file's keys for the display scaling find no item.
TEST_F(AmplKeys, TheAmplifierOnlyWindowHasOnlyTheGainAndHoldingSteps) {
  AmplOnly_StimBase = true;
  ASSERT_NO_FATAL_FAILURE(Open());
  for (int32_t item = kIScaleInc; item <= kHoldDec2; ++item) {
    SCOPED_TRACE(item);
    EXPECT_EQ(Defined(item), item >= kGainInc) << Item(item).Name;
  }
}

}  // namespace
