// The impedance run's frequency plan and its calibration table: the plan's
// frequencies, their sampling and segment lengths, the distinct ones and the
// run's length; the ".EIS" file as the calibration stores it, read back by
// the reader written from its layout and by the table; a file that does not
// convert gives no table; only the calibration's own protocol is deleted.
#include "amplifier/Ymp5n.h"
#include "base/Buffer.h"
#include "base/BufferText.h"
#include "amplifier/AmplGain.h"
#include "echem/EISCalib.h"
#include "echem/EISMethod.h"
#include "echem/EISPlan.h"
#include "echem/tests/EchemMethodsFixture.h"
#include "platform/tests/RunCommand.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtProcs.h"
#include "protocol/tests/ProtTestSupport.h"
#include "tree/AmplTree.h"
#include "tree/Pulsed.h"
#include "interface/JVTBase.h"
#include "interface/JVTState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <tuple>
#include <string>
#include <vector>

namespace {

EisPayload Eis(double start, double end, int32_t perDecade) {
  EisPayload e{};
  e.EisStartFreq = start;
  e.EisEndFreq = end;
  e.EisSine = 0.01;
  e.EisFreqPerDecade = perDecade;
  e.EisCycles = 5;
  e.EisSkip = 1;
  return e;
}

class EIS : public EchemMethods {
 protected:
  void SetUp() override {
    EchemMethods::SetUp();
    savedBoard_ = Settings_Setup.ADBoard;
    Settings_Setup.ADBoard = 1;
    std::memcpy(savedPath_, Settings_Setup.CommonPath, sizeof savedPath_);
    std::snprintf(Settings_Setup.CommonPath, sizeof Settings_Setup.CommonPath, "%s/", folder_.c_str());
    InitModule_EISCalib();
  }
  void TearDown() override {
    InitModule_EISCalib();
    InstallHooks_EISCalib({});
    InstallBoardHooks_Ymp5n({});
    Settings_Setup.ADBoard = savedBoard_;
    std::memcpy(Settings_Setup.CommonPath, savedPath_, sizeof savedPath_);
    EchemMethods::TearDown();
  }
  uint8_t savedBoard_ = 0;
  char savedPath_[256] = {};
};

TEST_F(EIS, ThePlanStepsInWholeFractionsOfADecade) {
  const struct {
    double start, end;
    int32_t perDecade;
    std::vector<double> planned;
  } cases[] = {
      {1.0, 10.0, 10, {1.0, 1.29155, 1.66810, 2.15443, 2.78256, 3.59381, 4.64159, 5.99484, 7.74264, 10.0}},
      {10.0, 1.0, 10, {10.0, 7.74264, 5.99484, 4.64159, 3.59381, 2.78256, 2.15443, 1.66810, 1.29155, 1.0}},
      {10.0, 10.0, 20, {10.0}},
      // One to the decade steps a whole decade.
      {1.0, 1000.0, 1, {1.0, 10.0, 100.0, 1000.0}},
      {100.0, 1.0, 2, {100.0, 10.0, 1.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " -> " + std::to_string(c.end));
    const Plan_EISPlan plan = Plan_EISPlan_Of(Eis(c.start, c.end, c.perDecade));
    ASSERT_EQ(plan.count, static_cast<int32_t>(c.planned.size()));
    for (int32_t i = 0; i < plan.count; ++i) {
      EXPECT_NEAR(Planned_EISPlan(plan, i), c.planned[i], c.planned[i] * 1e-5) << i;
    }
  }
  // The list's counts both ways; outside it, 10.
  for (int32_t i = 0; i <= 6; ++i) EXPECT_EQ(FreqPerDecade_to_Enumeration_EISPlan(FreqPerDecade_to_Integer_EISPlan(i)), i);
  EXPECT_EQ(FreqPerDecade_to_Integer_EISPlan(7), 10);
  EXPECT_EQ(FreqPerDecade_to_Enumeration_EISPlan(3), 3);
}

TEST_F(EIS, EachFrequencyIsAWholeNumberOfSamplesAndItsSegmentAtLeastHalfASecond) {
  // 100 Hz: 50 us (200 points) a sample; 5 + 1 cycles are 0.06 s, the 0.5 s
  // rule makes it 50 periods.
  const EisPayload e = Eis(100.0, 100.0, 10);
  Sine_EISPlan s = Sine_EISPlan_Of(e, 100.0);
  EXPECT_DOUBLE_EQ(s.interval, 50e-6);
  EXPECT_EQ(s.pointsPerPeriod, 200);
  EXPECT_NEAR(s.frequency, 100.0, 1e-9);
  EXPECT_NEAR(s.duration, 0.5, 1e-12);
  // At 0.1 Hz the sample interval stops at 10 ms; the cycles decide.
  s = Sine_EISPlan_Of(e, 0.1);
  EXPECT_DOUBLE_EQ(s.interval, 0.01);
  EXPECT_EQ(s.pointsPerPeriod, 1000);
  EXPECT_NEAR(s.duration, 60.0, 1e-9);
  // Near the top the interface's shortest interval for the output and two
  // inputs leaves a few points a period, rounded up to a multiple of 4:
  // neighbours fall together. 25 kHz would ask for 200 ns; a JVT shares its
  // 5 us among two channels, a KYV does not.
  const InterfaceType savedType = facade_JVT.type;
  for (const auto& [type, interval, points] :
       {std::tuple{InterfaceType::Jvt23, 10e-6, 4}, std::tuple{InterfaceType::Kyv44, 5e-6, 8}}) {
    facade_JVT.type = type;
    s = Sine_EISPlan_Of(e, 25000.0);
    EXPECT_DOUBLE_EQ(s.interval, interval) << "what the stimulus check asks for two inputs";
    EXPECT_EQ(s.pointsPerPeriod, points);
  }
  facade_JVT.type = savedType;
  s = Sine_EISPlan_Of(e, 23000.0);
  EXPECT_EQ(s.pointsPerPeriod % 4, 0);
  EXPECT_NEAR(s.frequency, 1.0 / (s.pointsPerPeriod * s.interval), 1e-6);
  EisPayload top = Eis(10000.0, 25000.0, 100);
  const Plan_EISPlan plan = Plan_EISPlan_Of(top);
  const Distinct_EISPlan d = Distinct_EISPlan_Of(top, false);
  EXPECT_GT(d.count, 0);
  EXPECT_LT(d.count, plan.count) << "collapsed neighbours are measured once";
  // A JVT21 samples at twice its interval for a quarter period.
  Settings_Setup.ADBoard = 0;
  s = Sine_EISPlan_Of(e, 100.0);
  EXPECT_DOUBLE_EQ(s.interval, 50e-6);
  // An interface that tells no timing yet (the Protocol Editor shows the
  // pane before any start): the interval asked for.
  Settings_Setup.ADBoard = 1;
  const double timing[] = {SecPerTick_JVTBase, MinSamplingTime_JVTBase, MaxSamplingTime_JVTBase};
  SecPerTick_JVTBase = MinSamplingTime_JVTBase = MaxSamplingTime_JVTBase = 0.0;
  s = Sine_EISPlan_Of(e, 100.0);
  SecPerTick_JVTBase = timing[0];
  MinSamplingTime_JVTBase = timing[1];
  MaxSamplingTime_JVTBase = timing[2];
  EXPECT_DOUBLE_EQ(s.interval, 50e-6);
  EXPECT_EQ(s.pointsPerPeriod, 200);
}

TEST_F(EIS, TheRunLengthCountsDistinctFrequenciesAndLargePlansAreRefused) {
  const Distinct_EISPlan one = Distinct_EISPlan_Of(Eis(100.0, 100.0, 10), false);
  EXPECT_EQ(one.count, 1);
  EXPECT_NEAR(one.seconds, 0.75, 1e-12);
  const Distinct_EISPlan decade = Distinct_EISPlan_Of(Eis(1.0, 10.0, 10), true);
  EXPECT_EQ(decade.count, 10);
  EXPECT_TRUE(HasLine("frequency=  1.0000E+00Hz,  interval=  5.0000E-03s,  ppc= 200,  count=   1,  index=   1"));
  // 1 mHz to 100 MHz at 100 to the decade plans more than 1000.
  const Distinct_EISPlan big = Distinct_EISPlan_Of(Eis(0.001, 1e8, 100), false);
  EXPECT_EQ(big.count, 0);
  EXPECT_EQ(big.seconds, 0.0);
}

TEST_F(EIS, TheCheckKeepsThePayloadWithinWhatCanBeMeasured) {
  const struct {
    uint8_t board;
    double start;
    double expected;
  } cases[] = {{1, 30000.0, 25000.0}, {0, 30000.0, 12500.0}, {1, 0.0, 0.001}, {1, std::nan(""), 0.001}};
  for (const auto& c : cases) {
    Settings_Setup.ADBoard = c.board;
    EisPayload e = Eis(c.start, 1.0, 7);
    e.EisCycles = 0;
    e.EisSkip = -3;
    e.EisSine = 0.0;
    e.EisAutoRange = 1;
    e.EisUseTable = 1;
    State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Other);
    CheckParameters_EISPlan(e, 0, 0);
    EXPECT_EQ(e.EisStartFreq, c.expected) << c.start;
    EXPECT_EQ(e.EisCycles, 1);
    EXPECT_EQ(e.EisSkip, 1);
    EXPECT_EQ(e.EisSine, 0.001);
    EXPECT_EQ(e.EisFreqPerDecade, 10);
    EXPECT_EQ(e.EisAutoRange, 0) << "ranging needs a YMP5/16";
    EXPECT_EQ(e.EisUseTable, 0) << "no current ranges, no table";
  }
  // The lowest frequency's segment within the sample limit: 1 Hz at 5 ms is
  // 200 samples a period; 900 samples leave 4 periods, 3 measured.
  Settings_Setup.ADBoard = 1;
  EisPayload e = Eis(10.0, 1.0, 10);
  e.EisCycles = 20;
  CheckParameters_EISPlan(e, 2, 900);
  EXPECT_EQ(e.EisCycles, 3);
}

// A calibration table file of `lines`.
void WriteFile(const std::filesystem::path& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary);
  for (const std::string& l : lines) out << l << "\n";
}

