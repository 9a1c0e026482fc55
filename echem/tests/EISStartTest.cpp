// The impedance event's passes inside its REPEAT owned by "EIS": the first
// pass plans the run (the REPEAT's count becomes the distinct frequencies)
// and builds the analysis "EIS"; each further pass takes the next distinct
// frequency, or after an overload the same one again with the next gain;
// the run's progress text; the refusals, none of which leaves a method
// block behind.
#include "acquisition/Continuous.h"
#include "amplifier/AmplGain.h"
#include "analysis/OnlineRun.h"
#include "echem/EISCalib.h"
#include "echem/EISMethod.h"
#include "echem/EISPlan.h"
#include "echem/tests/EchemMethodsFixture.h"
#include "interface/JVTBase.h"
#include "platform/tests/RunCommand.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtProcs.h"
#include "protocol/ProtRun.h"
#include "protocol/tests/ProtTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

class EISStart : public EchemMethods {
 public:
  void SetUp() override {
    EchemMethods::SetUp();
    savedBoard_ = Settings_Setup.ADBoard;
    Settings_Setup.ADBoard = 1;
    savedResults_ = Settings_Setup.OnlineResults;
    Settings_Setup.OnlineResults = std::max<int32_t>(Settings_Setup.OnlineResults, 13);
    ASSERT_TRUE(Initialize_OnlineRun());
    pool_ = std::make_unique<TestPool_Prot>();
    protocol_ = pool_->AddProtocol("Impedance");
    RepeatPayload& r = As_ProtPayload<RepeatPayload>(pool_->AddEvent(protocol_, K::Repeat, 0));
    std::strcpy(r.RepOwner, "EIS");
    r.RepCount = 1;
    r.RepCounter = 1;
    EisPayload& e = As_ProtPayload<EisPayload>(pool_->AddEvent(protocol_, K::EIS, 1));
    e.EisStartFreq = 1000.0;
    e.EisEndFreq = 10.0;
    e.EisSine = 0.005;
    e.EisFreqPerDecade = 2;
    e.EisCycles = 5;
    e.EisSkip = 1;
    pool_->AddEvent(protocol_, K::EndRepeat, 0);
    Protocol_ProtBase = protocol_;
    CurrentEvent_ProtBase = 1;
    State_StimBase.protocolRunning = true;
  }
  void TearDown() override {
    Run_Continuous.DataBroke = false;
    State_StimBase.protocolRunning = false;
    Protocol_ProtBase = nullptr;
    CurrentEvent_ProtBase = 0;
    pool_.reset();
    Shutdown_OnlineRun();
    InstallHooks_EISCalib({});
    GainItem_AmplGain = AmplGainItem{};
    Settings_Setup.OnlineResults = savedResults_;
    Settings_Setup.ADBoard = savedBoard_;
    EchemMethods::TearDown();
  }

  ProtocolEventRecord& Event() { return pool_->Event(protocol_, 1); }
  EisPayload& Eis() { return As_ProtPayload<EisPayload>(Event()); }
  RepeatPayload& Repeat() { return As_ProtPayload<RepeatPayload>(pool_->Event(protocol_, 0)); }
  int32_t Blocks() const {
    return GetEntries_MethodProcs(static_cast<const MethodStore*>(State_StimBase.handle.methodStore));
  }
  // The state the first pass leaves in the payload and the REPEAT, as if it
  // had run: the plan's count, its first frequency measured, the REPEAT in
  // round 2.
  void AfterFirstPass() {
    const Plan_EISPlan plan = Plan_EISPlan_Of(Eis());
    Eis().runInts[0] = plan.count;
    Eis().runInts[1] = 0;
    Eis().runReal = Sine_EISPlan_Of(Eis(), Planned_EISPlan(plan, 0)).frequency;
    Repeat().RepCount = Distinct_EISPlan_Of(Eis(), false).count;
    Repeat().RepCounter = 2;
  }
  TreeNode Start(int32_t& index) { return StartSequence_EISMethod(Event(), index); }

