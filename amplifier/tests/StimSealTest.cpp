#include "amplifier/tests/AmpFixture.h"

#include "amplifier/AmplInit.h"
#include "amplifier/StimSeal.h"
#include "base/RealTime.h"
#include "hardware/JvtEmu.h"
#include "hardware/ModelCell.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"

#include <gtest/gtest.h>

#include <cmath>

namespace stimsealtest {
namespace {

using amptest::AmpTest;

// Everything the picture hook saw, and how often the monitor was told.
struct Seen {
  int32_t draws = 0;
  int32_t shows = 0;
  double shown = -1.0;
  bool noZuzev = false;
  TestZuzevPicture picture;
};
Seen Seen_StimSealTest;

Hooks_StimSeal RecordingHooks() {
  Seen_StimSealTest = Seen{};
  Hooks_StimSeal h;
  h.windowInFront = [] { return true; };
  h.draw = [](const TestZuzevPicture& p) {
    ++Seen_StimSealTest.draws;
    Seen_StimSealTest.picture = p;
  };
  h.showValues = [](double value, bool noZuzev, bool) {
    ++Seen_StimSealTest.shows;
    Seen_StimSealTest.shown = value;
    Seen_StimSealTest.noZuzev = noZuzev;
  };
  return h;
}

// A voltage-clamp test zuzev of 10 mV, 5 ms segments, on an amplifier
// without a driver whose current monitor reads 1 nA per volt.
class StimSealTest : public AmpTest {
 protected:
  void SetUp() override {
    AmpTest::SetUp();
    SettingsRecord& s = Settings_Setup;
    s.VCDuration = 0.005;
    s.CCDuration = 0.1;
    s.TestAmplitude = 0.01;
    s.TestZuzevKind = 2;
    s.OldTestZuzevMode = 2;
    s.TestTrace = 2;
    s.TestVScale = 10.0;
    s.TestVOffset = 0.5;
    s.AdcTheo[0].factor = 1e-9;
    State_StimBase.recordingMode = static_cast<uint8_t>(RecordingMode::WholeCell);
    State_Amplifier.recordingMode = RecordingMode::WholeCell;
    State_Amplifier.clampActive = true;
    State_Amplifier.lastVHoldOutput = 0.0;
    ReadChannel_Ymp5n = 0;
    AmplSettings a = GetAmplSettings_AmplInit();
    a.testZuzevInt = 0.0;
    SetAmplSettings_AmplInit(a);
    UpdateAdcAndDacValues_AmplGain();
    Reset_StimSeal();
    TestZuzevState_StimSeal = TestZuzevState::Idle;
    InstallHooks_StimSeal(RecordingHooks());
  }
  void TearDown() override {
    InstallHooks_StimSeal({});
    AmpTest::TearDown();
  }
  // The loop-back path as a cell of `ohm` seen through the current monitor's
  // 1 nA/V: a command of V gives V / R, read as V / (R x 1 nA/V) volts. A
  // small membrane capacitance lets the response settle within a segment.
  void CellOf(double ohm) {
    ModelCellParams cell;
    cell.gain = 1.0 / (ohm * 1e-9);
    cell.C = 1e-12;
    cell.R = ohm;
    cell.noise = 2e-4;
    SetCell_JvtEmu(device_, 0, cell);
  }
};

struct RmembCase {
  const char* what;
  AmplifierKind kind;
  bool currentClamp;
  double base, zuzev, amplitude, gLeak;
  int32_t adc;
  bool ok;
  double r;
};

// CurrentIn is 0, VoltageIn 1.
TEST_F(StimSealTest, ResistanceRuleTable) {
  const RmembCase cases[] = {
      {"cc other amplifier 0.1 nA 10 mV", AmplifierKind::Other, true, 0.0, 0.01, 1e-10, 0.0, 1, true, 100e6},
      {"vc ymp5 leak 1 nS 10 mV 10 pA", AmplifierKind::Ymp5n, false, 0.0, 1e-11, 0.01, 1e-9, 0, true, 500e6},
      {"vc other 10 mV 100 pA", AmplifierKind::Other, false, 0.0, 1e-10, 0.01, 0.0, 0, true, 100e6},
      {"cc ymp5 leak: 1 / (g + a / dV)", AmplifierKind::Ymp5n, true, 0.0, 0.01, 1e-10, 1e-8, 1, true,
       1.0 / (1e-8 + 1e-8)},
      {"zero amplitude", AmplifierKind::Other, false, 0.0, 1e-10, 0.0, 0.0, 0, false, 0.0},
      {"vc reads the voltage input", AmplifierKind::Other, false, 0.0, 1e-10, 0.01, 0.0, 1, false, 0.0},
      {"cc reads the current input", AmplifierKind::Other, true, 0.0, 0.01, 1e-10, 0.0, 0, false, 0.0},
      {"no deflection", AmplifierKind::Other, false, 1e-10, 1e-10, 0.01, 0.0, 0, false, 0.0},
      {"ymp5 no deflection no leak", AmplifierKind::Ymp5n, false, 1e-10, 1e-10, 0.01, 0.0, 0, false, 0.0},
      {"negative figure gives 0", AmplifierKind::Other, false, 1e-10, 0.0, 0.01, 0.0, 0, false, 0.0},
      {"ymp5 negative conductance gives 0", AmplifierKind::Ymp5n, false, 0.0, -2e-11, 0.01, 1e-9, 0, false, 0.0},
  };
  for (const RmembCase& c : cases) {
    SCOPED_TRACE(c.what);
    State_StimBase.amplifierKind = static_cast<uint8_t>(c.kind);
    State_StimBase.recordingMode = static_cast<uint8_t>(c.currentClamp ? RecordingMode::CClamp : RecordingMode::WholeCell);
    double r = -7.0;
    EXPECT_EQ(CalcRmemb_StimSeal(c.base, c.zuzev, c.amplitude, c.gLeak, c.adc, 1, 0, false, r), c.ok);
    EXPECT_NEAR(r, c.r, c.r * 1e-9);
  }
}

TEST_F(StimSealTest, ShownResistanceBecomesTheSealResistance) {
  Settings_Setup.SealResistance.value = 3.0;
  double r = 0.0;
  ASSERT_TRUE(CalcRmemb_StimSeal(0.0, 1e-10, 0.01, 0.0, 0, 1, 0, true, r));
  EXPECT_DOUBLE_EQ(Settings_Setup.SealResistance.value, 1e8);
  // A failed rule keeps the parameter.
  EXPECT_FALSE(CalcRmemb_StimSeal(1e-10, 0.0, 0.01, 0.0, 0, 1, 0, true, r));
  EXPECT_DOUBLE_EQ(Settings_Setup.SealResistance.value, 1e8);
}

struct SizeCase {
  int8_t kind;
  bool noise;
  int32_t samples, length;
  double totLength;
};

// With the interface closed the sweep keeps the interval its size asks for.
TEST_F(StimSealTest, SweepSizesPerKind) {
  const SizeCase cases[] = {
      {1, false, 750, 250, 0.015},
      {2, false, 1000, 250, 0.02},
      {3, false, 1000, 250, 0.02},
      {2, true, 500, 500, 0.05},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.kind * 10 + c.noise);
    Settings_Setup.TestZuzevKind = c.kind;
    Settings_Setup.TestNoise = c.noise;
    ASSERT_TRUE(AcquireTestZuzev_StimSeal(true));
    EXPECT_EQ(State_StimSeal.samples, c.samples);
    EXPECT_EQ(State_StimSeal.length, c.length);
    EXPECT_NEAR(State_StimSeal.totLength, c.totLength, 1e-12);
  }
}

TEST_F(StimSealTest, TemplatesOfTheThreeShapes) {
  const StimSealState& z = State_StimSeal;
  Settings_Setup.TestZuzevKind = 2;
  ASSERT_TRUE(AcquireTestZuzev_StimSeal(true));
  EXPECT_EQ(z.dataInt1[0], 0);
  EXPECT_EQ(z.dataInt1[249], 0);
  EXPECT_EQ(z.dataInt1[250], 32);  // 10 mV at 3200 units per volt
  EXPECT_EQ(z.dataInt1[499], 32);
  EXPECT_EQ(z.dataInt1[500], -32);
  EXPECT_EQ(z.dataInt1[749], -32);
  EXPECT_EQ(z.dataInt1[750], 0);
  EXPECT_EQ(z.dacCount, 2);

  Settings_Setup.TestZuzevKind = 3;
  ASSERT_TRUE(AcquireTestZuzev_StimSeal(true));
  EXPECT_EQ(z.dataInt1[250], 0);
  EXPECT_EQ(z.dataInt1[375], 16);  // half way up: 125 x 32 / 250
  EXPECT_EQ(z.dataInt1[500], 32);
  EXPECT_EQ(z.dataInt1[749], 0);   // 32 - 249 x 0.128 truncated

  // Kind 0 samples the last shape's length without stimulus.
  Settings_Setup.TestZuzevKind = 0;
  ASSERT_TRUE(AcquireTestZuzev_StimSeal(true));
  EXPECT_EQ(z.samples, 1000);
  EXPECT_EQ(z.dacCount, 0);
  EXPECT_EQ(z.dataInt1[300], 0);
}

TEST_F(StimSealTest, ClampOutputOffSendsZeroVolts) {
  State_Amplifier.clampActive = false;
  State_Amplifier.lastVHoldOutput = 0.05;
  ASSERT_TRUE(AcquireTestZuzev_StimSeal(true));
  EXPECT_EQ(State_StimSeal.amplitude, 0.0);
  EXPECT_EQ(State_StimSeal.dataInt1[0], 0);
  EXPECT_EQ(State_StimSeal.dataInt1[300], 0);
}

// A 1 ms trigger pulse at the start on a separate DA channel.
TEST_F(StimSealTest, TriggerTemplateOnItsOwnChannel) {
  Settings_Setup.TestTrigMode = 1;
  Settings_Setup.TestTrigChannel = 2;
  Settings_Setup.TestTrigAmplitude = 5.0;
  ASSERT_TRUE(AcquireTestZuzev_StimSeal(true));
  const StimSealState& z = State_StimSeal;
  EXPECT_EQ(z.dacChannels[1], 2);
  EXPECT_EQ(z.dataInt2[0], 16000);
  EXPECT_EQ(z.dataInt2[49], 16000);  // 1 ms at 20 us
  EXPECT_EQ(z.dataInt2[50], 0);
}

// Without an open interface the templates stand in for the samples: the
// monitor's simulated current of the scaling gives 100 Mohm for 10 mV.
TEST_F(StimSealTest, ClosedInterfaceRunsOnTheSimulatedCell) {
  ASSERT_EQ(Status_JVT(), InterfaceState::Closed);
  TestZuzev_StimSeal();
  EXPECT_EQ(Seen_StimSealTest.draws, 1);
  EXPECT_EQ(Seen_StimSealTest.shows, 1);
  EXPECT_NEAR(Seen_StimSealTest.shown, 100e6, 100e6 * 1e-6);
  EXPECT_EQ(State_StimSeal.samples, 0);
  EXPECT_EQ(TestZuzevState_StimSeal, TestZuzevState::Idle);  // the forced zuzev keeps the state
  EXPECT_EQ(Seen_StimSealTest.picture.samples, 1000);
  EXPECT_NEAR(Seen_StimSealTest.picture.totLength, 0.02, 1e-12);
}

TEST_F(StimSealTest, RampAndOffComputeNoResistance) {
  for (int8_t kind : {int8_t{0}, int8_t{3}}) {
    SCOPED_TRACE(kind);
    Settings_Setup.TestZuzevKind = kind;
    Seen_StimSealTest = Seen{};
    TestZuzev_StimSeal();
    EXPECT_EQ(Seen_StimSealTest.draws, 1);
    EXPECT_EQ(Seen_StimSealTest.shown, 0.0);
    EXPECT_EQ(Seen_StimSealTest.noZuzev, kind == 0);
  }
}

// On the emulated interface the test zuzev reads the model cell behind the
// loop-back path.
TEST_F(StimSealTest, EmulatedInterfaceShowsTheCellsResistance) {
  Start(InterfaceType::Jvt21);
  UpdateAdcAndDacValues_AmplGain();
  for (double ohm : {100e6, 500e6}) {
    SCOPED_TRACE(ohm);
    CellOf(ohm);
    Seen_StimSealTest = Seen{};
    TestZuzev_StimSeal();
    ASSERT_EQ(Seen_StimSealTest.shows, 1);
    EXPECT_NEAR(Seen_StimSealTest.shown, ohm, 0.02 * ohm);
    EXPECT_NEAR(Settings_Setup.SealResistance.value, ohm, 0.02 * ohm);
    EXPECT_EQ(Status_JVT(), InterfaceState::Open);
  }
}

// A noise sweep measures the current input's variance within 64-point
// segments at 0.1 ms per sample; on a YMP5/16 the driver measures it,
// told whether the input is its multiplexer's. The figure is |IGain| x the
// volts of the root of that variance.
struct VarianceCall {
  int32_t calls = 0;
  int32_t adc = -1;
  double interval = 0.0;
  bool muxInput = false;
};
VarianceCall Variance_StimSealTest;
int32_t MuxAdc_StimSealTest = -1;

TEST_F(StimSealTest, NoiseOfAYmp5nIsTheDriversMeasure) {
  Settings_Setup.TestNoise = true;
  Settings_Setup.IGain.value = -2e-9;
  struct Case {
    const char* what;
    AmplifierKind kind;
    int32_t muxAdc;
    int32_t calls;
    bool muxInput;
  } cases[] = {
      {"another amplifier: no driver", AmplifierKind::Other, -1, 0, false},
      {"YMP5/16 current input", AmplifierKind::Ymp5n, 5, 1, false},
      {"YMP5/16 multiplexer input", AmplifierKind::Ymp5n, 0, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    State_StimBase.amplifierKind = static_cast<uint8_t>(c.kind);
    Hooks_StimSeal h = RecordingHooks();
    Variance_StimSealTest = VarianceCall{};
    MuxAdc_StimSealTest = c.muxAdc;
    h.muxAdc = [] { return MuxAdc_StimSealTest; };
    h.measureVariance = [](int32_t adc, double interval, double& within, double& between, bool muxInput) {
      VarianceCall& v = Variance_StimSealTest;
      ++v.calls;
      v.adc = adc;
      v.interval = interval;
      v.muxInput = muxInput;
      within = 100.0;
      between = 4.0;
    };
    InstallHooks_StimSeal(h);
    Settings_Setup.RMSNoise.value = -1.0;
    TestZuzev_StimSeal();
    ASSERT_EQ(Seen_StimSealTest.shows, 1);
    EXPECT_EQ(Variance_StimSealTest.calls, c.calls);
    if (c.calls == 0) continue;
    EXPECT_EQ(Variance_StimSealTest.adc, 0);
    EXPECT_DOUBLE_EQ(Variance_StimSealTest.interval, 1e-4);
    EXPECT_EQ(Variance_StimSealTest.muxInput, c.muxInput);
    const double noise = 2e-9 * AdcRealUnitsToVolts_JVT(0, 10.0);
    EXPECT_DOUBLE_EQ(Seen_StimSealTest.shown, noise);
    EXPECT_DOUBLE_EQ(Settings_Setup.RMSNoise.value, noise);
  }
}

// The cycle of every poll starts a sweep when the interval has passed and
// draws what it collected; the window behind stops it.
TEST_F(StimSealTest, PeriodicCycleKeepsItsInterval) {
  AmplSettings a = GetAmplSettings_AmplInit();
  a.testZuzevInt = 1.0;
  SetAmplSettings_AmplInit(a);
  MonitorAllParameters_StimSeal(false);
  EXPECT_EQ(TestZuzevState_StimSeal, TestZuzevState::Zuzev);
  EXPECT_EQ(Seen_StimSealTest.shows, 1);
  MonitorAllParameters_StimSeal(false);
  EXPECT_EQ(Seen_StimSealTest.shows, 1);  // not yet time
  linkstest::EmuWait(1.0);
  MonitorAllParameters_StimSeal(false);
  EXPECT_EQ(Seen_StimSealTest.shows, 2);

  Hooks_StimSeal h = RecordingHooks();
  h.windowInFront = [] { return false; };
  InstallHooks_StimSeal(h);
  linkstest::EmuWait(1.0);
  MonitorAllParameters_StimSeal(false);
  EXPECT_EQ(TestZuzevState_StimSeal, TestZuzevState::Idle);
  EXPECT_EQ(Seen_StimSealTest.shows, 0);
}

// While a series acquires, the cycle only reads the inputs and shows the
// clipping latches the series' sweeps leave.
int32_t inputReads_StimSealTest = 0;
int32_t clippingShown_StimSealTest = 0;

TEST_F(StimSealTest, WhileASeriesAcquiresTheCycleReadsAndShowsTheClipping) {
  Hooks_StimSeal h = RecordingHooks();
  h.readAllInputs = [] { ++inputReads_StimSealTest; };
  h.showClipping = [] { ++clippingShown_StimSealTest; };
  InstallHooks_StimSeal(h);
  inputReads_StimSealTest = clippingShown_StimSealTest = 0;
  State_StimBase.acquiring = true;
  MonitorAllParameters_StimSeal(false);
  State_StimBase.acquiring = false;
  EXPECT_EQ(inputReads_StimSealTest, 1);
  EXPECT_EQ(clippingShown_StimSealTest, 1);
  EXPECT_EQ(Seen_StimSealTest.shows, 0);
  EXPECT_EQ(TestZuzevState_StimSeal, TestZuzevState::Idle);
}

// The program's road: the amplifier's periodic task with the window ready
// and in front runs the cycle on every poll, a sweep every "Ampl_TestZuzevInt"
// of the emulated clock; each shows the cell's resistance, with the
// interface closed (the scaling's simulated cell) and on the emulated
// interface's model cell. Behind other windows the cycle stops.
bool front_StimSealTest = true;

struct PollCase {
  const char* what;
  bool emulated;
  double ohm;
};

TEST_F(StimSealTest, ThePeriodicTaskRunsTheCycleWhileTheWindowIsInFront) {
  DriverHooks_Amplifier d;
  d.windowReady = [] { return true; };
  d.windowInFront = [] { return front_StimSealTest; };
  d.testZuzevAcquiring = [] { return Acquiring_StimSeal(false); };
  d.stopTestZuzev = Stop_StimSeal;
  d.monitorAll = [] { MonitorAllParameters_StimSeal(false); };
  InstallDriverHooks_Amplifier(d);
  Hooks_StimSeal h = RecordingHooks();
  h.windowInFront = nullptr;  // the facade's answer
  InstallHooks_StimSeal(h);
  AmplSettings a = GetAmplSettings_AmplInit();
  a.testZuzevInt = 0.5;
  SetAmplSettings_AmplInit(a);

  const PollCase cases[] = {{"closed", false, 100e6}, {"emulated 100 Mohm", true, 100e6}, {"emulated 500 Mohm", true, 500e6}};
  for (const PollCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.emulated && Status_JVT() == InterfaceState::Closed) {
      Start(InterfaceType::Jvt21);
      UpdateAdcAndDacValues_AmplGain();
    }
    if (c.emulated) CellOf(c.ohm);
    front_StimSealTest = true;
    State_StimSeal.nextTime = 0.0;
    Seen_StimSealTest = Seen{};
    // Two seconds of polls, 50 ms apart: one sweep each half second.
    for (int32_t poll = 0; poll < 40; ++poll) {
      PeriodicTask_Amplifier();
      linkstest::EmuWait(0.05);
    }
    EXPECT_GE(Seen_StimSealTest.shows, 3);
    EXPECT_LE(Seen_StimSealTest.shows, 5);
    EXPECT_EQ(Seen_StimSealTest.draws, Seen_StimSealTest.shows);
    EXPECT_NEAR(Seen_StimSealTest.shown, c.ohm, 0.02 * c.ohm);
    EXPECT_NEAR(Settings_Setup.SealResistance.value, c.ohm, 0.02 * c.ohm);
    EXPECT_EQ(Status_JVT(), c.emulated ? InterfaceState::Open : InterfaceState::Closed);

    front_StimSealTest = false;
    const int32_t shows = Seen_StimSealTest.shows;
    for (int32_t poll = 0; poll < 20; ++poll) {
      PeriodicTask_Amplifier();
      linkstest::EmuWait(0.05);
    }
    EXPECT_EQ(TestZuzevState_StimSeal, TestZuzevState::Idle);
    EXPECT_EQ(Seen_StimSealTest.shows, shows) << "nothing runs behind other windows";
  }
}

// An AD input that stops delivering while the interface still answers and
// clocks: the sweep stays in flight, the cycle and a forced zuzev keep
// waiting for it without holding the program and draw nothing, until the
// interface's read time-out ends it with the notebook's alert and a halted
// interface.
// The test zuzev stays on, no poll holds the program, and once the input is
// back the cell's resistance is shown again.
TEST_F(StimSealTest, AnInputThatStopsDeliveringEndsTheSweepWithTheReadTimeOut) {
  constexpr double kPoll = 0.05;
  Start(InterfaceType::Jvt21);
  UpdateAdcAndDacValues_AmplGain();
  CellOf(100e6);
  AmplSettings a = GetAmplSettings_AmplInit();
  a.testZuzevInt = 0.5;
  SetAmplSettings_AmplInit(a);
  jvttest::Notebook().clear();
  SetFault_JvtEmu(device_, JvtEmuFault::InputStops, true);

  double before = 0.0;
  for (int32_t poll = 0; poll < 10; ++poll) {
    before = linkstest::EmuNow();
    MonitorAllParameters_StimSeal(false);
    EXPECT_LT(linkstest::EmuNow() - before, kPoll);
    linkstest::EmuWait(kPoll);
  }
  EXPECT_EQ(TestZuzevState_StimSeal, TestZuzevState::Zuzev);
  EXPECT_GT(State_StimSeal.samples, 0);
  before = linkstest::EmuNow();
  TestZuzev_StimSeal();
  // 4 x 5 ms and the forced wait's 0.1 s at most.
  EXPECT_LT(linkstest::EmuNow() - before, 0.2);
  EXPECT_EQ(Seen_StimSealTest.draws, 0);
  EXPECT_EQ(Status_JVT(), InterfaceState::Acquiring);
  EXPECT_FALSE(jvttest::NotebookHas(" ## Read Timeout! ## "));

  // The interface times a silent input out on the wall clock.
  Resync_RealTime(6.0);
  before = linkstest::EmuNow();
  MonitorAllParameters_StimSeal(false);
  EXPECT_LT(linkstest::EmuNow() - before, kPoll);
  Resync_RealTime(-6.0);
  EXPECT_TRUE(jvttest::NotebookHas(" ## Read Timeout! ## "));
  EXPECT_EQ(State_StimSeal.samples, 0);
  EXPECT_EQ(Status_JVT(), InterfaceState::Open);
  EXPECT_EQ(Seen_StimSealTest.draws, 0);
  EXPECT_EQ(Seen_StimSealTest.shows, 0);
  EXPECT_EQ(TestZuzevState_StimSeal, TestZuzevState::Zuzev);

  SetFault_JvtEmu(device_, JvtEmuFault::InputStops, false);
  for (int32_t poll = 0; poll < 20 && Seen_StimSealTest.shows == 0; ++poll) {
    linkstest::EmuWait(kPoll);
    MonitorAllParameters_StimSeal(false);
  }
  ASSERT_EQ(Seen_StimSealTest.shows, 1);
  EXPECT_NEAR(Seen_StimSealTest.shown, 100e6, 0.02 * 100e6);
}

// Kind 4 without a test sequence to start switches the test zuzev off.
TEST_F(StimSealTest, SequenceKindWithoutSequenceSwitchesOff) {
  Settings_Setup.TestZuzevKind = 4;
  MonitorAllParameters_StimSeal(false);
  EXPECT_EQ(TestZuzevState_StimSeal, TestZuzevState::Idle);
  EXPECT_EQ(Settings_Setup.TestZuzevKind, 0);
  EXPECT_EQ(Seen_StimSealTest.draws, 0);
}

struct ZapCase {
  double duration, minInterval, maxInterval;
  int32_t samples;
  double interval;
};

TEST_F(StimSealTest, ZapTemplateSizing) {
  const ZapCase cases[] = {
      {0.005, 5e-6, 1.0, 50, 1e-4},
      {1e-4, 5e-6, 1.0, 20, 5e-6},   // below 50 x the minimum
      {100.0, 5e-6, 1.0, 50, 1.0},   // cut to the maximum
  };
  for (const ZapCase& c : cases) {
    SCOPED_TRACE(c.duration);
    int32_t n = 0;
    double interval = 0.0;
    ZapTemplate_StimSeal(c.duration, c.minInterval, c.maxInterval, n, interval);
    EXPECT_EQ(n, c.samples);
    EXPECT_DOUBLE_EQ(interval, c.interval);
  }
}

TEST_F(StimSealTest, ZapOutsideOnCellIsRefused) {
  Settings_Setup.ZapOnCellOnly = true;
  State_StimBase.recordingMode = static_cast<uint8_t>(RecordingMode::WholeCell);
  EXPECT_FALSE(Zap_StimSeal());
  State_StimBase.recordingMode = static_cast<uint8_t>(RecordingMode::OnCell);
  EXPECT_TRUE(Zap_StimSeal());
}

}  // namespace
}  // namespace stimsealtest
