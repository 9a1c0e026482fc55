// Automatic current ranging of the CV method inside its REPEAT owned by
// "CV", fed with the currents the emulated electrochemical cell gives under
// the method's sweep: the current gain steps until the peak fills between a
// fifth and four fifths of the monitor's range, a pass whose range changed
// is dropped and repeated, a pass whose range held ends the REPEAT.
#include "acquisition/Continuous.h"
#include "acquisition/StimRun.h"
#include "amplifier/AmplGain.h"
#include "analysis/OnlineRun.h"
#include "echem/CVMethod.h"
#include "echem/tests/EchemMethodsFixture.h"
#include "hardware/EchemCell.h"
#include "interface/JVTBase.h"
#include "protocol/ProtBase.h"
#include "protocol/tests/ProtTestSupport.h"
#include "tree/Pulsed.h"
#include "tree/TreeTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The cell's current extremes (A) under one CV cycle of `cv` from its start
// potential, in 1 mV steps, each read a quarter into the step.
struct Extremes {
  double high = -1.0, low = 1.0;
};
Extremes Sweep(const CvPayload& cv, const EchemCellParams& params) {
  EchemCellState cell;
  Init_EchemCell(cell, params, 0);
  const double step = 1e-3;
  const int64_t stepNs = std::llround(step / cv.CvRate * 1e9);
  Extremes x;
  int64_t now = 0;
  double e = cv.CvStart;
  for (const double target : {cv.CvRev1, cv.CvRev2, cv.CvRev1, cv.CvStart}) {
    const double dir = target > e ? 1.0 : -1.0;
    const int n = static_cast<int>(std::lround(std::fabs(target - e) / step));
    const double from = e;
    for (int i = 1; i <= n; ++i) {
      e = from + dir * i * step;
      SetCommand_EchemCell(cell, e, now);
      const double i_ = SampleCurrent_EchemCell(cell, now + stepNs / 4) / params.currentGain;
      x.high = std::max(x.high, i_);
      x.low = std::min(x.low, i_);
      now += stepNs;
    }
  }
  return x;
}

// The default cell's, once for every test of this CV.
Extremes CellCurrents(const CvPayload& cv) {
  static const Extremes x = Sweep(cv, EchemCellParams{});
  return x;
}

// A YMP5/16 whose current monitor's scale (A/V) halves with each gain entry
// up, so the range at entry 9 is twice `peak`.
double scaleAtEntry0 = 0.0;
void HalvingDriver(double peak) {
  scaleAtEntry0 = 2.0 * peak * std::ldexp(1.0, 9) / MaxInVolts_JVTBase;
  GainHooks_AmplGain h;
  h.ymp5Entry = [] { return GainItem_AmplGain.entry; };
  h.driverSetGain = [] {
    IO_Digitizer.ad[Settings_Setup.CurrentIn].scale = scaleAtEntry0 * std::ldexp(1.0, -GainItem_AmplGain.entry);
  };
  InstallGainHooks_AmplGain(h);
}

class CVRanging : public EchemMethods {
 protected:
  void SetUp() override {
    EchemMethods::SetUp();
    pool_ = std::make_unique<TestPool_Prot>();
    protocol_ = pool_->AddProtocol("Ranging");
    RepeatPayload& r = As_ProtPayload<RepeatPayload>(pool_->AddEvent(protocol_, K::Repeat, 0));
    std::strcpy(r.RepOwner, "CV");
    r.RepCount = 1;
    r.RepCounter = 1;
    ProtocolEventRecord& cv = pool_->AddEvent(protocol_, K::CV, 1);
    const ProtocolEventRecord made = Cv(0.5, -0.1, 1);
    std::memcpy(cv.payload, made.payload, sizeof cv.payload);
    pool_->AddEvent(protocol_, K::EndRepeat, 0);
    Protocol_ProtBase = protocol_;
    CurrentEvent_ProtBase = 1;
    State_StimBase.protocolRunning = true;

    savedKind_ = State_StimBase.amplifierKind;
    savedMaxIn_ = MaxInVolts_JVTBase;
    savedResults_ = Settings_Setup.OnlineResults;
    savedScale_ = IO_Digitizer.ad[0].scale;
    State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
    MaxInVolts_JVTBase = 10.0;
    Settings_Setup.OnlineResults = std::max<int32_t>(Settings_Setup.OnlineResults, 9);
    GainItem_AmplGain = AmplGainItem{};
    GainItem_AmplGain.built = true;
    ASSERT_TRUE(Initialize_OnlineRun());

    ASSERT_TRUE(CreateTrees_TreeTools(data_));
    TreeNode group = nullptr;
    ASSERT_TRUE(AddGroup_TreeTools(data_.pulsedTree, data_.pulsedRoot, group, 1, 1));
    ASSERT_TRUE(AddSeries_TreeTools(data_.pulsedTree, group, series_, 1));
    std::strcpy(static_cast<PulsedSeries*>(series_)->label, "CV");
  }
  void TearDown() override {
    AqDescr_StimRun.CurrentSeries = nullptr;
    Run_Continuous.DataBroke = false;
    DeleteTrees_TreeTools(data_);
    State_StimBase.protocolRunning = false;
    State_StimBase.storeSwitch = false;
    State_StimBase.handle.writable = false;
    Protocol_ProtBase = nullptr;
    CurrentEvent_ProtBase = 0;
    pool_.reset();
    Shutdown_OnlineRun();
    InstallGainHooks_AmplGain({});
    GainItem_AmplGain = AmplGainItem{};
    IO_Digitizer.ad[0].scale = savedScale_;
    Settings_Setup.OnlineResults = savedResults_;
    MaxInVolts_JVTBase = savedMaxIn_;
    EchemMethods::TearDown();
    State_StimBase.amplifierKind = savedKind_;
  }