  std::unique_ptr<TestPool_Prot> pool_;
  TreeNode protocol_ = nullptr;
  uint8_t savedBoard_ = 0;
  int32_t savedResults_ = 0;
};

// 1 kHz down to 10 Hz at two to the decade: 1 kHz, 100 Hz and 10 Hz, each
// made a whole number of samples a period; the first pass counts them into
// the REPEAT and builds the analysis before it fails for want of a data
// file to hold the run's group; the block it added is taken back.
TEST_F(EISStart, TheFirstPassPlansTheRunAndBuildsTheAnalysis) {
  int32_t index = -1;
  TreeNode sequence = nullptr;
  EXPECT_FALSE(Start_EchemMethods(Event(), sequence, index));
  EXPECT_EQ(sequence, nullptr);
  EXPECT_TRUE(Asked("Impedance Spectroscopy: Creating group failed."));
  EXPECT_EQ(Repeat().RepCount, 3);
  EXPECT_EQ(Repeat().RepCounter, 1);
  EXPECT_EQ(Repeat().RepMode, 0) << "counted";
  EXPECT_EQ(Eis().runInts[0], 3) << "planned";
  EXPECT_EQ(Eis().runInts[1], 0) << "the first frequency's index";
  EXPECT_NEAR(Eis().runReal, 1000.0, 1.0);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(Blocks(), 0) << "the failed start leaves no block that no series refers to";

  const AnalysisMethodRecord* m = Analysis("EIS");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(Functions(m), 13);
  using F = AnalysisFunctionKind;
  const struct {
    const char* name;
    F kind;
    int16_t operand;  // the function a logarithm takes
  } functions[] = {
      {"f", F::LockInFrequency, 0}, {"log(f)", F::Log, 1},     {"AdmitY", F::Mean, 0},   {"log(AdmitY)", F::Log, 3},
      {"RealY", F::Mean, 0},        {"ImagY", F::Mean, 0},     {"Phase", F::Mean, 0},    {"RealZ", F::Mean, 0},
      {"ImagZ", F::Mean, 0},        {"ImpZ", F::Mean, 0},      {"log(ImpZ)", F::Log, 10}, {"Sine-max", F::Maximum, 0},
      {"Sine-min", F::Minimum, 0},
  };
  for (int32_t n = 1; n <= 13; ++n) {
    const AnalysisFunctionRecord& f = *GetFunction_OnlineBase(m, n);
    const auto& want = functions[n - 1];
    EXPECT_STREQ(f.name, want.name) << n;
    EXPECT_EQ(f.kind, static_cast<uint8_t>(want.kind)) << n;
    if (want.kind == F::Log) {
      EXPECT_EQ(f.rightOperand, want.operand) << n;
    }
  }
  // The lock-in's traces in the sequence's channel order (3 to 9) when the
  // configuration assigns them no trace counts.
  const struct {
    int32_t function;
    int16_t trace;
  } traces[] = {{3, 5}, {5, 3}, {6, 4}, {7, 6}, {8, 7}, {9, 8}, {10, 9}};
  for (const auto& t : traces) EXPECT_EQ(GetFunction_OnlineBase(m, t.function)->yTrace, t.trace) << t.function;
  EXPECT_TRUE(GetFunction_OnlineBase(m, 12)->doFit);
  EXPECT_FALSE(GetFunction_OnlineBase(m, 12)->toNotebook) << "only with the event's debug flag";
  const struct {
    const char* title;
    int16_t x, y;
  } graphs[] = {
      {"Nyquist Plot (Impedance)", 8, 9}, {"Bode Plot (Impedance)", 2, 11}, {"Bode Plot (Phase)", 2, 7},
      {"Nyquist Plot (Admittance)", 5, 6}, {"Bode Plot (Admittance)", 2, 4},
  };
  for (int32_t g = 0; g < 5; ++g) {
    EXPECT_STREQ(m->graphs[g].title, graphs[g].title) << g;
    EXPECT_EQ(m->graphs[g].active, 1) << g;
    EXPECT_EQ(m->graphs[g].entries[0].xFunction, graphs[g].x) << g;
    EXPECT_EQ(m->graphs[g].entries[0].yFunction, graphs[g].y) << g;
    EXPECT_EQ(OnlineRoot_OnlineBase->graphWindow[g], 1) << g;
  }
}

