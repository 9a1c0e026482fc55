// The sections of "Full Test" in their order on one emulated board, with
// limits around what a healthy board gave and with the nominal limits: a
// healthy board of any seed ends every section with "No error conditions
// found.", and each fault of a board that has several fails exactly its own
// lines, in its own group, and counts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "amptest/Protocol.h"
#include "amptest/TestIO.h"
#include "hardware/JvtEmu.h"
#include "interface/JVTBase.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Scale.h"
#include "y5/Y5Types.h"
#include "y5test/Y5AutoCal.h"
#include "y5test/Y5CCTest.h"
#include "y5test/Y5Protocol.h"
#include "y5test/Y5TestCFast.h"
#include "y5test/Y5TestCurrentMonitor.h"
#include "y5test/Y5TestExternal.h"
#include "y5test/Y5TestFilter2.h"
#include "y5test/Y5TestProbe.h"
#include "y5test/Y5TestStimulus.h"
#include "y5test/tests/ProbeBench.h"

namespace {

using y5test::Around;
using y5test::Output;

struct RunPart {
  const char* name;
  std::function<bool(Y5MainResults&)> run;
};

// As "Full Test" runs them: the connection tests, the amplifier's sections,
// the current clamp with the tracking test at 0.5 GOhm and the 10 MOhm
// request after it, and the probe tests.
const std::vector<RunPart>& Parts() {
  static const std::vector<RunPart> parts = {
      {"external", External_Y5TestExternal},
      {"sample and hold", TestDacSH_Y5TestExternal},
      {"current monitor", CurrentMonitor_Y5Tester},
      {"filter 2", Filter2_Y5Tester},
      {"integrator", Integrator_Y5Tester},
      {"stimulus path", StimulusPath_Y5Tester},
      {"C-fast and C-slow", CFastAndSlow_Y5Tester},
      {"current clamp",
       [](Y5MainResults& m) {
         return CCTrack_Y5CCTest(m) && Request10MOhmResistor_Y5TestProbe() && CCTest_Y5Tester(m);
       }},
      {"probe", [](Y5MainResults& m) { return All_Y5TestProbe(m, false, false); }},
  };
  return parts;
}

int32_t Occurrences(const std::string& text, const std::string& what, size_t from = 0, size_t to = std::string::npos) {
  int32_t n = 0;
  for (size_t at = text.find(what, from); at != std::string::npos && at < to; at = text.find(what, at + 1)) ++n;
  return n;
}

void LimitsOf(TestValue& v) {
  if (std::isfinite(v.value)) Around(v);
}
void LimitsOf(TestTransfer& t) {
  for (TestValue* v : {&t.gain, &t.offset, &t.noise}) LimitsOf(*v);
}
void LimitsOf(TestSpan& t) {
  for (TestValue* v : {&t.max, &t.min, &t.offset, &t.noise}) LimitsOf(*v);
}
void LimitsOf(TestFQ& t) {
  LimitsOf(t.fo);
  LimitsOf(t.q);
}
void LimitsOf(TestRiseTime& t) {
  for (TestValue* v : {&t.amp, &t.y1, &t.y2, &t.y3}) LimitsOf(*v);
}
void LimitsOf(TestExponential& t) {
  for (TestValue* v : {&t.tau, &t.amp, &t.base}) LimitsOf(*v);
}
template <typename T, size_t N>
void LimitsOf(T (&records)[N]) {
  for (T& r : records) LimitsOf(r);
}

// Limits a quarter around every value of a healthy board (Around); the
// tracking slopes, a few mV/s, a quarter either way with a floor of 2 mV/s;
// the probe's noise densities a factor of three either way.
void WholeRunLimits(Y5MainResults& m) {
  LimitsOf(m.f1Transfer);
  LimitsOf(m.f1Response);
  LimitsOf(m.f1RiseTime);
  LimitsOf(m.probeOffsetDac[0]);
  LimitsOf(m.slowTau);
  LimitsOf(m.hfComp);
  LimitsOf(m.hfGain);
  LimitsOf(m.probeToIMon1);
  LimitsOf(m.outputAmp);
  LimitsOf(m.outputAmpFilter);
  LimitsOf(m.filter2);
  LimitsOf(m.clipping);
  // The clipping search steps 0.2 V in twice the test DAC's volts: a board
  // clips within two steps of where it did.
  for (TestValue* v : {&m.clipping.max, &m.clipping.min}) {
    v->min = v->value - 0.4;
    v->max = v->value + 0.4;
  }
  LimitsOf(m.muxSource);
  LimitsOf(m.f2Response);
  LimitsOf(m.vmonFilter);
  LimitsOf(m.offsetDac);
  LimitsOf(m.out1pF);
  LimitsOf(m.out10pF);
  LimitsOf(m.autoZero);
  LimitsOf(m.stimBuffer);
  LimitsOf(m.stimScaling);
  LimitsOf(m.stimDacAndFilter);
  LimitsOf(m.stimFilter);
  LimitsOf(m.ccFeedThru);
  LimitsOf(m.ccStepResponse);
  LimitsOf(m.ccVmon);
  LimitsOf(m.ccStim);
  LimitsOf(m.ccGains);
  for (TestValue& v : m.ccTracking) {
    const double tolerance = std::max(0.25 * std::abs(v.value), 0.002);
    v.min = v.value - tolerance;
    v.max = v.value + tolerance;
  }
  LimitsOf(m.gLeak);
  LimitsOf(m.gLeakFeedThru);
  LimitsOf(m.vRef);
  LimitsOf(m.vRefX2);
  LimitsOf(m.vpOffsetDac);
  LimitsOf(m.stimTo10pF);
  LimitsOf(m.rSeries);
  LimitsOf(m.rsCompTau);
  LimitsOf(m.cfastAmp);
  LimitsOf(m.cfastTaus);
  LimitsOf(m.cslow);
  LimitsOf(m.gSeries);
  LimitsOf(m.cslowTo1pF);
  LimitsOf(m.cslowTo10pF);
  LimitsOf(m.rsFactor);
  LimitsOf(m.external);
  LimitsOf(m.testDacSH);
  LimitsOf(m.testDacSHSpan);
  LimitsOf(m.input10M);
  LimitsOf(m.cmr);
  LimitsOf(m.offsets);
  LimitsOf(m.probeOut);
  LimitsOf(m.test1pF);
  LimitsOf(m.test10pF);
  for (auto& range : m.noise) {
    for (int32_t k = 0; k < 4; ++k) {
      range[k].min = range[k].value / 3;
      range[k].max = range[k].value * 3;
    }
  }
}

class FullTestFaultTable : public y5test::ProbeBench {
 public:
  struct PartResult {
    std::string output;
    int32_t errors = 0;
  };

