// The YMP5/16 service pane: when it is there, where it lies, the register
// poke held to each register's width, the DAC rows following the gain, the
// multiplexer's scaling, the rows that reach the board at once, and the
// current-clamp offset trim on a cell of known response.
#include "amplwin/tests/AmplWindowFixture.h"
#include "amplwin/Ymp5Debug.h"
#include "hardware/Ymp5BoardEmu.h"
#include "interface/Digitizer.h"
#include "interface/VexaBoards.h"
#include "y5/Y5Scale.h"
#include "y5/Y5Set.h"

#include <cstdint>
#include <string>

namespace {

using namespace ampl;

class AmplDebug : public AmplWindowTest {
 protected:
  void SetUp() override {
    AmplWindowTest::SetUp();
    WriteAllDialogs_ModDialog = true;
  }
  void TearDown() override {
    WriteAllDialogs_ModDialog = false;
    State_StimBase.glp = false;
    InstallTrimMeasure_Ymp5Debug(nullptr);
    AmplWindowTest::TearDown();
  }
};

TEST_F(AmplDebug, ThePaneIsThereOnlyWhenAskedForAndNeverInTheAuditedMode) {
  const struct {
    bool asked, audited;
    bool on;
  } cases[] = {{true, false, true}, {false, false, false}, {true, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.asked) + " " + std::to_string(c.audited));
    WriteAllDialogs_ModDialog = c.asked;
    State_StimBase.glp = c.audited;
    InitModule_RozudO5Zida();
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(DebugOn_Ymp5Debug, c.on);
    EXPECT_EQ(ZoomWidth_RuvadE5Vavu, c.on ? 584 : 374);
    EXPECT_EQ(Defined(272), c.on);
    EXPECT_EQ(Defined(307), c.on);
    if (c.on) {
      EXPECT_EQ(Item(272).Rect.left, 395);
      EXPECT_EQ(Bottom(272), 36);
      EXPECT_EQ(Bottom(298), 371);
      EXPECT_STREQ(Item(298).Name, "Y5_F2Source");
      EXPECT_STREQ(Item(274).Text, "IC12A - HFCompDac");
    }
    Shutdown_RozudO5Zida();
  }
}

TEST_F(AmplDebug, ARegisterTakesOnlyItsWidth) {
  ASSERT_NO_FATAL_FAILURE(OpenOnPort());
  const struct {
    int32_t address, value;
    uint16_t sent;
    size_t words;
    const char* alert;
  } cases[] = {
      {5, 300, 255, 1, nullptr},
      // A switch latch goes out with the other register of its pair.
      {30, 20, 15, 1, nullptr},
      // Three 4-bit words and the load word.
      {20, 4095, 4095, 4, nullptr},
      {47, 3, 3, 1, "free address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    ASSERT_TRUE(Macro("Y5_Address " + std::to_string(c.address)));
    Clear();
    ASSERT_TRUE(Macro("Y5_Switch " + std::to_string(c.value)));
    EXPECT_EQ(SwitchState_Y5Set[c.address], c.sent);
    EXPECT_EQ(*static_cast<uint16_t*>(Item(305).ValueRef), c.sent);
    EXPECT_EQ(Words().size(), c.words);
    if (c.alert != nullptr) {
      EXPECT_TRUE(jvttest::NotebookHas(c.alert));
    }
  }
}

TEST_F(AmplDebug, TheDacRowsFollowTheGainRange) {
  ASSERT_NO_FATAL_FAILURE(OpenOnPort());
  for (int32_t entry : {2, 9, 16}) {
    ASSERT_TRUE(Macro("Gain " + std::to_string(entry)));
    Y5ScaleRange& g = Scale_Y5Scale.Range[entry / 7];
    EXPECT_EQ(Item(273).ValueRef, &g.HFCompDac) << entry;
    EXPECT_EQ(Item(283).ValueRef, &g.TSlowDac2) << entry;
  }
}

TEST_F(AmplDebug, OnlyTheCurrentMonitorKeepsItsScaling) {
  ASSERT_NO_FATAL_FAILURE(OpenOnPort());
  const int32_t adc = 7;
  State_Y5Types.MuxAdc = adc;
  // The current path names and scales the multiplexer's input itself.
  ASSERT_TRUE(Macro("Y5_MuxChannel 14"));
  EXPECT_STREQ(IO_Digitizer.ad[adc].name, "Imon1");
  EXPECT_STREQ(IO_Digitizer.ad[adc].unit, "A");
  ASSERT_TRUE(Macro("Y5_MuxChannel 10"));
  EXPECT_STREQ(IO_Digitizer.ad[adc].name, "");
  EXPECT_STREQ(IO_Digitizer.ad[adc].unit, "V");
}

TEST_F(AmplDebug, EveryDacRowReachesTheBoardAtOnce) {
  ASSERT_NO_FATAL_FAILURE(OpenOnPort());
  // Commands wait in the cache until someone flushes it.
  SetProperties_VexaBoards(true, false);
  for (const char* row : {"Y5_IC77B 100", "Y5_IC12A 300", "Y5_IC25B 40"}) {
    SCOPED_TRACE(row);
    Clear();
    ASSERT_TRUE(Macro(row));
    EXPECT_EQ(CachedCommands_VexaBoards(), 0);
    EXPECT_FALSE(CommandLog_JvtEmu(device_).empty());
  }
  SetProperties_VexaBoards(false, false);
}

// A current-clamp monitor whose mean moves 0.1 mV per offset DAC unit and
// crosses 0 at 2100.
double LinearCell() { return (SwitchState_Y5Set[15] - 2100.0) * 1e-4; }

TEST_F(AmplDebug, TheOffsetTrimFindsTheZeroWithin26Passes) {
  ASSERT_NO_FATAL_FAILURE(OpenOnPort());
  InstallTrimMeasure_Ymp5Debug(LinearCell);
  TrimPasses_Ymp5Debug = 0;
  // Outside current clamp the trim cannot run.
  EXPECT_FALSE(Item(307).Executable);
  ASSERT_TRUE(Macro("Mode 4"));
  ASSERT_TRUE(Item(307).Executable);
  const int32_t k = State_Y5Types.CCGain & 3;
  Scale_Y5Scale.CCOffsetDac[k] = 0;
  Execute_ModDialog(&Dialog_Ymp5Base, 307);
  EXPECT_GT(TrimPasses_Ymp5Debug, 1);
  EXPECT_LE(TrimPasses_Ymp5Debug, 26);
  EXPECT_NEAR(Scale_Y5Scale.CCOffsetDac[k], 2100, 16);
  EXPECT_EQ(SwitchState_Y5Set[15], Scale_Y5Scale.CCOffsetDac[k]);
  static const char* const kGains[4] = {"CC1pA", "CC10pA", "CC100pA", "CC1000pA"};
  EXPECT_TRUE(jvttest::NotebookHas(kGains[k]));
  EXPECT_TRUE(jvttest::NotebookHas("iterations: "));
}

}  // namespace