// Passes 2 and 3 take 100 Hz and 10 Hz, each keeping its event text as a
// block; an overload break repeats 100 Hz with the gain one step less
// sensitive; a pass beyond the plan is told and acquires nothing.
TEST_F(EISStart, EachPassTakesTheNextFrequencyAndAnOverloadRepeatsIt) {
  AfterFirstPass();
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
  GainItem_AmplGain = AmplGainItem{};
  GainItem_AmplGain.built = true;
  GainItem_AmplGain.entry = 9;
  const struct {
    const char* what;
    bool overload;
    double frequency;
    int32_t index;
    bool gainDown;
  } passes[] = {
      {"the second frequency", false, 100.0, 1, false},
      {"an overload: the same again", true, 100.0, 1, true},
      {"the third frequency", false, 10.0, 2, false},
  };
  int32_t blocks = 0;
  for (const auto& p : passes) {
    SCOPED_TRACE(p.what);
    Run_Continuous.DataBroke = p.overload;
    const int32_t entry = GainItem_AmplGain.entry;
    int32_t index = 0;
    TreeNode sequence = Start(index);
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(index, ++blocks) << "every pass keeps its event as a block";
    EXPECT_EQ(Eis().runInts[1], p.index);
    EXPECT_NEAR(Eis().runReal, p.frequency, p.frequency * 1e-3);
    EXPECT_NEAR(AsChannel_Stim(Get_Tree(sequence, 1))->sineCycle, 1.0 / Eis().runReal, 1e-12);
    EXPECT_EQ(GainItem_AmplGain.entry != entry, p.gainDown);
    EXPECT_EQ(Method(index).rfind("EIS ", 0), 0u) << Method(index);
    ++Repeat().RepCounter;
  }
  Run_Continuous.DataBroke = false;
  int32_t index = 0;
  EXPECT_EQ(Start(index), nullptr);
  EXPECT_TRUE(HasLine("Impedance Spectroscopy: LocFreqIndex >= LocTotCount..."));
  EXPECT_EQ(Blocks(), blocks);
}

// The amplifier's ranging as a pass switches it ('a' automatic current
// ranging, 's' stimulus ranging, and the state asked for); each answers the
// state before.
std::string passCalls;
bool passAuto = true, passStim = true;
bool PassAutoRanging(bool on) {
  passCalls += std::string("a") + (on ? "1 " : "0 ");
  return std::exchange(passAuto, on);
}
bool PassStimRanging(bool on) {
  passCalls += std::string("s") + (on ? "1 " : "0 ");
  return std::exchange(passStim, on);
}

// A pass measures its frequency with the amplifier's automatic and
// stimulus ranging off; the series' end gives both back as the pass found
// them, and the stop after it gives nothing back again. A pass that acquires
// nothing switches nothing.
TEST_F(EISStart, EachSeriesRunsWithTheAmplifiersRangingOffAndGivesItBackOnce) {
  AfterFirstPass();
  Hooks_EchemMethods h = Hooks_EchemMethods_Installed();
  h.setAutoRanging = PassAutoRanging;
  h.setStimRanging = PassStimRanging;
  InstallHooks_EchemMethods(h);
  const struct {
    const char* what;
    bool autoBefore, stimBefore, acquires;
    const char* atStart;
    const char* atEnd;
  } passes[] = {
      {"both on", true, true, true, "a0 s0 ", "a1 s1 "},
      {"stimulus ranging off", true, false, true, "a0 s0 ", "a1 s0 "},
      {"beyond the plan", true, true, false, "", ""},
  };
  for (const auto& p : passes) {
    SCOPED_TRACE(p.what);
    if (!p.acquires) Eis().runInts[1] = Eis().runInts[0] - 1;  // the plan's last frequency measured
    passAuto = p.autoBefore;
    passStim = p.stimBefore;
    passCalls.clear();
    int32_t index = 0;
    EXPECT_EQ(Start(index) != nullptr, p.acquires);
    EXPECT_EQ(passCalls, p.atStart);
    if (p.acquires) {
      EXPECT_FALSE(passAuto);
      EXPECT_FALSE(passStim);
    }
    passCalls.clear();
    AfterSeries_EchemMethods();
    AfterBreak_EchemMethods();
    EXPECT_EQ(passCalls, p.atEnd);
    EXPECT_EQ(passAuto, p.autoBefore);
    EXPECT_EQ(passStim, p.stimBefore);
    ++Repeat().RepCounter;
  }
}

