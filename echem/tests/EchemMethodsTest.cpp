#include "amplifier/Amplifier.h"
#include "analysis/OnlineRun.h"
#include "base/Strings.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialogTools.h"
#include "echem/CVMethod.h"
#include "echem/EISMethod.h"
#include "echem/OCPMethod.h"
#include "echem/tests/EchemMethodsFixture.h"
#include "protocol/ProtTree.h"
#include "settings/Setup.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>
#include <utility>

namespace {

using K = ProtocolEventKind;

TEST_F(EchemMethods, TheCvCheckCorrectsItsPayload) {
  ProtocolEventRecord e = Cv(0.5, -0.1, 0);
  CvPayload& cv = As_ProtPayload<CvPayload>(e);
  cv.CvRate = -0.1;
  cv.CvAutoRange = 1;
  cv.CvKeep = 1;
  EXPECT_EQ(CheckParameters_CVMethod(cv, false), nullptr);
  EXPECT_EQ(cv.CvRate, 0.1);
  EXPECT_EQ(cv.CvCycles, 1);
  EXPECT_EQ(cv.CvKeep, 0);
  // Reversal 1 is the upper vertex: the anodic window descends, the cathodic ascends.
  EXPECT_EQ(cv.CvAnodicFrom, 0.4);
  EXPECT_EQ(cv.CvAnodicTo, 0.1);
  EXPECT_EQ(cv.CvCathodicFrom, 0.0);
  EXPECT_EQ(cv.CvCathodicTo, 0.3);
  EXPECT_FALSE(Asked("Scan rate"));
  cv.CvRate = 0.0;
  CheckParameters_CVMethod(cv, false);
  EXPECT_EQ(cv.CvRate, 1e-6);
  EXPECT_TRUE(Asked("Cyclic Voltammetry: Scan rate must be >= 1us."));
}

// The analysis "CV" measures each peak inside its window whichever vertex
// comes first: on a ramp of 1000 points from the lower vertex (anodic) or
// the upper one (cathodic), the cursors take the points of the window's
// potentials, and the peak potentials are the potential trace's value at
// the current's extreme, with the peak current's cursors.
TEST_F(EchemMethods, TheCvPeakWindowsCoverTheirPotentialsOnEitherVertexOrder) {
  using F = AnalysisFunctionKind;
  struct Case {
    double rev1, rev2;
    int32_t anodicOffset, cathodicOffset;
  };
  for (const Case& c : {Case{0.5, -0.1, 1, 0}, Case{-0.1, 0.5, 0, 1}}) {
    SCOPED_TRACE(c.rev1);
    ProtocolEventRecord e = Cv(c.rev1, c.rev2, 1);
    CvPayload& cv = As_ProtPayload<CvPayload>(e);
    ASSERT_EQ(CheckParameters_CVMethod(cv, false), nullptr);
    ASSERT_TRUE(CreateAnalysis_CVMethod(cv));
    AnalysisMethodRecord* m = Analysis("CV");
    ASSERT_NE(m, nullptr);
    // Anodic 0.1 .. 0.4 V from -0.1 V up, cathodic 0.0 .. 0.3 V from 0.5 V down.
    const struct {
      int32_t function, offset;
      double from, to;
    } windows[] = {{4, c.anodicOffset, 333, 833}, {6, c.cathodicOffset, 333, 833}};
    for (const auto& w : windows) {
      AnalysisFunctionRecord& f = *GetFunction_OnlineBase(m, w.function);
      EXPECT_EQ(f.cursorMode, 0);
      EXPECT_EQ(f.ySegOffset, w.offset) << w.function;
      int32_t first = 0, count = 0;
      TraceBounds_OnlineRun(f, m, 1e-3, 3000, 1000, 1000, first, count);
      EXPECT_NEAR(first, 1000 + w.from, 1) << w.function;
      EXPECT_NEAR(first + count, 1000 + w.to, 1) << w.function;
      const AnalysisFunctionRecord& potential = *GetFunction_OnlineBase(m, w.function + 1);
      EXPECT_EQ(potential.kind, uint8_t(w.function == 4 ? F::MaxAmplitude : F::MinAmplitude));
      EXPECT_EQ(potential.rightOperand, GetFunction_OnlineBase(m, 2)->yTrace) << "over the potential";
      EXPECT_EQ(potential.cursorSource, w.function);
      EXPECT_EQ(potential.leftBound, f.leftBound);
      EXPECT_EQ(potential.rightBound, f.rightBound);
    }
  }
}

TEST_F(EchemMethods, ReversalPotentialsCloserThanOneMillivoltAreRefused) {
  struct Case {
    double rev2;
    bool built;
  };
  for (const Case& c : {Case{0.1005, false}, Case{0.101, true}}) {
    Reset_Responder();
    ProtocolEventRecord e = Cv(0.1, c.rev2, 1);
    EXPECT_EQ(CheckParameters_CVMethod(As_ProtPayload<CvPayload>(e), true) != nullptr, c.built) << c.rev2;
    EXPECT_EQ(Asked("Cyclic Voltammetry: Reversal difference must be >= 1mV."), !c.built);
  }
}

// The sequence "CV": two channels (current, then potential) of six
// segments, every ramp at the scan rate; segments 1 and 2 in
// the first sweep only, the return in the last only, the step to the next
// cycle output but not stored; several cycles are gap-free.
TEST_F(EchemMethods, TheCvSequenceFollowsItsCycles) {
  for (int32_t cycles : {1, 3}) {
    ProtocolEventRecord e = Cv(0.5, -0.1, cycles);
    CvPayload& cv = As_ProtPayload<CvPayload>(e);
    TreeNode s = CheckParameters_CVMethod(cv, true);
    ASSERT_NE(s, nullptr) << cycles;
    const StimulationRecord& seq = *AsStimulation_Stim(s);
    EXPECT_STREQ(seq.entryName, "CV");
    EXPECT_STREQ(seq.analysisName, "CV");
    EXPECT_EQ(seq.numberSweeps, cycles);
    EXPECT_EQ(seq.gapFree, cycles > 1);
    EXPECT_TRUE(seq.useScanRates);
    ASSERT_EQ(Entries_Tree(s), 2);
    EXPECT_EQ(AsChannel_Stim(Get_Tree(s, 1))->adcChannel, 0);
    EXPECT_STREQ(AsChannel_Stim(Get_Tree(s, 1))->adcUnit, "A");
    EXPECT_EQ(AsChannel_Stim(Get_Tree(s, 2))->adcChannel, 1);
    EXPECT_STREQ(AsChannel_Stim(Get_Tree(s, 2))->adcUnit, "V");
    EXPECT_EQ(AsChannel_Stim(Get_Tree(s, 2))->stimOutputKind, static_cast<uint8_t>(StimOutputKind::None));
    ASSERT_EQ(Entries_Tree(Get_Tree(s, 1)), 6);
    const struct {
      SegmentStoreKind store;
      double potential;
      double scanRate;
    } want[6] = {{SegmentStoreKind::FirstSweep, 0.0, 0.0},  {SegmentStoreKind::FirstSweep, 0.5, 0.1},
                 {SegmentStoreKind::Stored, -0.1, 0.1},     {SegmentStoreKind::Stored, 0.5, 0.1},
                 {SegmentStoreKind::NotStored, 0.5, 0.1},   {SegmentStoreKind::LastSweep, 0.0, 0.1}};
    for (int32_t k = 1; k <= 6; ++k) {
      const StimSegmentRecord& r = Seg(s, 1, k);
      EXPECT_EQ(r.storeKind, static_cast<uint8_t>(want[k - 1].store)) << k;
      EXPECT_DOUBLE_EQ(r.voltage, want[k - 1].potential) << k;
      EXPECT_DOUBLE_EQ(r.scanRate, want[k - 1].scanRate) << k;
      EXPECT_EQ(Seg(s, 2, k).storeKind, r.storeKind) << "the potential channel keeps the timing of segment " << k;
      EXPECT_EQ(Seg(s, 2, k).duration, r.duration) << k;
    }
    EXPECT_NEAR(Seg(s, 1, 3).duration, 6.0, 1e-9);
    EXPECT_GT(cv.CvDuration, 0.0);
  }
}

TEST_F(EchemMethods, TheOcpSequenceSplitsLongRecordings) {
  struct Case {
    double duration;
    double corrected;
    int32_t segments;
    double first;
  };
  for (const Case& c : {Case{0.0, 0.001, 1, 0.001}, Case{10.0, 10.0, 1, 10.0}, Case{25.0, 25.0, 2, 10.0}}) {
    ProtocolEventRecord e = Ocp(c.duration, false);
    OcpPayload& ocp = As_ProtPayload<OcpPayload>(e);
    TreeNode s = CheckParameters_OCPMethod(ocp, true);
    ASSERT_NE(s, nullptr) << c.duration;
    EXPECT_EQ(ocp.OcpDuration, c.corrected);
    EXPECT_TRUE(AsStimulation_Stim(s)->breakOnNext);
    ASSERT_EQ(Entries_Tree(s), 1);
    EXPECT_EQ(AsChannel_Stim(Get_Tree(s, 1))->adcChannel, 1);
    ASSERT_EQ(Entries_Tree(Get_Tree(s, 1)), c.segments);
    EXPECT_EQ(Seg(s, 1, 1).segClass, static_cast<uint8_t>(SegmentClass::Constant));
    EXPECT_NEAR(Seg(s, 1, 1).duration, c.first, 1e-9);
    if (c.segments == 2) {
      EXPECT_EQ(Seg(s, 1, 2).segClass, static_cast<uint8_t>(SegmentClass::Continuous));
      EXPECT_NEAR(Seg(s, 1, 2).duration, 15.0, 1e-9);
    }
  }
}

// A failed analysis gives NaN: it never reaches the potentiostat; neither
// does any value when the event does not ask for it.
TEST_F(EchemMethods, OnlyANumberIsHandedToThePotentiostat) {
  InstallHooks_EchemMethods({nullptr, [](double v) {
                               ++handed;
                               handedValue = v;
                             },
                             nullptr, nullptr});
  struct Case {
    bool set;
    double value;
    bool sent;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const Case& c : {Case{true, 0.123, true}, Case{false, 0.123, false}, Case{true, nan, false},
                        Case{true, inf, false}, Case{true, -inf, false}}) {
    handed = 0;
    ProtocolEventRecord e = Ocp(1.0, c.set);
    EXPECT_EQ(HandOver_OCPMethod(As_ProtPayload<OcpPayload>(e), c.value), c.sent) << c.value;
    EXPECT_EQ(handed, c.sent ? 1 : 0);
    if (c.sent) {
      EXPECT_EQ(handedValue, c.value);
    }
  }
}

// The open-circuit potential is measured with the amplifier in current
// clamp at no current; with "Set OCP" each sweep's value becomes the
// holding, without it the holding stays at 0.
TEST_F(EchemMethods, TheOcpIsMeasuredInCurrentClampAndSetAsTheHolding) {
  const AmplifierRun saved = State_Amplifier;
  State_Amplifier.clampActive = false;  // no interface output to quantise the holding
  for (const bool set : {true, false}) {
    SCOPED_TRACE(set ? "Set OCP" : "measured only");
    State_Amplifier.recordingMode = RecordingMode::WholeCell;
    State_Amplifier.lastVHold = 0.1;
    ProtocolEventRecord ocp = Ocp(1.0, set);
    TreeNode sequence = nullptr;
    int32_t index = 0;
    ASSERT_TRUE(Start_EchemMethods(ocp, sequence, index));
    EXPECT_EQ(State_Amplifier.recordingMode, RecordingMode::CClamp);
    EXPECT_EQ(State_Amplifier.lastVHold, 0.0);
    EXPECT_TRUE(HandOver_OCPMethod(As_ProtPayload<OcpPayload>(ocp), 0.215) == set);
    EXPECT_EQ(State_Amplifier.lastVHold, set ? 0.215 : 0.0);
    AfterSeries_EchemMethods();
  }
  State_Amplifier = saved;
}

// The amplifier's ranging as the methods switch it: each call's setting
// ('a' automatic current ranging, 's' stimulus ranging) and the state asked
// for; each answers the state before.
std::string rangingCalls;
bool autoRanging = false, stimRanging = false;
bool RecordAutoRanging(bool on) {
  rangingCalls += std::string(rangingCalls.empty() ? "" : " ") + "a" + (on ? "1" : "0");
  return std::exchange(autoRanging, on);
}
bool RecordStimRanging(bool on) {
  rangingCalls += std::string(rangingCalls.empty() ? "" : " ") + "s" + (on ? "1" : "0");
  return std::exchange(stimRanging, on);
}

// A CV series that ranges its current switches the amplifier's automatic
// ranging off and its stimulus ranging on, an OCP series its stimulus
// ranging off; the series' end gives the states before back, and the stop
// that follows it (and a second one) gives nothing back again. A CV event
// without ranging, one refused before its sequence stands, and the square
// wave leave the ranging alone.
TEST_F(EchemMethods, TheSeriesEndAndAStopRestoreTheRangingOnce) {
  InstallHooks_EchemMethods({nullptr, nullptr, RecordAutoRanging, RecordStimRanging});
  ProtocolEventRecord ranging = Cv(0.5, -0.1, 1);
  As_ProtPayload<CvPayload>(ranging).CvAutoRange = 1;
  ProtocolEventRecord refused = Cv(0.1, 0.1005, 1);
  As_ProtPayload<CvPayload>(refused).CvAutoRange = 1;
  ProtocolEventRecord swv{};
  swv.kind = static_cast<uint8_t>(K::SqrVoltamm);
  SqrVoltammPayload& p = As_ProtPayload<SqrVoltammPayload>(swv);
  p.SqTo = 0.5;
  p.SqRate = 0.1;
  p.SqTau = 0.01;
  const struct {
    const char* what;
    ProtocolEventRecord event;
    bool autoBefore, stimBefore, starts;
    const char* calls;
  } cases[] = {
      {"CV ranging", ranging, true, false, true, "a0 s1 a1 s0"},
      {"CV", Cv(0.5, -0.1, 1), true, false, true, ""},
      {"CV refused", refused, true, false, false, ""},
      {"OCP", Ocp(2.0, false), false, true, true, "s0 s1"},
      {"SWV", swv, true, true, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rangingCalls.clear();
    autoRanging = c.autoBefore;
    stimRanging = c.stimBefore;
    ProtocolEventRecord e = c.event;
    TreeNode sequence = nullptr;
    int32_t index = 0;
    EXPECT_EQ(Start_EchemMethods(e, sequence, index), c.starts);
    AfterSeries_EchemMethods();
    AfterBreak_EchemMethods();
    AfterBreak_EchemMethods();
    EXPECT_EQ(rangingCalls, c.calls);
    EXPECT_EQ(autoRanging, c.autoBefore);
    EXPECT_EQ(stimRanging, c.stimBefore);
  }
  // Nor does the Protocol Editor's build of a ranging CV event.
  rangingCalls.clear();
  ActiveSelectionMode_ModDialogTools = kSelectionFinal;
  EXPECT_TRUE(EditorCheck_EchemMethods(ranging, 0));
  ActiveSelectionMode_ModDialogTools = kSelectionNone;
  EXPECT_EQ(rangingCalls, "");
}

// A series the acquisition refused after its method started (an amplifier
// left in current clamp refuses a voltammetry) leaves no block behind that
// no series refers to, and gives back the ranging its start changed, once.
TEST_F(EchemMethods, ASeriesRefusedAfterItsStartTakesItsBlockAndRangingBack) {
  InstallHooks_EchemMethods({nullptr, nullptr, RecordAutoRanging, RecordStimRanging});
  autoRanging = true;
  stimRanging = false;
  rangingCalls.clear();
  const auto entries = [] {
    return GetEntries_MethodProcs(static_cast<const MethodStore*>(State_StimBase.handle.methodStore));
  };
  ProtocolEventRecord ocp = Ocp(0.5, false);
  ProtocolEventRecord cv = Cv(0.5, -0.1, 1);
  As_ProtPayload<CvPayload>(cv).CvAutoRange = 1;
  TreeNode sequence = nullptr;
  int32_t index = 0;
  ASSERT_TRUE(Start_EchemMethods(ocp, sequence, index));
  AfterSeries_EchemMethods();
  rangingCalls.clear();
  ASSERT_TRUE(Start_EchemMethods(cv, sequence, index));
  EXPECT_EQ(index, 2);
  Refused_EchemMethods();
  EXPECT_EQ(entries(), 1) << "the OCP series' block stays";
  EXPECT_EQ(rangingCalls, "a0 s1 a1 s0");
  EXPECT_TRUE(autoRanging);
  EXPECT_FALSE(stimRanging);
  AfterBreak_EchemMethods();
  EXPECT_EQ(rangingCalls, "a0 s1 a1 s0") << "given back once";
  ASSERT_TRUE(Start_EchemMethods(cv, sequence, index));
  EXPECT_EQ(index, 2) << "the next series' block takes the refused one's place";
  AfterSeries_EchemMethods();
}

// In the electrochemistry run kind the amplifier's missing automatic
// sampling does not stop the methods: CV and OCP start there too, each
// with its analysis method rebuilt to its own functions.
// Every method's steps after a sweep, a series and a stop run in the order
// cyclic voltammetry, impedance, open-circuit potential, square-wave
// voltammetry, each once; the methods' own steps come back afterwards.
std::vector<std::string> stepsRun;
const char* const kStepMethods[] = {"CV", "EIS", "OCP", "SWV"};
template <int M>
void SweepStep() { stepsRun.push_back(std::string(kStepMethods[M]) + " sweep"); }
template <int M>
void SeriesStep() { stepsRun.push_back(std::string(kStepMethods[M]) + " series"); }
template <int M>
void BreakStep() { stepsRun.push_back(std::string(kStepMethods[M]) + " break"); }

TEST_F(EchemMethods, TheMethodsStepsRunInTheirFixedOrder) {
  const K kinds[] = {K::SqrVoltamm, K::OCP, K::EIS, K::CV};  // installed out of order
  const Steps_EchemMethods fakes[] = {{SweepStep<3>, SeriesStep<3>, BreakStep<3>},
                                      {SweepStep<2>, SeriesStep<2>, BreakStep<2>},
                                      {SweepStep<1>, SeriesStep<1>, BreakStep<1>},
                                      {SweepStep<0>, SeriesStep<0>, BreakStep<0>}};
  for (int i = 0; i < 4; ++i) InstallSteps_EchemMethods(kinds[i], fakes[i]);
  const struct {
    void (*frame)();
    const char* step;
  } frames[] = {{[] { AfterSweep_EchemMethods(true); }, " sweep"},
                {AfterSeries_EchemMethods, " series"},
                {AfterBreak_EchemMethods, " break"}};
  for (const auto& f : frames) {
    stepsRun.clear();
    f.frame();
    std::vector<std::string> want;
    for (const char* m : kStepMethods) want.push_back(std::string(m) + f.step);
    EXPECT_EQ(stepsRun, want);
  }
  for (const K k : kinds) InstallSteps_EchemMethods(k, {});
  stepsRun.clear();
  AfterSweep_EchemMethods(true);
  AfterSeries_EchemMethods();
  AfterBreak_EchemMethods();
  EXPECT_TRUE(stepsRun.empty()) << "the methods' own steps again";
}

TEST_F(EchemMethods, CvAndOcpStartInTheElectrochemistryRunKind) {
  for (uint8_t kind : {uint8_t{2}, uint8_t{0}}) {
    ProgramKind_StimBase = kind;
    ProtocolEventRecord cv = Cv(0.5, -0.1, 2);
    TreeNode sequence = nullptr;
    int32_t index = -1;
    ASSERT_TRUE(Start_EchemMethods(cv, sequence, index)) << int(kind);
    ASSERT_NE(sequence, nullptr);
    EXPECT_STREQ(AsStimulation_Stim(sequence)->entryName, "CV");
    EXPECT_EQ(ActiveKind_EchemMethods(), static_cast<int32_t>(K::CV));
    const AnalysisMethodRecord* cvAnalysis = Analysis("CV");
    ASSERT_NE(cvAnalysis, nullptr);
    EXPECT_EQ(Functions(cvAnalysis), 9);
    EXPECT_STREQ(cvAnalysis->graphs[0].title, "Cyclic Voltammetry");
    EXPECT_STREQ(GetFunction_OnlineBase(cvAnalysis, 2)->name, kind == 2 ? "E-mon" : "V-mon");
    EXPECT_STREQ(GetFunction_OnlineBase(cvAnalysis, 4)->name, "I-Peak_a");

    ProtocolEventRecord ocp = Ocp(2.0, true);
    ASSERT_TRUE(Start_EchemMethods(ocp, sequence, index));
    ASSERT_NE(sequence, nullptr);
    EXPECT_STREQ(AsStimulation_Stim(sequence)->entryName, "OCP");
    const AnalysisMethodRecord* ocpAnalysis = Analysis("OCP");
    ASSERT_NE(ocpAnalysis, nullptr);
    EXPECT_EQ(Functions(ocpAnalysis), 3);
    EXPECT_STREQ(GetFunction_OnlineBase(ocpAnalysis, 1)->name, "OCP-value");
    EXPECT_EQ(GetFunction_OnlineBase(ocpAnalysis, 1)->leftBound, 0.95);
    AfterSeries_EchemMethods();
    EXPECT_EQ(ActiveKind_EchemMethods(), 0);
  }
  EXPECT_TRUE(Asked_Responder().empty());
}

// The amplifier's refusal of its OCP mode (a YMP4 of version D has no
// current clamp) ends the start with its words; an impedance event outside
// its REPEAT and an event that is no method start nothing.
TEST_F(EchemMethods, RefusalsEndTheStartAndUnbuiltMethodsAreSkipped) {
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp4);
  const char savedVersion = Settings_Setup.AmplVersion;
  Settings_Setup.AmplVersion = 'D';
  ProtocolEventRecord ocp = Ocp(1.0, false);
  TreeNode sequence = nullptr;
  int32_t index = 0;
  EXPECT_FALSE(Start_EchemMethods(ocp, sequence, index));
  Settings_Setup.AmplVersion = savedVersion;
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Other);
  EXPECT_EQ(sequence, nullptr);
  EXPECT_TRUE(Asked("Set OCP: cannot set current clamp mode."));
  // An impedance event outside its owned REPEAT has no run to belong to.
  ProtocolEventRecord eis{};
  eis.kind = static_cast<uint8_t>(K::EIS);
  EXPECT_FALSE(Start_EchemMethods(eis, sequence, index));
  EXPECT_TRUE(Asked("Impedance Spectroscopy: preceding owned REPEAT event not found."));
  ProtocolEventRecord other{};
  other.kind = static_cast<uint8_t>(K::ThalesEIS);
  EXPECT_TRUE(Start_EchemMethods(other, sequence, index));
  EXPECT_EQ(sequence, nullptr);
  EXPECT_TRUE(HasLine(" ## Thales_EIS event skipped: not available ## "));
}