 protected:
  // The limits of the nominal limits file (selftest_nominal.py), which no
  // board's own run gave.
  static void ReadNominalLimits(Y5MainResults& m) {
    // A folder of this process's own: tests run side by side.
    const std::filesystem::path dir =
        std::filesystem::path(testing::TempDir()) / ("y5_nominal_limits_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "Selftest_1x0.YMP").string();
    const std::string command =
        std::string("/usr/bin/python3 ") + QB_SOURCE_DIR + "/y5test/tests/selftest_nominal.py '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto mux = std::make_unique<Y5MuxResults>();
    const auto hf = std::make_unique<Y5HFResults>();
    ASSERT_TRUE(ReadProtocol_Y5Protocol(StrRef(path), *mux, m, *hf)) << Output();
    std::filesystem::remove_all(dir);
  }

  void SetUp() override {
    ProbeBench::SetUp();
    // A board with the true current clamp and all four CC gains.
    HardwareVersion_Y5Base = static_cast<uint16_t>((version_ & ~0x0008) | 0x01B0);
    CopyY5BaseFields_Y5Panel();
    DoCompare_Protocol = true;
  }

  // The amplifier's sections of "Full Test" (without the connections, the
  // current clamp and the probe).
  static const std::vector<RunPart>& AmplifierSections() {
    static const std::vector<RunPart> sections(Parts().begin() + 2, Parts().end() - 2);
    return sections;
  }
  // Each section in turn against `limits`, each from no errors and closed by
  // the error line: each ends "No error conditions found.".
  static void ExpectSectionsPass(const Y5MainResults& limits, const std::vector<RunPart>& sections) {
    const auto results = std::make_unique<Y5MainResults>(limits);
    for (const RunPart& section : sections) {
      SCOPED_TRACE(section.name);
      Output().clear();
      TestErrors_Protocol = 0;
      EXPECT_TRUE(section.run(*results)) << Output();
      WriteErrorNumber_Protocol();
      EXPECT_EQ(TestErrors_Protocol, 0) << Output();
      EXPECT_NE(Output().find("No error conditions found."), std::string::npos) << Output();
    }
  }
  // Every part in turn, each from no errors and closed by the error line.
  static std::vector<PartResult> RunAll(Y5MainResults& m, const std::vector<RunPart>& parts = Parts()) {
    std::vector<PartResult> results;
    EXPECT_TRUE(CheckMux_Y5Tester());
    for (const RunPart& p : parts) {
      SCOPED_TRACE(p.name);
      Output().clear();
      TestErrors_Protocol = 0;
      EXPECT_TRUE(p.run(m)) << Output();
      WriteErrorNumber_Protocol();
      results.push_back({Output(), TestErrors_Protocol});
    }
    return results;
  }
};

// The faults of one board, each in a part of its own: a fault that showed
// outside its own lines would fail a part that must pass, or add lines to
// another fault's count. Its lines and errors against limits around a
// healthy board's run, and against the nominal limits.
struct FaultRow {
  Ymp5FaultEmu fault;
  const char* part;       // the one part that fails
  const char *from, *to;  // the groups between which its FAILED lines stand
  int32_t lines;          // a line fails once, however many of its values
  int32_t errors;
  int32_t nominalLines;
  int32_t nominalErrors;
};

const std::vector<FaultRow>& FaultRows() {
  static const std::vector<FaultRow> rows = {
      // Amplitude 2's step through its open switch 8; against the nominal
      // limits too. One line because the fixture's board has no 100 pF
      // range: on a board with it (the program's rack) "CFastAmp2_100pF"
      // fails as well, two lines and two errors.
      {Ymp5FaultEmu::DeadCFastAmp2Switch, "C-fast and C-slow", "CFastAmp2_10pF", "CFastTaus", 1, 1, 1, 1},
      // The five steps with the loop closed; the open loop's step stays
      // inside the nominal limits' band around no slope as well.
      {Ymp5FaultEmu::DeadCCTracking, "current clamp", "CCTracking", "CC FeedThru", 5, 5, 5, 5},
      // Every band of the three ranges (ProbeTestsTest.cpp). Against the
      // nominal limits, whose noise bounds are absolute, ten times the
      // probe's noise shows on every current-monitor line as well: not in a
      // part of its own there (HealthyBoardsPassTheCurrentClampAndTheProbe
      // AgainstTheNominalLimits counts its bands).
      {Ymp5FaultEmu::ExcessCurrentNoise, "probe", "Noise", "", 12, 12, -1, -1},
      // The four responses measured behind both sections, their corner
      // and Q each. The search for -90 degrees behind one second-order
      // section finds none and leaves Q 1: the nominal limits' high-Q band
      // (0.7 to 2.1) holds it, the Butterworth's does not.
      {Ymp5FaultEmu::DeadFilter2Section, "filter 2", "F2 Response", "Offset Dac", 4, 8, 4, 6},
      // Clipping at once either way and at full scale.
      {Ymp5FaultEmu::ClippedProbe, "current monitor", "Clipping", "", 1, 3, 1, 3},
  };
  return rows;
}

// Each part of `results` (of `parts`) fails exactly its fault's lines
// between its groups and counts them, or passes; a row of no count (-1) is
// not judged here.
void ExpectEachFaultsLines(const std::vector<FullTestFaultTable::PartResult>& results,
                           const std::vector<RunPart>& parts, bool nominal) {
  ASSERT_EQ(results.size(), parts.size());
  for (size_t i = 0; i < results.size(); ++i) {
    const std::string& out = results[i].output;
    SCOPED_TRACE(parts[i].name);
    const FaultRow* row = nullptr;
    for (const FaultRow& r : FaultRows()) {
      if (parts[i].name == std::string(r.part)) row = &r;
    }
    if (row == nullptr) {
      EXPECT_EQ(results[i].errors, 0) << out;
      EXPECT_EQ(Occurrences(out, "FAILED"), 0) << out;
      EXPECT_NE(out.find("No error conditions found."), std::string::npos) << out;
      continue;
    }
    SCOPED_TRACE(static_cast<int>(row->fault));
    const int32_t lines = nominal ? row->nominalLines : row->lines;
    const int32_t errors = nominal ? row->nominalErrors : row->errors;
    if (lines < 0) continue;
    const size_t from = out.find(row->from);
    const size_t to = *row->to != 0 ? out.find(row->to, from) : out.find("Failed parameters");
    ASSERT_NE(from, std::string::npos) << out;
    ASSERT_NE(to, std::string::npos) << out;
    EXPECT_EQ(Occurrences(out, "FAILED", from, to), lines) << out;
    EXPECT_EQ(Occurrences(out, "FAILED"), lines) << out;
    EXPECT_EQ(results[i].errors, errors) << out;
    EXPECT_NE(out.find("Failed parameters: " + std::to_string(errors)), std::string::npos) << out;
  }
}

TEST_F(FullTestFaultTable, AHealthyBoardEndsEverySectionWithoutErrorsAndEachFaultFailsItsOwnLines) {
  Y5MainResults healthy{};
  healthy.ccTrackMax = 5;
  RunAll(healthy);
  WholeRunLimits(healthy);
  for (const FaultRow& row : FaultRows()) ASSERT_TRUE(AddYmp5ModelFault_JvtEmu(device_, row.fault));
  Y5MainResults m = healthy;
  ExpectEachFaultsLines(RunAll(m), Parts(), false);
}

// The same faults against the nominal limits (selftest_nominal.py), which
// no board's own run gave: the amplifier's sections and the current clamp
// of the fixture's board fail exactly each fault's lines. (The connection
// tests need the program's cables, and the probe's noise bands, upper
// bounds only, are counted in
// HealthyBoardsPassTheCurrentClampAndTheProbeAgainstTheNominalLimits.)
TEST_F(FullTestFaultTable, EachFaultFailsItsOwnLinesAgainstTheNominalLimitsToo) {
  const auto nominal = std::make_unique<Y5MainResults>();
  ASSERT_NO_FATAL_FAILURE(ReadNominalLimits(*nominal));
  std::vector<RunPart> parts = AmplifierSections();
  parts.push_back(Parts()[Parts().size() - 2]);
  for (const FaultRow& row : FaultRows()) {
    if (row.nominalLines >= 0) ASSERT_TRUE(AddYmp5ModelFault_JvtEmu(device_, row.fault));
  }
  const auto m = std::make_unique<Y5MainResults>(*nominal);
  ExpectEachFaultsLines(RunAll(*m, parts), parts, true);
}

// A board of another seed than the one above, run once as it comes, then
// calibrated and run again: the second run stays within the limits the
// first gave (offsets differ from board to board by more than a quarter, so
// the board is its own reference). Filter 2's offset, which the board's
// nominal offset DAC leaves, is the one value the calibration must change:
// nulled, it is held within 5 mV of zero.
TEST_F(FullTestFaultTable, ASecondBoardCalibratedThenSelfTestedPasses) {
  ASSERT_TRUE(AttachYmp5Model_JvtEmu(device_, 11, FrameworkOutput_JVT(std::abs(State_Y5Types.TestDac))));
  ASSERT_TRUE(AttachYmp5ModelImon_JvtEmu(device_, FrameworkInput_JVT(State_Y5Types.ImonAdc)));
  Y5MainResults before{};
  before.ccTrackMax = 5;
  RunAll(before);
  WholeRunLimits(before);
  for (TestValue* offset : {&before.muxSource.offset, &before.offsetDac.offset}) {
    EXPECT_GT(std::abs(offset->value), 0.005);
    offset->min = -0.005;
    offset->max = 0.005;
  }

  // The leak step, the calibration's head-stage check, needs the free
  // probe's own currents.
  ASSERT_TRUE(SetYmp5ProbeCurrents_JvtEmu(device_, Ymp5ProbeCurrentsEmu::On));
  ASSERT_TRUE(CalibAll_NoVrefX2_Y5AutoCal()) << ErrorText_TestIO << "\n" << y5test::Output();
  ASSERT_TRUE(SetYmp5ProbeCurrents_JvtEmu(device_, Ymp5ProbeCurrentsEmu::Off));
  Y5MainResults m = before;
  const std::vector<PartResult> results = RunAll(m);
  ASSERT_EQ(results.size(), Parts().size());
  for (size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(Parts()[i].name);
    EXPECT_EQ(results[i].errors, 0) << results[i].output;
    EXPECT_NE(results[i].output.find("No error conditions found."), std::string::npos) << results[i].output;
  }
}

// The nominal limits file (selftest_nominal.py), which no board's own run
// gave: the amplifier's sections of a healthy board end with "No error
// conditions found.", on the fixture's board and on the running program's
// (seed 2, its free probe's own currents and noise on).
TEST_F(FullTestFaultTable, HealthyBoardsPassTheAmplifierSectionsAgainstTheNominalLimits) {
  const auto m = std::make_unique<Y5MainResults>();
  ASSERT_NO_FATAL_FAILURE(ReadNominalLimits(*m));
  for (const bool program : {false, true}) {
    SCOPED_TRACE(program ? "the program's board" : "the fixture's board");
    if (program) {
      ASSERT_TRUE(AttachYmp5Model_JvtEmu(device_, 2, FrameworkOutput_JVT(std::abs(State_Y5Types.TestDac))));
      ASSERT_TRUE(AttachYmp5ModelImon_JvtEmu(device_, FrameworkInput_JVT(State_Y5Types.ImonAdc)));
      ASSERT_TRUE(SetYmp5ProbeCurrents_JvtEmu(device_, Ymp5ProbeCurrentsEmu::On));
    }
    ExpectSectionsPass(*m, AmplifierSections());
  }
}

// The program's rack's second board (seed 2, the rack's second model) with
// its free probe's own currents on: the stimulus path ends "No error
// conditions found." against the nominal limits. Its "G-Leak" rows read
// their noise right after the gain's square wave, whose last sample steps
// the stimulus back to zero; that step's charge of the probe's stray
// capacitance must have flowed by then, not come as a spike into the
// noise's first samples (3.2 mV on this board against 2).
TEST_F(FullTestFaultTable, TheRacksSecondBoardPassesTheStimulusPathAgainstTheNominalLimits) {
  const auto m = std::make_unique<Y5MainResults>();
  ASSERT_NO_FATAL_FAILURE(ReadNominalLimits(*m));
  // The program's interface, a KYV3200, in place of the fixture's JVT21,
  // its clock stepped as the running program's: its acquisition ends with
  // the sample that plays the square wave's last step, and the measurement
  // after it starts right behind that step.
  Reset_JvtEmu();
  ASSERT_TRUE(Init(InterfaceType::Kyv3200));
  ASSERT_TRUE(AttachCommandPort_JvtEmu(device_, FrameworkOutput_JVT(9)));
  ASSERT_TRUE(InitInterface_Y5AD(3, 2, false)) << ErrorText();
  // The second board's converters are its state's once it is active; the
  // rack of two goes on them.
  Y5Boards_Y5Base = 2;
  ASSERT_TRUE(SetY5Board_Y5Panel(1));
  ASSERT_TRUE(y5test::AttachYmp16Board(device_, 2, 2));
  ASSERT_TRUE(AttachYmp5ModelImon_JvtEmu(device_, FrameworkInput_JVT(State_Y5Types.ImonAdc)));
  ASSERT_TRUE(SetYmp5ProbeCurrents_JvtEmu(device_, Ymp5ProbeCurrentsEmu::On));
  ASSERT_TRUE(SetY5Board_Y5Panel(1));
  InitHardware_Y5Set();
  FlushCache_VexaBoards();
  ASSERT_EQ(SelectedBoard_Ymp5BoardEmu(Ymp5Rack_JvtEmu(device_)), 1);
  const auto stimulus = std::find_if(Parts().begin(), Parts().end(),
                                     [](const RunPart& p) { return std::string(p.name) == "stimulus path"; });
  ASSERT_NE(stimulus, Parts().end());
  ExpectSectionsPass(*m, {*stimulus});
}

// "Calibrate" finds the offset that nulls the stimulus DAC's, and every
// section then holds the DAC there. The test integrator's outputs take
// nothing of the little stimulus their channels leak: its auto-zero loop
// holds them at rest on a steady input. On the running program's board
// (seed 2), whose offset is the largest of the seeds near it: the section
// passes the nominal limits, and each output's offset and noise stay within
// 0.2 mV of the uncalibrated board's.
TEST_F(FullTestFaultTable, TheIntegratorsOutputsStayAtRestOnTheCalibratedStimulusOffset) {
  const auto nominal = std::make_unique<Y5MainResults>();
  ASSERT_NO_FATAL_FAILURE(ReadNominalLimits(*nominal));
  ASSERT_TRUE(AttachYmp5Model_JvtEmu(device_, 2, FrameworkOutput_JVT(std::abs(State_Y5Types.TestDac))));
  Scale_Y5Scale.VCStimDacOffset = 0;
  const auto before = std::make_unique<Y5MainResults>(*nominal);
  ASSERT_TRUE(Integrator_Y5Tester(*before)) << Output();
  VCStimOffsets_Y5AutoCal();
  EXPECT_GE(std::abs(Scale_Y5Scale.VCStimDacOffset), 5) << Output();
  const auto after = std::make_unique<Y5MainResults>(*nominal);
  Output().clear();
  TestErrors_Protocol = 0;
  EXPECT_TRUE(Integrator_Y5Tester(*after)) << Output();
  WriteErrorNumber_Protocol();
  Scale_Y5Scale.VCStimDacOffset = 0;
  EXPECT_EQ(TestErrors_Protocol, 0) << Output();
  EXPECT_NE(Output().find("No error conditions found."), std::string::npos) << Output();
  for (const TestTransfer Y5MainResults::*out : {&Y5MainResults::out1pF, &Y5MainResults::out10pF}) {
    EXPECT_NEAR(((*after).*out).offset.value, ((*before).*out).offset.value, 2e-4) << Output();
    EXPECT_NEAR(((*after).*out).noise.value, ((*before).*out).noise.value, 2e-4) << Output();
  }
}

// Ten times the probe's current noise against the nominal limits, on the
// running program's board (seed 2) with its free probe's own currents on:
// the noise enters at the probe's input, where the test integrator's
// current does, so it reaches every reading of the current monitor in
// either clamp mode, through the output amplifier's gain steps, filter 1,
// filter 2 and the converters. Each line whose healthy noise is mostly the
// probe's and lies above a tenth of its row's bound fails, on its noise
// alone, in its own group, and nothing else does: the probe's twelve noise
// bands; the monitor to the probe (Probe To IMon1), the output amplifier's
// six gain steps and four filter settings, filter 2 behind the inverted
// monitor (its two lines of that source), filter 2's monitor source and its
// offset DAC's span; the leak compensation's two lines; the current clamp's
// two gains. The connection tests, which need the program's cables, fail
// the three monitor lines on the converters and the external CC stimulus
// as well.
TEST_F(FullTestFaultTable, TenTimesTheCurrentNoiseFailsEveryLineTheMonitorsNoiseReaches) {
  struct Group {
    const char* title;
    int32_t lines;
  };
  struct PartRow {
    const char* part;
    std::vector<Group> groups;  // in the order the part writes them
  };
  const PartRow rows[] = {
      {"current monitor", {{"Probe To IMon1", 1}, {"Output Amp", 6}, {"Output Amp Filter", 4}, {"Filter 2", 2}}},
      {"filter 2", {{"Mux Source", 1}, {"Offset Dac", 1}}},
      {"integrator", {}},
      {"stimulus path", {{"G-Leak", 2}}},
      {"C-fast and C-slow", {}},
      {"current clamp", {{"CCGains", 2}}},
      {"probe", {{"High range.", 4}, {"Medium range.", 4}, {"Low range.", 4}}},
  };
  const auto nominal = std::make_unique<Y5MainResults>();
  ASSERT_NO_FATAL_FAILURE(ReadNominalLimits(*nominal));
  ASSERT_TRUE(AttachYmp5Model_JvtEmu(device_, 2, FrameworkOutput_JVT(std::abs(State_Y5Types.TestDac))));
  ASSERT_TRUE(AttachYmp5ModelImon_JvtEmu(device_, FrameworkInput_JVT(State_Y5Types.ImonAdc)));
  ASSERT_TRUE(SetYmp5ProbeCurrents_JvtEmu(device_, Ymp5ProbeCurrentsEmu::On));
  ASSERT_TRUE(AddYmp5ModelFault_JvtEmu(device_, Ymp5FaultEmu::ExcessCurrentNoise));
  const std::vector<RunPart> parts(Parts().begin() + 2, Parts().end());
  ASSERT_EQ(parts.size(), std::size(rows));
  const auto m = std::make_unique<Y5MainResults>(*nominal);
  const std::vector<PartResult> results = RunAll(*m, parts);
  ASSERT_EQ(results.size(), parts.size());
  for (size_t i = 0; i < results.size(); ++i) {
    const PartRow& row = rows[i];
    ASSERT_STREQ(parts[i].name, row.part);
    SCOPED_TRACE(row.part);
    const std::string& out = results[i].output;
    int32_t total = 0;
    size_t from = 0;
    for (size_t g = 0; g < row.groups.size(); ++g) {
      SCOPED_TRACE(row.groups[g].title);
      from = out.find(row.groups[g].title, from);
      ASSERT_NE(from, std::string::npos) << out;
      const size_t to = g + 1 < row.groups.size() ? out.find(row.groups[g + 1].title, from + 1) : out.size();
      ASSERT_NE(to, std::string::npos) << out;
      EXPECT_EQ(Occurrences(out, "FAILED", from, to), row.groups[g].lines) << out;
      total += row.groups[g].lines;
    }
    EXPECT_EQ(Occurrences(out, "FAILED"), total) << out;
    EXPECT_EQ(results[i].errors, total) << out;
    // A failed value is written in capitals: only noises fail.
    for (const char* value : {"GAIN", "OFFSET", "MIN ", "MAX ", "FO ", "TAU ", "AMP ", "BASE "})
      EXPECT_EQ(Occurrences(out, value), 0) << value << "\n" << out;
  }
}

// The nominal limits hold a healthy board of any seed, not only the boards
// above: the amplifier's sections of a single board of another seed, with
// its free probe's own currents on, end "No error conditions found.". One
// test a seed, so that they run side by side.
class FullTestSeeds : public FullTestFaultTable, public testing::WithParamInterface<uint64_t> {};

TEST_P(FullTestSeeds, AHealthyBoardPassesTheAmplifierSectionsAgainstTheNominalLimits) {
  const auto m = std::make_unique<Y5MainResults>();
  ASSERT_NO_FATAL_FAILURE(ReadNominalLimits(*m));
  ASSERT_TRUE(AttachYmp5Model_JvtEmu(device_, GetParam(), FrameworkOutput_JVT(std::abs(State_Y5Types.TestDac))));
  ASSERT_TRUE(AttachYmp5ModelImon_JvtEmu(device_, FrameworkInput_JVT(State_Y5Types.ImonAdc)));
  ASSERT_TRUE(SetYmp5ProbeCurrents_JvtEmu(device_, Ymp5ProbeCurrentsEmu::On));
  ExpectSectionsPass(*m, AmplifierSections());
}

INSTANTIATE_TEST_SUITE_P(Boards, FullTestSeeds, testing::Range<uint64_t>(3, 13));

// The current clamp and the probe against the nominal limits, on the
// fixture's board and on the running program's (seed 2), each with its free
// probe's own currents and current noise on, which the noise bands measure:
// both end "No error conditions found.". Ten times the current noise fails
// every band of the three ranges and nothing else: not the common-mode
// line, whose noise is the medium range's current noise at the power-on
// gain trim, 1024, where the monitor has six tenths of the gain it has at
// the trim's null near 619, so that even ten times the noise stays inside
// its 30 mV.
TEST_F(FullTestFaultTable, HealthyBoardsPassTheCurrentClampAndTheProbeAgainstTheNominalLimits) {
  const auto m = std::make_unique<Y5MainResults>();
  ASSERT_NO_FATAL_FAILURE(ReadNominalLimits(*m));
  EXPECT_EQ(m->ccTrackMax, 5);
  const RunPart& clamp = Parts()[Parts().size() - 2];
  const RunPart& probe = Parts().back();
  ASSERT_TRUE(CheckMux_Y5Tester());
  for (const bool program : {false, true}) {
    SCOPED_TRACE(program ? "the program's board" : "the fixture's board");
    if (program) {
      ASSERT_TRUE(AttachYmp5Model_JvtEmu(device_, 2, FrameworkOutput_JVT(std::abs(State_Y5Types.TestDac))));
      ASSERT_TRUE(AttachYmp5ModelImon_JvtEmu(device_, FrameworkInput_JVT(State_Y5Types.ImonAdc)));
    }
    ASSERT_TRUE(SetYmp5ProbeCurrents_JvtEmu(device_, Ymp5ProbeCurrentsEmu::On));
    Y5MainResults results = *m;
    for (const RunPart* part : {&clamp, &probe}) {
      SCOPED_TRACE(part->name);
      Output().clear();
      TestErrors_Protocol = 0;
      EXPECT_TRUE(part->run(results)) << Output();
      WriteErrorNumber_Protocol();
      EXPECT_EQ(TestErrors_Protocol, 0) << Output();
      EXPECT_NE(Output().find("No error conditions found."), std::string::npos) << Output();
    }
  }
  ASSERT_TRUE(AddYmp5ModelFault_JvtEmu(device_, Ymp5FaultEmu::ExcessCurrentNoise));
  Y5MainResults results = *m;
  ASSERT_TRUE(Request10MOhmResistor_Y5TestProbe());
  Output().clear();
  TestErrors_Protocol = 0;
  EXPECT_TRUE(probe.run(results)) << Output();
  WriteErrorNumber_Protocol();
  const std::string out = Output();
  const size_t cmr = out.find("CMR");
  const size_t high = out.find("High range.", cmr);
  const size_t medium = out.find("Medium range.", high);
  const size_t low = out.find("Low range.", medium);
  ASSERT_NE(low, std::string::npos) << out;
  EXPECT_EQ(Occurrences(out, "FAILED", 0, high), 0) << out;
  EXPECT_EQ(Occurrences(out, "FAILED", high, medium), 4) << out;
  EXPECT_EQ(Occurrences(out, "FAILED", medium, low), 4) << out;
  EXPECT_EQ(Occurrences(out, "FAILED", low), 4) << out;
  EXPECT_EQ(TestErrors_Protocol, Occurrences(out, "FAILED")) << out;
}

}  // namespace