TEST_F(EISStart, RefusalsEndTheStart) {
  const EisPayload planned = Eis();
  const struct {
    const char* what;
    void (*arrange)(EISStart&);
    const char* alert;
  } cases[] = {
      {"a REPEAT not owned by the method",
       [](EISStart& t) { std::strcpy(t.Repeat().RepOwner, "CV"); },
       "Impedance Spectroscopy: preceding owned REPEAT event not found."},
      {"calibration without an enclosing calibration REPEAT", [](EISStart& t) { t.Eis().EisCalibrate = 1; },
       "Impedance Spectroscopy: preceding REPEAT EIS_Calibration event not found."},
      // 0.05 Hz needs 2000 points of 10 ms a period: more than a search takes.
      {"a range search that cannot start",
       [](EISStart& t) {
         State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
         t.Eis().EisAutoRange = 1;
         t.Eis().EisStartFreq = 0.05;
       },
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Eis() = planned;
    std::strcpy(Repeat().RepOwner, "EIS");
    Repeat().RepCounter = 1;
    State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Other);
    c.arrange(*this);
    Reset_Responder();
    int32_t index = 0;
    TreeNode sequence = nullptr;
    EXPECT_FALSE(Start_EchemMethods(Event(), sequence, index));
    if (c.alert != nullptr) {
      EXPECT_TRUE(Asked(c.alert));
    } else {
      EXPECT_TRUE(Asked_Responder().empty()) << "refused without a word";
    }
    EXPECT_EQ(Blocks(), 0);
  }
}

// An amplifier without current ranges cannot be calibrated: the pass inside
// a REPEAT owned by "EIS_Calibrate" stops at the range selection.
TEST_F(EISStart, ACalibrationPassNeedsCurrentRanges) {
  protocol_ = pool_->AddProtocol("Calibrate");
  RepeatPayload& outer = As_ProtPayload<RepeatPayload>(pool_->AddEvent(protocol_, K::Repeat, 0));
  std::strcpy(outer.RepOwner, "EIS_Calibrate");
  outer.RepCounter = 1;
  RepeatPayload& inner = As_ProtPayload<RepeatPayload>(pool_->AddEvent(protocol_, K::Repeat, 1));
  std::strcpy(inner.RepOwner, "EIS");
  inner.RepCounter = 1;
  EisPayload& e = As_ProtPayload<EisPayload>(pool_->AddEvent(protocol_, K::EIS, 2));
  e.EisStartFreq = 100.0;
  e.EisEndFreq = 10.0;
  e.EisSine = 0.01;
  e.EisFreqPerDecade = 10;
  e.EisCycles = 1;
  e.EisSkip = 1;
  e.EisCalibrate = 1;
  pool_->AddEvent(protocol_, K::EndRepeat, 1);
  pool_->AddEvent(protocol_, K::EndRepeat, 0);
  Protocol_ProtBase = protocol_;
  CurrentEvent_ProtBase = 2;
  int32_t index = 0;
  EXPECT_EQ(StartSequence_EISMethod(pool_->Event(protocol_, 2), index), nullptr);
  EXPECT_TRUE(Asked("Impedance Spectroscopy: this amplifier does not support EIS_Calibration."));
}

// An amplifier with two current ranges on a model cell of 1 kOhm: the
// ranges it was asked for, the potentiostat's voltage range, the lock-in's
// phase range as the run leaves it.
struct FakeRanges {
  int32_t ranges = 2;
  std::vector<int32_t> selected;
  double voltageRange = 0.0;
  bool phaseRange180 = false;
  int32_t windowsShown = 0;
  std::string started;
};
FakeRanges fake;