bool Convert(const std::vector<std::string>& lines, int32_t ranges, Table_EISCalib& table, std::string& error) {
  TextBuffer text = Create_Buffer(StrRef::FromC("EIS_Test"), BufferOrganization::Text);
  for (const std::string& l : lines) Append_BufferText(text, StrRef(l));
  const bool ok = ConvertText_EISCalib(text, ranges, table, error);
  Delete_Buffer(text);
  return ok;
}

std::string Line(int32_t n, double f, const std::vector<std::pair<double, double>>& pairs) {
  std::string l = RecordStart_EISCalib(n, f);
  for (const auto& [p, a] : pairs) l += RecordPair_EISCalib(p, a);
  return l;
}

TEST_F(EIS, TheTableFileReadsAsItsLayoutSays) {
  EXPECT_EQ(Line(1, 25000.0, {{-1.5, 0.98}}), "  1 2.5000E+04 -1.5000E+00 9.8000E-01 ");
  const std::vector<std::string> three = {Line(1, 1000.0, {{1, 11}, {2, 12}, {3, 13}}),
                                          Line(2, 100.0, {{4, 14}, {5, 15}, {6, 16}})};
  const struct {
    const char* what;
    std::vector<std::string> lines;
    int32_t ranges;
    const char* error;
  } cases[] = {
      {"a third line numbered 4",
       {Line(1, 100, {{1, 1}}), Line(2, 10, {{2, 2}}), Line(4, 1, {{3, 3}})},
       1,
       "Error loading EIS Calibration tabel: counter mismatch."},
      {"three ranges read with five", three, 5, "Error loading EIS Calibration table: phase encode error."},
      {"a range without its attenuation", {"  1 1.0000E+02 1.0 "}, 1,
       "Error loading EIS Calibration table: attenuation mismatch."},
      {"no counter", {"x 1.0000E+02 1.0 1.0 "}, 1, "Error loading EIS Calibration table: counter encode error."},
      {"no frequency", {"  1 "}, 1, "Error loading EIS Calibration table: frequency mismatch."},
      {"no line", {}, 1, "Error loading EIS Calibration table: no line."},
  };
  for (const auto& c : cases) {
    Table_EISCalib table;
    table.rows[0][0] = 5.0;
    std::string error;
    EXPECT_FALSE(Convert(c.lines, c.ranges, table, error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(table.rows[0][0], 0.0) << c.what << ": no part of the table is left to use";
  }
  // Two ranges present: the third pair is not read, ranges 2 to 9 repeat
  // range 1; the rows past the last line repeat it.
  Table_EISCalib table;
  std::string error;
  ASSERT_TRUE(Convert(three, 2, table, error)) << error;
  double phase = 0.0, attenuation = 0.0;
  const struct {
    double frequency;
    int32_t range;
    double phase, attenuation;
  } looks[] = {
      {5000.0, 0, 1, 11},       // above the first row: row 0
      {1000.0 / 1.0005, 1, 2, 12},  // 0.05 % below a row: that row
      {1000.0 / 1.002, 1, 5, 15},   // 0.2 % below: the next lower row
      {100.0, 12, 5, 15},       // range 12 read as 9, which repeats range 1
      {0.5, 0, 4, 14},          // below the lowest: the repeated last row
  };
  for (const auto& l : looks) {
    Lookup_EISCalib(table, l.frequency, l.range, phase, attenuation);
    EXPECT_EQ(phase, l.phase) << l.frequency;
    EXPECT_EQ(attenuation, l.attenuation) << l.frequency;
  }
  EXPECT_EQ(table.rows[511][0], 100.0);
}

// The connected amplifier: a YMP5/16 "Test" in current range 0 with
// `ranges` current ranges; its lock-in corrections recorded.
std::vector<std::pair<double, double>> corrections;
void Amplifier(int32_t ranges) {
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
  std::snprintf(State_StimBase.amplifierName, sizeof State_StimBase.amplifierName, "Test");
  BoardHooks_Ymp5n boards = CurrentBoardHooks_Ymp5n();
  boards.gainRange = [](const AmplifierStateBlock*, int32_t& range, int32_t& step) {
    range = step = 0;
    return true;
  };
  InstallBoardHooks_Ymp5n(boards);
  static int32_t count = 0;
  count = ranges;
  corrections.clear();
  InstallHooks_EISCalib({[](double p, double a) { corrections.emplace_back(p, a); }, [] { return count; }, nullptr});
}

TEST_F(EIS, ACalibrationRunStoresItsFileForTheReaderAndTheNextLoad) {
  Amplifier(2);
  const std::string path = FileName_EISCalib(nullptr);
  EXPECT_EQ(path, folder_.string() + "/Test_000000.EIS");
  TestPool_Prot pool;
  TreeNode made = nullptr;
  ASSERT_TRUE(MakeProtocol_EISCalib(made));
  // The records a run collects, one per frequency, from the highest down.
  TextBuffer text = Create_Buffer(StrRef::FromC("EIS_Calibrate"), BufferOrganization::Text);
  Append_BufferText(text, StrRef(Line(1, 25000.0, {{-12.25, 0.875}, {-20.5, 0.75}})));
  Append_BufferText(text, StrRef(Line(2, 1000.0, {{-1.125, 0.99375}, {-2.5, 0.96875}})));
  ASSERT_TRUE(EndRun_EISCalib(made, false));
  EXPECT_TRUE(HasLine("EIS Calibration file stored: \"" + path + "\"."));
  EXPECT_EQ(Lookup_Buffer(StrRef::FromC("EIS_Calibrate")), nullptr) << "the records go with the run";

  const std::string rows = RunCommand("python3 " + std::string(QB_SOURCE_DIR) + "/echem/tests/eis_table.py " + path + " 2");
  std::istringstream in(rows);
  std::string first, second, last, line;
  std::getline(in, first);
  std::getline(in, second);
  int32_t count = 2;
  while (std::getline(in, line)) {
    last = line;
    ++count;
  }
  EXPECT_EQ(count, 512) << rows.substr(0, 400);
  EXPECT_EQ(first.rfind("1 2.500000e+04 -1.225000e+01 8.750000e-01 -2.050000e+01 7.500000e-01 -2.050000e+01 ", 0), 0u)
      << first;
  EXPECT_EQ(second.rfind("2 1.000000e+03 -1.125000e+00 9.937500e-01 -2.500000e+00 9.687500e-01 ", 0), 0u) << second;
  EXPECT_EQ(last.rfind("512 1.000000e+03 -1.125000e+00 9.937500e-01 ", 0), 0u) << last;

  // The table read back corrects as the file says, once it is loaded.
  EisPayload e = Eis(25000.0, 1.0, 10);
  e.EisUseTable = 1;
  Correct_EISCalib(e, 25000.0, 1);
  EXPECT_TRUE(corrections.empty()) << "the stored file is read before it is used";
  Load_EISCalib(nullptr);
  ASSERT_TRUE(Usable_EISCalib());
  Correct_EISCalib(e, 25000.0, 1);
  Correct_EISCalib(e, 999.5, 0);
  e.EisUseTable = 0;
  Correct_EISCalib(e, 999.5, 0);
  ASSERT_EQ(corrections.size(), 2u);
  EXPECT_EQ(corrections[0], std::make_pair(-20.5, 0.75));
  EXPECT_EQ(corrections[1], std::make_pair(-1.125, 0.99375));
}

TEST_F(EIS, AFileThatDoesNotConvertGivesNoTableToCorrectWith) {
  Amplifier(1);
  const std::string path = FileName_EISCalib(nullptr);
  WriteFile(path, {Line(1, 1000.0, {{-3.0, 0.5}}), Line(2, 100.0, {{-2.0, 0.25}}), "  4 1.0000E+01 1.0 1.0 "});
  EXPECT_EQ(RunCommand("python3 " + std::string(QB_SOURCE_DIR) + "/echem/tests/eis_table.py " + path + " 1"),
            "bad line 3: counter mismatch");
  Load_EISCalib(nullptr);
  EXPECT_TRUE(Asked("counter mismatch"));
  EXPECT_FALSE(Usable_EISCalib());
  EisPayload e = Eis(1000.0, 1.0, 10);
  e.EisUseTable = 1;
  Correct_EISCalib(e, 1000.0, 0);
  EXPECT_TRUE(corrections.empty()) << "no zero attenuation from the rows read before the error";
  // A missing file is told in the notebook and gives no table either.
  std::filesystem::remove(path);
  Load_EISCalib(nullptr);
  EXPECT_TRUE(HasLine("Error loading EIS Calibration file: \"" + path + "\"."));
  EXPECT_FALSE(Usable_EISCalib());
}

TEST_F(EIS, TheEndOfACalibrationDeletesOnlyTheProtocolItMade) {
  Amplifier(3);
  TestPool_Prot pool;
  // A user's protocol of the same nesting and name runs like the made one.
  TreeNode users = pool.AddProtocol("EIS_Calibrate");
  EXPECT_TRUE(EndRun_EISCalib(users, false));
  EXPECT_EQ(Entries_Tree(pool.ProtocolRoot()), 1) << "the user's protocol stays";
  TreeNode made = nullptr;
  ASSERT_TRUE(MakeProtocol_EISCalib(made));
  EXPECT_EQ(Entries_Tree(pool.ProtocolRoot()), 1) << "an earlier one of the name is replaced";
  ASSERT_EQ(Entries_Tree(made), 5);
  const RepeatPayload& outer = As_ProtPayload<RepeatPayload>(pool.Event(made, 0));
  EXPECT_STREQ(outer.RepOwner, "EIS_Calibrate");
  EXPECT_EQ(outer.RepCount, 3) << "a round a current range";
  EXPECT_STREQ(As_ProtPayload<RepeatPayload>(pool.Event(made, 1)).RepOwner, "EIS");
  const EisPayload& e = As_ProtPayload<EisPayload>(pool.Event(made, 2));
  EXPECT_EQ(pool.Event(made, 2).level, 2);
  EXPECT_EQ(e.EisStartFreq, 25000.0);
  EXPECT_EQ(e.EisEndFreq, 1.0);
  EXPECT_EQ(e.EisFreqPerDecade, 100);
  EXPECT_EQ(e.EisCalibrate, 1);
  EXPECT_EQ(e.EisTheoStim, 0) << "the electrochemistry run kind measures the potential";
  // With the amplifier's debug pane on the made protocol stays too.
  EXPECT_TRUE(EndRun_EISCalib(made, true));
  EXPECT_EQ(Entries_Tree(pool.ProtocolRoot()), 1);
  EXPECT_TRUE(EndRun_EISCalib(made, false));
  EXPECT_EQ(Entries_Tree(pool.ProtocolRoot()), 0);
}

// The range search on an amplifier whose current monitor reads `volts` at
// gain entry 9, twice as much an entry up.
int32_t measured = 0;
double voltsAt9 = 0.0;
bool alternate = false;
bool Measured(const std::vector<int16_t>& codes, double, double& low, double& high) {
  ++measured;
  EXPECT_FALSE(codes.empty());
  const double v = alternate ? (measured % 2 != 0 ? 9.5 : 0.5) : voltsAt9 * std::ldexp(1.0, GainItem_AmplGain.entry - 9);
  low = -v;
  high = v;
  return true;
}
bool Failing(const std::vector<int16_t>&, double, double&, double&) { return false; }

TEST_F(EIS, TheRangeSearchStepsTheGainAndEndsWhenTheRangeDoesNotSettle) {
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
  const double savedMax = MaxInVolts_JVTBase;
  MaxInVolts_JVTBase = 10.0;
  GainItem_AmplGain = AmplGainItem{};
  GainItem_AmplGain.built = true;
  GainHooks_AmplGain gain;
  gain.ymp5Entry = [] { return GainItem_AmplGain.entry; };
  gain.driverSetGain = [] {
    IO_Digitizer.ad[Settings_Setup.CurrentIn].scale = std::ldexp(1.0, -GainItem_AmplGain.entry);
  };
  InstallGainHooks_AmplGain(gain);
  const double savedScale = IO_Digitizer.ad[0].scale;
  EisPayload e = Eis(1000.0, 10.0, 10);
  e.EisAutoRange = 1;
  const struct {
    const char* what;
    double voltsAt9;
    bool alternate;
    int32_t entryAfter;
    int32_t rounds;
    bool told;
  } cases[] = {
      // 0.5 V of 10 V at entry 9: two entries up reach 2 V, a fifth.
      {"a small current", 0.5, false, 11, 2, false},
      {"a fitting current", 4.0, false, 9, 1, false},
      // 9 V: one entry down, 4.5 V.
      {"a large current", 9.0, false, 8, 2, false},
      {"a range that never settles", 0.0, true, -1, kMostRangeRounds_EISMethod, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    notebook_->lines.clear();
    GainItem_AmplGain.entry = 9;
    IO_Digitizer.ad[0].scale = std::ldexp(1.0, -9);
    measured = 0;
    voltsAt9 = c.voltsAt9;
    alternate = c.alternate;
    EXPECT_TRUE(RangeSearch_EISMethod(e, Measured));
    EXPECT_EQ(measured, c.rounds);
    if (c.entryAfter >= 0) {
      EXPECT_EQ(GainItem_AmplGain.entry, c.entryAfter);
    }
    EXPECT_EQ(HasLine("Impedance Spectroscopy: the current range did not settle."), c.told);
  }
  alternate = false;
  EXPECT_FALSE(RangeSearch_EISMethod(e, Failing)) << "an interface that cannot measure";
  // 0.05 Hz needs 2000 points of 10 ms a period: more than a search takes.
  measured = 0;
  EXPECT_FALSE(RangeSearch_EISMethod(Eis(0.05, 1.0, 10), Measured));
  EXPECT_EQ(measured, 0);
  InstallGainHooks_AmplGain({});
  GainItem_AmplGain = AmplGainItem{};
  IO_Digitizer.ad[0].scale = savedScale;
  MaxInVolts_JVTBase = savedMax;
}

// The sequence of one frequency: 100 Hz sampled at 50 us, its lock-in
// segment raised to 1 s; the current with its break, the potential, the
// lock-in's seven traces; a calibration stores nothing.
TEST_F(EIS, TheSequenceOfAFrequencyIsALockInSineAfterARest) {
  for (const bool calibrating : {false, true}) {
    SCOPED_TRACE(calibrating ? "calibrating" : "measuring");
    EisPayload e = Eis(100.0, 100.0, 10);
    e.EisCalibrate = calibrating ? 1 : 0;
    e.EisSkip = 2;
    TreeNode s = CreateSequence_EISMethod(e, 0);
    ASSERT_NE(s, nullptr);
    const StimulationRecord& seq = *AsStimulation_Stim(s);
    EXPECT_STREQ(seq.entryName, "EIS");
    EXPECT_STREQ(seq.analysisName, "EIS");
    EXPECT_DOUBLE_EQ(seq.sampleInterval, 50e-6);
    EXPECT_EQ(seq.numberSweeps, 1);
    EXPECT_EQ(seq.filterFactor, 3.0);
    ASSERT_EQ(Entries_Tree(s), 9);
    const StimChannelRecord& stim = *AsChannel_Stim(Get_Tree(s, 1));
    EXPECT_EQ(stim.dacChannel, Settings_Setup.HoldOut);
    EXPECT_NE(stim.stimFlags & LockIn_StimFlags, 0) << "the lock-in computes from this sine";
    EXPECT_NEAR(stim.sineCycle, 0.01, 1e-12);
    EXPECT_EQ(stim.sineAmplitude, 0.01);
    EXPECT_EQ(stim.lockInCount1, 2);
    EXPECT_EQ(stim.adcChannel, Settings_Setup.CurrentIn);
    EXPECT_EQ(stim.breakMode, 3);
    EXPECT_STREQ(AsChannel_Stim(Get_Tree(s, 2))->adcUnit, "V");
    const int16_t kinds[] = {4, 5, 10, 11, 12, 13, 14};
    for (int32_t c = 3; c <= 9; ++c) {
      const StimChannelRecord& ch = *AsChannel_Stim(Get_Tree(s, c));
      EXPECT_EQ(ch.adcChannel, kinds[c - 3]) << c;
      EXPECT_EQ(ch.adcInputKind, static_cast<uint8_t>(AdcInputKind::Computed)) << c;
      EXPECT_STREQ(ch.adcUnit, c == 6 ? "\xA1" : "") << c;
    }
    for (int32_t c = 1; c <= 9; ++c) {
      const TreeNode ch = Get_Tree(s, c);
      EXPECT_EQ(AsChannel_Stim(ch)->storeTrace, !calibrating) << c;
      ASSERT_EQ(Entries_Tree(ch), 2) << c;
      EXPECT_EQ(AsSegment_Stim(Get_Tree(ch, 1))->duration, 0.05);
      EXPECT_EQ(AsSegment_Stim(Get_Tree(ch, 2))->segClass, static_cast<uint8_t>(SegmentClass::Sine));
      EXPECT_EQ(AsSegment_Stim(Get_Tree(ch, 2))->duration, 1.0) << "0.5 s by the plan, at least 1 s";
    }
  }
  // Below 20 Hz 0.05 s is no whole number of periods, which the lock-in
  // takes every segment of its channel in: the rest lasts a period. 1 Hz
  // with 5 + 2 cycles: the plan's 7 s stand; 10 Hz: the sine's 1 s is ten
  // periods.
  const struct {
    double frequency;
    int32_t skip;
    double rest, wave;
  } slow[] = {{1.0, 2, 1.0, 7.0}, {10.0, 1, 0.1, 1.0}};
  for (const auto& c : slow) {
    EisPayload e = Eis(c.frequency, c.frequency, 10);
    e.EisSkip = c.skip;
    TreeNode s = CreateSequence_EISMethod(e, 0);
    ASSERT_NE(s, nullptr);
    const double period = AsChannel_Stim(Get_Tree(s, 1))->sineCycle;
    for (const auto& [k, duration] : {std::pair{1, c.rest}, std::pair{2, c.wave}}) {
      const double d = AsSegment_Stim(Get_Tree(Get_Tree(s, 1), k))->duration;
      EXPECT_NEAR(d, duration, 1e-9) << c.frequency << " Hz, segment " << k;
      EXPECT_NEAR(d / period, std::round(d / period), 1e-9) << c.frequency << " Hz, segment " << k;
    }
  }
}

// The lock-in's recomputation of a stored impedance series: the table of the
// series' own amplifier (its stored state) corrects the series' frequency
// when the series' event asked for the table; a series of another method or
// an event without the table hands nothing.
TEST_F(EIS, AStoredImpedanceSeriesIsCorrectedFromItsAmplifiersTable) {
  Amplifier(1);
  TestPool_Prot pool;
  Tree amplTree = nullptr;
  ASSERT_TRUE(DefineTree_AmplTree(amplTree));
  TreeNode root = Create_Tree(amplTree, nullptr);
  FillDefaultRoot_AmplTree(root);
  static_cast<AmplTreeSeries*>(Create_Tree(amplTree, root))->seriesNumber = 7;
  static_cast<AmplTreeState*>(Create_Tree(amplTree, Get_Tree(root, 1)))->stateNumber = 1;
  State_StimBase.handle.amplTree = amplTree;
  State_StimBase.handle.amplRoot = root;
  // A series' stored state names no amplifier here: its file is the
  // unnamed one's.
  WriteFile(folder_ / "NoName - 000000.EIS", {Line(1, 1000.0, {{-4.0, 0.5}}), Line(2, 100.0, {{-2.0, 0.75}})});

  auto* store = static_cast<MethodStore*>(State_StimBase.handle.methodStore);
  // The event's text line as a run keeps it.
  const auto block = [&](bool table) {
    ProtocolEventRecord event{};
    FillDefaultEvent_ProtProcs(event, static_cast<int32_t>(K::EIS), 0);
    EisPayload& e = As_ProtPayload<EisPayload>(event);
    e = Eis(1000.0, 100.0, 10);
    e.EisUseTable = table ? 1 : 0;
    std::string text;
    EXPECT_TRUE(EventText_EchemMethods(event, text));
    int32_t index = 0;
    char error[256] = {};
    EXPECT_TRUE(AddMethod_MethodProcs(store, text.c_str(), static_cast<int32_t>(text.size()) + 1, index,
                                      StrVar(error, sizeof error - 1)));
    return index;
  };
  const int32_t withTable = block(true);
  const int32_t withoutTable = block(false);
  const struct {
    const char* what;
    const char* method;
    int32_t index;
    bool corrected;
  } cases[] = {
      {"a CV series", "CV", withTable, false},
      {"an impedance series without the table", "EIS", withoutTable, false},
      {"an impedance series with the table", "EIS", withTable, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PulsedSeries series{};
    std::strcpy(series.methodName, c.method);
    series.methodIndex = c.index;
    series.amplStateRef = 7;
    double phase = 0.0, attenuation = 0.0;
    ASSERT_EQ(SeriesCorrection_EISCalib(&series, 999.5, phase, attenuation), c.corrected);
    if (c.corrected) {
      EXPECT_EQ(std::make_pair(phase, attenuation), std::make_pair(-4.0, 0.5));
    }
  }
  State_StimBase.handle.amplTree = nullptr;
  State_StimBase.handle.amplRoot = nullptr;
  Shutdown_Tree(amplTree);
}

}  // namespace
