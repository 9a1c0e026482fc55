// The automatic compensations on an emulated YMP16 board with a pipette
// (and, after break-in, a cell) on its probe: the shared square-wave engine,
// C-fast, C-slow and series conductance, pipette offset and leak, and what
// stays when a run fails.
#include "y5/tests/Y5Fixture.h"

#include "y5/Y5Auto.h"
#include "y5/Y5CSlowFit.h"
#include "y5/Y5Hooks.h"
#include "y5/Y5Init.h"
#include "y5/Y5ScaleFiles.h"
#include "y5/Ymp5Menus.h"

#include "amplifier/AmplParams.h"
#include "amplifier/Amplifier.h"
#include "amplifier/AutoZero.h"
#include "base/Strings.h"
#include "shell/ModMenus.h"
#include "interface/JVT.h"
#include "interface/JVTState.h"
#include "platform/Responder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <fstream>
#include <string>
#include <vector>

namespace {

using linkstest::EmuNow;
using linkstest::EmuWait;
using y5test::Y5Test;

// A pipette in the bath: 4 pF charged in 2 us through a 10 Mohm pipette, an
// electrode offset of 4 mV.
Ymp5CellParams Bath() { return Ymp5CellParams{.Cp = 4e-12, .tauP = 2e-6, .Gseal = 1e-7, .offset = 0.004}; }

// Whole cell: 22 pF behind 6 Mohm, a 1 Gohm seal and 2 Gohm membrane.
Ymp5CellParams WholeCell() {
  return Ymp5CellParams{.Cp = 4e-12, .tauP = 2e-6, .Cm = 22e-12, .Rs = 6e6, .Gm = 5e-10, .Gseal = 1e-9};
}

class Y5AutoTest : public Y5Test {
 protected:
  // One YMP16 (letter S) behind a KYV3200, started with its calibration.
  void SetUp() override {
    Y5Test::SetUp();
    ASSERT_TRUE(Init(InterfaceType::Kyv3200));
    ASSERT_TRUE(AttachCommandPort_JvtEmu(device_, FrameworkOutput_JVT(9)));
    const int32_t dacs[4] = {FrameworkOutput_JVT(3), FrameworkOutput_JVT(2), FrameworkOutput_JVT(1),
                             FrameworkOutput_JVT(0)};
    ASSERT_TRUE(AttachYmp5Rack_JvtEmu(device_, 1, true, FrameworkInput_JVT(7), dacs));
    Switch("Y16Version.On", "X12Y34S1");
    Assign_Strings(SerialNumber_Y5Base, "X12Y34");
    LoadDefaults_Y5Scale();
    Scale_Y5Scale.BoardVersion = 'S';
    uint8_t file[kScaleFileSize_Y5ScaleFiles];
    int32_t length = 0;
    ScaleToFile_Y5ScaleFiles(Scale_Y5Scale, file, length);
    std::ofstream(folder_ / "SCALE-X12Y34.YMP", std::ios::binary).write(reinterpret_cast<const char*>(file), length);
    Y5CFastTable table = {};
    std::vector<uint8_t> cfast(kCFastFileSize_Y5ScaleFiles);
    CFastToFile_Y5ScaleFiles(table, cfast.data(), length);
    std::ofstream(folder_ / "CFAST-X12Y34.YMP", std::ios::binary)
        .write(reinterpret_cast<const char*>(cfast.data()), length);
    SerialNumber_Y5Base[0] = 0;
    InitAllModules_Y5Init();
    Reset_Responder();
    SetAutoAnswer_Responder(AutoAnswer::Always);
    bool noHardware = true, quit = true;
    InitializeAndCheckForLife_Ymp5Init(3, false, false, true, true, noHardware, quit);
    ASSERT_FALSE(noHardware);
    SetRange_Y5Panel(1);
    SetGain_Y5Panel(2);
    SetVHold_Y5Panel(0);
    Flush_Y5Panel();
    Attach(Bath());
  }

  void Attach(const Ymp5CellParams& cell) {
    ASSERT_TRUE(AttachYmp5Cell_JvtEmu(device_, 0, cell, FrameworkInput_JVT(State_Y5Types.ImonAdc),
                                      EmulatedBoardAnalog_Y5Hooks));
  }

  // The settings every procedure must give back.
  struct Settings {
    uint8_t filter1, gain, mux, csRange;
    bool stimFilter, rsOn;
    double f2;
    // The filter-2 frequency as the hardware realises it, to a part in 1e9.
    bool operator==(const Settings& o) const {
      return filter1 == o.filter1 && gain == o.gain && mux == o.mux && csRange == o.csRange &&
             stimFilter == o.stimFilter && rsOn == o.rsOn && std::abs(f2 - o.f2) <= 1e-9 * std::abs(o.f2);
    }
  };
  friend std::ostream& operator<<(std::ostream& o, const Settings& x) {
    return o << "filter1 " << +x.filter1 << " gain " << +x.gain << " mux " << +x.mux << " range " << +x.csRange
             << " stim filter " << x.stimFilter << " Rs " << x.rsOn << " f2 " << x.f2;
  }
  static Settings Now() {
    const Y5State& s = State_Y5Types;
    return {s.Filter1, s.Gain, s.Mux, s.CSlowRange, s.StimFilter, s.RsOn, s.F2Frequency};
  }