// Each start keeps its event's text as a block of the data file's method
// store: the same event twice gives two blocks with consecutive indices; a
// failed start keeps none. Without a store the start ends with the store's
// words.
TEST_F(EchemMethods, EachStartKeepsItsEventTextInTheMethodStore) {
  TreeNode sequence = nullptr;
  int32_t index = 0;
  ProtocolEventRecord cv = Cv(0.5, -0.1, 1);
  ProtocolEventRecord ocp = Ocp(2.0, false);
  for (int32_t want : {1, 2}) {
    ASSERT_TRUE(Start_EchemMethods(cv, sequence, index));
    EXPECT_EQ(index, want);
  }
  ASSERT_TRUE(Start_EchemMethods(ocp, sequence, index));
  EXPECT_EQ(index, 3);
  // The text lines the Protocol Editor lists.
  EXPECT_NE(Method(1).find("Rev1= 500.0mV, Rev2=-100.0mV"), std::string::npos) << Method(1);
  EXPECT_EQ(Method(2), Method(1));
  EXPECT_NE(Method(3).find("Duration= 2.0000s"), std::string::npos) << Method(3);

  // A start that fails after its text became a block (here its analysis
  // cannot be made) takes the block back: the next series' block follows
  // the last one a series refers to.
  const Tree pool = OnlinePool_OnlineBase;
  OnlinePool_OnlineBase = nullptr;
  EXPECT_FALSE(Start_EchemMethods(cv, sequence, index));
  OnlinePool_OnlineBase = pool;
  EXPECT_TRUE(Asked("Cyclic Voltammetry: Analysis pool has not been created."));
  EXPECT_EQ(index, 0);
  ASSERT_TRUE(Start_EchemMethods(ocp, sequence, index));
  EXPECT_EQ(index, 4);

  auto* store = static_cast<MethodStore*>(State_StimBase.handle.methodStore);
  State_StimBase.handle.methodStore = nullptr;
  EXPECT_FALSE(Start_EchemMethods(ocp, sequence, index));
  EXPECT_EQ(index, 0);
  EXPECT_TRUE(Asked("Methods: Add - NIL handle"));
  State_StimBase.handle.methodStore = store;
}

