// The gain and window procedures the amplifier window binds, run on their
// records without the window.
#include "amplifier/AmplGain.h"
#include "amplifier/AmplParams.h"
#include "amplifier/AmplProcs.h"
#include "amplifier/Lookups.h"
#include "amplifier/Ymp5n.h"
#include "amplifier/tests/AmpFixture.h"
#include "amplifier/Ymp4Base.h"
#include "interface/tests/JvtFixture.h"
#include "interface/JVTBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using amptest::AmpTest;

class WindowProcs : public AmpTest {
 protected:
  void SetUp() override {
    AmpTest::SetUp();
    GainItem_AmplGain = AmplGainItem{};
    GainItem_AmplGain.built = true;
    Window_AmplProcs = AmplWindow_AmplProcs{};
    Window_AmplProcs.built = true;
    ZuzevType_AmplProcs = 0;
    InstallGainHooks_AmplGain({});
    InstallWindowHooks_AmplProcs({});
    Settings_Setup.IGain.source = 16;
    savedMaxIn_ = MaxInVolts_JVTBase;
    jvttest::Notebook().clear();
  }
  void TearDown() override {
    GainItem_AmplGain = AmplGainItem{};
    Window_AmplProcs = AmplWindow_AmplProcs{};
    InstallGainHooks_AmplGain({});
    InstallWindowHooks_AmplProcs({});
    MaxInVolts_JVTBase = savedMaxIn_;
    AmpTest::TearDown();
  }
  static bool Logged(const std::string& text) { return jvttest::NotebookHas(text); }
  double savedMaxIn_ = 0.0;
};

// The window's gain step keys skip the separators and stop at the ends; the
// chosen gain becomes the stored current gain.
TEST_F(WindowProcs, GainStepsSkipSeparatorsAndSetTheGain) {
  struct Row {
    int32_t from;
    bool up;
    int32_t to;
  };
  const Row rows[] = {{5, true, 7}, {14, false, 12}, {0, false, 0}, {19, true, 19}, {8, true, 9}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.from);
    GainItem_AmplGain.entry = r.from;
    StepGain_AmplProcs(r.up);
    EXPECT_EQ(GainItem_AmplGain.entry, r.to);
    EXPECT_DOUBLE_EQ(Settings_Setup.IGain.defaultValue, EnumToGain_AmplGain(r.to));
  }
  // A disabled entry is not stepped onto.
  GainItem_AmplGain.entry = 8;
  GainItem_AmplGain.enabled[9] = false;
  StepGain_AmplProcs(true);
  EXPECT_EQ(GainItem_AmplGain.entry, 8);
  // The step keys of the gain list try every entry beyond a disabled one.
  Step_AmplGain(false);
  EXPECT_EQ(GainItem_AmplGain.entry, 10);
  // A gain read from a telegraph input is not stepped here.
  Settings_Setup.IGain.source = 3;
  StepGain_AmplProcs(true);
  EXPECT_EQ(GainItem_AmplGain.entry, 10);
}

TEST_F(WindowProcs, NothingHappensWithoutTheWindow) {
  GainItem_AmplGain.built = false;
  GainItem_AmplGain.entry = 5;
  Step_AmplGain(false);
  EXPECT_EQ(GainItem_AmplGain.entry, 5);
  Window_AmplProcs.built = false;
  StepVHold_AmplProcs(0.01);
  EXPECT_DOUBLE_EQ(State_Amplifier.lastVHold, 0.0);
}