void InstallFakeRanges() {
  fake = FakeRanges{};
  Hooks_EISCalib h{};
  h.currentRanges = [] { return fake.ranges; };
  h.setCurrentRange = [](int32_t range) {
    fake.selected.push_back(range);
    return range >= 1 && range <= fake.ranges;
  };
  h.modelCellResistance = [] { return 1000.0; };
  h.setVoltageRange = [](double volts) { fake.voltageRange = volts; };
  h.phaseRange180 = [] { return fake.phaseRange180; };
  h.setPhaseRange180 = [](bool on) { fake.phaseRange180 = on; };
  h.showWindows = [] { ++fake.windowsShown; };
  InstallHooks_EISCalib(h);
}

// What the lock-in measured on the model cell in range r at frequency k.
double PhaseOf(int32_t r, int32_t k) { return -(10.0 * r + k); }
double AdmittanceOf(int32_t r, int32_t k) { return (0.5 + 0.1 * r + 0.01 * k) / 1000.0; }

// The calibration protocol as the menu makes it (here 100 Hz down to 10 Hz
// at 1 to the decade, two frequencies), run as the interpreter runs it:
// each range's first pass selects the range, each sweep's phase and
// admittance go to its frequency's record, range by range, and the end of
// the outer block stores the records as the amplifier's file (read back by
// the reader written from the layout), puts the lock-in's phase range back
// and deletes the protocol.
TEST_F(EISStart, ACalibrationRunCollectsEachRangeAndStoresTheFileAtItsEnd) {
  InstallFakeRanges();
  InitModule_EISCalib();
  char savedPath[sizeof Settings_Setup.CommonPath] = {};
  std::memcpy(savedPath, Settings_Setup.CommonPath, sizeof savedPath);
  std::snprintf(Settings_Setup.CommonPath, sizeof Settings_Setup.CommonPath, "%s/", folder_.c_str());
  const std::string path = FileName_EISCalib(nullptr);
  TreeNode made = nullptr;
  ASSERT_TRUE(MakeProtocol_EISCalib(made));
  protocol_ = made;
  ProtocolEventRecord& outerEvent = pool_->Event(made, 0);
  RepeatPayload& outer = As_ProtPayload<RepeatPayload>(outerEvent);
  RepeatPayload& owned = As_ProtPayload<RepeatPayload>(pool_->Event(made, 1));
  ProtocolEventRecord& event = pool_->Event(made, 2);
  EisPayload& eis = As_ProtPayload<EisPayload>(event);
  eis.EisStartFreq = 100.0;
  eis.EisEndFreq = 10.0;
  eis.EisFreqPerDecade = 1;
  Protocol_ProtBase = made;
  CurrentEvent_ProtBase = 2;
  std::vector<double> measured;
  for (int32_t r = 1; r <= 2; ++r) {
    outer.RepCounter = r;
    for (int32_t k = 1; k <= 2; ++k) {
      owned.RepCounter = k;
      int32_t index = 0;
      ASSERT_NE(StartSequence_EISMethod(event, index), nullptr) << r << " " << k;
      if (r == 1 && k == 1) {
        EXPECT_EQ(outer.RepCount, 2) << "one round a current range";
        EXPECT_EQ(owned.RepCount, 2) << "one pass a frequency";
        EXPECT_EQ(RecordCount_BufferText(Lookup_Buffer(StrRef::FromC("EIS_Calibrate"))), 2);
        EXPECT_TRUE(fake.phaseRange180) << "uncorrected values are measured";
      }
      if (r == 1) measured.push_back(eis.runReal);
      StartSweep_OnlineRun();
      for (int32_t n = 1; n <= 7; ++n) {
        const double value = n == 3 ? AdmittanceOf(r, k) : n == 7 ? PhaseOf(r, k) : 0.0;
        PutInMatrix_OnlineRun(AnalysisFunctionRecord{}, value, false, StrRef::FromC(""), StrRef::FromC(""));
      }
      AfterSweep_EchemMethods(true);
    }
  }
  EXPECT_EQ(fake.selected, (std::vector<int32_t>{1, 2}));
  EndRepeat_EISCalib(&outerEvent);
  EXPECT_TRUE(HasLine("EIS Calibration file stored: \"" + path + "\"."));
  EXPECT_FALSE(fake.phaseRange180) << "the lock-in's phase range as before the run";
  TreeNode left = nullptr;
  EXPECT_FALSE(FindProtocolByName_ProtProcs(StrRef::FromC("EIS_Calibrate"), left, 0));
  EXPECT_EQ(Protocol_ProtBase, nullptr);
  protocol_ = nullptr;

  const std::string rows =
      RunCommand("python3 " + std::string(QB_SOURCE_DIR) + "/echem/tests/eis_table.py " + path + " 2");
  std::istringstream in(rows);
  for (int32_t k = 1; k <= 2; ++k) {
    std::string line;
    ASSERT_TRUE(std::getline(in, line)) << rows;
    char frequency[32];
    std::snprintf(frequency, sizeof frequency, "%.4E", measured[k - 1]);
    char want[256];
    std::snprintf(want, sizeof want, "%d %e %e %e %e %e ", k, std::strtod(frequency, nullptr), PhaseOf(1, k),
                  AdmittanceOf(1, k) * 1000.0, PhaseOf(2, k), AdmittanceOf(2, k) * 1000.0);
    EXPECT_EQ(line.rfind(want, 0), 0u) << line << "\n" << want;
  }
  std::memcpy(Settings_Setup.CommonPath, savedPath, sizeof savedPath);
}