// Opening the data file for storing, as the program does under the
// automatic name when none is open: the file comes with a store of its own.
int32_t storesOpened = 0;
void OpenStore() {
  ++storesOpened;
  if (State_StimBase.handle.methodStore != nullptr) return;
  MethodStore* store = nullptr;
  char error[256] = {};
  if (Create_MethodProcs(store, StrRef::FromC("Methods.VX"), StrVar(error, sizeof error - 1))) {
    State_StimBase.handle.methodStore = store;
  }
}

// With no data file open, a method's start opens one before it keeps its
// event's text, so the text lands in that file's store; an impedance
// calibration pass stores nothing and opens nothing, nor does an event that
// is no method.
TEST_F(EchemMethods, AStartOpensTheDataFileBeforeItKeepsTheEventsText) {
  Hooks_EchemMethods h = Hooks_EchemMethods_Installed();
  h.activateStore = OpenStore;
  InstallHooks_EchemMethods(h);
  ProtocolEventRecord eis{};
  eis.kind = static_cast<uint8_t>(K::EIS);
  ProtocolEventRecord calibration = eis;
  As_ProtPayload<EisPayload>(calibration).EisCalibrate = 1;
  ProtocolEventRecord beep{};
  beep.kind = static_cast<uint8_t>(K::Beep);
  const struct {
    ProtocolEventRecord event;
    int32_t opened;
    const char* text;
  } cases[] = {
      {Ocp(2.0, false), 1, "Duration= 2.0000s"},
      {Cv(0.5, -0.1, 1), 1, "Rev1= 500.0mV"},
      {eis, 1, nullptr},
      {calibration, 0, nullptr},
      {beep, 0, nullptr},
  };
  for (const auto& c : cases) {
    auto* store = static_cast<MethodStore*>(State_StimBase.handle.methodStore);
    Shutdown_MethodProcs(store);
    State_StimBase.handle.methodStore = nullptr;
    storesOpened = 0;
    ProtocolEventRecord event = c.event;
    TreeNode sequence = nullptr;
    int32_t index = 0;
    const bool started = Start_EchemMethods(event, sequence, index);
    EXPECT_EQ(storesOpened, c.opened) << Keyword_ProtTree(event.kind);
    if (c.text == nullptr) continue;
    ASSERT_TRUE(started) << Keyword_ProtTree(event.kind);
    EXPECT_EQ(index, 1);
    EXPECT_NE(Method(1).find(c.text), std::string::npos) << Method(1);
  }
  if (State_StimBase.handle.methodStore == nullptr) OpenStore();
}