// A zero stored or working gain never shows as 1/0, and a typed gain that
// is not positive never becomes the stored gain.
TEST_F(WindowProcs, NumberGainNeverShowsOrStoresADivisionByZero) {
  GainItem_AmplGain.isList = false;
  Settings_Setup.IGain.value = 0.0;
  Update_AmplGain();
  EXPECT_TRUE(std::isfinite(GainItem_AmplGain.number));
  Settings_Setup.IGain.defaultValue = 1e-9;
  SetProc_AmplGain(true, 0.0);
  EXPECT_DOUBLE_EQ(Settings_Setup.IGain.defaultValue, 1e-9);
  EXPECT_DOUBLE_EQ(GainItem_AmplGain.number, 1e9);
  SetProc_AmplGain(false, 5.0);
  EXPECT_DOUBLE_EQ(Settings_Setup.IGain.defaultValue, 1e-9);
  SetProc_AmplGain(true, 5e8);
  EXPECT_DOUBLE_EQ(Settings_Setup.IGain.defaultValue, 2e-9);
  // A local YMP4's gain belongs to its front panel.
  Settings_Setup.ActiveAmpl = static_cast<uint8_t>(AmplifierModel::Ymp4Local);
  SetProc_AmplGain(true, 1e9);
  EXPECT_DOUBLE_EQ(Settings_Setup.IGain.defaultValue, 2e-9);
}

TEST_F(WindowProcs, YmpBoardShowsItsOwnGainEntry) {
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
  GainHooks_AmplGain h;
  h.ymp5Entry = [] { return 16; };
  InstallGainHooks_AmplGain(h);
  Update_AmplGain();
  EXPECT_EQ(GainItem_AmplGain.entry, 16);
}

int32_t awpSets = 0;

// A YMP5/16 whose current scale halves with every entry.
void HalvingDriver() {
  GainHooks_AmplGain h;
  h.ymp5Entry = [] { return GainItem_AmplGain.entry; };
  h.driverSetGain = [] {
    ++awpSets;
    IO_Digitizer.ad[Settings_Setup.CurrentIn].scale = std::ldexp(1.0, -GainItem_AmplGain.entry);
  };
  InstallGainHooks_AmplGain(h);
}

TEST_F(WindowProcs, AdaptRangeStepsUntilTheSignalFillsAFifthOfTheRange) {
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
  HalvingDriver();
  MaxInVolts_JVTBase = 10.0;
  IO_Digitizer.ad[0].scale = 1.0;
  // 0.1 V of 10 V: 1 % of the range; every step doubles it.
  EXPECT_TRUE(AdaptRange_Amplifier(0.1, 0.05, true, true, true, 1));
  EXPECT_EQ(GainItem_AmplGain.entry, 5);
  EXPECT_TRUE(Logged("   limit = "));
  EXPECT_TRUE(Logged(" -> MoveUp"));
  // Without the step flag nothing moves.
  EXPECT_FALSE(AdaptRange_Amplifier(0.01, 0.0, false, false, true, 1));
  // Above 80 %: the steps down asked for, once.
  jvttest::Notebook().clear();
  EXPECT_TRUE(AdaptRange_Amplifier(9.0, 0.0, true, true, true, 2));
  EXPECT_EQ(GainItem_AmplGain.entry, 3);
  EXPECT_TRUE(Logged(" -> MoveDown x 2"));
  // Amplifiers without a driver keep their range.
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Other);
  EXPECT_FALSE(AdaptRange_Amplifier(0.01, 0.0, true, false, true, 1));
}

TEST_F(WindowProcs, HoldingStepsStopAtTheItemLimit) {
  Window_AmplProcs.vHold = 0.995;
  StepVHold_AmplProcs(0.01);
  EXPECT_DOUBLE_EQ(Window_AmplProcs.vHold, 1.0);
  EXPECT_DOUBLE_EQ(State_Amplifier.lastVHold, 1.0);
  StepVHold_AmplProcs(0.01);
  EXPECT_DOUBLE_EQ(State_Amplifier.lastVHold, 1.0);
  SetMode_Amplifier(RecordingMode::CClamp);
  StepVHold_AmplProcs(-0.001);
  EXPECT_DOUBLE_EQ(Window_AmplProcs.iHold, -1e-9);
}