// A stop in the middle of a calibration run (here after the first range's
// first pass, which measures with the lock-in's phase range at 0..180)
// gives the phase range back as the run found it, once; a run that reached
// its end has given it back there, and a stop after it changes nothing.
TEST_F(EISStart, AStopCuttingACalibrationShortGivesThePhaseRangeBack) {
  InstallFakeRanges();
  InitModule_EISCalib();
  char savedPath[sizeof Settings_Setup.CommonPath] = {};
  std::memcpy(savedPath, Settings_Setup.CommonPath, sizeof savedPath);
  std::snprintf(Settings_Setup.CommonPath, sizeof Settings_Setup.CommonPath, "%s/", folder_.c_str());
  const struct {
    const char* what;
    bool toTheEnd;
  } cases[] = {{"stopped after its first pass", false}, {"ended", true}};
  for (const auto& c : cases) {
    TreeNode made = nullptr;
    ASSERT_TRUE(MakeProtocol_EISCalib(made)) << c.what;
    protocol_ = made;
    ProtocolEventRecord& outerEvent = pool_->Event(made, 0);
    As_ProtPayload<RepeatPayload>(outerEvent).RepCounter = 1;
    As_ProtPayload<RepeatPayload>(pool_->Event(made, 1)).RepCounter = 1;
    ProtocolEventRecord& event = pool_->Event(made, 2);
    As_ProtPayload<EisPayload>(event).EisStartFreq = 100.0;
    As_ProtPayload<EisPayload>(event).EisEndFreq = 10.0;
    Protocol_ProtBase = made;
    CurrentEvent_ProtBase = 2;
    fake.phaseRange180 = false;
    int32_t index = 0;
    ASSERT_NE(StartSequence_EISMethod(event, index), nullptr) << c.what;
    ASSERT_TRUE(fake.phaseRange180) << c.what;
    if (c.toTheEnd) {
      EndRepeat_EISCalib(&outerEvent);
      protocol_ = nullptr;
      ASSERT_FALSE(fake.phaseRange180) << c.what;
      fake.phaseRange180 = true;  // the user's choice after the run
    }
    Stop_EISCalib();
    EXPECT_EQ(fake.phaseRange180, c.toTheEnd) << c.what;
    fake.phaseRange180 = true;
    Stop_EISCalib();
    EXPECT_TRUE(fake.phaseRange180) << c.what << ": a second stop gives nothing back";
  }
  protocol_ = nullptr;
  std::memcpy(Settings_Setup.CommonPath, savedPath, sizeof savedPath);
}