  ProtocolEventRecord& Event(int32_t index) { return pool_->Event(protocol_, index); }
  RepeatPayload& Repeat() { return As_ProtPayload<RepeatPayload>(Event(0)); }
  CvPayload& CvOf() { return As_ProtPayload<CvPayload>(Event(1)); }
  PulsedSeries& Series() { return *static_cast<PulsedSeries*>(series_); }

  void SetEntry(int32_t entry) {
    GainItem_AmplGain.entry = entry;
    IO_Digitizer.ad[0].scale = scaleAtEntry0 * std::ldexp(1.0, -entry);
  }
  // The analysis results of a sweep: "CV-max" and "CV-min" as functions 8
  // and 9, the others unmeasured.
  static void SweepResults(const Extremes& x) {
    StartSweep_OnlineRun();
    const AnalysisFunctionRecord f{};
    for (int32_t n = 1; n <= 9; ++n) {
      const double v = n == 8 ? x.high : n == 9 ? x.low : std::nan("");
      PutInMatrix_OnlineRun(f, v, false, StrRef(""), StrRef(""));
    }
  }
  // One pass of the REPEAT: the start, one sweep, the end of the series.
  bool Pass(const Extremes& x, bool dataBreak) {
    TreeNode sequence = nullptr;
    int32_t index = 0;
    if (!Start_EchemMethods(Event(1), sequence, index)) return false;
    SweepResults(x);
    Run_Continuous.DataBroke = dataBreak;
    AqDescr_StimRun.CurrentSeries = series_;
    AfterSweep_EchemMethods(true);
    AfterSeries_EchemMethods();
    Run_Continuous.DataBroke = false;
    AqDescr_StimRun.CurrentSeries = nullptr;
    return true;
  }

  std::unique_ptr<TestPool_Prot> pool_;
  TreeNode protocol_ = nullptr;
  TreeHandle data_;
  TreeNode series_ = nullptr;
  uint8_t savedKind_ = 0;
  double savedMaxIn_ = 0.0, savedScale_ = 0.0;
  int32_t savedResults_ = 0;
};