  // The mean current the monitor reports over 10 ms, in A.
  double MeanCurrent() {
    EmuWait(0.01);
    Ymp5CellState cell = Ymp5Cell_JvtEmu(device_, 0);
    return ReadCurrent_Ymp5CellEmu(cell, Now_EmuClock());
  }
};

TEST_F(Y5AutoTest, ShapesOfTheSquareWave) {
  struct Cycles {
    int32_t h, wanted, cycles;
  };
  for (const Cycles c : {Cycles{50, 10, 10}, Cycles{50, 100, 46}, Cycles{200, 10, 10}, Cycles{16, 40, 40},
                         Cycles{50, 38, 38}, Cycles{50, 60, 46}}) {
    EXPECT_EQ(MaxCycles_Y5Auto(c.h, c.wanted), c.cycles) << c.h << " " << c.wanted;
  }
  EXPECT_EQ(PointsFromCycles_Y5Auto(50, 46), 4800);
  struct Interval {
    double tau, interval;
    int32_t filter1;
  };
  for (const Interval c : {Interval{160e-6, 40e-6, 2}, Interval{10e-6, 5e-6, 1}}) {
    double delay = 0, minimum = 0;
    EXPECT_NEAR(GoodSampInt_Y5Auto(c.tau, delay, minimum), c.interval, 1e-12) << c.tau;
    EXPECT_EQ(State_Y5Types.Filter1, c.filter1);
    EXPECT_DOUBLE_EQ(delay, c.filter1 == 1 ? 32e-6 : 59e-6);
    EXPECT_DOUBLE_EQ(minimum, 5e-6);
  }
  struct Params {
    double interval, tauPoints, delay;
    int32_t n, latency;
  };
  for (const Params c : {Params{5e-6, 2.4, 32e-6, 2, 7}, Params{40e-6, 0.2, 59e-6, 1, 2}, Params{1e-4, 7.5, 0, 8, 1}}) {
    int32_t n = 0, latency = 0;
    SampParams_Y5Auto(c.interval, c.tauPoints, c.delay, n, latency);
    EXPECT_EQ(n, c.n);
    EXPECT_EQ(latency, c.latency);
  }
}

// A reading samples the wanted points and 12 more, within 16 .. 400.
TEST_F(Y5AutoTest, AReadingSamplesItsPointsWithinTheBuffer) {
  struct Case {
    int32_t points, sampled;
  };
  for (const Case c : {Case{500, 400}, Case{0, 16}, Case{100, 112}, Case{388, 400}}) {
    std::fill(std::begin(DataArray_Y5Auto), std::end(DataArray_Y5Auto), int16_t{0x7FFF});
    Sample_Y5Auto(State_Y5Types.ImonAdc, c.points, false);
    const auto written = std::count_if(std::begin(DataArray_Y5Auto), std::end(DataArray_Y5Auto),
                                       [](int16_t v) { return v != 0x7FFF; });
    EXPECT_EQ(written, c.sampled) << c.points;
  }
}

TEST_F(Y5AutoTest, AClippingResponseHalvesTheAmplitude) {
  SetRange_Y5Panel(2);
  SetGain_Y5Panel(5);
  SetMux_Y5Panel(14);
  Flush_Y5Panel();
  struct Case {
    Ymp5CellParams cell;
    bool ok;
  };
  // 1 fF charged at once at 2 mV/fA clips at 50 mV but not at 6 mV; a 1 kohm
  // short clips at every size.
  for (const Case c : {Case{{.Cp = 1e-15, .tauP = 1e-7}, true}, Case{{.Gseal = 1e-3}, false}}) {
    Attach(c.cell);
    double amplitude = 0.05;
    EXPECT_EQ(AutoSample_Y5Auto(amplitude, StimArray_Y5Auto, 10, 10, 5e-6, EmuNow() + 10, false), c.ok);
    EXPECT_EQ(Error_Y5Error, 0);
    EXPECT_LT(amplitude, 0.05);
    if (c.ok) {
      EXPECT_NEAR(amplitude, 0.05 / 8, 1e-6);  // three halvings
      EXPECT_LT(FindMax_Y5Auto(State_Y5Types.MuxAdc, StimArray_Y5Auto, 30), 8.0);
      EXPECT_GE(FindMax_Y5Auto(State_Y5Types.MuxAdc, StimArray_Y5Auto, 30), 2.0);  // halved, not shrunk further
    } else {
      // The smallest amplitude tried: half of it is below 4 DAC units.
      double next = amplitude * State_Y5Types.StimDacScale / 2;
      EXPECT_LT(std::abs(VoltsToDacUnits_JVT(State_Y5Types.StimDac, next)), 4);
      double used = amplitude * State_Y5Types.StimDacScale;
      EXPECT_GE(std::abs(VoltsToDacUnits_JVT(State_Y5Types.StimDac, used)), 4);
    }
  }
  // A deadline shorter than one acquisition: error 18, the amplitude as given.
  double amplitude = 0.005;
  EXPECT_FALSE(AutoSample_Y5Auto(amplitude, StimArray_Y5Auto, 50, 46, 5e-6, EmuNow() + 0.01, false));
  EXPECT_EQ(Error_Y5Error, kTimeout_Y5Error);
  EXPECT_DOUBLE_EQ(amplitude, 0.005);
}

TEST_F(Y5AutoTest, TheTemporaryStateGivesTheUserSettingsBack) {
  SetMux_Y5Panel(5);
  SetFilter1_Y5Panel(2);
  SetGain_Y5Panel(3);
  const Settings user = Now();
  CopyTempState_Y5Auto();
  BoardState_Y5Base.TempStateSaved = 1;
  SetMux_Y5Panel(14);
  SetFilter1_Y5Panel(1);
  SetGain_Y5Panel(0);
  ResetTempState_Y5Auto();
  EXPECT_EQ(Now(), user);
  EXPECT_EQ(BoardState_Y5Base.TempStateSaved, 0);
  // Nothing pending: nothing is touched.
  SetGain_Y5Panel(1);
  ResetTempState_Y5Auto();
  EXPECT_EQ(State_Y5Types.Gain, 1);
}

TEST_F(Y5AutoTest, CFastConvergesOnThePipette) {
  // The board's C-fast file holds only zeros: no calibration, so the computed
  // method runs even with the lookup method chosen (the lookup would take its
  // zero corrections for convergence).
  ASSERT_TRUE(CFastFileLoaded_Y5Init);
  ComputedCFast_Y5Base = false;
  const Settings before = Now();
  ASSERT_TRUE(CFast_Y5Auto()) << static_cast<int>(Error_Y5Error);
  const Y5State& s = State_Y5Types;
  const double found = s.CFastAmp1 + s.CFastAmp2;
  std::printf("C-fast: found %.4g F, tau %.3g s; true %.4g F, %.3g s\n", found, s.CFastTau, Bath().Cp,
              Bath().tauP);
  EXPECT_NEAR(found, Bath().Cp, 2e-14);  // the medium range's tolerance
  EXPECT_NEAR(s.CFastTau, Bath().tauP, 1e-9);
  EXPECT_EQ(s.AutoCFastStatus, 1);
  EXPECT_EQ(Now(), before);
}

TEST_F(Y5AutoTest, ACFastTimeOutKeepsTheAmplitudes) {
  SetCFast1_Y5Panel(1e-12);
  SetCFast2_Y5Panel(0.5e-12);
  const double amp1 = State_Y5Types.CFastAmp1, amp2 = State_Y5Types.CFastAmp2;
  const Settings before = Now();
  TimeoutCFast_Y5Base = 0.05;
  EXPECT_FALSE(CFast_Y5Auto());
  EXPECT_EQ(Error_Y5Error, kTimeout_Y5Error);
  EXPECT_EQ(State_Y5Types.AutoCFastStatus, 2);
  EXPECT_DOUBLE_EQ(State_Y5Types.CFastAmp1, amp1);
  EXPECT_DOUBLE_EQ(State_Y5Types.CFastAmp2, amp2);
  EXPECT_EQ(Now(), before);
}

TEST_F(Y5AutoTest, CSlowFindsTheCellAfterBreakIn) {
  ASSERT_TRUE(CFast_Y5Auto());
  Attach(WholeCell());
  const Settings before = Now();
  ASSERT_TRUE(CSlow_Y5Auto(false)) << static_cast<int>(Error_Y5Error);
  const Y5State& s = State_Y5Types;
  const Ymp5CellParams cell = WholeCell();
  std::printf("C-slow: found %.4g F, G-series %.4g S (Rs %.4g ohm); true %.4g F, %.4g S (%.4g ohm)\n", s.CSlow,
              s.GSeries, 1 / s.GSeries, cell.Cm, 1 / cell.Rs, cell.Rs);
  EXPECT_NEAR(s.CSlow / cell.Cm, 1.0, 0.1);
  EXPECT_NEAR(s.GSeries * cell.Rs, 1.0, 0.1);
  EXPECT_EQ(s.AutoCSlowStatus, 1);
  EXPECT_EQ(BoardState_Y5Base.TempStateSaved, 0);
  // The board's registers hold what the driver believes.
  FlushCache_VexaBoards();
  const Ymp5BoardEmu rack = Ymp5Rack_JvtEmu(device_);
  EXPECT_EQ(rack.mirror[SelectedBoard_Ymp5BoardEmu(rack)], SwitchState_Y5Set);
  Settings after = Now();
  after.csRange = before.csRange;  // the run chose a range for the found C-slow
  EXPECT_EQ(after, before);
}

// Cells of several sizes: each is found within the convergence threshold
// of the last pass (10 %) in at most 11 evaluated passes.
TEST_F(Y5AutoTest, CSlowAndRsConvergeWithinTheirPasses) {
  ASSERT_TRUE(CFast_Y5Auto());
  struct Case {
    double cm, rs;
  };
  for (const Case c : {Case{22e-12, 6e6}, Case{10e-12, 10e6}, Case{40e-12, 4e6}, Case{15e-12, 2.5e6}}) {
    Ymp5CellParams cell = WholeCell();
    cell.Cm = c.cm;
    cell.Rs = c.rs;
    Attach(cell);
    SetCSlow_Y5Panel(0);
    SetGSeries_Y5Panel(0);
    const Settings before = Now();
    ASSERT_TRUE(CSlow_Y5Auto(false)) << c.cm << " " << static_cast<int>(Error_Y5Error);
    const Y5State& s = State_Y5Types;
    std::printf("C-slow/Rs: found %.4g F, %.4g ohm in %d passes; true %.4g F, %.4g ohm\n", s.CSlow, 1 / s.GSeries,
                CSlowPasses_Y5Auto, c.cm, c.rs);
    EXPECT_NEAR(s.CSlow / c.cm, 1.0, 0.1) << c.cm;
    EXPECT_NEAR(s.GSeries * c.rs, 1.0, 0.1) << c.rs;
    EXPECT_GE(CSlowPasses_Y5Auto, 1);
    EXPECT_LE(CSlowPasses_Y5Auto, 11);
    Settings after = Now();
    after.csRange = before.csRange;
    EXPECT_EQ(after, before);
  }
}

TEST_F(Y5AutoTest, ACSlowTimeOutKeepsThePreviousValues) {
  Attach(WholeCell());
  SetCSlowRange_Y5Panel(2);
  SetCSlow_Y5Panel(10e-12);
  SetGSeries_Y5Panel(1e-7);
  const double cslow = State_Y5Types.CSlow, gseries = State_Y5Types.GSeries;
  const Settings before = Now();
  State_Y5Types.TimeoutCSlow = 0.02;
  EXPECT_FALSE(CSlow_Y5Auto(false));
  EXPECT_EQ(Error_Y5Error, kTimeout_Y5Error);
  EXPECT_EQ(State_Y5Types.AutoCSlowStatus, 2);
  EXPECT_DOUBLE_EQ(State_Y5Types.CSlow, cslow);
  EXPECT_DOUBLE_EQ(State_Y5Types.GSeries, gseries);
  EXPECT_EQ(Now(), before);
}

TEST_F(Y5AutoTest, ThePipetteOffsetSearchCrossesZero) {
  const Settings before = Now();
  ASSERT_TRUE(VpOffset_Y5Auto()) << static_cast<int>(Error_Y5Error);
  const double found = State_Y5Types.VpOffset;
  std::printf("Pipette offset: found %.5g V; true %.5g V\n", found, -Bath().offset);
  // Within one step of the offset DAC of the zero crossing.
  EXPECT_NEAR(found, -Bath().offset, 1.5 / Scale_Y5Scale.kVpOffset);
  EXPECT_LT(std::abs(MeanCurrent()), 1.5 / Scale_Y5Scale.kVpOffset * Bath().Gseal);
  EXPECT_EQ(Now(), before);
  // A search within the search delay does nothing.
  EXPECT_FALSE(Search_Y5Auto());
  EmuWait(State_Y5Types.SearchDelay + 0.1);
  EXPECT_TRUE(Search_Y5Auto());
}

TEST_F(Y5AutoTest, AFailedOffsetSearchPutsTheOffsetBack) {
  // An electrode offset the DAC cannot reach.
  Attach(Ymp5CellParams{.Gseal = 1e-7, .offset = 0.5});
  SetVpOffset_Y5Panel(0.002);
  const double offset = State_Y5Types.VpOffset;
  const Settings before = Now();
  EXPECT_FALSE(VpOffset_Y5Auto());
  EXPECT_DOUBLE_EQ(State_Y5Types.VpOffset, offset);
  EXPECT_EQ(Now(), before);
}

TEST_F(Y5AutoTest, TheLeakIsCompensated) {
  Attach(Ymp5CellParams{.Gseal = 2e-9});
  SetVHold_Y5Panel(-0.06);
  const double hold = State_Y5Types.VHold;
  ASSERT_TRUE(GLeak_Y5Auto()) << static_cast<int>(Error_Y5Error);
  const double found = State_Y5Types.GLeak;
  std::printf("Leak: found %.4g S; true %.4g S\n", found, 2e-9);
  EXPECT_LT(std::abs(found - 2e-9), 1e-8);
  EXPECT_NEAR(found, 2e-9, 0.05e-9);
  EXPECT_DOUBLE_EQ(State_Y5Types.VHold, hold);
}

TEST_F(Y5AutoTest, ALeakTimeOutKeepsThePreviousLeak) {
  Attach(Ymp5CellParams{.Gseal = 2e-9});
  SetGLeak_Y5Panel(1e-9);
  const double leak = State_Y5Types.GLeak;
  const Settings before = Now();
  TimeoutGLeak_Y5Base = -1;
  EXPECT_FALSE(GLeak_Y5Auto());
  EXPECT_EQ(Error_Y5Error, kTimeout_Y5Error);
  EXPECT_DOUBLE_EQ(State_Y5Types.GLeak, leak);
  EXPECT_EQ(Now(), before);
}

// The first pass (0.29 s of sampling) corrects the leak; the second starts
// past the deadline and is skipped: the run fails and the leak and the
// switched settings are the user's again.
TEST_F(Y5AutoTest, ALeakTimeOutAfterTheFirstPassPutsTheLeakBack) {
  Attach(Ymp5CellParams{.Gseal = 2e-9});
  SetGLeak_Y5Panel(0.5e-9);
  SetMux_Y5Panel(5);
  SetFilter1_Y5Panel(1);
  SetF2Frequency_Y5Panel(3000);
  Flush_Y5Panel();
  const double leak = State_Y5Types.GLeak;
  const Settings before = Now();
  ASSERT_NE(before.mux, 14);
  ASSERT_NE(before.filter1, 2);
  TimeoutGLeak_Y5Base = 0.1;
  const double start = EmuNow();
  EXPECT_FALSE(GLeak_Y5Auto());
  EXPECT_GT(EmuNow() - start, TimeoutGLeak_Y5Base);  // a pass was sampled
  EXPECT_EQ(Error_Y5Error, kTimeout_Y5Error);
  EXPECT_DOUBLE_EQ(State_Y5Types.GLeak, leak);
  EXPECT_EQ(Now(), before);
}

// The program reaches the procedures through the amplifier core: the
// amplifier event's automatic C-fast and C-slow with leak.
TEST_F(Y5AutoTest, TheAmplifierEventRunsTheCompensations) {
  Install_Y5Hooks();
  SetGLeak_Y5Panel(1e-9);
  const double leak = State_Y5Types.GLeak;
  AmplifierEvent event;
  event.autoCFast = true;
  ExecuteAmplEvent_Amplifier(event);
  EXPECT_EQ(State_Y5Types.AutoCFastStatus, 1);
  EXPECT_NEAR(State_Y5Types.CFastAmp1 + State_Y5Types.CFastAmp2, Bath().Cp, 2e-14);
  Attach(WholeCell());
  event.autoCFast = false;
  event.autoCSlow = true;
  event.withLeak = true;
  ExecuteAmplEvent_Amplifier(event);
  EXPECT_EQ(State_Y5Types.AutoCSlowStatus, 1);
  EXPECT_NEAR(State_Y5Types.CSlow / WholeCell().Cm, 1.0, 0.1);
  EXPECT_DOUBLE_EQ(State_Y5Types.GLeak, leak);
  InstallParamHooks_Amplifier({});
  InstallDriverHooks_AutoZero({});
}

TEST_F(Y5AutoTest, TheCSlowRangeFollowsTheCapacitance) {
  struct Case {
    double cslow;
    int32_t range;
  };
  for (const Case c : {Case{80e-12, 2}, Case{81e-12, 3}}) {
    Attach(Ymp5CellParams{.Cm = c.cslow, .Rs = 5e6, .Gseal = 1e-9});
    SetCSlowRange_Y5Panel(0);
    State_Y5Types.CSlow = c.cslow;
    ASSERT_TRUE(CSlow_Y5Auto(false)) << c.cslow << " " << static_cast<int>(Error_Y5Error);
    EXPECT_EQ(State_Y5Types.CSlowRange, c.range) << c.cslow;
    EXPECT_NEAR(State_Y5Types.CSlow / c.cslow, 1.0, 0.1);
  }
}

TEST_F(Y5AutoTest, TrackingKeepsTheMeasuringConfigurationUntilReset) {
  Attach(WholeCell());
  const Settings user = Now();
  ASSERT_TRUE(CSlow_Y5Auto(true)) << static_cast<int>(Error_Y5Error);
  EXPECT_EQ(BoardState_Y5Base.TempStateSaved, 1);
  EXPECT_EQ(State_Y5Types.Mux, 14);
  EXPECT_TRUE(State_Y5Types.StimFilter);
  // The next tracking run starts measuring at once and finds the cell again.
  ASSERT_TRUE(CSlow_Y5Auto(true)) << static_cast<int>(Error_Y5Error);
  EXPECT_NEAR(State_Y5Types.CSlow / WholeCell().Cm, 1.0, 0.1);
  // Another procedure puts the user's settings back first.
  ResetTempState_Y5Auto();
  Settings now = Now();
  now.csRange = user.csRange;
  EXPECT_EQ(now, user);
  EXPECT_EQ(BoardState_Y5Base.TempStateSaved, 0);
}

TEST_F(Y5AutoTest, TheGentleModeChangeTakesOverThePotential) {
  State_Y5Types.HasInternalVmon = true;
  State_Y5Types.VmonFactor = 1;
  State_Y5Types.VmonOffset = 0;
  struct Case {
    double vmon, hold;
  };
  for (const Case c : {Case{0.15, 0.0}, Case{-0.0571, -0.058}, Case{-0.25, 0.0}, Case{0.0311, 0.032}}) {
    SetCell_JvtEmu(device_, FrameworkInput_JVT(State_Y5Types.VmonAdc), ModelCellParams{.offset = c.vmon});
    SetModeGently_Y5Auto(2);
    EXPECT_EQ(State_Y5Types.Mode, 2);
    EXPECT_TRUE(SetModeGently_Y5Auto(1));
    EXPECT_NEAR(State_Y5Types.VHold, c.hold, 1e-12) << c.vmon;
    EXPECT_EQ(State_Y5Types.Mode, 1);
  }
  // To current clamp: from the high range without the high CC gains to the
  // medium range at gain step 5; from the low range with them the range stays.
  SetRange_Y5Panel(2);
  State_Y5Types.HasCCHighGains = false;
  SetModeGently_Y5Auto(2);
  EXPECT_EQ(State_Y5Types.GainRange, 1);
  SetModeGently_Y5Auto(1);
  SetRange_Y5Panel(0);
  State_Y5Types.HasCCHighGains = true;
  SetModeGently_Y5Auto(2);
  EXPECT_EQ(State_Y5Types.GainRange, 0);
}

// A lookup table that suits the emulated board: the second amplitude takes
// the charge of points 1..7 of the response less that of points 8..14 (the
// seal's steady current cancels; point 0 precedes the edge), the time
// constant the difference of the first two points after the edge.
void FillLookupTable() {
  std::fill(std::begin(CFastTable_Y5Auto), std::end(CFastTable_Y5Auto), 0.0f);
  for (int32_t block = 0; block < 3; ++block) {
    float* b = CFastTable_Y5Auto + block * 769;
    b[0] = 5e-6f;
    for (int32_t r = 0; r < 16; ++r) {
      for (int32_t k = 0; k < 16; ++k) {
        b[257 + r * 16 + k] = k == 0 || k == 15 ? 0.0f : k < 8 ? 2.5e-6f : -2.5e-6f;
        b[513 + r * 16 + k] = k == 1 ? -2.5e-5f : k == 2 ? 2.5e-5f : 0.0f;
      }
    }
  }
  CFastFileLoaded_Y5Init = true;
}

TEST_F(Y5AutoTest, TheLookupMethodConvergesOnThePipette) {
  FillLookupTable();
  ComputedCFast_Y5Base = false;
  SetCFastTau_Y5Panel(3e-6);
  const Settings before = Now();
  ASSERT_TRUE(CFast_Y5Auto()) << static_cast<int>(Error_Y5Error);
  const Y5State& s = State_Y5Types;
  const double found = s.CFastAmp1 + s.CFastAmp2;
  std::printf("C-fast lookup: found %.4g F, tau %.3g s; true %.4g F, %.3g s\n", found, s.CFastTau, Bath().Cp,
              Bath().tauP);
  EXPECT_NEAR(found, Bath().Cp, 1e-13);
  EXPECT_EQ(s.AutoCFastStatus, 1);
  EXPECT_EQ(BoardState_Y5Base.CFastDone, 1);
  EXPECT_EQ(Now(), before);
  // A time-out puts the amplitudes back.
  SetCFast2_Y5Panel(1e-12);
  const double amp1 = s.CFastAmp1, amp2 = s.CFastAmp2;
  TimeoutCFast_Y5Base = 0.01;
  EXPECT_FALSE(CFast_Y5Auto());
  EXPECT_EQ(Error_Y5Error, kTimeout_Y5Error);
  EXPECT_DOUBLE_EQ(s.CFastAmp1, amp1);
  EXPECT_DOUBLE_EQ(s.CFastAmp2, amp2);
}

// Runs that end without a result: the error the user is told, status 2 for
// the compensations, the values found before the run back in place (C-fast
// keeps what it reached when it merely did not converge), every switched
// setting the user's again.
TEST_F(Y5AutoTest, FailedRunsTellTheirErrorAndKeepThePreviousValues) {
  struct Case {
    const char* what;
    Ymp5CellParams cell;
    bool (*run)();
    uint8_t error;
    bool valuesKept;
  };
  const Case cases[] = {
      // A 100 kohm seal clips the monitor at +-10 mV: each pass adds what it
      // can see, far less than the leak.
      {"leak residual above the bound", Ymp5CellParams{.Gseal = 1e-5}, [] { return GLeak_Y5Auto(); },
       kNoConvergence_Y5Error, true},
      // One offset pass takes 96 ms of sampling.
      {"offset time-out", Bath(),
       [] {
         TimeoutOffset_Y5Base = 0.05;
         return VpOffset_Y5Auto();
       },
       kTimeout_Y5Error, true},
      // A 1 kohm short clips at every amplitude: no pass measures.
      {"C-fast without convergence", Ymp5CellParams{.Gseal = 1e-3},
       [] {
         FillLookupTable();
         ComputedCFast_Y5Base = false;
         return CFast_Y5Auto();
       },
       kNoConvergence_Y5Error, false},
      // A slow cell, 5 pF behind 200 Mohm, that the iteration does not settle
      // on.
      {"C-slow without convergence",
       Ymp5CellParams{.Cp = 4e-12, .tauP = 2e-6, .Cm = 5e-12, .Rs = 200e6, .Gm = 5e-10, .Gseal = 1e-9},
       [] { return CSlow_Y5Auto(false); },
       kNoConvergence_Y5Error, true},
  };
  Y5State& s = State_Y5Types;
  for (const Case& c : cases) {
    Attach(c.cell);
    SetGLeak_Y5Panel(0.5e-9);
    SetVpOffset_Y5Panel(0.002);
    SetCFast1_Y5Panel(1e-12);
    SetCFast2_Y5Panel(0.5e-12);
    SetCSlowRange_Y5Panel(2);
    SetCSlow_Y5Panel(10e-12);
    SetGSeries_Y5Panel(1e-7);
    SetMux_Y5Panel(5);
    SetFilter1_Y5Panel(3);
    SetF2Frequency_Y5Panel(3000);
    Flush_Y5Panel();
    s.AutoCFastStatus = s.AutoCSlowStatus = 0;
    const double leak = s.GLeak, offset = s.VpOffset, amp1 = s.CFastAmp1, amp2 = s.CFastAmp2, cslow = s.CSlow,
                 gseries = s.GSeries;
    const Settings before = Now();
    EXPECT_FALSE(c.run()) << c.what;
    EXPECT_EQ(Error_Y5Error, c.error) << c.what;
    char text[64] = "";
    ErrorText_Y5Init(text);
    EXPECT_STREQ(text, c.error == kTimeout_Y5Error ? "timeout" : "no convergence") << c.what;
    EXPECT_EQ(Now(), before) << c.what;
    EXPECT_DOUBLE_EQ(s.GLeak, leak) << c.what;
    EXPECT_DOUBLE_EQ(s.VpOffset, offset) << c.what;
    EXPECT_DOUBLE_EQ(s.CSlow, cslow) << c.what;
    EXPECT_DOUBLE_EQ(s.GSeries, gseries) << c.what;
    if (c.valuesKept) {
      EXPECT_DOUBLE_EQ(s.CFastAmp1, amp1) << c.what;
      EXPECT_DOUBLE_EQ(s.CFastAmp2, amp2) << c.what;
    } else {
      EXPECT_EQ(s.AutoCFastStatus, 2) << c.what;
    }
    if (std::strncmp(c.what, "C-slow", 6) == 0) {
      EXPECT_EQ(s.AutoCSlowStatus, 2) << c.what;
    }
    TimeoutOffset_Y5Base = 8;
  }
}

TEST_F(Y5AutoTest, LookupCorrectionsKeepTheirLimits) {
  // Rows by time constant; beyond the table the last row.
  struct Row {
    double tau;
    int32_t row;
  };
  for (const Row c : {Row{0.5e-6, 0}, Row{0.2e-6, 0}, Row{2e-6, 3}, Row{8e-6, 15}, Row{9e-6, 15}, Row{20e-6, 15}}) {
    EXPECT_EQ(CFastRow_Y5Auto(c.tau), c.row) << c.tau;
  }
  std::fill(std::begin(CFastTable_Y5Auto), std::end(CFastTable_Y5Auto), 0.0f);
  const float f[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  Y5State& s = State_Y5Types;
  // A tau correction ratio of 5 is held at 2.5: 0.75 us down, then the
  // setter's selectable value; never below 1.5 us.
  struct Tau {
    double from, to;
  };
  for (const Tau c : {Tau{4e-6, 3.5e-6}, Tau{2e-6, 1.5e-6}}) {
    SetCFastTau_Y5Panel(c.from);
    SetCFast1_Y5Panel(0);
    SetCFast2_Y5Panel(1e-12);
    const int32_t r = CFastRow_Y5Auto(s.CFastTau);
    for (int32_t k = 0; k < 16; ++k) CFastTable_Y5Auto[769 + 513 + r * 16 + k] = static_cast<float>(5 * 1.2e-12 / 16);
    CFastCorrection_Y5Auto(f, 1, true, true);
    EXPECT_NEAR(s.CFastTau, c.to, 1e-11) << c.from;
    for (int32_t k = 0; k < 16; ++k) CFastTable_Y5Auto[769 + 513 + r * 16 + k] = 0;
  }
  // A negative part of one amplitude moves into the other; neither ends
  // below zero.
  struct Amps {
    double a1, a2, d1, d2, e1, e2;
  };
  for (const Amps c : {Amps{1e-12, 2e-12, 1.5e-12, 0, 0, 1.5e-12}, Amps{2e-12, 1e-12, 0, 1.5e-12, 1.5e-12, 0},
                       Amps{1e-12, 1e-12, 3e-12, 0, 0, 0}}) {
    SetCFastTau_Y5Panel(2e-6);
    SetCFast1_Y5Panel(c.a1);
    SetCFast2_Y5Panel(c.a2);
    const double a1 = s.CFastAmp1, a2 = s.CFastAmp2;
    const int32_t r = CFastRow_Y5Auto(s.CFastTau);
    for (int32_t k = 0; k < 16; ++k) {
      CFastTable_Y5Auto[769 + 1 + r * 16 + k] = static_cast<float>(c.d1 / 16);
      CFastTable_Y5Auto[769 + 257 + r * 16 + k] = static_cast<float>(c.d2 / 16);
    }
    CFastCorrection_Y5Auto(f, 1, false, true);
    EXPECT_GE(s.CFastAmp1, 0.0);
    EXPECT_GE(s.CFastAmp2, 0.0);
    EXPECT_NEAR(s.CFastAmp1, c.e1 + (a1 - c.a1), 2e-14) << c.a1 << " " << c.d1;
    EXPECT_NEAR(s.CFastAmp2, c.e2 + (a2 - c.a2), 2e-14) << c.a2 << " " << c.d2;
  }
}

TEST_F(Y5AutoTest, TheSecondComponentIsFittedAndTakenOff) {
  Y5State& s = State_Y5Types;
  // 20 pF behind 5 Mohm and a slower 5 pF behind 40 Mohm, a 40 mV step.
  const double r1 = 5e6, c1 = 20e-12, r2 = 40e6, c2 = 5e-12, ampl = 0.04, interval = 20e-6, scale = 1e-13;
  s.GSeries = 1 / r1;
  s.CSlow = c1;
  s.RSeries2 = 0;
  const double delay = CSlowFilterDelay_Y5Auto();
  int32_t sums[50];
  for (int32_t i = 0; i < 50; ++i) {
    const double x = delay + i * interval;
    sums[i] = static_cast<int32_t>(
        std::lround((ampl / r1 * std::exp(-x / (r1 * c1)) + ampl / r2 * std::exp(-x / (r2 * c2))) / scale));
  }
  ASSERT_TRUE(DoFit_Y5CSlowFit(sums, ampl, interval, scale, 50, 1));
  std::printf("Second component: found %.4g F, %.4g ohm; true %.4g F, %.4g ohm\n", s.CSlow2, s.RSeries2, c2, r2);
  EXPECT_NEAR(s.RSeries2 / r2, 1.0, 0.1);
  EXPECT_NEAR(s.CSlow2 / c2, 1.0, 0.1);
  // Taking it off leaves the first component (the subtraction divides by 0.6
  // of the scale it is given).
  s.CSlowRangeOffPending = false;
  int32_t taken[50];
  std::copy(std::begin(sums), std::end(sums), std::begin(taken));
  ASSERT_TRUE(DoSubtract_Y5CSlowFit(taken, ampl, interval, scale / 0.6, 50, 1));
  EXPECT_EQ(taken[0], sums[0]);  // before the latency
  const double x = delay + 10 * interval;
  EXPECT_NEAR(taken[10] * scale, ampl / r1 * std::exp(-x / (r1 * c1)), 0.05 * ampl / r2 * std::exp(-x / (r2 * c2)));
}

// A fit that gives no valid numbers keeps the component found before, so no
// NaN reaches the stored state of a series.
TEST_F(Y5AutoTest, AFailedFitKeepsThePreviousComponent) {
  Y5State& s = State_Y5Types;
  s.CSlow2 = 3e-12;
  s.RSeries2 = 50e6;
  s.GSeries = 0;  // no series conductance: no start for the fit
  s.CSlow = 20e-12;
  int32_t sums[50] = {};
  EXPECT_FALSE(DoFit_Y5CSlowFit(sums, 0.04, 20e-6, 1e-13, 50, 1));
  EXPECT_DOUBLE_EQ(s.CSlow2, 3e-12);
  EXPECT_DOUBLE_EQ(s.RSeries2, 50e6);
  // The subtraction refuses what is not a positive number.
  s.CSlow2 = std::nan("");
  EXPECT_FALSE(DoSubtract_Y5CSlowFit(sums, 0.04, 20e-6, 1e-13, 50, 1));
}

TEST_F(Y5AutoTest, ASecondComponentRequestKeepsTheCompensation) {
  Attach(WholeCell());
  SetCSlowRange_Y5Panel(2);
  SetCSlow_Y5Panel(20e-12);
  SetGSeries_Y5Panel(1.5e-7);
  Y5State& s = State_Y5Types;
  const double cslow = s.CSlow, gseries = s.GSeries;
  const Settings before = Now();
  s.AutoCSlowStatus = 0;
  s.CSlowRangeOffPending = true;
  EXPECT_TRUE(CSlow_Y5Auto(false));
  EXPECT_FALSE(s.CSlowRangeOffPending);
  EXPECT_EQ(s.AutoCSlowStatus, 0);
  EXPECT_DOUBLE_EQ(s.CSlow, cslow);
  EXPECT_DOUBLE_EQ(s.GSeries, gseries);
  EXPECT_EQ(Now(), before);
  EXPECT_TRUE(std::isfinite(s.CSlow2));
  EXPECT_TRUE(std::isfinite(s.RSeries2));
}

// The Rs compensation as the user left it.
struct RsSettings {
  double fraction, prediction, value, f2;
  bool on, predOn, stimFilter;
  uint8_t filter1, mux, csRange;
  // The fractions and the filter-2 frequency as the hardware realises them,
  // to a part in 1e6.
  bool operator==(const RsSettings& o) const {
    auto near = [](double a, double b) { return std::abs(a - b) <= 1e-6 * std::abs(b); };
    return near(fraction, o.fraction) && near(prediction, o.prediction) && near(value, o.value) && near(f2, o.f2) &&
           on == o.on && predOn == o.predOn && stimFilter == o.stimFilter && filter1 == o.filter1 &&
           mux == o.mux && csRange == o.csRange;
  }
};
std::ostream& operator<<(std::ostream& o, const RsSettings& x) {
  return o << "fraction " << x.fraction << " prediction " << x.prediction << " value " << x.value << " f2 " << x.f2
           << " on " << x.on << " predOn " << x.predOn << " stim filter " << x.stimFilter << " filter1 "
           << +x.filter1 << " mux " << +x.mux << " range " << +x.csRange;
}
RsSettings RsNow() {
  const Y5State& s = State_Y5Types;
  return {s.RsFraction, s.RsPredFraction, s.RsValue, s.F2Frequency, s.RsOn, s.RsPredOn, s.StimFilter,
          s.Filter1,    s.Mux,            s.CSlowRange};
}

TEST_F(Y5AutoTest, TheRsSearchStopsBelowTheRinging) {
  ASSERT_TRUE(CFast_Y5Auto());
  Attach(WholeCell());
  ASSERT_TRUE(CSlow_Y5Auto(false)) << static_cast<int>(Error_Y5Error);
  Y5State& s = State_Y5Types;
  const RsSettings before = RsNow();
  ASSERT_FALSE(before.on);
  const double start = EmuNow();
  ASSERT_TRUE(RsComp_Y5Auto(0.02, 0.02)) << static_cast<int>(Error_Y5Error);
  const double took = EmuNow() - start;
  const Ymp5CellParams cell = WholeCell();
  // The loop of a 10 us lag turns oscillatory at (1 - sqrt(lag / Rs Cm))^2 of Rs.
  const double onset = std::pow(1 - std::sqrt(10e-6 / (cell.Rs * cell.Cm)), 2);
  std::printf("Rs search: fraction %.3g, compensating %.4g ohm (%.3g of the true %.4g ohm; oscillatory above %.3g)"
              " in %.3g s\n",
              s.RsFraction, s.RsValue, s.RsValue / cell.Rs, cell.Rs, onset, took);
  EXPECT_LT(took, TimeoutRsComp_Y5Base);
  EXPECT_GT(s.RsValue / cell.Rs, onset - 0.05);
  EXPECT_LT(s.RsValue / cell.Rs, 1.0);
  // Rs compensation was off: it stays on at mode 2; everything else as before.
  EXPECT_TRUE(s.RsOn);
  EXPECT_EQ(GetRsMode_Y5Panel(s.RsTau), 2);
  EXPECT_EQ(s.Mux, before.mux);
  EXPECT_EQ(s.CSlowRange, before.csRange);
  EXPECT_EQ(s.StimFilter, before.stimFilter);
  EXPECT_EQ(Error_Y5Error, 0);
  // Measured as the search measures: calm where it stopped, ringing one step
  // past the back-off.
  const double found = s.RsFraction;
  SetCSlowRange_Y5Panel(0);
  SetMux_Y5Panel(14);
  bool ringing = true;
  ASSERT_TRUE(MeasureRsComp_Y5Auto(0.02, EmuNow() + 1, ringing));
  EXPECT_FALSE(ringing);
  SetRsComp_Y5Panel(found + 0.03);
  ASSERT_TRUE(MeasureRsComp_Y5Auto(0.02, EmuNow() + 1, ringing));
  EXPECT_TRUE(ringing);
}

TEST_F(Y5AutoTest, AFailedRsSearchKeepsTheCompensation) {
  struct Case {
    const char* what;
    int32_t mode;            // the user's Rs mode, 0 off
    Ymp5CellParams cell;
    double timeout;
    uint8_t error;
  };
  const Case cases[] = {
      {"time-out, Rs off", 0, WholeCell(), 0.01, kTimeout_Y5Error},
      {"time-out, mode 3", 3, WholeCell(), 0.01, kTimeout_Y5Error},
      // A seal alone never rings: 26 passes find no limit.
      {"no limit", 4, Ymp5CellParams{.Gseal = 1e-7}, 8, 0},
  };
  for (const Case& c : cases) {
    Attach(c.cell);
    SetCSlowRange_Y5Panel(2);
    SetCSlow_Y5Panel(22e-12);
    SetGSeries_Y5Panel(1 / 6e6);
    SetFilter1_Y5Panel(1);
    SetRsMode_Y5Panel(c.mode);
    SetRsCorrection_Y5Panel(0.15, 0.25, c.mode != 0);
    Flush_Y5Panel();
    const RsSettings before = RsNow();
    TimeoutRsComp_Y5Base = c.timeout;
    EXPECT_FALSE(RsComp_Y5Auto(0.02, 0.02)) << c.what;
    EXPECT_EQ(Error_Y5Error, c.error) << c.what;
    EXPECT_EQ(RsNow(), before) << c.what;
    EXPECT_EQ(GetRsMode_Y5Panel(State_Y5Types.RsTau), c.mode) << c.what;
    TimeoutRsComp_Y5Base = 8;
  }
}

TEST_F(Y5AutoTest, NoRsSearchInCurrentClamp) {
  Attach(WholeCell());
  SetMode_Y5Panel(2);
  const RsSettings before = RsNow();
  EXPECT_FALSE(RsComp_Y5Auto(0.02, 0.02));
  EXPECT_EQ(RsNow(), before);
}

// The options menu's "Extended Stimulus Range" on the started board: the
// range switches and its own scale file is loaded, the user's amplifier
// state kept; a missing or foreign file is told and leaves the calibration in
// use.
TEST_F(Y5AutoTest, TheStimulusRangeEntryReloadsItsCalibration) {
  struct Case {
    const char* what;
    const char* serial;  // of the extended file; null: no file
    bool loaded;
  };
  for (const Case c : {Case{"matching file", "X12Y34", true}, Case{"no file", nullptr, false},
                       Case{"another board's file", "Q99Q99", false}}) {
    const std::filesystem::path ext = folder_ / "SCALE-X12Y34_Ext.YMP";
    std::filesystem::remove(ext);
    if (c.serial != nullptr) {
      Y5Scale record = Scale_Y5Scale;
      record.kRs = Scale_Y5Scale.kRs + 1000;
      char serial[17] = {};
      Assign_Strings(serial, StrRef::FromC(SerialNumber_Y5Base));
      Assign_Strings(SerialNumber_Y5Base, StrRef::FromC(c.serial));
      uint8_t file[kScaleFileSize_Y5ScaleFiles];
      int32_t length = 0;
      ScaleToFile_Y5ScaleFiles(record, file, length);
      Assign_Strings(SerialNumber_Y5Base, StrRef::FromC(serial));
      std::ofstream(ext, std::ios::binary).write(reinterpret_cast<const char*>(file), length);
    }
    Y5State& s = State_Y5Types;
    s.HasExtStimRange = true;
    s.VrefX2 = false;
    SetVrefX2_Y5Panel(false);
    SetVHold_Y5Panel(-0.05);
    SetGLeak_Y5Panel(1e-9);
    const double hold = s.VHold, leak = s.GLeak, kRs = Scale_Y5Scale.kRs;
    // The entry puts the facade's holding out again, which the program keeps
    // equal to the board's.
    State_Amplifier.lastVHold = hold;
    InitModule_ModMenus();
    Install_Ymp5Menus("YMP16", 3, false, false, false, false, false, false, false);
    ASSERT_GT(iVrefX2_Ymp5Menus, 0);
    Reset_Responder();
    SetAutoAnswer_Responder(AutoAnswer::Always);
    ExecuteMenuProc_ModMenus(Ymp5Menu_Ymp5Menus, iVrefX2_Ymp5Menus);
    EXPECT_TRUE(s.VrefX2) << c.what;
    EXPECT_TRUE(GetItemChecked_ModMenus(Ymp5Menu_Ymp5Menus, iVrefX2_Ymp5Menus)) << c.what;
    EXPECT_DOUBLE_EQ(Scale_Y5Scale.kRs, c.loaded ? kRs + 1000 : kRs) << c.what;
    EXPECT_DOUBLE_EQ(s.VHold, hold) << c.what;
    EXPECT_DOUBLE_EQ(s.GLeak, leak) << c.what;
    std::string told;
    for (const ModalQuestion& q : Asked_Responder()) {
      for (const std::string& t : q.texts) told += t + "|";
    }
    EXPECT_EQ(told.find("Changing Stimulus Range: scale file failed to load!") != std::string::npos, !c.loaded)
        << c.what << ": " << told;
    Shutdown_Ymp5Menus();
  }
}

}  // namespace

// The switch file that names the emulated cell: one membrane, or one that
// changes after a time; anything else leaves the cell as it was.
namespace {

TEST(Y5EmulatedCell, TheSwitchLineNamesTheMembrane) {
  const struct {
    const char* line;
    bool ok;
    double membrane, changeAt, after;
  } cases[] = {
      {"30", true, 30e-12, -1, 0},
      {"30 20 100", true, 30e-12, 20, 100e-12},
      {" 12.5  0  7 ", true, 12.5e-12, 0, 7e-12},
      {"", false, 0, 0, 0},
      {"30 20", false, 0, 0, 0},
      {"30 20 100 5", false, 0, 0, 0},
      {"0", false, 0, 0, 0},
      {"-5", false, 0, 0, 0},
      {"1001", false, 0, 0, 0},
      {"30 -1 100", false, 0, 0, 0},
      {"30 20 0", false, 0, 0, 0},
      {"30e-320", false, 0, 0, 0},
      {"30 20 30e-320", false, 0, 0, 0},
      {"30 pF", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    CellSwitch_Y5Hooks cell{.membrane = 1, .changeAt = 2, .membraneAfter = 3};
    ASSERT_EQ(ParseEmulatedCell_Y5Hooks(StrRef::FromC(c.line), cell), c.ok);
    if (!c.ok) {
      EXPECT_EQ(cell.membrane, 1);
      continue;
    }
    EXPECT_DOUBLE_EQ(cell.membrane, c.membrane);
    EXPECT_DOUBLE_EQ(cell.changeAt, c.changeAt);
    EXPECT_DOUBLE_EQ(cell.membraneAfter, c.after);
  }
}

}  // namespace