TEST_F(WindowProcs, ItemGuardTable) {
  bool gapFree = false;
  static bool* gapFlag = nullptr;
  gapFlag = &gapFree;
  WindowHooks_AmplProcs h;
  h.gapFreeRunning = [] { return *gapFlag; };
  InstallWindowHooks_AmplProcs(h);
  struct Row {
    const char* name;
    int32_t item;
    bool gapFree;
    bool acquiring;
    bool refused;
    const char* line;
  };
  const Row rows[] = {
      {"Gain", 138, true, false, true, "Amplifier functions are NOT allowed during gap-free acquisition!"},
      {"Monitor", 2, true, false, false, nullptr},
      {"SoundOn", 217, true, true, false, nullptr},
      {"IScaleInc", 230, true, true, false, nullptr},
      {"GainInc", 238, true, false, true, "gap-free"},
      {"VHold", 142, false, true, true, "Function cannot run while acquiring a Series!"},
      {"VHold", 142, false, false, false, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    jvttest::Notebook().clear();
    gapFree = r.gapFree;
    State_StimBase.acquiring = r.acquiring;
    EXPECT_EQ(CheckItems_AmplProcs(r.name, r.item, true), r.refused);
    EXPECT_EQ(r.line != nullptr && Logged(r.line), r.line != nullptr);
  }
  // A running test zuzev is stopped and the item runs.
  gapFree = false;
  State_StimBase.acquiring = false;
  State_Amplifier.testZuzevOn = true;
  EXPECT_FALSE(CheckItems_AmplProcs("VHold", 142, true));
  EXPECT_FALSE(State_Amplifier.testZuzevOn);
  EXPECT_FALSE(CheckItems_AmplProcs("VHold", 142, false));
}

TEST_F(WindowProcs, TestZuzevTypeWithoutASequenceFallsBackToTheFirstShape) {
  Window_AmplProcs.zuzevModeIndex = 3;
  SetZuzevType_AmplProcs(false, 4);
  EXPECT_EQ(ZuzevType_AmplProcs, 2);
  EXPECT_EQ(Window_AmplProcs.zuzevModeIndex, 0);
  EXPECT_EQ(Settings_Setup.VCTestZuzev, 2);
  SetMode_Amplifier(RecordingMode::CClamp);
  SetZuzevOn_AmplProcs(1);
  EXPECT_EQ(ZuzevType_AmplProcs, 1);
  EXPECT_EQ(Settings_Setup.CCTestZuzev, 1);
  SetZuzevOff_AmplProcs();
  EXPECT_EQ(ZuzevType_AmplProcs, 0);
  WindowHooks_AmplProcs h;
  h.validTestSequence = [] { return true; };
  InstallWindowHooks_AmplProcs(h);
  SetZuzevOn_AmplProcs(3);
  EXPECT_EQ(ZuzevType_AmplProcs, 4);
}

TEST_F(WindowProcs, Ymp4RemoteInCurrentClampFallsBackTo5kHz) {
  static double sent = 0.0;
  WindowHooks_AmplProcs h;
  h.setCurrFilter = [](double hz) { sent = hz; };
  InstallWindowHooks_AmplProcs(h);
  Settings_Setup.ActiveAmpl = static_cast<uint8_t>(AmplifierModel::Ymp4Remote);
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp4);
  SetMode_Amplifier(RecordingMode::CClamp);
  Window_AmplProcs.filter2Index = 8;
  SetYmp4Filter_AmplProcs();
  EXPECT_EQ(Window_AmplProcs.filter2Index, 6);
  EXPECT_DOUBLE_EQ(sent, FilterBandwidth_Ymp4Base(6));
  EXPECT_DOUBLE_EQ(Settings_Setup.Bandwidth.value, sent);
  EXPECT_TRUE(Logged("The YMP4 current bandwidth must be 5kHz or lower in CC-mode!"));
  // The YMP400 has its own table and no such limit.
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp400);
  Window_AmplProcs.filter2Index = 8;
  SetYmp4Filter_AmplProcs();
  EXPECT_DOUBLE_EQ(sent, 10000.0);
  EXPECT_DOUBLE_EQ(Ymp4FilterBandwidth_AmplProcs(12, true), 100000.0);
}