// The program's trace list as a fresh configuration has it: plain entries
// only, entry i taking the sweep's trace i.
int32_t PlainTraceList(StrRef key, int32_t index) {
  if (key.view() == "ShownTraces") return 16;
  if (key.view() == "TcEnumerator") return index - 1;
  return 0;
}

// Without monitor entries in the trace list, each method's analysis reads
// the traces in the order its sequence records them: a function that names
// a trace the sweep does not hold gives NaN (the OCP's mean in the
// notebook, the CV's peaks).
// Analysis window 1 gives every graph placed in it a row: after the
// impedance analysis (five graphs) the voltammetry's one graph has the
// window again, the graphs the impedance placed going back to no window,
// and a graph the user placed in a window stays there.
TEST_F(EchemMethods, AMethodsAnalysisTakesBackTheGraphsAnEarlierMethodPlaced) {
  AnalysisRootRecord& root = *OnlineRoot_OnlineBase;
  for (int32_t g = 0; g < Graphs_OnlineBase; ++g) root.graphWindow[g] = 0;
  root.graphWindow[3] = 2;  // the user's
  EisPayload eis{};
  eis.EisStartFreq = 100.0;
  eis.EisEndFreq = 10.0;
  eis.EisSine = 0.005;
  eis.EisFreqPerDecade = 2;
  eis.EisCycles = 1;
  ASSERT_TRUE(CreateAnalysis_EISMethod(eis));
  EXPECT_EQ((std::vector<int32_t>(root.graphWindow, root.graphWindow + 6)), (std::vector<int32_t>{1, 1, 1, 2, 1, 0}));
  ASSERT_TRUE(CreateAnalysis_CVMethod(As_ProtPayload<CvPayload>(Cv(0.5, -0.1, 1))));
  EXPECT_EQ((std::vector<int32_t>(root.graphWindow, root.graphWindow + 6)), (std::vector<int32_t>{1, 0, 0, 2, 0, 0}));
  ASSERT_TRUE(CreateAnalysis_EISMethod(eis));
  EXPECT_EQ((std::vector<int32_t>(root.graphWindow, root.graphWindow + 6)), (std::vector<int32_t>{1, 1, 1, 2, 1, 0}))
      << "placed again for the next impedance run";
}

