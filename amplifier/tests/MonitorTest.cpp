// The telegraph monitor with the interface closed: its pacing by the refresh
// interval, the readings simulated from the holding, each source of a
// parameter channel with and without a lookup table, the YMP400's gain
// taken into the current input's scale, "Monitor.Off", and the clipping
// indicators shown after every pass.
#include "amplifier/tests/AmpFixture.h"

#include "amplifier/AmplInit.h"
#include "amplifier/AmplParams.h"
#include "amplifier/Monitor.h"
#include "amplifier/Ymp400Ampl.h"
#include "amplifier/Ymp400Reply.h"
#include "hardware/JvtEmu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace monitortest {
namespace {

double clockNow = 100.0;
double lastUpdate = 0.0;
int32_t refreshes = 0;

class MonitorTest : public amptest::AmpTest {
 protected:
  void SetUp() override {
    AmpTest::SetUp();
    clockNow = 100.0;
    lastUpdate = 0.0;
    refreshes = 0;
    InstallHooks_Monitor(Hooks());
    InitModule_Monitor();
    SetInterval(1.0);
    // The configuration's default: every input's scale entered by hand.
    for (ParamChannelRecord& c : Settings_Setup.AdcTheo) c.source = 16;
    State_Amplifier.currentInverted = false;
  }
  void TearDown() override {
    InstallHooks_Monitor({});
    AmpTest::TearDown();
  }
  // The test's clock, its count of refreshes and its last-pass time.
  static Hooks_Monitor Hooks() {
    Hooks_Monitor h;
    h.now = [] { return clockNow; };
    h.refresh = [] { ++refreshes; };
    h.lastUpdate = &lastUpdate;
    return h;
  }
  static void SetInterval(double seconds) {
    AmplSettings a = GetAmplSettings_AmplInit();
    a.rmembDelay = seconds;
    SetAmplSettings_AmplInit(a);
  }
  // Passes that ran while the clock moved `seconds` in steps of `step`.
  static int32_t PassesOver(double seconds, double step) {
    const int32_t before = refreshes;
    for (double t = 0.0; t < seconds - 1e-9; t += step) {
      AllParameters_Monitor(0.0, true, false, true);
      clockNow += step;
    }
    return refreshes - before;
  }
};

TEST_F(MonitorTest, PassesFollowTheRefreshInterval) {
  struct Case {
    double interval;
    int32_t passes;  // in 3 s, polled every 10 ms
  } cases[] = {{0.1, 30}, {0.3, 10}, {2.0, 10}};
  for (const Case& c : cases) {
    InitModule_Monitor();
    lastUpdate = 0.0;
    SetInterval(c.interval);
    EXPECT_EQ(PassesOver(3.0, 0.01), c.passes) << c.interval;
  }
}

// Every pass ends with the amplifier window's clipping indicators, whether
// its readings were due or not.
int32_t clippingShown = 0;

TEST_F(MonitorTest, EveryPassShowsTheClipping) {
  Hooks_Monitor h = Hooks();
  h.showClipping = [] { ++clippingShown; };
  InstallHooks_Monitor(h);
  clippingShown = 0;
  const int32_t passes = PassesOver(1.0, 0.01);
  EXPECT_GE(passes, 1);
  EXPECT_LT(passes, 100);
  EXPECT_EQ(clippingShown, 100);
}

TEST_F(MonitorTest, ClosedInterfaceReadsTheHolding) {
  struct Case {
    bool inverted;
    double current, voltage;
  } cases[] = {{false, 0.05, 0.5}, {true, -0.05, 0.5}};
  for (const Case& c : cases) {
    Settings_Setup.CurrentIn = 0;
    Settings_Setup.VoltageIn = 1;
    IO_Digitizer.ad[1].scale = 0.1;
    State_Amplifier.lastVHold = 0.05;
    State_Amplifier.currentInverted = c.inverted;
    AllAdc_Monitor();
    EXPECT_DOUBLE_EQ(AdcVolts_Amplifier[0], c.current);
    EXPECT_DOUBLE_EQ(AdcVolts_Amplifier[1], c.voltage);
  }
}

TEST_F(MonitorTest, ChannelValueBySource) {
  LookupTable table;
  table.entries[0] = {2.0, 10.0};
  table.entries[1] = {1.0, 20.0};
  table.entries[2] = {0.0, 30.0};
  table.count = 1;  // ranges 0..1 tried, else range 2
  table.valid = true;
  AdcVolts_Amplifier[3] = 1.5;
  struct Case {
    uint8_t source;
    bool withTable;
    double reading;
    double value;
  } cases[] = {
      {3, false, 1.5, 1.5 * 4.0 + 0.5},
      {3, true, 1.5, 20.0},
      {3, true, 2.5, 10.0},
      {3, true, 2.0, 20.0},  // equal to a threshold: not that range
      {3, true, -1.0, 30.0},
      {16, false, 0.0, 7.0},
      {27, false, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    ParamChannelRecord ch{};
    ch.factor = 4.0;
    ch.offset = 0.5;
    ch.defaultValue = 7.0;
    ch.source = c.source;
    if (c.withTable) ch.text[0] = 'T';
    AdcVolts_Amplifier[3] = c.reading;
    EXPECT_DOUBLE_EQ(VoltToValue_Monitor(ch, c.withTable ? &table : nullptr), c.value) << int(c.source) << " " << c.reading;
    EXPECT_DOUBLE_EQ(ch.value, c.value);
  }
}

// Whatever telegraphs the current gain, the monitor gives it in A/V as the
// current-gain lookup table holds it: 2 mV/pA read through the table, from
// the YMP4's status word and from a YMP5/16 board's state.
TEST_F(MonitorTest, EveryGainSourceAgreesWithTheCurrentGainTable) {
  Start(InterfaceType::Jvt21);
  ASSERT_TRUE(AttachYmp4_JvtEmu(device_, 16, 'B'));
  Ymp4LineEmu amp = Ymp4_JvtEmu(device_);
  amp.range = Ymp4EmuRange::Medium;
  amp.step = 2;
  SetYmp4_JvtEmu(device_, amp);
  // The pass reads the digital input word; the telegraph input is set below.
  AllParameters_Monitor(0.0, false, false, true);
  InstallBoardHooks_Ymp5n(amptest::TwoBoardHooks());
  amptest::Rack_AmpTest.boards[1].currentGain = 2e9;
  LookupTable table;
  FillAxon200GainTable_Lookups(table);
  const double volts = 3.0;  // the 2.8 V range of the table: 2 mV/pA
  const double fromTable = Value_Lookups(volts, table);
  ASSERT_DOUBLE_EQ(fromTable, 5e-10);
  struct Case {
    const char* what;
    uint8_t source;
    AmplifierKind kind;
  } cases[] = {
      {"telegraph input through the table", 3, AmplifierKind::Other},
      {"YMP4 status word", 18, AmplifierKind::Ymp4},
      {"YMP5/16 board 2", 20, AmplifierKind::Ymp5n},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    State_StimBase.amplifierKind = static_cast<uint8_t>(c.kind);
    AdcVolts_Amplifier[3] = volts;
    ParamChannelRecord ch{};
    std::strcpy(ch.text, "IGainTable");
    ch.factor = 1.0;
    ch.source = c.source;
    EXPECT_DOUBLE_EQ(VoltToValue_Monitor(ch, &table), fromTable);
    EXPECT_DOUBLE_EQ(ch.defaultValue, fromTable);
  }
}

TEST_F(MonitorTest, Ymp400GainSetsTheCurrentScaleInLocalMode) {
  InstallDrivers_Ymp4({}, Driver_Ymp400Ampl());
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp400);
  struct Case {
    AmplifierModel model;
    double scale;  // of the current input afterwards
  } cases[] = {{AmplifierModel::Ymp4Remote, 1.0}, {AmplifierModel::Ymp4Local, 5e-10}};
  for (const Case& c : cases) {
    Settings_Setup.ActiveAmpl = static_cast<uint8_t>(c.model);
    Settings_Setup.CurrentIn = 2;
    IO_Digitizer.ad[2].scale = 1.0;
    Settings_Setup.IGain.value = 0.0;
    ActiveState_Ymp400.gain = 2.0;  // mV/pA
    ActiveState_Ymp400.filter = 3000.0;
    ActiveState_Ymp400.cSlow = 0.0;
    Settings_Setup.CSlow.value = 12e-12;
    Settings_Setup.Bandwidth.source = 17;
    Settings_Setup.CSlow.source = 17;
    lastUpdate = 0.0;
    AllParameters_Monitor(0.0, true, false, true);
    EXPECT_DOUBLE_EQ(Settings_Setup.IGain.value, 5e-10);
    EXPECT_DOUBLE_EQ(IO_Digitizer.ad[2].scale, c.scale);
    EXPECT_DOUBLE_EQ(Settings_Setup.Bandwidth.value, 3000.0);
    // A reported 0 leaves the reading.
    EXPECT_DOUBLE_EQ(Settings_Setup.CSlow.value, 12e-12);
  }
  InstallDrivers_Ymp4({}, {});
}

// On-Cell, the holding is the cell's potential less the patch's: a
// telegraphed cell potential that changes is put out at once; in any other
// mode the output stays.
TEST_F(MonitorTest, OnCellAChangedCellPotentialIsPutOut) {
  struct Case {
    RecordingMode mode;
    bool followed;
  } cases[] = {{RecordingMode::OnCell, true}, {RecordingMode::WholeCell, false}};
  for (const Case& c : cases) {
    SetMode_Amplifier(c.mode);
    State_Amplifier.lastVHold = 0.02;
    ParamChannelRecord& p = Settings_Setup.CellPotential;
    p.source = 3;
    p.factor = 1.0;
    p.offset = 0.0;
    AdcVolts_Amplifier[3] = -0.06;
    lastUpdate = 0.0;
    AllParameters_Monitor(0.0, false, false, true);
    SetVHold_Amplifier();
    const double before = State_Amplifier.lastVHoldOutput;
    AdcVolts_Amplifier[3] = -0.04;
    lastUpdate = 0.0;
    AllParameters_Monitor(0.0, false, false, true);
    EXPECT_DOUBLE_EQ(p.value, -0.04);
    if (c.followed) {
      EXPECT_NE(State_Amplifier.lastVHoldOutput, before) << "On-Cell";
    } else {
      EXPECT_DOUBLE_EQ(State_Amplifier.lastVHoldOutput, before) << "Whole-Cell";
    }
  }
  SetMode_Amplifier(RecordingMode::WholeCell);
}

TEST_F(MonitorTest, SwitchFileTurnsMonitoringOff) {
  std::ofstream(folder_ / "Monitor.Off") << "\n";
  InitModule_Monitor();
  EXPECT_EQ(PassesOver(1.0, 0.1), 0);
  // Audit mode turns it on for good.
  State_StimBase.glp = true;
  EXPECT_GT(PassesOver(1.0, 0.1), 0);
  State_StimBase.glp = false;
  EXPECT_GT(PassesOver(1.0, 0.1), 0);
}

}  // namespace
}  // namespace monitortest