// The menu's start: refused while a protocol runs, while a series is
// acquired and for an amplifier without current ranges; otherwise the
// calibration protocol made and handed to the Control window to run, the
// potentiostat's voltage range at 0.2 V and the windows in front first.
bool StartedByControlWindow(StrRef name, StrVar) {
  fake.started = std::string(name.view());
  return true;
}

TEST_F(EISStart, TheMenuStartsACalibrationOnlyWhenOneCanRun) {
  const Hooks_ProtRun saved = Hooks_ProtRun_Installed();
  Hooks_ProtRun run = saved;
  run.execProtocol = StartedByControlWindow;
  InstallHooks_ProtRun(run);
  State_StimBase.protocolRunning = false;
  const struct {
    const char* what;
    bool running, acquiring;
    int32_t ranges;
    const char* told;  // in the notebook or an alert; nullptr: the run starts
  } cases[] = {
      {"protocol", true, false, 2, "Cannot start a Calibration while executing a protocol!"},
      {"series", false, true, 2, "Cannot start a Calibration while acquiring a series!"},
      {"no ranges", false, false, 0, "Impedance Spectroscopy: this amplifier does not support EIS_Calibration."},
      {"ranges", false, false, 2, nullptr},
  };
  for (const auto& c : cases) {
    InstallFakeRanges();
    fake.ranges = c.ranges;
    Reset_Responder();
    State_StimBase.protocolRunning = c.running;
    State_StimBase.acquiring = c.acquiring;
    Calibrate_EISCalib();
    State_StimBase.protocolRunning = State_StimBase.acquiring = false;
    TreeNode made = nullptr;
    const bool exists = FindProtocolByName_ProtProcs(StrRef::FromC("EIS_Calibrate"), made, 0);
    if (c.told != nullptr) {
      EXPECT_TRUE(HasLine(c.told) || Asked(c.told)) << c.what;
      EXPECT_FALSE(exists) << c.what;
      EXPECT_EQ(fake.started, "") << c.what;
      EXPECT_EQ(fake.voltageRange, 0.0) << c.what;
    } else {
      ASSERT_TRUE(exists);
      EXPECT_EQ(As_ProtPayload<RepeatPayload>(pool_->Event(made, 0)).RepCount, 2);
      EXPECT_EQ(fake.started, "EIS_Calibrate");
      EXPECT_EQ(fake.voltageRange, 0.2);
      EXPECT_EQ(fake.windowsShown, 1);
    }
  }
  InstallHooks_ProtRun(saved);
}

// The progress text: before a run the frequencies and the run's length,
// during it the pass and the time left; a plan of no frequency shows none.
TEST_F(EISStart, TheProgressTellsPassesAndTimeLeft) {
  EisPayload e = Eis();
  CheckParameters_EISPlan(e, 0, State_StimBase.maxSamplePoints);
  // The plan's segments of 0.5 s at 1 kHz and 100 Hz (the whole periods in
  // 0.5 s) and 0.6 s at 10 Hz (six periods), 0.25 s for every start: 2.35 s.
  EXPECT_EQ(TotLength_EISMethod(&e, false, 0.0), "3 -> 00:00:02");
  e.runInts[2] = 2;
  EXPECT_EQ(TotLength_EISMethod(&e, true, 1.0), "2 of 3 - 00:00:01 ...");
  EXPECT_EQ(TotLength_EISMethod(&e, true, 10.0), "2 of 3 ...") << "no time left once the run took longer";
  EXPECT_EQ(TotLength_EISMethod(nullptr, false, 0.0), "--:--:--");
  // Twelve decades at 100 to the decade: a plan of more than 1000.
  e.EisStartFreq = 1e9;
  e.EisEndFreq = 0.001;
  e.EisFreqPerDecade = 100;
  EXPECT_EQ(TotLength_EISMethod(&e, false, 0.0), "--:--:--");
}

}  // namespace