TEST_F(EchemMethods, EachAnalysisReadsTheTracesItsSequenceRecords) {
  Services_DialogUt services{};
  services.setupValue = PlainTraceList;
  InstallServices_DialogUt(services);
  ASSERT_TRUE(CreateAnalysis_OCPMethod());
  ASSERT_TRUE(CreateAnalysis_CVMethod(As_ProtPayload<CvPayload>(Cv(0.5, -0.1, 1))));
  EisPayload eis{};
  eis.EisStartFreq = 100.0;
  eis.EisEndFreq = 10.0;
  eis.EisSine = 0.005;
  eis.EisFreqPerDecade = 2;
  eis.EisCycles = 1;
  ASSERT_TRUE(CreateAnalysis_EISMethod(eis));
  TreeNode eisSequence = CreateSequence_EISMethod(eis, 0);
  InstallServices_DialogUt({});
  ASSERT_NE(eisSequence, nullptr);
  // OCP: the potential alone. CV: current, then potential. EIS: current,
  // potential, then the lock-in's Real(Y), Imag(Y), Admit(Y), Phase,
  // Real(Z), Imag(Z), |Z|.
  const struct {
    const char* method;
    int32_t function;
    int16_t trace;
  } reads[] = {
      {"OCP", 1, 1}, {"OCP", 2, 1}, {"CV", 1, 1},  {"CV", 2, 2},  {"CV", 4, 1},  {"CV", 5, 1},
      {"EIS", 3, 5}, {"EIS", 5, 3}, {"EIS", 6, 4}, {"EIS", 7, 6}, {"EIS", 10, 9}, {"EIS", 12, 1},
  };
  for (const auto& r : reads) {
    const AnalysisMethodRecord* m = Analysis(r.method);
    ASSERT_NE(m, nullptr) << r.method;
    EXPECT_EQ(GetFunction_OnlineBase(m, r.function)->yTrace, r.trace) << r.method << " " << r.function;
  }
  EXPECT_EQ(GetFunction_OnlineBase(Analysis("CV"), 5)->rightOperand, 2) << "E-Peak_a over the potential";
  EXPECT_EQ(AsChannel_Stim(Get_Tree(eisSequence, 1))->lockInCount3, 2) << "the recorded potential";
}

}  // namespace