TEST_F(CVRanging, TheRangeStepsUntilThePeakFitsAndOnlyAKeptRangeEndsTheRepeat) {
  CvOf().CvAutoRange = 1;
  const Extremes x = CellCurrents(CvOf());
  ASSERT_GT(x.high, 1e-6) << "the couple's anodic peak";
  HalvingDriver(x.high);
  const struct {
    const char* what;
    int32_t entry;
    bool dataBreak;
    int32_t entryAfter;
    bool kept;
  } cases[] = {
      // The peak fills 12.5 % of the range: one step up gives 25 %.
      {"too small a signal", 7, false, 8, false},
      // 50 %: the range stays.
      {"a fitting range", 9, false, 9, true},
      // Beyond 95 % the sweep breaks on the data; twice the full scale
      // takes the three steps down the method allows.
      {"a break on the data", 11, true, 8, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Repeat() = RepeatPayload{};
    std::strcpy(Repeat().RepOwner, "CV");
    Repeat().RepCounter = 1;
    Repeat().RepCount = 5;
    Series().label[0] = '\0';
    std::strcpy(Series().label, "CV");
    SetStore_Tree(series_, true);
    SetEntry(c.entry);
    const double fullScale = MaxImonCurrent_Amplifier();
    if (c.dataBreak) {
      ASSERT_GT(x.high, 0.95 * fullScale) << "the cell's peak crosses the break level";
    } else {
      ASSERT_LT(x.high, 0.95 * fullScale);
    }
    TreeNode sequence = nullptr;
    int32_t index = 0;
    ASSERT_TRUE(Start_EchemMethods(Event(1), sequence, index));
    const StimChannelRecord& current = *AsChannel_Stim(Get_Tree(sequence, 1));
    EXPECT_EQ(current.breakMode, 3) << "Break if abs>";
    EXPECT_DOUBLE_EQ(current.breakLevel, 0.95 * fullScale);
    EXPECT_EQ(Repeat().RepMode, 1) << "endless while ranging";
    EXPECT_EQ(Repeat().RepCount, 1);
    EXPECT_LT(CvOf().runReal[0], -1e308);
    EXPECT_GT(CvOf().runReal[1], 1e308);

    SweepResults(x);
    Run_Continuous.DataBroke = c.dataBreak;
    AqDescr_StimRun.CurrentSeries = series_;
    AfterSweep_EchemMethods(true);
    if (c.dataBreak) {
      EXPECT_DOUBLE_EQ(CvOf().runReal[0], 2.0 * fullScale);
      EXPECT_DOUBLE_EQ(CvOf().runReal[1], -2.0 * fullScale);
    } else {
      EXPECT_DOUBLE_EQ(CvOf().runReal[0], x.high);
      EXPECT_DOUBLE_EQ(CvOf().runReal[1], x.low);
    }
    AfterSeries_EchemMethods();
    AqDescr_StimRun.CurrentSeries = nullptr;
    Run_Continuous.DataBroke = false;
    EXPECT_EQ(GainItem_AmplGain.entry, c.entryAfter);
    EXPECT_EQ(GetStore_Tree(series_), c.kept);
    EXPECT_STREQ(Series().label, "CV") << "no data file stores: the label stays";
    if (c.kept) {
      EXPECT_EQ(Repeat().RepMode, 0);
      EXPECT_EQ(Repeat().RepCount, Repeat().RepCounter) << "the REPEAT ends after this round";
    } else {
      EXPECT_EQ(Repeat().RepMode, 1);
      EXPECT_EQ(Repeat().RepCounter, 0) << "the REPEAT runs again from its first round";
    }
  }
}

TEST_F(CVRanging, PassesRepeatUntilTheRangeHoldsAndTheDroppedSeriesIsMarked) {
  CvOf().CvAutoRange = 1;
  const Extremes x = CellCurrents(CvOf());
  HalvingDriver(x.high);
  SetEntry(7);
  State_StimBase.storeSwitch = true;
  State_StimBase.handle.dataFile.open = true;
  State_StimBase.handle.writable = true;
  int32_t passes = 0;
  // The REPEAT's rounds as the interpreter counts them: 1 at the start,
  // one more at each END_REPEAT that runs it again.
  Repeat().RepCounter = 1;
  for (;;) {
    ASSERT_LT(passes, 10) << "the passes end";
    ASSERT_TRUE(Pass(x, false));
    ++passes;
    if (passes == 1) {
      EXPECT_FALSE(GetStore_Tree(series_));
      EXPECT_STREQ(Series().label, "#CV");
      SetStore_Tree(series_, true);
    }
    if (Repeat().RepMode == 0 && Repeat().RepCounter >= Repeat().RepCount) break;
    ++Repeat().RepCounter;
  }
  State_StimBase.handle.dataFile.open = false;
  EXPECT_EQ(passes, 2) << "one dropped pass, one kept";
  EXPECT_EQ(GainItem_AmplGain.entry, 8);
  EXPECT_TRUE(GetStore_Tree(series_));
  // A label that says so already, and a label of 31 characters, keep their
  // length: "#" once, the last character given up.
  std::strcpy(Series().label, "#CV");
  SetEntry(7);
  Repeat().RepCounter = 1;
  ASSERT_TRUE(Pass(x, false));
  State_StimBase.handle.dataFile.open = true;
  EXPECT_STREQ(Series().label, "#CV");
  std::memset(Series().label, 'a', 31);
  Series().label[31] = '\0';
  SetEntry(7);
  Repeat().RepCounter = 1;
  ASSERT_TRUE(Pass(x, false));
  State_StimBase.handle.dataFile.open = false;
  EXPECT_EQ(std::string(Series().label), "#" + std::string(30, 'a'));
}

TEST_F(CVRanging, WithoutRangingTheOwnedRepeatRunsOnceAndTheHooksLeaveTheRange) {
  HalvingDriver(1e-4);
  SetEntry(7);
  Repeat().RepMode = 1;
  Repeat().RepCount = 9;
  TreeNode sequence = nullptr;
  int32_t index = 0;
  ASSERT_TRUE(Start_EchemMethods(Event(1), sequence, index));
  EXPECT_EQ(AsChannel_Stim(Get_Tree(sequence, 1))->breakMode, 0);
  EXPECT_EQ(Repeat().RepMode, 0);
  EXPECT_EQ(Repeat().RepCount, 1);
  SweepResults({1e-5, -1e-5});
  AqDescr_StimRun.CurrentSeries = series_;
  AfterSweep_EchemMethods(true);
  AfterSeries_EchemMethods();
  AqDescr_StimRun.CurrentSeries = nullptr;
  EXPECT_EQ(GainItem_AmplGain.entry, 7);
  EXPECT_TRUE(GetStore_Tree(series_));
  // A later round of a ranging REPEAT keeps the pass's extremes.
  CvOf().CvAutoRange = 1;
  Repeat().RepMode = 1;
  Repeat().RepCounter = 2;
  CvOf().runReal[0] = 3e-5;
  ASSERT_TRUE(Start_EchemMethods(Event(1), sequence, index));
  EXPECT_DOUBLE_EQ(CvOf().runReal[0], 3e-5);
  EXPECT_EQ(Repeat().RepMode, 1);
}

}  // namespace