TEST_F(WindowProcs, CurrentDisplayScalingNeedsTestScaling) {
  Settings_Setup.TestVScale = 1.0;
  StepDisplayScaling_AmplProcs("IScaleInc");
  EXPECT_DOUBLE_EQ(Window_AmplProcs.testCurrentScale, 1.0);
  EXPECT_FALSE(Window_AmplProcs.refreshRequest);
  StepDisplayScaling_AmplProcs("VScaleInc");
  StepDisplayScaling_AmplProcs("VOffsetDec");
  EXPECT_DOUBLE_EQ(Settings_Setup.TestVScale, 2.0);
  EXPECT_DOUBLE_EQ(Settings_Setup.TestVOffset, -0.05);
  EXPECT_TRUE(Window_AmplProcs.refreshRequest);
  Settings_Setup.TestScalingEnabled = true;
  StepDisplayScaling_AmplProcs("IScaleDec");
  EXPECT_DOUBLE_EQ(Window_AmplProcs.testCurrentScale, 0.5);
}

// Slow acquisition's ranging: a board's current beyond 80 % of full scale
// widens the range until it fits, and once widening it never narrows.
TEST_F(WindowProcs, AutoCurrentRangeWidensUntilTheCurrentFits) {
  InstallBoardHooks_Ymp5n(amptest::TwoBoardHooks());
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
  MaxInVolts_JVTBase = 10.24;
  static double cellCurrent = 1e-9;
  GainHooks_AmplGain g;
  g.driverSetGain = [] {
    const double gain = 1.0 / EnumToGain_AmplGain(GainItem_AmplGain.entry);
    amptest::Rack_AmpTest.boards[0].currentGain = gain;
    IO_Digitizer.ad[0].scale = 1.0 / gain;
  };
  InstallGainHooks_AmplGain(g);
  auto read = [] { AdcVolts_Amplifier[0] = cellCurrent * amptest::Rack_AmpTest.boards[0].currentGain; };
  struct Row {
    double current;
    int32_t from;
    int32_t to;
  };
  // 1 nA at 2e10 V/A (0.5 nA full scale) widens twice to 5e9; 1 pA at
  // 1e10 V/A narrows three times (each change settles 0.2 s) before the
  // 0.6 s are over; 1 nA at 2e9 V/A (20 % of full scale) makes no step.
  const Row rows[] = {{1e-9, 12, 10}, {1e-12, 11, 15}, {1e-9, 9, 9}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.from);
    cellCurrent = r.current;
    GainItem_AmplGain.entry = r.from;
    g.driverSetGain();
    EXPECT_TRUE(AutoCurrentRange_Ymp5n(read));
    EXPECT_EQ(GainItem_AmplGain.entry, r.to);
  }
  InstallBoardHooks_Ymp5n({});
}

TEST_F(WindowProcs, EveryBoardsSolutionsJoinTheFile) {
  InstallBoardHooks_Ymp5n(amptest::TwoBoardHooks());
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
  Settings_Setup.IntSols[0] = 1;
  Settings_Setup.ExtSols[0] = 2;
  Settings_Setup.IntSols[1] = 3;
  Settings_Setup.ExtSols[1] = 4;
  static std::vector<int32_t> added;
  added.clear();
  EXPECT_TRUE(AddSolutions_Ymp5n([](int32_t n, bool) {
    added.push_back(n);
    return true;
  }));
  EXPECT_EQ(added, (std::vector<int32_t>{1, 2, 3, 4}));
  added.clear();
  EXPECT_FALSE(AddSolutions_Ymp5n([](int32_t n, bool) {
    added.push_back(n);
    return n != 2;
  }));
  EXPECT_EQ(added, (std::vector<int32_t>{1, 2}));
  EXPECT_FALSE(AddSolutions_Ymp5n(nullptr));
  InstallBoardHooks_Ymp5n({});
}

}  // namespace
