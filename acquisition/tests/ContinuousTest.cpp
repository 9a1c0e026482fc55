// Chunk-wise acquisition without an interface: the mode decision, the sizes
// of the series set-up, the interleaved layout, and whole series run on the
// test's clock with a signal that numbers every sample, so that a lost,
// repeated or misplaced sample shows in the data file.
#include "acquisition/Continuous.h"
#include "acquisition/GapFree.h"
#include "acquisition/StimRun.h"
#include "acquisition/tests/ReadoutFixture.h"
#include "amplifier/Ymp5n.h"
#include "base/IOFiles.h"
#include "base/SysCalls.h"
#include "hardware/EmuClock.h"
#include "hardware/JvtEmu.h"
#include "hardware/Kyv44UnitEmu.h"
#include "hardware/NumberedInput.h"
#include "interface/ADTimerTask.h"
#include "interface/JVT.h"
#include "interface/JVTState.h"
#include "interface/JvtBinding.h"
#include "interface/Kyv44Interface.h"
#include "kyv44/Kyv44Clock.h"
#include "kyv44/Kyv44File.h"
#include "kyv44/Kyv44MountTable.h"
#include "numerics/Filter.h"
#include "platform/FileSys.h"
#include "stimulus/CheckStim.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimFile.h"
#include "stimulus/StimGen.h"
#include "tree/AmplTree.h"
#include "tree/DataFile.h"
#include "tree/TreeTools.h"
#include "tree/VectorUt.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <span>
#include <sstream>
#include <thread>

using acqtest::ReadoutTest;
using acqtest::SegmentSpec;

namespace {

double virtualNow = 1000.0;
double VirtualClock() { return virtualNow; }

// Sample s of input i: a sawtooth that numbers the samples, different per input.
int16_t Numbered(int32_t input, int64_t s) { return static_cast<int16_t>((s + 7919 * input) % 30011 - 15000); }

void NumberedSource(int32_t input, int64_t first, int32_t count, int16_t* samples) {
  for (int32_t k = 0; k < count; ++k) samples[k] = Numbered(input, first + k);
}

class ContinuousTest : public ReadoutTest {
 protected:
  void SetUp() override {
    RegisterTreeCodec_TreeTools(TreeKind_TreeTools::Stimulus,
                                {Levels_Stim, RamSizes_Stim, FileSizes_StimFile, FileToRam_StimFile,
                                 RamToFile_StimFile, RecordInit_StimFile,
                                 [](TreeNode root) { FillDefaultRoot_PgfPool(AsRoot_Stim(root)); }});
    ReadoutTest::SetUp();
    InitModule_StimGen();
    InitModule_Continuous();
    // The Oscilloscope's time window shows one page of the sequence.
    Settings_Setup.FixedXWidth = false;
    Settings_Setup.StartTime = 0.0;
    Settings_Setup.EndTime = 1.0;
    for (int32_t i = 0; i < kDacChannels_JVTBase; ++i) DacUnitsPerVolt_JVTBase[i] = 3200.0;
    for (int32_t i = 0; i < 8; ++i) {
      AdcUnitsPerVolt_JVTBase[i] = 1.0;
      IO_Digitizer.ad[i].scale = 1.0;
      IO_Digitizer.ad[i].offset = 0.0;
    }
    savedType_ = GetBoardType_JVT();
    SetBoardType_JVT(static_cast<int32_t>(InterfaceType::None));
    savedAdc_ = NumberAdcChannels_JVTBase;
    NumberAdcChannels_JVTBase = 8;
    virtualNow = 1000.0;
    InstallClock_StimRun(VirtualClock);
    InstallSimulatedSource_Continuous(NumberedSource);
    Settings_Setup.BreakStore = false;
    Settings_Setup.MaxFileBytes = 0;
    savedFixedWidth_ = Settings_Setup.FixedXWidth;
    Settings_Setup.FixedXWidth = false;
    State_StimBase.maxSamplePoints = 100000;
    State_StimBase.maxStimPoints = 200000;
  }
  void TearDown() override {
    ClearFaultPlan_FileSys();
    Settings_Setup.FixedXWidth = savedFixedWidth_;
    InstallSimulatedSource_Continuous(nullptr);
    InstallClock_StimRun(nullptr);
    InitModule_Continuous();
    NumberAdcChannels_JVTBase = savedAdc_;
    SetBoardType_JVT(static_cast<int32_t>(savedType_));
    Shutdown_StimGen();
    ReadoutTest::TearDown();
    ClearTreeCodecs_TreeTools();
  }

  // A step of `first` seconds, then a continuous segment of `seconds`, on
  // `inputs` recorded channels (AD 0, 1, ...), all stimulated by DA 0.
  StimulationRecord& ContinuousSequence(double first, double seconds, int32_t inputs, double interval = 1e-4) {
    Sequence(0, {{first}, {seconds}});
    StimulationRecord& s = *AsStimulation_Stim(seq_);
    s.sampleInterval = interval;
    s.checkPassed = true;
    s.actualAdcChannels = inputs;
    StimChannelRecord& c = *AsChannel_Stim(pool_->Channel(1, 1));
    c.stimOutputKind = static_cast<uint8_t>(StimOutputKind::Analog);
    c.dacChannel = 0;
    for (int32_t i = 1; i <= 2; ++i) pool_->AsSegment(1, 1, i).duration = i == 1 ? first : seconds;
    pool_->AsSegment(1, 1, 2).segClass = static_cast<uint8_t>(SegmentClass::Continuous);
    for (int32_t i = 1; i < inputs; ++i) {
      StimChannelRecord& more = pool_->AddChannel(seq_);
      more.linkedChannel = 1;
      more.adcChannel = static_cast<int16_t>(i);
      more.adcInputKind = static_cast<uint8_t>(AdcInputKind::Analog);
      more.storeTrace = true;
      more.compression = 1;
      more.stimOutputKind = 0;
    }
    return s;
  }

  // Runs the pool sequence as a series, `step` seconds of the clock per
  // poll, until it ends; `onPoll` may change the run state.
  template <typename F>
  bool RunSeries(double step, F onPoll, bool simulated = true) {
    char label[32] = "";
    if (!StartSeries_StimRun(seq_, StrVar(label), simulated)) return false;
    for (int64_t poll = 0; poll < 100000000; ++poll) {
      virtualNow += step;
      if (!simulated) AdvanceClock_EmuClock(static_cast<int64_t>(step * 1e9));
      onPoll(poll);
      if (!PollSeries_StimRun(false)) return true;
    }
    ADD_FAILURE() << "the series never ended";
    return false;
  }
  bool RunSeries(double step) {
    return RunSeries(step, [](int64_t) {});
  }

  // Runs the pool sequence for `polls` polls of 0.05 s, then breaks it off on
  // a poll that reads nothing more and polls it to its end with `plan`
  // counting the writes from the break on (the compaction's).
  void BreakAfter(int64_t polls, const FaultPlan_FileSys& plan, const std::function<void()>& beforeBreak = {}) {
    char label[32] = "";
    ASSERT_TRUE(StartSeries_StimRun(seq_, StrVar(label), true));
    for (int64_t poll = 0; poll < polls; ++poll) {
      virtualNow += 0.05;
      ASSERT_TRUE(PollSeries_StimRun(false)) << "ended at poll " << poll;
    }
    if (beforeBreak) beforeBreak();
    State_StimBase.runStatus = RunStatus::Break;
    SetFaultPlan_FileSys(plan);
    for (int32_t poll = 0; PollSeries_StimRun(false); ++poll) ASSERT_LT(poll, 1000) << "the series never ended";
    ClearFaultPlan_FileSys();
  }

  // Runs the series with `hooks` drawing the recording and the sweeps
  // taken as already shown by it; the hooks are taken back after.
  bool RunSeriesDisplayed(const DisplayHooks_Continuous& hooks, DisplayHooks_StimRun shown = {}) {
    InstallDisplayHooks_Continuous(hooks);
    shown.shownAlready = Displayed_Continuous;
    InstallDisplayHooks_StimRun(shown);
    const bool ran = RunSeries(0.05);
    InstallDisplayHooks_StimRun({});
    InstallDisplayHooks_Continuous({});
    return ran;
  }

  // The int16 samples of a stored trace, read straight from the data file.
  std::vector<int16_t> FileInt16(const PulsedTrace& t) {
    std::vector<int16_t> v(static_cast<size_t>(t.dataPoints));
    std::ifstream in(datPath, std::ios::binary);
    const int64_t size = t.interleaveSize;
    for (int64_t k = 0; k < t.dataPoints;) {
      int64_t at = k * 2, n = t.dataPoints - k;
      int64_t position = t.dataOffset + at;
      if (size > 0) {
        position = t.dataOffset + at / size * t.interleaveSkip + at % size;
        n = std::min(n, (size - at % size) / 2);
      }
      in.seekg(position);
      in.read(reinterpret_cast<char*>(v.data() + k), n * 2);
      if (!in) return {};
      k += n;
    }
    return v;
  }

  // Point k of a trace of input i with compression 1 is sample k.
  void ExpectNumbered(const PulsedTrace& t, int32_t input, int64_t points) {
    ASSERT_EQ(t.dataPoints, points);
    const std::vector<int16_t> stored = FileInt16(t);
    ASSERT_EQ(static_cast<int64_t>(stored.size()), points);
    for (int64_t k = 0; k < points; ++k) {
      ASSERT_EQ(stored[static_cast<size_t>(k)], Numbered(input, k)) << "input " << input << " point " << k;
    }
  }

  // A continuous recording of `seconds` on all eight inputs of the emulated
  // interface, whose inputs number their frames, at the highest rate the
  // interface gives them: every trace holds each of its input's frames
  // once, in order, all traces from the same frame on.
  void ExpectEveryFrameOfANumberedRecording(double seconds) {
    constexpr int32_t kInputs = 8;
    StimulationRecord& s = ContinuousSequence(0.01, seconds - 0.01, kInputs);
    s.sampleInterval = MinSamplingTime_JVTBase;
    s.sampleInterval = NearestSampleInterval_StimGen(seq_);
    const auto points = static_cast<int32_t>(std::lround(seconds / s.sampleInterval));
    ASSERT_TRUE(RunSeries(0.05, [](int64_t) {}, false)) << NotebookText();
    EXPECT_FALSE(acqtest::NotebookHas("error")) << NotebookText();
    TreeNode sweep = Get_Tree(LastSeries(), 1);
    ASSERT_NE(sweep, nullptr);
    ASSERT_EQ(Entries_Tree(sweep), kInputs);
    int64_t first = -1;
    for (int32_t k = 0; k < kInputs; ++k) {
      const std::vector<int16_t> got = FileInt16(P(Get_Tree(sweep, k + 1)));
      ASSERT_EQ(static_cast<int32_t>(got.size()), points) << "input " << k;
      const int64_t frame = Frame_NumberedInput(k, got[0]);
      if (first < 0) first = frame;
      ASSERT_EQ(frame, first) << "input " << k << " starts in another frame";
      for (int32_t j = 1; j < points; ++j) {
        ASSERT_EQ(got[static_cast<size_t>(j)], Next_NumberedInput(got[static_cast<size_t>(j - 1)]))
            << "input " << k << " point " << j;
      }
    }
  }

  // Every sweep of `series` recorded output 0's main template of `points`
  // points (a 50 mV step halfway) as the emulated input returned it, a few
  // samples late.
  void ExpectLoopedBack(TreeNode series, int32_t points) {
    const Slot_StimGen& out = SlotTable_StimGen[0];
    for (int32_t n = 1; n <= Entries_Tree(series); ++n) {
      const std::vector<float> got = Values(Get_Tree(Get_Tree(series, n), 1));
      ASSERT_EQ(static_cast<int32_t>(got.size()), points) << n;
      int32_t lag = 0;
      while (lag < 8 && got[points / 2 + lag] < 0.025f) ++lag;
      ASSERT_LT(lag, 8) << n;
      for (int32_t k = lag; k < points; ++k) ASSERT_NEAR(got[k], out.main[k - lag] / 3200.0, 1e-6) << n << " " << k;
    }
  }

  // A gap-free sequence of `sweeps` sweeps with `leaks` leak pulses and the
  // `segments` on DA 0; its block file goes into the test's folder.
  StimulationRecord& GapFreeSequence(int32_t leaks, const std::vector<SegmentSpec>& segments, int32_t sweeps) {
    StimChannelRecord& c = Sequence(leaks, segments);
    c.stimOutputKind = static_cast<uint8_t>(StimOutputKind::Analog);
    c.dacChannel = 0;
    StimulationRecord& s = *AsStimulation_Stim(seq_);
    s.numberSweeps = sweeps;
    s.gapFree = true;
    s.checkPassed = true;
    std::snprintf(Settings_Setup.TempPath, sizeof Settings_Setup.TempPath, "%s/", TestFolder().c_str());
    return s;
  }
  std::string TestFolder() const { return std::filesystem::path(datPath).parent_path().string(); }

  // Ten minutes of gap-free recording on the emulated interface's virtual
  // clock: sixty sweeps of 10 s back to back on `inputs` inputs at
  // `interval`, the first `outputs` of them each a sine of its own cycle
  // looped back from its output. No sample is lost or repeated: the stream
  // took every sample once, the interface never ran dry (`ranDry`) or
  // overflowed, and every stored trace is its output's signal, the first
  // samples of each later sweep the end of the sweep before.
  struct TenMinutes {
    int32_t inputs, outputs;
    double interval;
  };
  void TenMinutesGapFree(const TenMinutes& run, const std::function<bool()>& ranDry) {
    constexpr int32_t kSweeps = 60;
    const int32_t kInputs = run.inputs, kOutputs = run.outputs;
    const auto kPoints = static_cast<int32_t>(std::lround(10.0 / run.interval));
    State_StimBase.maxStimPoints = kPoints;
    State_StimBase.maxSamplePoints = kPoints;
    StimulationRecord& s = GapFreeSequence(0, {{0.01}, {10.0 - 0.01}}, kSweeps);
    s.sampleInterval = run.interval;
    s.sweepInterval = 0.0;
    s.noContinuousRedraw = true;
    s.actualAdcChannels = kInputs;
    s.actualDacChannels = kOutputs;
    for (int32_t k = 0; k < kInputs; ++k) {
      StimChannelRecord& c = k == 0 ? *AsChannel_Stim(pool_->Channel(1, 1)) : pool_->AddChannel(seq_);
      c.adcChannel = static_cast<int16_t>(k);
      c.adcInputKind = static_cast<uint8_t>(AdcInputKind::Analog);
      c.storeTrace = true;
      c.compression = 1;
      c.linkedChannel = k < kOutputs ? static_cast<int16_t>(k + 1) : 1;
      c.stimOutputKind = static_cast<uint8_t>(k < kOutputs ? StimOutputKind::Analog : StimOutputKind::None);
      c.dacChannel = static_cast<int16_t>(k < kOutputs ? k : 0);
      c.sineCycle = 0.0031 + 0.0017 * k;
      c.sineAmplitude = 0.4;
      if (k > 0 && k < kOutputs) {
        pool_->AddSegment(pool_->Channel(1, k + 1), 0.0, 0.01);
        pool_->AddSegment(pool_->Channel(1, k + 1), 0.0, 10.0 - 0.01, SegmentClass::Sine);
      }
    }
    pool_->AsSegment(1, 1, 2).segClass = static_cast<uint8_t>(SegmentClass::Sine);
    // The interface's highest rate for these channels: asked for its
    // shortest interval, it gives the one the run uses.
    s.sampleInterval = MinSamplingTime_JVTBase;
    ASSERT_NEAR(NearestSampleInterval_StimGen(seq_), run.interval, 1e-12) << "the highest rate for all channels";
    s.sampleInterval = run.interval;
    bool dry = false;
    int64_t polls = 0;
    ASSERT_TRUE(RunSeries(0.05, [&](int64_t) {
      ++polls;
      // Once the whole stream is in the FIFO the output may run dry at its end.
      if (IsAcquiring_GapFree() && AcquiredSamples_GapFree() < int64_t{kSweeps - 1} * kPoints) dry = dry || ranDry();
      // The series ends within the poll that takes its last sample, and
      // sets the outputs back to their holding through the interface: for
      // the last sweep the emulated clock also moves with the driver's
      // calls, as a real one would while the driver waits for them.
      if (AcquiredSamples_GapFree() >= int64_t{kSweeps - 1} * kPoints) SetMode_EmuClock(EmuClockMode::Stepped, 20000);
    }, false)) << NotebookText();
    Settings_Setup.TempPath[0] = '\0';
    EXPECT_NEAR(s.sampleInterval, run.interval, 1e-12) << "the series ran at the rate asked";
    EXPECT_EQ(Overflows_JVT(), 0);
    EXPECT_FALSE(acqtest::NotebookHas("error")) << NotebookText();
    EXPECT_FALSE(dry) << "the output never found its FIFO empty while the stream ran\n" << NotebookText();
    EXPECT_LE(polls, 12100) << "ten minutes of the clock";
    for (int32_t k = 0; k < kOutputs; ++k) {
      // Every output sample differs from the one before, so that a lost or
      // repeated sample shows.
      const int16_t* out = SlotTable_StimGen[k].main;
      int32_t changes = 0;
      for (int32_t j = 1000; j < kPoints; ++j) changes += out[j] != out[j - 1] ? 1 : 0;
      ASSERT_GT(changes, (kPoints - 1000) * 9 / 10) << k;
    }
    const std::vector<AqBlock>& table = Table_GapFree();
    ASSERT_EQ(static_cast<int32_t>(table.size()), kSweeps);
    for (int32_t n = 0; n < kSweeps; ++n) ASSERT_EQ(table[n].BlockStart, int64_t{n} * kPoints) << "back to back";
    EXPECT_GE(AcquiredSamples_GapFree(), int64_t{kSweeps} * kPoints) << "the stream took every sample";
    TreeNode series = LastSeries();
    ASSERT_EQ(Entries_Tree(series), kSweeps);
    int32_t lag = -1;
    for (int32_t n = 1; n <= kSweeps; ++n) {
      TreeNode sweep = Get_Tree(series, n);
      ASSERT_EQ(Entries_Tree(sweep), kInputs) << n;
      for (int32_t k = 0; k < kInputs; ++k) {
        const PulsedTrace& t = P(Get_Tree(sweep, k + 1));
        ASSERT_EQ(t.dataPoints, kPoints) << n << " " << k;
        const std::vector<int16_t> got = FileInt16(t);
        ASSERT_EQ(static_cast<int32_t>(got.size()), kPoints);
        const int16_t* out = SlotTable_StimGen[k].main;
        if (k < kOutputs && lag < 0) {
          lag = 0;
          while (lag < 8 && got[5000 + lag] != out[5000]) ++lag;
          ASSERT_LT(lag, 8);
        }
        // Before its own first output arrives a sweep records the end of the
        // sweep before it, the first sweep the holding; inputs without an
        // output read 0.
        const auto want = [&](int32_t j) -> int16_t {
          if (k >= kOutputs) return 0;
          return j >= lag ? out[j - lag] : n > 1 ? out[kPoints - lag + j] : 0;
        };
        int32_t wrong = 0;
        while (wrong < kPoints && got[wrong] == want(wrong)) ++wrong;
        ASSERT_EQ(wrong, kPoints) << "sweep " << n << " input " << k << ": point " << wrong << " is "
                                  << (wrong < kPoints ? got[wrong] : 0) << ", not "
                                  << (wrong < kPoints ? want(wrong) : 0);
      }
    }
  }

  // A computed channel of input 0, stored as real32, with `formula` (none:
  // the channel's default).
  StimChannelRecord& ComputedChannel(const char* formula = nullptr) {
    StimChannelRecord& m = pool_->AddChannel(seq_);
    m.linkedChannel = 1;
    m.adcChannel = 0;
    m.adcInputKind = static_cast<uint8_t>(AdcInputKind::Computed);
    m.stimOutputKind = 0;
    m.storeTrace = true;
    m.compression = 1;
    m.compressionFlags = Real4_CompressionFlags;
    if (formula != nullptr) std::snprintf(m.buildInstruction, sizeof m.buildInstruction, "%s", formula);
    return m;
  }

  // `points` as a hook was given them are the numbered samples of input 0,
  // in volts, of the whole `source` trace.
  static void ExpectNumberedPoints(const PulsedTrace& source, const std::vector<float>& points) {
    ASSERT_EQ(points.size(), static_cast<size_t>(source.dataPoints));
    double factor = 1.0, offset = 0.0;
    FixupAdcFactor_Ymp5n(&source, 0, false, factor, offset);
    for (size_t k = 0; k < points.size(); ++k) {
      ASSERT_NEAR(points[k], Numbered(0, static_cast<int64_t>(k)) * factor + offset, 1e-4) << k;
    }
  }
  // What a computation hooked into the chunk-wise recording (the lock-in,
  // the spectroscopy) does in these tests: it fills the computed traces
  // and no other; its results put ten points k * step into the sweep's
  // second trace.
  static bool Fills(const PulsedTrace& t) {
    return static_cast<uint8_t>(t.adcMode) == static_cast<uint8_t>(AdcInputKind::Computed);
  }
  static void FillSteps(TreeNode sweep, float step) {
    PulsedTrace& t = *static_cast<PulsedTrace*>(Get_Tree(sweep, 2));
    for (int32_t k = 0; k < 10; ++k) t.samples[k] = step * static_cast<float>(k);
    t.loadedPoints = 10;
  }
  // The points of an analog trace as the hook is given them.
  static bool Analog(TreeNode trace) {
    return static_cast<uint8_t>(P(trace).adcMode) == static_cast<uint8_t>(AdcInputKind::Analog);
  }
  // Runs the series while trace math must leave the computed traces to the
  // hooked computation.
  bool RunSeriesFilledByHooks() {
    Hooks_SweepReadout readout{};
    readout.computeTraceMath = [](TreeNode, TreeNode trace, StrVar) {
      EXPECT_FALSE(Fills(P(trace)));
      return true;
    };
    InstallHooks_SweepReadout(readout);
    const bool ran = RunSeries(0.05);
    InstallHooks_SweepReadout({});
    return ran;
  }

  // A filled trace is stored as ten points k * step.
  void ExpectStoredSteps(const PulsedTrace& filled, double step) {
    ASSERT_EQ(filled.dataPoints, 10);
    std::vector<float> v(10);
    std::ifstream in(datPath, std::ios::binary);
    in.seekg(filled.dataOffset);
    in.read(reinterpret_cast<char*>(v.data()), 40);
    ASSERT_TRUE(in);
    for (int32_t k = 0; k < 10; ++k) EXPECT_NEAR(v[k] * filled.dataFactor, step * k, 1e-6) << k;
  }

  // The real32 points of `computed`, read straight from the data file, are
  // `multiple` times the numbered samples of input 0 in volts.
  void ExpectMultipleOfNumbered(const PulsedTrace& source, const PulsedTrace& computed, int32_t points,
                                double multiple) {
    ASSERT_EQ(computed.dataPoints, points);
    double factor = 1.0, offset = 0.0;
    FixupAdcFactor_Ymp5n(&source, 0, false, factor, offset);
    std::vector<float> v(static_cast<size_t>(points));
    std::ifstream in(datPath, std::ios::binary);
    in.seekg(computed.dataOffset);
    in.read(reinterpret_cast<char*>(v.data()), int64_t{4} * points);
    ASSERT_TRUE(in);
    for (int32_t k = 0; k < points; ++k) {
      ASSERT_NEAR(v[k] * computed.dataFactor, multiple * (Numbered(0, k) * factor + offset), 1e-4) << k;
    }
  }

  TreeNode LastSeries() { return Get_Tree(group, Entries_Tree(group)); }

  static std::string NotebookText() {
    std::string text;
    for (const std::string& line : acqtest::Notebook()) text += line + "\n";
    return text;
  }

  int32_t savedAdc_ = 0;
  bool savedFixedWidth_ = false;
  InterfaceType savedType_ = InterfaceType::None;
};

// --- the mode decision ---

struct ModeCase {
  const char* name;
  double seconds;
  int32_t leaks;
  int32_t averages;
  bool noRedraw;
  bool continuousSegment;
  bool longSweep;
  bool continuous;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class ContinuousModeTest : public ContinuousTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ContinuousModeTest, LongSweepsAndContinuousSequencesAreReadInChunks) {
  const ModeCase& k = GetParam();
  Sequence(k.leaks, {{k.seconds / 2}, {k.seconds / 2}});
  StimulationRecord& s = *AsStimulation_Stim(seq_);
  s.noContinuousRedraw = k.noRedraw;
  AsChannel_Stim(pool_->Channel(1, 1))->leakOn = k.leaks > 0;
  if (k.continuousSegment) pool_->AsSegment(1, 1, 2).segClass = static_cast<uint8_t>(SegmentClass::Continuous);
  double longest = 0.0;
  bool longSweep = true, continuous = true;
  WillBeContinuous_Continuous(seq_, k.averages, longest, longSweep, continuous);
  // A continuous segment has no length of its own.
  EXPECT_NEAR(longest, k.continuousSegment ? k.seconds / 2 : k.seconds, 1e-9);
  EXPECT_EQ(longSweep, k.longSweep);
  EXPECT_EQ(continuous, k.continuous);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ContinuousModeTest,
    ::testing::Values(ModeCase{"short", 0.99, 0, 1, false, false, false, false},
                      ModeCase{"one_second", 1.0, 0, 1, false, false, true, false},
                      ModeCase{"averaged", 1.0, 0, 2, false, false, false, false},
                      ModeCase{"leaks", 2.0, 2, 1, false, false, false, false},
                      ModeCase{"no_redraw", 2.0, 0, 1, true, false, false, false},
                      ModeCase{"continuous", 0.5, 0, 1, false, true, false, true},
                      ModeCase{"continuous_no_redraw", 0.5, 0, 1, true, true, false, false}),
    [](const ::testing::TestParamInfo<ModeCase>& i) { return std::string(i.param.name); });

TEST_F(ContinuousTest, SubtractionOfTheReferenceSeriesIsSwitchedOffForAContinuousSequence) {
  Sequence(0, {{0.1}, {0.5}});
  pool_->AsSegment(1, 1, 2).segClass = static_cast<uint8_t>(SegmentClass::Continuous);
  Settings_Setup.SubRefSeries = true;
  double longest = 0.0;
  bool longSweep = false, continuous = false;
  WillBeContinuous_Continuous(seq_, 1, longest, longSweep, continuous);
  EXPECT_TRUE(continuous);
  EXPECT_FALSE(Settings_Setup.SubRefSeries);
  EXPECT_TRUE(acqtest::NotebookHas("## Subtraction of Reference Series disabled for continuous acquisition! ##"));
}

// Subtracting the reference series or the trace buffers is done on whole
// sweeps: a long-sweep candidate is acquired the ordinary way then, without
// a message, and a continuous sequence switches the trace buffers' off.
TEST_F(ContinuousTest, SubtractingTraceBuffersKeepsALongSweepOrdinary) {
  Sequence(0, {{0.1}, {0.9}});
  const bool savedSub = Settings_Setup.SubTBuffers, savedRef = Settings_Setup.SubRefSeries;
  Settings_Setup.SubRefSeries = false;
  Settings_Setup.SubTBuffers = true;
  double longest = 0.0;
  bool longSweep = true, continuous = true;
  WillBeContinuous_Continuous(seq_, 1, longest, longSweep, continuous);
  EXPECT_NEAR(longest, 1.0, 1e-9);
  EXPECT_FALSE(longSweep);
  EXPECT_FALSE(continuous);
  EXPECT_TRUE(Settings_Setup.SubTBuffers);
  EXPECT_FALSE(acqtest::NotebookHas("Subtraction of Trace Buffers"));
  pool_->AsSegment(1, 1, 2).segClass = static_cast<uint8_t>(SegmentClass::Continuous);
  WillBeContinuous_Continuous(seq_, 1, longest, longSweep, continuous);
  EXPECT_TRUE(continuous);
  EXPECT_FALSE(Settings_Setup.SubTBuffers);
  EXPECT_TRUE(acqtest::NotebookHas("## Subtraction of Trace Buffers disabled for continuous acquisition! ##"));
  Settings_Setup.SubTBuffers = savedSub;
  Settings_Setup.SubRefSeries = savedRef;
}

// --- sizes of the series set-up ---

struct MultipleCase {
  std::vector<int32_t> compressions;
  int32_t multiple;
};

TEST_F(ContinuousTest, CompressionMultipleGrowsByWholeFactorsAndRefusesAnOverflow) {
  const std::vector<MultipleCase> cases = {
      {{1}, 1}, {{2, 3}, 6}, {{2, 4}, 8}, {{4, 2}, 4}, {{241, 239, 233, 229}, 0}};
  for (const MultipleCase& k : cases) {
    NewPool();
    Sequence(0, {{0.1}});
    AsChannel_Stim(pool_->Channel(1, 1))->compression = k.compressions[0];
    for (size_t i = 1; i < k.compressions.size(); ++i) {
      StimChannelRecord& c = pool_->AddChannel(seq_);
      c.adcInputKind = static_cast<uint8_t>(AdcInputKind::Analog);
      c.compression = k.compressions[i];
    }
    EXPECT_EQ(CompressionMultiple_Continuous(seq_), k.multiple) << k.compressions[0];
  }
}

TEST_F(ContinuousTest, MinimumPageWidthAndDisplayStep) {
  EXPECT_DOUBLE_EQ(MinPageWidth_Continuous(1e-6, 500000), 0.4);
  EXPECT_DOUBLE_EQ(MinPageWidth_Continuous(5e-7, 500000), 0.25);
  EXPECT_EQ(DisplayStep_Continuous(1e-4, 1, 20.0), 500);
  EXPECT_EQ(DisplayStep_Continuous(0.1, 1, 20.0), 1);
  EXPECT_EQ(DisplayStep_Continuous(1e-4, 5, 20.0), 100);
}

TEST_F(ContinuousTest, BadCompressionSkipOrOffsetLeavesTheSequenceOrdinary) {
  ContinuousSequence(0.01, 1.0, 1);
  StimChannelRecord& c = *AsChannel_Stim(pool_->Channel(1, 1));
  c.compression = 4;
  c.compressionSkip = 4;
  AqDescr_StimRun.FileSequence = seq_;
  EXPECT_FALSE(SetupSequence_Continuous());
  EXPECT_TRUE(acqtest::NotebookHas("## CompressionSkip must be >= 0 and < CompressionFactor! ##"));
  c.compressionSkip = 1;
  c.compressionOffset = -2;
  EXPECT_FALSE(SetupSequence_Continuous());
  EXPECT_TRUE(acqtest::NotebookHas("## CompressionOffset must be <= 0 and >= -CompressionSkip! ##"));
  EXPECT_FALSE(Running_Continuous);
}

// --- the interleaved layout ---

TEST_F(ContinuousTest, TwoLongTracesShareOneInterleavedRegion) {
  AqDescr_StimRun.StoreSeries = true;
  Run_Continuous.StoreData = true;
  TreeNode sweep = NewSweep(NewSeries());
  AqDescr_StimRun.CurrentSweep = sweep;
  const auto add = [&](int32_t points) {
    TreeNode node = nullptr;
    EXPECT_TRUE(AddTrace_TreeTools(h().pulsedTree, sweep, node, Entries_Tree(sweep) + 1));
    P(node);
    PulsedTrace& t = *static_cast<PulsedTrace*>(node);
    t.dataPoints = points;
    t.dataFormat = kInt16_DataFormat;
    SetStore_Tree(node, true);
    return node;
  };
  TreeNode a = add(600000), b = add(600000);
  ASSERT_TRUE(CalculateInterleaveParameter_Continuous(sweep, 1000));
  EXPECT_EQ(P(a).interleaveSize, 1200000);
  EXPECT_EQ(P(a).interleaveSkip, 2400000);
  EXPECT_EQ(P(a).dataOffset, 1000);
  EXPECT_EQ(P(b).dataOffset, 1000 + 1200000);
  // One long trace among short ones is stored contiguously.
  TreeNode sweep2 = NewSweep(LastSeries());
  AqDescr_StimRun.CurrentSweep = sweep = sweep2;
  TreeNode c = add(600000), d = add(1000);
  EXPECT_FALSE(CalculateInterleaveParameter_Continuous(sweep, 0));
  EXPECT_EQ(P(c).interleaveSize, 0);
  EXPECT_EQ(P(c).dataOffset, 0);
  EXPECT_EQ(P(d).dataOffset, 1200000);
}

// --- whole series on the simulated source ---

// Ten minutes of two inputs at 10 kHz, polled every 50 ms of the clock, pass
// the small ring (a tenth of a second) thousands of times: every sample
// reaches the file once, in its place.
TEST_F(ContinuousTest, TenMinuteRecordingLosesNoSample) {
  ContinuousSequence(0.01, 600.0, 2);
  ASSERT_TRUE(RunSeries(0.05));
  TreeNode series = LastSeries();
  ASSERT_EQ(Entries_Tree(series), 1);
  TreeNode sweep = Get_Tree(series, 1);
  ASSERT_EQ(Entries_Tree(sweep), 2);
  EXPECT_EQ(Run_Continuous.SamplesRead, 6000100);
  EXPECT_LE(AdcBufferSize_ContAlloc(0), 100001 + 1) << "the ring stays small";
  for (int32_t i = 0; i < 2; ++i) ExpectNumbered(P(Get_Tree(sweep, i + 1)), i, 6000100);
  EXPECT_GE(h().writePosition, P(Get_Tree(sweep, 2)).dataOffset + 2 * 6000100);
}

// Traces of a million points grow side by side in two interleaved blocks
// each; an independent reader of the data file's layout finds every sample.
TEST_F(ContinuousTest, InterleavedTracesReadBackWithAnIndependentReader) {
  ContinuousSequence(0.01, 100.0, 2);
  ASSERT_TRUE(RunSeries(0.05));
  TreeNode sweep = Get_Tree(LastSeries(), 1);
  ASSERT_EQ(Entries_Tree(sweep), 2);
  Close_DataFile();
  for (int32_t i = 0; i < 2; ++i) {
    const PulsedTrace& t = P(Get_Tree(sweep, i + 1));
    ASSERT_EQ(t.dataPoints, 1000100);
    EXPECT_EQ(t.interleaveSize, 1000100);
    EXPECT_EQ(t.interleaveSkip, 2000200);
    std::ostringstream a;
    a.precision(17);
    a << datPath << ' ' << t.dataOffset << ',' << t.dataPoints << ',' << int(t.dataFormat) << ',' << t.dataKind
      << ",1.0,0," << t.interleaveSize << ',' << t.interleaveSkip;
    std::istringstream out(RunPython_TreeTest("data_file.py", a.str()));
    std::string line;
    std::getline(out, line);
    std::getline(out, line);
    std::istringstream values(line);
    double x = 0.0;
    int64_t k = 0;
    while (values >> x) {
      ASSERT_EQ(x, Numbered(i, k)) << "input " << i << " point " << k;
      ++k;
    }
    EXPECT_EQ(k, 1000100);
  }
}

// A poll that brings more than remains before the ring's end reads only up
// to it; the rest comes at the ring's start with the next poll.
TEST_F(ContinuousTest, ReadsStopAtTheRingEndAndResumeAtItsStart) {
  ContinuousSequence(0.01, 1.0, 1);
  State_StimBase.maxSamplePoints = 3000;
  ASSERT_TRUE(RunSeries(0.07));
  EXPECT_EQ(Run_Continuous.RingPoints, 3000);
  ExpectNumbered(P(Get_Tree(Get_Tree(LastSeries(), 1), 1)), 0, 10100);
}

struct CompressCase {
  const char* name;
  int32_t skip, offset;
  bool mean;
  int32_t first;  // the first raw sample of point k's group is 4k + first
  int32_t taken;  // samples averaged
};

void PrintTo(const CompressCase& c, std::ostream* os) { *os << c.name; }

class ChunkCompressionTest : public ContinuousTest, public ::testing::WithParamInterface<CompressCase> {};

// Compression 4 out of the ring, chunk by chunk: which raw samples make point k.
TEST_P(ChunkCompressionTest, PointsComeFromTheirGroupOfRawSamples) {
  const CompressCase& k = GetParam();
  ContinuousSequence(0.01, 0.99, 1);
  StimChannelRecord& c = *AsChannel_Stim(pool_->Channel(1, 1));
  c.compression = 4;
  c.compressionSkip = k.skip;
  c.compressionOffset = k.offset;
  c.compressionFlags = k.mean ? Mean_CompressionFlags : 0;
  ASSERT_TRUE(RunSeries(0.0123));
  const PulsedTrace& t = P(Get_Tree(Get_Tree(LastSeries(), 1), 1));
  ASSERT_EQ(t.dataPoints, 2500);
  ASSERT_NE(t.samples, nullptr) << "the whole sweep fits the trace buffer";
  double factor = 1.0, offset = 0.0;
  FixupAdcFactor_Ymp5n(&t, 0, false, factor, offset);
  for (int32_t p = 0; p < 2500; ++p) {
    double sum = 0.0;
    for (int32_t j = 0; j < k.taken; ++j) sum += Numbered(0, 4 * p + k.first + j);
    ASSERT_NEAR(t.samples[p], sum / k.taken * factor + offset, 1e-5) << p;
  }
}

INSTANTIATE_TEST_SUITE_P(Groups, ChunkCompressionTest,
                         ::testing::Values(CompressCase{"one_sample", 1, -1, false, 0, 1},
                                           CompressCase{"mean_of_three", 1, -1, true, 0, 3},
                                           CompressCase{"one_later", 1, 0, false, 1, 1},
                                           CompressCase{"mean_one_later", 1, 0, true, 1, 3}),
                         [](const ::testing::TestParamInfo<CompressCase>& i) { return std::string(i.param.name); });

// The zero offset is the mean of the zero segment's second half, summed
// over the many small chunks that cover it.
TEST_F(ContinuousTest, ZeroOfTheSecondHalfIsSpreadOverChunks) {
  ContinuousSequence(0.01, 1.0, 1);
  AsChannel_Stim(pool_->Channel(1, 1))->zeroSegment = 1;
  ASSERT_TRUE(RunSeries(0.0003));
  EXPECT_TRUE(Run_Continuous.ZeroValid);
  const PulsedTrace& t = P(Get_Tree(Get_Tree(LastSeries(), 1), 1));
  double factor = 1.0, offset = 0.0, sum = 0.0;
  FixupAdcFactor_Ymp5n(&t, 0, false, factor, offset);
  for (int32_t s = 50; s < 100; ++s) sum += Numbered(0, s);
  EXPECT_NEAR(t.zeroOffset, sum / 50 * factor + offset, 1e-9);
}

// A sweep of 32 traces, one per trace count, starts (the table of traces
// has room for the end mark behind the 32nd); a 33rd trace count does not.
TEST_F(ContinuousTest, ThirtyTwoTracesStartAndTraceCountsBeyondAreRefused) {
  ContinuousSequence(0.01, 0.2, 1);
  for (int32_t i = 1; i < 32; ++i) {
    StimChannelRecord& more = pool_->AddChannel(seq_);
    more.linkedChannel = 1;
    more.adcChannel = 0;
    more.adcInputKind = static_cast<uint8_t>(AdcInputKind::Analog);
  }
  AcquisitionDescriptor& d = AqDescr_StimRun;
  d.CurrentSeries = NewSeries();
  d.CurrentSweep = NewSweep(d.CurrentSeries);
  d.SweepNumber = 1;
  for (int32_t n = 1; n <= 32; ++n) {
    TreeNode trace = AddTrace(n, false, 0, 0);
    static_cast<PulsedTrace*>(trace)->adChannel = n;
  }
  Running_Continuous = true;
  Run_Continuous.Sequence = seq_;
  EXPECT_TRUE(SetupSweep_Continuous(d.CurrentSeries, d.CurrentSweep));
  EXPECT_EQ(Run_Continuous.OrderedTraces[31], Get_Tree(d.CurrentSweep, 32));
  EXPECT_EQ(Run_Continuous.OrderedTraces[32], nullptr);
  static_cast<PulsedTrace*>(Get_Tree(d.CurrentSweep, 32))->traceCount = 33;
  EXPECT_FALSE(SetupSweep_Continuous(d.CurrentSeries, d.CurrentSweep));
  EXPECT_TRUE(acqtest::NotebookHas("TraceCount out of range. "));
  Running_Continuous = false;
}

// The traces of partner programs are read after a continuous sweep that is
// stored already, with the flag that has the reader write them to the file.
TEST_F(ContinuousTest, PartnerTracesOfAStoredSweepAreReadToBeStored) {
  ContinuousSequence(0.01, 2.0, 1);
  static std::vector<bool> calls;
  calls.clear();
  Hooks_SweepReadout hooks{};
  hooks.readExternalTraces = [](TreeNode, TreeNode sweep, TreeNode, bool stored) {
    calls.push_back(stored && sweep != nullptr);
    return true;
  };
  InstallHooks_SweepReadout(hooks);
  ASSERT_TRUE(RunSeries(0.05));
  InstallHooks_SweepReadout({});
  EXPECT_EQ(calls, std::vector<bool>{true});
}

// A computed channel is computed from the whole sweep once it is in and
// stored with it.
TEST_F(ContinuousTest, ComputedTraceIsMadeFromTheWholeSweep) {
  ContinuousSequence(0.01, 2.0, 1);
  ComputedChannel();
  Hooks_SweepReadout hooks{};
  hooks.computeTraceMath = [](TreeNode sweep, TreeNode trace, StrVar) {
    PulsedTrace& t = *static_cast<PulsedTrace*>(trace);
    if (static_cast<uint8_t>(t.adcMode) != static_cast<uint8_t>(AdcInputKind::Computed)) return true;
    const PulsedTrace& source = *static_cast<const PulsedTrace*>(Get_Tree(sweep, 1));
    for (int32_t k = 0; k < t.loadedPoints && k < source.loadedPoints; ++k) t.samples[k] = 2.0f * source.samples[k];
    return true;
  };
  InstallHooks_SweepReadout(hooks);
  ASSERT_TRUE(RunSeries(0.05));
  InstallHooks_SweepReadout({});
  TreeNode sweep = Get_Tree(LastSeries(), 1);
  ASSERT_EQ(Entries_Tree(sweep), 2);
  const PulsedTrace& source = P(Get_Tree(sweep, 1));
  const PulsedTrace& computed = P(Get_Tree(sweep, 2));
  ASSERT_EQ(computed.dataPoints, 20100);
  ASSERT_EQ(computed.dataFormat, kReal32_DataFormat);
  ExpectMultipleOfNumbered(source, computed, 20100, 2.0);
}

// A computed channel with a formula is computed chunk by chunk from its
// operand's chunks and stored with them, also when the recording passes
// through the trace buffers many times.
TEST_F(ContinuousTest, ComputedTraceIsComputedChunkByChunk) {
  ContinuousSequence(0.01, 20.0, 1);
  ComputedChannel("T1*2");
  ASSERT_TRUE(RunSeries(0.05));
  EXPECT_TRUE(Run_Continuous.Limited);
  EXPECT_FALSE(acqtest::NotebookHas("need the whole sweep"));
  TreeNode sweep = Get_Tree(LastSeries(), 1);
  ASSERT_EQ(Entries_Tree(sweep), 2);
  const PulsedTrace& source = P(Get_Tree(sweep, 1));
  const PulsedTrace& computed = P(Get_Tree(sweep, 2));
  ASSERT_EQ(computed.dataPoints, 200100);
  ExpectMultipleOfNumbered(source, computed, 200100, 2.0);
}

// A computed channel whose operands are compressed, like itself, is made
// from the points they delivered, chunk by chunk: a square wave's forward
// and reverse currents (input 0 averaged over 100 samples from two
// offsets) give their difference, not the reference trace's many more
// points read from where the operands have none yet.
TEST_F(ContinuousTest, AComputedTraceOfCompressedOperandsTakesTheirPoints) {
  ContinuousSequence(0.01, 2.0, 1);
  const auto compressed = [&](int32_t offset) -> StimChannelRecord& {
    StimChannelRecord& c = pool_->AddChannel(seq_);
    c.linkedChannel = 1;
    c.adcChannel = 0;
    c.adcInputKind = static_cast<uint8_t>(AdcInputKind::Analog);
    c.stimOutputKind = 0;
    c.storeTrace = true;
    c.compression = 100;
    c.compressionSkip = 50;
    c.compressionOffset = offset;
    c.compressionFlags = Real4_CompressionFlags | Mean_CompressionFlags;
    return c;
  };
  compressed(-50);
  compressed(0);
  StimChannelRecord& difference = ComputedChannel("T2-T3");
  difference.compression = 100;
  difference.compressionFlags = Real4_CompressionFlags | Mean_CompressionFlags;
  ASSERT_TRUE(RunSeries(0.05));
  TreeNode sweep = Get_Tree(LastSeries(), 1);
  ASSERT_EQ(Entries_Tree(sweep), 4);
  const PulsedTrace& source = P(Get_Tree(sweep, 1));
  const PulsedTrace& diff = P(Get_Tree(sweep, 4));
  ASSERT_EQ(diff.dataPoints, 201);
  double factor = 1.0, offset = 0.0;
  FixupAdcFactor_Ymp5n(&source, 0, false, factor, offset);
  std::vector<float> v(201);
  std::ifstream in(datPath, std::ios::binary);
  in.seekg(diff.dataOffset);
  in.read(reinterpret_cast<char*>(v.data()), 4 * 201);
  ASSERT_TRUE(in);
  // The mean of samples [100k, 100k + 50) less that of [100k + 50, 100k + 100).
  const auto mean = [&](int64_t from) {
    double sum = 0.0;
    for (int64_t j = from; j < from + 50; ++j) sum += Numbered(0, j) * factor + offset;
    return sum / 50.0;
  };
  int32_t checked = 0;
  for (int32_t k = 0; k < 200; ++k) {
    const int64_t first = int64_t{k} * 100;
    // A group across the numbered samples' wrap is no plain ramp.
    if ((first + 99) % 30011 < first % 30011) continue;
    ASSERT_NEAR(v[k] * diff.dataFactor, mean(first) - mean(first + 50), 1e-3) << k;
    ++checked;
  }
  EXPECT_GT(checked, 190);
}

// Photometry's steps per chunk, as a stand-in computes them: a wavelength
// (channel kind 1 or 2) loses 1000 codes' worth of its input's volts, a ratio
// (kind 4) is W1 - W2 over the points both hold beyond it.
struct PhotoSeen {
  int64_t wavelengthPoints[2] = {0, 0};
  double background[2] = {0.0, 0.0};
  int32_t ratioAsked = 0;
};
PhotoSeen* photoSeen = nullptr;

int32_t PhotoKindOf(TreeNode sequence, TreeNode trace) {
  if (trace == nullptr) return 0;
  TreeNode channel = Child_Stim(sequence, static_cast<const PulsedTrace*>(trace)->adChannel);
  return channel != nullptr ? AsChannel_Stim(channel)->photoKind : 0;
}

bool PhotoChunkStandIn(TreeNode sequence, TreeNode, std::span<PhotoChunk_StimRun> traces, size_t self,
                       int32_t& count) {
  PhotoChunk_StimRun& me = traces[self];
  const int32_t kind = PhotoKindOf(sequence, me.trace);
  if (kind == 1 || kind == 2) {
    const auto background = static_cast<float>(photoSeen->background[kind - 1]);
    for (int32_t i = me.points - count; i < me.points; ++i) me.samples[i] -= background;
    photoSeen->wavelengthPoints[kind - 1] += count;
    return true;
  }
  if (kind != 4) return false;
  ++photoSeen->ratioAsked;
  const PhotoChunk_StimRun* w[2] = {nullptr, nullptr};
  for (const PhotoChunk_StimRun& c : traces) {
    const int32_t k = PhotoKindOf(sequence, c.trace);
    if (k == 1 || k == 2) w[k - 1] = &c;
  }
  if (w[0] == nullptr || w[1] == nullptr) {
    count = -1;
    return true;
  }
  count = std::min({w[0]->points, w[1]->points, me.capacity});
  for (int32_t i = 0; i < count; ++i) me.samples[i] = w[0]->samples[i] - w[1]->samples[i];
  return true;
}

// Continuous acquisition gives photometry every chunk: the wavelengths' new
// points lose their background before they are stored, the ratio is made
// from what both wavelengths hold beyond it, at its place in the trace
// buffers, and stored chunk by chunk also when the recording passes through
// the buffers many times; nothing is computed again at the sweep's end.
TEST_F(ContinuousTest, PhotometryComputesEveryChunkOfItsWavelengthsAndRatio) {
  ContinuousSequence(0.01, 20.0, 2);
  AsChannel_Stim(pool_->Channel(1, 1))->photoKind = 1;
  AsChannel_Stim(pool_->Channel(1, 2))->photoKind = 2;
  ComputedChannel().photoKind = 4;
  PhotoSeen seen;
  photoSeen = &seen;
  for (int32_t input = 0; input < 2; ++input) {
    double factor = 1.0, offset = 0.0;
    PulsedTrace probe{};
    FixupAdcFactor_Ymp5n(&probe, input, false, factor, offset);
    seen.background[input] = 1000.0 * factor;
  }
  InstallPhotoHooks_StimRun({nullptr, nullptr, nullptr, PhotoChunkStandIn});
  const bool ran = RunSeries(0.05);
  InstallPhotoHooks_StimRun({});
  photoSeen = nullptr;
  ASSERT_TRUE(ran);
  EXPECT_TRUE(Run_Continuous.Limited);
  EXPECT_FALSE(acqtest::NotebookHas("need the whole sweep"));

  TreeNode sweep = Get_Tree(LastSeries(), 1);
  ASSERT_EQ(Entries_Tree(sweep), 3);
  const PulsedTrace* w[2] = {&P(Get_Tree(sweep, 1)), &P(Get_Tree(sweep, 2))};
  const PulsedTrace& ratio = P(Get_Tree(sweep, 3));
  const int32_t points = ratio.dataPoints;
  ASSERT_EQ(points, 200100);
  double factor[2] = {1.0, 1.0}, offset[2] = {0.0, 0.0};
  for (int32_t input = 0; input < 2; ++input) {
    EXPECT_EQ(seen.wavelengthPoints[input], points) << input;
    FixupAdcFactor_Ymp5n(w[input], input, false, factor[input], offset[input]);
    const std::vector<int16_t> stored = FileInt16(*w[input]);
    ASSERT_EQ(static_cast<int32_t>(stored.size()), points);
    for (int32_t k = 0; k < points; ++k) ASSERT_EQ(stored[k], Numbered(input, k) - 1000) << input << " " << k;
  }
  std::vector<float> v(static_cast<size_t>(points));
  std::ifstream in(datPath, std::ios::binary);
  in.seekg(ratio.dataOffset);
  in.read(reinterpret_cast<char*>(v.data()), int64_t{4} * points);
  ASSERT_TRUE(in);
  for (int32_t k = 0; k < points; ++k) {
    const double w1 = (Numbered(0, k) - 1000) * factor[0] + offset[0];
    const double w2 = (Numbered(1, k) - 1000) * factor[1] + offset[1];
    ASSERT_NEAR(v[k] * ratio.dataFactor, w1 - w2, 1e-3) << k;
  }
}

// A ratio whose W2 is missing is asked once (photometry tells it then) and
// is neither asked again nor computed at the sweep's end.
TEST_F(ContinuousTest, APhotometryRatioWithoutItsSecondWavelengthIsAskedOnce) {
  ContinuousSequence(0.01, 2.0, 1);
  AsChannel_Stim(pool_->Channel(1, 1))->photoKind = 1;
  ComputedChannel().photoKind = 4;
  PhotoSeen seen;
  photoSeen = &seen;
  InstallPhotoHooks_StimRun({nullptr, nullptr, nullptr, PhotoChunkStandIn});
  Hooks_SweepReadout math{};
  static int32_t computedAtTheEnd = 0;
  computedAtTheEnd = 0;
  math.computeTraceMath = [](TreeNode, TreeNode, StrVar) {
    ++computedAtTheEnd;
    return true;
  };
  InstallHooks_SweepReadout(math);
  const bool ran = RunSeries(0.05);
  InstallHooks_SweepReadout({});
  InstallPhotoHooks_StimRun({});
  photoSeen = nullptr;
  ASSERT_TRUE(ran);
  EXPECT_EQ(seen.ratioAsked, 1);
  EXPECT_EQ(computedAtTheEnd, 0);
  EXPECT_GT(seen.wavelengthPoints[0], 0);
}

// A formula that says NOCONT is computed once, by the online analysis of
// the sweep, and stored whole with it; the analysis runs once per sweep,
// while the sweep is still being recorded.
TEST_F(ContinuousTest, NoContTraceIsComputedOnceByTheOnlineAnalysis) {
  ContinuousSequence(0.01, 2.0, 1);
  ComputedChannel("T1*3;NOCONT");
  static int32_t analyses = 0;
  static int32_t computedThen = 0;
  analyses = 0;
  Hooks_SweepReadout hooks{};
  hooks.analyseSweep = [](TreeNode, TreeNode sweep, TreeNode, bool, bool) {
    ++analyses;
    computedThen = static_cast<const PulsedTrace*>(Get_Tree(sweep, 2))->loadedPoints;
  };
  InstallHooks_SweepReadout(hooks);
  ASSERT_TRUE(RunSeries(0.05));
  InstallHooks_SweepReadout({});
  EXPECT_EQ(analyses, 1);
  EXPECT_EQ(computedThen, 20100);
  TreeNode sweep = Get_Tree(LastSeries(), 1);
  const PulsedTrace& source = P(Get_Tree(sweep, 1));
  const PulsedTrace& computed = P(Get_Tree(sweep, 2));
  EXPECT_TRUE(computed.delayed);
  ASSERT_EQ(computed.dataPoints, 20100);
  ExpectMultipleOfNumbered(source, computed, 20100, 3.0);
}

// What the lock-in is given of a chunk-wise series: the frozen sequence,
// each sweep with the trace buffers' size, every recorded point of the
// parent once and in order with the segment it belongs to; the traces it
// fills are stored as far as it filled them and not computed otherwise.
struct LockInSeen {
  TreeNode sequence = nullptr;
  std::vector<int32_t> bufferPoints;
  std::vector<float> points;
  std::vector<int32_t> segments;
  int32_t results = 0, finished = 0;
};
LockInSeen* lockInSeen = nullptr;

TEST_F(ContinuousTest, TheLockInFollowsTheRecordingAndFillsItsTraces) {
  ContinuousSequence(0.01, 2.0, 1);
  ComputedChannel();
  LockInSeen seen;
  lockInSeen = &seen;
  LockInHooks_Continuous hooks{};
  hooks.setupSequence = [](TreeNode sequence) {
    lockInSeen->sequence = sequence;
    return true;
  };
  hooks.setupSweep = [](TreeNode, TreeNode, int32_t bufferPoints) { lockInSeen->bufferPoints.push_back(bufferPoints); };
  hooks.chunk = [](TreeNode trace, int32_t segment, const float* points, int32_t count) {
    if (!Analog(trace)) return;
    lockInSeen->points.insert(lockInSeen->points.end(), points, points + count);
    if (lockInSeen->segments.empty() || lockInSeen->segments.back() != segment) lockInSeen->segments.push_back(segment);
  };
  hooks.results = [](TreeNode) {
    ++lockInSeen->results;
    FillSteps(Run_Continuous.SweepRecord, 0.5f);
  };
  hooks.finish = [] { ++lockInSeen->finished; };
  hooks.fills = Fills;
  InstallLockInHooks_Continuous(hooks);
  const bool ran = RunSeriesFilledByHooks();
  InstallLockInHooks_Continuous({});
  lockInSeen = nullptr;
  ASSERT_TRUE(ran);

  EXPECT_NE(seen.sequence, nullptr);
  EXPECT_NE(seen.sequence, seq_) << "the frozen copy, not the pool's";
  EXPECT_EQ(seen.bufferPoints, std::vector<int32_t>{Run_Continuous.TraceBufferSize});
  EXPECT_EQ(seen.segments, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(seen.results, 1);
  EXPECT_EQ(seen.finished, 1);
  TreeNode sweep = Get_Tree(LastSeries(), 1);
  ExpectNumberedPoints(P(Get_Tree(sweep, 1)), seen.points);
  ExpectStoredSteps(P(Get_Tree(sweep, 2)), 0.5);
}

// What the spectroscopy is given of a long sweep read in chunks: the frozen
// sequence, each sweep, every recorded point of a trace once and in order,
// each chunk with the place of its first point; the traces it fills are
// stored as far as it filled them, never computed by trace math.
struct ChirpSeen {
  TreeNode sequence = nullptr;
  int32_t sweeps = 0, chunks = 0, finished = 0;
  int64_t next = 0;
  std::vector<float> points;
  std::vector<int32_t> bufferPoints;
};
ChirpSeen* chirpSeen = nullptr;

TEST_F(ContinuousTest, TheSpectroscopyIsGivenEveryPointInItsPlaceAndFillsItsTraces) {
  ContinuousSequence(0.5, 1.0, 1);
  pool_->AsSegment(1, 1, 2).segClass = static_cast<uint8_t>(SegmentClass::Constant);
  ComputedChannel();
  ChirpSeen seen;
  chirpSeen = &seen;
  ChirpHooks_Continuous hooks{};
  hooks.setupSequence = [](TreeNode sequence) {
    chirpSeen->sequence = sequence;
    return true;
  };
  hooks.setupSweep = [](TreeNode, TreeNode) { ++chirpSeen->sweeps; };
  hooks.chunk = [](TreeNode trace, int64_t first, const float* points, int32_t count) {
    if (!Analog(trace)) return;
    EXPECT_EQ(first, chirpSeen->next) << "chunk " << chirpSeen->chunks;
    chirpSeen->next = first + count;
    ++chirpSeen->chunks;
    chirpSeen->points.insert(chirpSeen->points.end(), points, points + count);
  };
  hooks.results = [](TreeNode, TreeNode sweep, int32_t bufferPoints) {
    chirpSeen->bufferPoints.push_back(bufferPoints);
    FillSteps(sweep, 0.25f);
  };
  hooks.finish = [] { ++chirpSeen->finished; };
  hooks.fills = Fills;
  InstallChirpHooks_Continuous(hooks);
  const bool ran = RunSeriesFilledByHooks();
  const bool longSweep = Run_Continuous.LongSweep;
  InstallChirpHooks_Continuous({});
  chirpSeen = nullptr;
  ASSERT_TRUE(ran);

  EXPECT_TRUE(longSweep);
  EXPECT_NE(seen.sequence, nullptr);
  EXPECT_NE(seen.sequence, seq_) << "the frozen copy, not the pool's";
  EXPECT_EQ(seen.sweeps, 1);
  EXPECT_GT(seen.chunks, 10);
  EXPECT_EQ(seen.bufferPoints, std::vector<int32_t>{Run_Continuous.TraceBufferSize});
  EXPECT_EQ(seen.finished, 1);
  TreeNode sweep = Get_Tree(LastSeries(), 1);
  ExpectNumberedPoints(P(Get_Tree(sweep, 1)), seen.points);
  ExpectStoredSteps(P(Get_Tree(sweep, 2)), 0.25);
}

// With "SubtractZero" on the trace buffer loses the zero offset, also on the
// points shown before it was measured; the file keeps the raw samples.
TEST_F(ContinuousTest, ZeroIsSubtractedChunkByChunkAndFromThePointsBefore) {
  ContinuousSequence(0.01, 1.0, 1);
  AsChannel_Stim(pool_->Channel(1, 1))->zeroSegment = 1;
  const bool subtract = Settings_Setup.SubtractZero;
  Settings_Setup.SubtractZero = true;
  ASSERT_TRUE(RunSeries(0.0003));
  Settings_Setup.SubtractZero = subtract;
  const PulsedTrace& t = P(Get_Tree(Get_Tree(LastSeries(), 1), 1));
  ASSERT_NE(t.samples, nullptr);
  ASSERT_NE(t.zeroOffset, 0.0);
  double factor = 1.0, offset = 0.0;
  FixupAdcFactor_Ymp5n(&t, 0, false, factor, offset);
  for (int32_t k = 0; k < t.dataPoints; ++k) {
    ASSERT_NEAR(t.samples[k], Numbered(0, k) * factor + offset - t.zeroOffset, 1e-3) << k;
  }
  ExpectNumbered(t, 0, 10100);
}

// What the continuous display was asked to draw.
struct Drawn {
  int32_t page, first, points;
  double xStart, xEnd;
  bool numbered;  // the samples were the trace's points from `first` on
};
std::vector<Drawn> drawn;
std::vector<int32_t> pagesShown;
int32_t erases = 0;
int32_t updates = 0;

// While a continuous sequence is recorded the Oscilloscope is asked about 20
// times per second of data to draw the page being filled, each time going on
// from the last point shown to the last recorded; a full page starts the
// next one on an erased display.
TEST_F(ContinuousTest, ThePageBeingRecordedIsRedrawnTwentyTimesPerSecond) {
  ContinuousSequence(0.01, 1.0, 1);
  drawn.clear();
  pagesShown.clear();
  erases = updates = 0;
  DisplayHooks_Continuous hooks{};
  hooks.erase = [] { ++erases; };
  hooks.update = [] { ++updates; };
  hooks.pageNumber = [](int32_t page) { pagesShown.push_back(page); };
  hooks.drawTrace = [](TreeNode, TreeNode, TreeNode trace, const float* samples, int32_t points, int32_t first,
                       double xStart, double xEnd) {
    double factor = 1.0, offset = 0.0;
    FixupAdcFactor_Ymp5n(static_cast<const PulsedTrace*>(trace), 0, false, factor, offset);
    bool numbered = true;
    for (int32_t k = 0; k < points && numbered; ++k) {
      numbered = std::fabs(samples[k] - (Numbered(0, first + k) * factor + offset)) < 1e-3;
    }
    drawn.push_back({Run_Continuous.Page, first, points, xStart, xEnd, numbered});
  };
  InstallDisplayHooks_Continuous(hooks);
  ASSERT_TRUE(RunSeries(0.05));
  InstallDisplayHooks_Continuous({});
  ASSERT_EQ(Run_Continuous.TracePagePoints[0], 4000) << "pages of 0.4 s";
  EXPECT_EQ(Run_Continuous.DisplayStep, 500);
  // 1.01 s of data.
  EXPECT_GE(drawn.size(), 19u);
  EXPECT_LE(drawn.size(), 23u);
  EXPECT_EQ(updates, static_cast<int32_t>(drawn.size()));
  EXPECT_EQ(pagesShown, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(erases, 3) << "at the sweep's start and at each new page";
  int32_t page = 0, end = 0;
  for (const Drawn& d : drawn) {
    EXPECT_TRUE(d.numbered) << d.first;
    EXPECT_GE(d.page, page) << "pages only advance";
    // A new page's line starts at its first point; a redraw goes on from
    // the last point shown, so that the line joins.
    EXPECT_EQ(d.first, d.page != page ? (d.page - 1) * 4000 : end - 1) << d.page;
    page = d.page;
    EXPECT_GT(d.first + d.points, end) << "each redraw shows more";
    end = d.first + d.points;
    EXPECT_LE(end, d.page * 4000);
    EXPECT_NEAR(d.xStart, (d.page - 1) * 0.4, 1e-9);
    EXPECT_NEAR(d.xEnd, d.page * 0.4, 1e-9);
  }
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.back().page, 3);
  EXPECT_EQ(end, 10100) << "the last redraw shows the sweep's end";
}

// Widening the Oscilloscope's time window while the sweep is recorded
// widens the page at once; a window narrower than the recording allows gives
// the notebook line once and keeps the minimum, and the window shows the page
// used.
TEST_F(ContinuousTest, TheTimeWindowChangesThePageWhileRecording) {
  ContinuousSequence(0.01, 2.0, 1);
  drawn.clear();
  DisplayHooks_Continuous hooks{};
  hooks.drawTrace = [](TreeNode, TreeNode, TreeNode, const float*, int32_t points, int32_t first, double xStart,
                       double xEnd) { drawn.push_back({Run_Continuous.Page, first, points, xStart, xEnd, true}); };
  InstallDisplayHooks_Continuous(hooks);
  Settings_Setup.FixedXWidth = false;
  // The window's end counts in the sequence's page widths.
  static double pageWidth = 0.0;
  pageWidth = PageWidth_StimDecode(seq_);
  ASSERT_GT(pageWidth, 0.0);
  const bool ran = RunSeries(0.05, [](int64_t poll) {
    if (poll == 10) Settings_Setup.EndTime = 0.8 / pageWidth;
    if (poll == 20 || poll == 24) Settings_Setup.EndTime = 0.1 / pageWidth;
  });
  InstallDisplayHooks_Continuous({});
  ASSERT_TRUE(ran);
  int32_t minimumLines = 0;
  for (const std::string& line : acqtest::Notebook()) {
    if (line.find("# Minimal possible display width is    0.400 seconds (internal limit for continuous display) !") !=
        std::string::npos)
      ++minimumLines;
  }
  EXPECT_EQ(minimumLines, 1);
  EXPECT_NEAR(Run_Continuous.DisplayWidth, 0.4, 1e-9);
  EXPECT_EQ(Run_Continuous.TracePagePoints[0], 4000);
  EXPECT_DOUBLE_EQ(Settings_Setup.StartTime, 0.0);
  EXPECT_NEAR(Settings_Setup.EndTime * pageWidth, 0.4, 1e-9) << "the window shows the page used";
  bool wide = false;
  for (const Drawn& d : drawn) {
    if (std::fabs(d.xEnd - d.xStart - 0.8) < 1e-9) {
      wide = true;
      EXPECT_NEAR(d.xStart, (d.page - 1) * 0.8, 1e-9);
    }
  }
  EXPECT_TRUE(wide) << "pages of 0.8 s while the window asked for them";
  ASSERT_FALSE(drawn.empty());
  EXPECT_NEAR(drawn.back().xEnd - drawn.back().xStart, 0.4, 1e-9);
  EXPECT_EQ(drawn.back().first + drawn.back().points, 20100);
}

// The Oscilloscope's time window at the start of a recording gives its page
// width: a fixed window its width, otherwise its share of the sequence's page
// width; the window then shows the page from its start.
class TimeWindowTest : public ContinuousTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TimeWindowTest, TheTimeWindowGivesThePageWidth) {
  const bool fixed = GetParam();
  ContinuousSequence(0.01, 2.0, 1);
  const double pageWidth = PageWidth_StimDecode(seq_);
  Settings_Setup.FixedXWidth = fixed;
  Settings_Setup.FixedXmin = 0.1;
  Settings_Setup.FixedXmax = 0.9;
  Settings_Setup.StartTime = 0.5 / pageWidth;
  Settings_Setup.EndTime = 1.3 / pageWidth;
  const bool ran = RunSeries(0.05);
  const SettingsRecord window = Settings_Setup;
  Settings_Setup.FixedXWidth = false;
  Settings_Setup.StartTime = 0.0;
  Settings_Setup.EndTime = 1.0;
  ASSERT_TRUE(ran);
  EXPECT_NEAR(Run_Continuous.DisplayWidth, 0.8, 1e-9);
  EXPECT_EQ(Run_Continuous.TracePagePoints[0], 8000);
  if (fixed) {
    EXPECT_DOUBLE_EQ(window.FixedXmin, 0.0);
    EXPECT_NEAR(window.FixedXmax, 0.8, 1e-9);
  } else {
    EXPECT_DOUBLE_EQ(window.StartTime, 0.0);
    EXPECT_NEAR(window.EndTime * pageWidth, 0.8, 1e-9);
  }
}
INSTANTIATE_TEST_SUITE_P(Fixed, TimeWindowTest, ::testing::Bool());

// A recording longer than the trace buffers is shown in pages of the page
// width, never narrower than the smallest page, although its stored part
// before the continuous segment is short.
TEST_F(ContinuousTest, ALimitedRecordingKeepsItsPageWidth) {
  State_StimBase.maxSamplePoints = 20000;
  ContinuousSequence(0.01, 5.0, 1);
  drawn.clear();
  DisplayHooks_Continuous hooks{};
  hooks.drawTrace = [](TreeNode, TreeNode, TreeNode, const float*, int32_t points, int32_t first, double xStart,
                       double xEnd) { drawn.push_back({Run_Continuous.Page, first, points, xStart, xEnd, true}); };
  InstallDisplayHooks_Continuous(hooks);
  const bool ran = RunSeries(0.05);
  InstallDisplayHooks_Continuous({});
  ASSERT_TRUE(ran);
  ASSERT_TRUE(Run_Continuous.Limited);
  EXPECT_NEAR(Run_Continuous.DisplayWidth, 0.4, 1e-9);
  EXPECT_EQ(Run_Continuous.TracePagePoints[0], 4000);
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.back().page, 13) << "5.01 s in pages of 0.4 s";
  EXPECT_EQ(drawn.back().first + drawn.back().points, 50100);
}

std::vector<std::pair<double, double>> ranges;

// With automatic Y scaling the display hears of the values of every point
// recorded; when a trace's Y window grows the page is drawn again at once,
// from its first point.
TEST_F(ContinuousTest, AGrowingYRangeRedrawsThePage) {
  ContinuousSequence(0.01, 1.0, 1);
  Settings_Setup.AutoYScaling = true;
  drawn.clear();
  ranges.clear();
  erases = 0;
  DisplayHooks_Continuous hooks{};
  hooks.erase = [] { ++erases; };
  hooks.drawTrace = [](TreeNode, TreeNode, TreeNode, const float*, int32_t points, int32_t first, double xStart,
                       double xEnd) { drawn.push_back({Run_Continuous.Page, first, points, xStart, xEnd, true}); };
  // The window grows once, with the third report.
  hooks.growYRange = [](TreeNode, TreeNode, double low, double high) {
    ranges.emplace_back(low, high);
    return ranges.size() == 3;
  };
  InstallDisplayHooks_Continuous(hooks);
  const bool ran = RunSeries(0.05);
  InstallDisplayHooks_Continuous({});
  Settings_Setup.AutoYScaling = false;
  ASSERT_TRUE(ran);
  const PulsedTrace& t = P(Get_Tree(Get_Tree(LastSeries(), 1), 1));
  double factor = 1.0, offset = 0.0, low = HUGE_VAL, high = -HUGE_VAL;
  FixupAdcFactor_Ymp5n(&t, 0, false, factor, offset);
  for (int32_t k = 0; k < 10100; ++k) {
    low = std::min(low, Numbered(0, k) * factor + offset);
    high = std::max(high, Numbered(0, k) * factor + offset);
  }
  ASSERT_GE(ranges.size(), 3u);
  double seenLow = HUGE_VAL, seenHigh = -HUGE_VAL;
  for (const auto& [l, h] : ranges) {
    seenLow = std::min(seenLow, l);
    seenHigh = std::max(seenHigh, h);
  }
  EXPECT_NEAR(seenLow, low, 1e-3);
  EXPECT_NEAR(seenHigh, high, 1e-3);
  EXPECT_EQ(erases, 4) << "the sweep's start, the wider window and two new pages";
  // The redraw after the third chunk starts the page again.
  ASSERT_GE(drawn.size(), 2u);
  bool again = false;
  for (size_t k = 1; k < drawn.size(); ++k) {
    again = again || (drawn[k].page == drawn[k - 1].page && drawn[k].first == (drawn[k].page - 1) * 4000);
  }
  EXPECT_TRUE(again);
}

struct HandedOver {
  int32_t first, points;
  bool numbered;
};
std::vector<HandedOver> handedOver;
int32_t redrawnSweeps = 0, lastSweeps = 0;

// The finished sweep's last page stays with the display and the sweep is not
// drawn again; a trace computed from the whole sweep (NOCONT) has it drawn
// once more the ordinary way.
class LastPageTest : public ContinuousTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LastPageTest, TheLastPageIsHandedToTheDisplay) {
  const bool perSweep = GetParam();
  ContinuousSequence(0.01, 1.0, 1);
  if (perSweep) {
    ComputedChannel("T1*3;NOCONT");
  }
  handedOver.clear();
  redrawnSweeps = lastSweeps = 0;
  DisplayHooks_Continuous hooks{};
  hooks.lastPage = [](TreeNode trace, const float* samples, int32_t points, int32_t first) {
    double factor = 1.0, offset = 0.0;
    FixupAdcFactor_Ymp5n(static_cast<const PulsedTrace*>(trace), 0, false, factor, offset);
    bool numbered = static_cast<const PulsedTrace*>(trace)->traceCount == 1;
    for (int32_t k = 0; k < points && numbered; ++k) {
      numbered = std::fabs(samples[k] - (Numbered(0, first + k) * factor + offset)) < 1e-3;
    }
    handedOver.push_back({first, points, numbered});
  };
  hooks.lastSweep = [](TreeNode, TreeNode) { ++lastSweeps; };
  DisplayHooks_StimRun shown{};
  shown.displayOnlineSweep = [](TreeNode, TreeNode, TreeNode) { ++redrawnSweeps; };
  const bool ran = RunSeriesDisplayed(hooks, shown);
  ASSERT_TRUE(ran);
  EXPECT_EQ(redrawnSweeps, perSweep ? 1 : 0);
  EXPECT_EQ(lastSweeps, 1);
  // Pages of 4000 points: the third holds the sweep's last 2100.
  ASSERT_EQ(handedOver.size(), perSweep ? 2u : 1u);
  for (const HandedOver& h : handedOver) {
    EXPECT_EQ(h.first, 8000);
    EXPECT_EQ(h.points, 2100);
  }
  EXPECT_TRUE(handedOver.back().numbered || perSweep);
  EXPECT_TRUE(handedOver.front().numbered || !perSweep);
}
INSTANTIATE_TEST_SUITE_P(Traces, LastPageTest, ::testing::Bool());

// A trace with automatic centring is centred on a tenth of the page, at
// most 0.2 s and at least 4 points.
TEST_F(ContinuousTest, CentringCountsFollowThePageWidth) {
  struct Case {
    double width, interval;
    int32_t compression, points;
  };
  for (const Case& k : {Case{1.0, 1e-4, 1, 1000}, Case{5.0, 1e-4, 1, 2000}, Case{1.0, 0.1, 1, 4},
                        Case{1.0, 1e-4, 4, 250}}) {
    EXPECT_EQ(CenterPoints_Continuous(k.width, k.interval, k.compression), k.points) << k.width << " " << k.interval;
  }
}

std::vector<double> centred;

// The trace property "Center" centres a trace once, on the mean of its first
// points of the page, as soon as it shows them; the display is drawn anew.
TEST_F(ContinuousTest, ATraceIsCentredOnceOnItsFirstPoints) {
  ContinuousSequence(0.01, 1.0, 1);
  const uint16_t kind = Settings_Setup.DrawKind[1];
  Settings_Setup.DrawKind[1] = static_cast<uint16_t>(kind | (1u << 3));
  centred.clear();
  erases = 0;
  DisplayHooks_Continuous hooks{};
  hooks.erase = [] { ++erases; };
  hooks.center = [](TreeNode, double value) { centred.push_back(value); };
  InstallDisplayHooks_Continuous(hooks);
  ASSERT_TRUE(RunSeries(0.05));
  InstallDisplayHooks_Continuous({});
  Settings_Setup.DrawKind[1] = kind;
  const PulsedTrace& t = P(Get_Tree(Get_Tree(LastSeries(), 1), 1));
  double factor = 1.0, offset = 0.0, sum = 0.0;
  FixupAdcFactor_Ymp5n(&t, 0, false, factor, offset);
  // A page of 0.4 s: 400 points.
  for (int32_t k = 0; k < 400; ++k) sum += Numbered(0, k) * factor + offset;
  ASSERT_EQ(centred.size(), 1u);
  EXPECT_NEAR(centred[0], sum / 400, 1e-6);
  EXPECT_EQ(erases, 4) << "the sweep's start, the centring and two new pages";
}

// A segment that is not stored adds to the skipped samples and makes no points.
TEST_F(ContinuousTest, UnstoredSegmentIsSkipped) {
  ContinuousSequence(0.05, 1.0, 1);
  AsSegment_Stim(pool_->Segment(1, 1, 1))->storeKind = static_cast<uint8_t>(SegmentStoreKind::NotStored);
  ASSERT_TRUE(RunSeries(0.05));
  const PulsedTrace& t = P(Get_Tree(Get_Tree(LastSeries(), 1), 1));
  ASSERT_EQ(t.dataPoints, 10000);
  const std::vector<int16_t> stored = FileInt16(t);
  ASSERT_EQ(stored.size(), 10000u);
  for (int32_t k = 0; k < 10000; ++k) ASSERT_EQ(stored[k], Numbered(0, 500 + k)) << k;
  EXPECT_EQ(Run_Continuous.SkippedSamples[0], 500);
}

// The disk fills during the recording: the user is told, the acquisition
// stops, and every sample recorded before stays in the file, readable, with
// no part of the failed chunk counted.
TEST_F(ContinuousTest, DiskFullStopsTheRecordingAndKeepsWhatWasWritten) {
  ContinuousSequence(0.01, 60.0, 2);
  FaultPlan_FileSys plan;
  plan.failWriteAt = 400;
  plan.writeCode = kDiskFull_FileSys;
  bool planned = false;
  ASSERT_TRUE(RunSeries(0.05, [&](int64_t) {
    if (!planned) SetFaultPlan_FileSys(plan);
    planned = true;
  }));
  ClearFaultPlan_FileSys();
  EXPECT_TRUE(acqtest::NotebookHas("## ATTENTION: writing trace data failed: "));
  EXPECT_EQ(State_StimBase.runStatus, RunStatus::Break);
  TreeNode series = LastSeries();
  ASSERT_EQ(Entries_Tree(series), 1) << "the sweep is kept";
  TreeNode sweep = Get_Tree(series, 1);
  EXPECT_TRUE(GetStore_Tree(sweep));
  for (int32_t i = 0; i < 2; ++i) {
    const PulsedTrace& t = P(Get_Tree(sweep, i + 1));
    EXPECT_GT(t.dataPoints, 0);
    EXPECT_LT(t.dataPoints, 600100);
    ExpectNumbered(t, i, t.dataPoints);
  }
  EXPECT_GE(h().writePosition, P(Get_Tree(sweep, 2)).dataOffset + 2 * P(Get_Tree(sweep, 2)).dataPoints);
  State_StimBase.runStatus = RunStatus::Run;
}

// A break before one page was recorded, with "BreakStore" off, discards the
// sweep: like an unfinished pulsed sweep it is removed when the series ends.
TEST_F(ContinuousTest, EarlyBreakDiscardsTheSweep) {
  ContinuousSequence(0.5, 10.0, 1);
  const int32_t position = h().writePosition;
  ASSERT_TRUE(RunSeries(0.05, [](int64_t poll) {
    if (poll == 3) State_StimBase.runStatus = RunStatus::Break;
  }));
  EXPECT_TRUE(Run_Continuous.Discarded);
  // Nothing of the discarded sweep is left, and its file space is free.
  EXPECT_EQ(Entries_Tree(group), 0);
  EXPECT_EQ(h().writePosition, position);
  State_StimBase.runStatus = RunStatus::Run;
}

// A quit (the program closing, say on a termination signal) ends the
// recording as early as that break would, but keeps what was recorded.
TEST_F(ContinuousTest, AQuitKeepsTheRecordedPartHoweverShort) {
  ContinuousSequence(0.5, 10.0, 1);
  const int32_t position = h().writePosition;
  ASSERT_TRUE(RunSeries(0.05, [](int64_t poll) {
    if (poll == 3) State_StimBase.runStatus = RunStatus::Quit;
  }));
  State_StimBase.runStatus = RunStatus::Run;
  EXPECT_FALSE(Run_Continuous.Discarded);
  TreeNode series = LastSeries();
  ASSERT_NE(series, nullptr);
  ASSERT_EQ(Entries_Tree(series), 1);
  const PulsedTrace& t = P(Get_Tree(Get_Tree(series, 1), 1));
  EXPECT_GT(t.dataPoints, 0);
  EXPECT_LT(t.dataPoints, 100000);
  EXPECT_EQ(t.dataOffset, position);
  EXPECT_EQ(h().writePosition, position + 2 * t.dataPoints);
  ExpectNumbered(t, 0, t.dataPoints);
}

// A channel's break condition ends the sweep after the chunk that met it and
// leaves the Control window at next, also when the sweep is discarded.
TEST_F(ContinuousTest, ADataBreakLeavesTheControlWindowAtNext) {
  ContinuousSequence(0.5, 10.0, 1);
  InstallSimulatedSource_Continuous([](int32_t, int64_t, int32_t count, int16_t* samples) {
    std::fill_n(samples, count, int16_t{1000});
  });
  StimChannelRecord& c = *AsChannel_Stim(pool_->Channel(1, 1));
  c.breakMode = 3;
  c.breakLevel = 1e-9;
  State_StimBase.runStatus = RunStatus::Run;
  int64_t polls = 0;
  ASSERT_TRUE(RunSeries(0.05, [&](int64_t poll) { polls = poll; }));
  EXPECT_TRUE(DataBreak_Continuous());
  EXPECT_TRUE(Aborted_Continuous());
  EXPECT_TRUE(Run_Continuous.Discarded) << "less than a page with BreakStore off";
  EXPECT_LT(polls, 10);
  EXPECT_EQ(State_StimBase.runStatus, RunStatus::Next);
  State_StimBase.runStatus = RunStatus::Run;
}

// What counts for keeping a broken-off sweep is a page of the sequence, not
// the wider page of the display (raised here to its minimum of 0.4 s).
TEST_F(ContinuousTest, ABreakAfterAPageOfTheSequenceKeepsTheSweep) {
  ContinuousSequence(0.02, 10.0, 1);
  ASSERT_TRUE(RunSeries(0.05, [](int64_t poll) {
    if (poll == 4) State_StimBase.runStatus = RunStatus::Break;
  }));
  EXPECT_NEAR(Run_Continuous.DisplayWidth, 0.4, 1e-9);
  EXPECT_FALSE(Run_Continuous.Discarded);
  TreeNode series = LastSeries();
  ASSERT_EQ(Entries_Tree(series), 1) << "the sweep is kept";
  const PulsedTrace& t = P(Get_Tree(Get_Tree(series, 1), 1));
  EXPECT_GT(t.dataPoints, 200);
  EXPECT_LT(t.dataPoints, 4000);
  ExpectNumbered(t, 0, t.dataPoints);
  State_StimBase.runStatus = RunStatus::Run;
}

// A sweep broken off before one page was recorded is discarded; on the
// series' first sweep the series' amplifier-state record loses its store
// mark with the series, so no appending writes it.
TEST_F(ContinuousTest, DiscardedFirstSweepClearsTheAmplifierStateRecordsStoreMark) {
  ContinuousSequence(0.5, 10.0, 1);
  InitModule_AmplTree();
  ASSERT_TRUE(DefineTree_AmplTree(h().amplTree));
  h().amplRoot = Create_Tree(h().amplTree, nullptr);
  AcquisitionDescriptor& d = AqDescr_StimRun;
  d.CurrentSeries = NewSeries();
  d.CurrentSweep = NewSweep(d.CurrentSeries);
  d.SweepNumber = 1;
  static_cast<PulsedTrace*>(AddTrace(1, false, 0, 0))->adChannel = 1;
  PulsedSeries& series = *static_cast<PulsedSeries*>(d.CurrentSeries);
  series.amplStateRef = AddAmplSeries_Ymp5n(false, true);
  TreeNode amplifier = GetSeries_AmplTree(series.amplStateRef);
  ASSERT_NE(amplifier, nullptr);
  ASSERT_TRUE(GetStore_Tree(amplifier));
  Running_Continuous = true;
  Run_Continuous.Sequence = seq_;
  Run_Continuous.StoreData = true;
  ASSERT_TRUE(SetupSweep_Continuous(d.CurrentSeries, d.CurrentSweep));
  Run_Continuous.BrokenOff = true;
  EXPECT_TRUE(Stored_Continuous());
  EXPECT_TRUE(Run_Continuous.Discarded);
  EXPECT_FALSE(GetStore_Tree(d.CurrentSeries));
  EXPECT_EQ(series.label[0], '#');
  EXPECT_FALSE(GetStore_Tree(amplifier));
  Running_Continuous = false;
  Shutdown_Tree(h().amplTree);
  h().amplRoot = nullptr;
}

// A contiguous trace laid out behind an interleaved region that reaches past
// 2 GB meets the 2 GB stop, not a failed positioning.
TEST_F(ContinuousTest, AContiguousTraceBeyondTwoGigabytesMeetsTheTwoGigabyteStop) {
  ContinuousSequence(0.01, 60.0, 2);
  StimChannelRecord& second = *AsChannel_Stim(pool_->Channel(1, 2));
  second.compression = 4;
  second.compressionSkip = 0;
  h().writePosition = kMaxFileBytes_DataFile - 1000000;
  ASSERT_TRUE(RunSeries(0.05));
  EXPECT_TRUE(acqtest::AlertShown("ATTENTION: file length is limited to 2 giga bytes ! -> Acquisition stopped."));
  EXPECT_TRUE(acqtest::NotebookHas(LimitStop_DataFile));
  EXPECT_FALSE(acqtest::NotebookHas("positioning")) << "the place wrapped round";
  State_StimBase.runStatus = RunStatus::Run;
}

// With "BreakStore" on the break keeps what was recorded: the second trace
// is moved down behind the first (its place was laid out for the whole
// sweep), and the continuous segment of the stored sequence then lasts as
// long as the recording.
TEST_F(ContinuousTest, BreakWithBreakStoreKeepsAndCompactsTheRecordedPart) {
  ContinuousSequence(0.01, 10.0, 2);
  Settings_Setup.BreakStore = true;
  const int32_t position = h().writePosition;
  ASSERT_TRUE(RunSeries(0.05, [](int64_t poll) {
    if (poll == 20) State_StimBase.runStatus = RunStatus::Break;
  }));
  Settings_Setup.BreakStore = false;
  TreeNode series = LastSeries();
  ASSERT_EQ(Entries_Tree(series), 1);
  TreeNode sweep = Get_Tree(series, 1);
  const PulsedTrace& first = P(Get_Tree(sweep, 1));
  const PulsedTrace& second = P(Get_Tree(sweep, 2));
  EXPECT_GT(first.dataPoints, 5000);
  EXPECT_LT(first.dataPoints, 100100);
  EXPECT_EQ(second.dataPoints, first.dataPoints);
  EXPECT_EQ(first.dataOffset, position);
  EXPECT_EQ(second.dataOffset, position + 2 * first.dataPoints);
  EXPECT_EQ(h().writePosition, second.dataOffset + 2 * second.dataPoints);
  ExpectNumbered(first, 0, first.dataPoints);
  ExpectNumbered(second, 1, second.dataPoints);
  TreeNode copy = Get_Tree(h().stimRoot, Entries_Tree(h().stimRoot));
  const StimSegmentRecord& last = *AsSegment_Stim(Child_Stim(Child_Stim(copy, 1), 2));
  EXPECT_NEAR(last.duration, (first.dataPoints - 100) * 1e-4, 1e-9);
  State_StimBase.runStatus = RunStatus::Run;
}

// The second of three traces cannot be moved down after a break: it stays
// where it was, whole, and the third, which is moved, goes behind it rather
// than over it.
TEST_F(ContinuousTest, AFailedCompactionKeepsTheTraceAndTheNextGoesBehindIt) {
  ContinuousSequence(0.01, 10.0, 3);
  Settings_Setup.BreakStore = true;
  FaultPlan_FileSys plan;
  plan.failWriteAt = 1;
  BreakAfter(80, plan);
  Settings_Setup.BreakStore = false;
  EXPECT_TRUE(acqtest::NotebookHas("## ATTENTION: compacting data file failed after break ! ##"));
  TreeNode sweep = Get_Tree(LastSeries(), 1);
  ASSERT_NE(sweep, nullptr);
  const PulsedTrace& kept = P(Get_Tree(sweep, 2));
  const PulsedTrace& moved = P(Get_Tree(sweep, 3));
  // More than a third of the sweep: the third trace, moved down as if the
  // second had been, would reach into it.
  ASSERT_GT(3 * kept.dataPoints, 100100);
  EXPECT_GT(kept.dataOffset, P(Get_Tree(sweep, 1)).dataOffset + 2 * kept.dataPoints) << "left where it was";
  EXPECT_GE(moved.dataOffset, kept.dataOffset + 2 * kept.dataPoints);
  for (int32_t i = 0; i < 3; ++i) {
    const PulsedTrace& t = P(Get_Tree(sweep, i + 1));
    ExpectNumbered(t, i, t.dataPoints);
  }
  EXPECT_GE(h().writePosition, moved.dataOffset + 2 * moved.dataPoints);
  State_StimBase.runStatus = RunStatus::Run;
}

// The second trace's new place reaches into its old one, and the move fails
// after the pieces that overwrote the first bytes of the old place: the trace
// stays where it was and whole.
TEST_F(ContinuousTest, ACompactionFailingPartWayLeavesTheTraceWholeWhereItWas) {
  ContinuousSequence(0.01, 10.0, 2);
  Settings_Setup.BreakStore = true;
  const int32_t scratchBytes = State_StimBase.scratchBytes;
  constexpr int32_t kPiece = 20000;
  // 130 polls of 500 points: the move down is shorter than the trace.
  FaultPlan_FileSys plan;
  BreakAfter(130, plan, [&] {
    State_StimBase.scratchBytes = kPiece;
    TreeNode sweep = Get_Tree(LastSeries(), 1);
    const int64_t newPlace = P(Get_Tree(sweep, 1)).dataOffset + 2 * Run_Continuous.PointsDone[0];
    const int64_t down = P(Get_Tree(sweep, 2)).dataOffset - newPlace;
    plan.failWriteAt = static_cast<int32_t>(down / kPiece) + 2;
  });
  State_StimBase.scratchBytes = scratchBytes;
  Settings_Setup.BreakStore = false;
  EXPECT_TRUE(acqtest::NotebookHas("## ATTENTION: compacting data file failed after break ! ##"));
  TreeNode sweep = Get_Tree(LastSeries(), 1);
  ASSERT_NE(sweep, nullptr);
  const PulsedTrace& first = P(Get_Tree(sweep, 1));
  const PulsedTrace& second = P(Get_Tree(sweep, 2));
  ASSERT_GT(2 * second.dataPoints, 100100) << "the places overlap";
  EXPECT_GT(second.dataOffset, first.dataOffset + 2 * first.dataPoints) << "left where it was";
  ExpectNumbered(first, 0, first.dataPoints);
  ExpectNumbered(second, 1, second.dataPoints);
  State_StimBase.runStatus = RunStatus::Run;
}

// A chunk of the second trace fails half-way, so that part of it lies behind
// the points counted; then that trace cannot be compacted and stays. The next
// sweep must still start behind every byte written, the half chunk included.
TEST_F(ContinuousTest, AfterAFailedCompactionTheNextSweepStartsBehindEverythingWritten) {
  ContinuousSequence(0.01, 10.0, 2);
  Settings_Setup.BreakStore = true;
  FaultPlan_FileSys plan;
  plan.failWriteAt = 1;
  const int32_t scratchBytes = State_StimBase.scratchBytes;
  BreakAfter(40, plan, [&] {
    // Pieces of 200 points: the chunk's second piece fails.
    State_StimBase.scratchBytes = 400;
    FaultPlan_FileSys partial;
    partial.failWriteAt = 2;
    SetFaultPlan_FileSys(partial);
    const std::vector<float> chunk(500, 0.0f);
    EXPECT_FALSE(StoreTraceChunk_Continuous(1, chunk.data(), 500));
    ClearFaultPlan_FileSys();
  });
  State_StimBase.scratchBytes = scratchBytes;
  Settings_Setup.BreakStore = false;
  EXPECT_TRUE(acqtest::NotebookHas("## ATTENTION: writing trace data failed: "));
  EXPECT_TRUE(acqtest::NotebookHas("## ATTENTION: compacting data file failed after break ! ##"));
  TreeNode sweep = Get_Tree(LastSeries(), 1);
  ASSERT_NE(sweep, nullptr);
  const PulsedTrace& first = P(Get_Tree(sweep, 1));
  const PulsedTrace& second = P(Get_Tree(sweep, 2));
  EXPECT_EQ(second.dataPoints, first.dataPoints) << "the failed chunk is not counted";
  ExpectNumbered(first, 0, first.dataPoints);
  ExpectNumbered(second, 1, second.dataPoints);
  EXPECT_GE(int64_t{h().writePosition}, static_cast<int64_t>(std::filesystem::file_size(datPath)));
  State_StimBase.runStatus = RunStatus::Run;
}

// A write that would pass 2 GB stops the recording with the alert; what was
// written before stays.
TEST_F(ContinuousTest, TheTwoGigabyteLimitStopsTheRecording) {
  ContinuousSequence(0.01, 10.0, 1);
  h().writePosition = kMaxFileBytes_DataFile - 40000;
  ASSERT_TRUE(RunSeries(0.05));
  EXPECT_TRUE(acqtest::AlertShown("ATTENTION: file length is limited to 2 giga bytes ! -> Acquisition stopped."));
  EXPECT_EQ(State_StimBase.runStatus, RunStatus::Break);
  TreeNode series = LastSeries();
  ASSERT_EQ(Entries_Tree(series), 1);
  const PulsedTrace& t = P(Get_Tree(Get_Tree(series, 1), 1));
  EXPECT_GT(t.dataPoints, 0);
  EXPECT_LE(int64_t{t.dataOffset} + 2 * t.dataPoints, int64_t{kMaxFileBytes_DataFile});
  ExpectNumbered(t, 0, t.dataPoints);
  State_StimBase.runStatus = RunStatus::Run;
}

// The file-size warning comes at most every 5 s, in kb and from 2049 kb in
// MB: 120 s of one input write 2.4 MB.
TEST_F(ContinuousTest, FileSizeWarningIsRepeatedAtMostEveryFiveSeconds) {
  ContinuousSequence(0.01, 120.0, 1);
  Settings_Setup.MaxFileBytes = 100000;
  ASSERT_TRUE(RunSeries(0.05));
  Settings_Setup.MaxFileBytes = 0;
  int32_t warnings = 0;
  bool kb = false, mb = false;
  for (const std::string& l : acqtest::Notebook()) {
    if (l.find(" ### Warning - file is getting too long: ") == std::string::npos) continue;
    ++warnings;
    kb = kb || l.find(" kb! ### ") != std::string::npos;
    mb = mb || l.find(" MB! ### ") != std::string::npos;
  }
  EXPECT_GE(warnings, 23);
  EXPECT_LE(warnings, 25);
  EXPECT_TRUE(kb);
  EXPECT_TRUE(mb);
}

// --- on the emulated interface ---

double EmulatedClock() { return 1000.0 + static_cast<double>(Now_EmuClock()) * 1e-9; }

// A long sweep on an emulated JVT23 whose input 0 returns output 0 a few
// frames later: read in chunks while it runs, it stores what the output put
// out, sample for sample.
class EmulatedContinuousTest : public ContinuousTest {
 protected:
  void SetUp() override {
    ContinuousTest::SetUp();
    Reset_JvtEmu();
    SetFramework_JvtBinding(&Framework_JvtEmu());
    InitModule_JVTBase();
    InitModule_JVT();
    AddDevice_JvtEmu(JvtEmuFamily::Jvt23, 0, 1);
    SetMode_EmuClock(EmuClockMode::Stepped, 20000);
    ASSERT_TRUE(InitInterface_JVT(static_cast<int32_t>(InterfaceType::Jvt23)));
    SetMode_EmuClock(EmuClockMode::Virtual);
    InstallClock_StimRun(EmulatedClock);
    for (int32_t i = 0; i < kDacChannels_JVTBase; ++i) DacUnitsPerVolt_JVTBase[i] = 3200.0;
    for (int32_t i = 0; i < 8; ++i) AdcUnitsPerVolt_JVTBase[i] = 3200.0;
  }
  void TearDown() override {
    SetMode_EmuClock(EmuClockMode::Stepped, 20000);
    Shutdown_JVT();
    InstallFifoProcs_ADTimerTask({});
    SetFramework_JvtBinding(nullptr);
    Reset_JvtEmu();
    ContinuousTest::TearDown();
  }
  // One sweep of twelve 0.1 s steps of their own voltages on DA 0: 1.2 s,
  // read in chunks.
  void LongSweep() {
    StimChannelRecord& c = Sequence(0, std::vector<SegmentSpec>(12, SegmentSpec{0.1}));
    AsStimulation_Stim(seq_)->checkPassed = true;
    c.stimOutputKind = static_cast<uint8_t>(StimOutputKind::Analog);
    c.dacChannel = 0;
    for (int32_t i = 1; i <= 12; ++i) pool_->AsSegment(1, 1, i).voltage = 0.01 * ((i * 7) % 12) - 0.05;
  }
  // The stored samples are what output 0 put out, sample for sample; the
  // inputs lag the outputs by a few frames.
  static void ExpectOutputPutOut(const std::vector<int16_t>& stored) {
    const Slot_StimGen& out = SlotTable_StimGen[0];
    ASSERT_GT(stored.size(), 1004u);
    int32_t lag = 0;
    while (lag < 4 && stored[1000 + lag] != out.main[1000]) ++lag;
    ASSERT_LT(lag, 4);
    for (size_t k = static_cast<size_t>(lag); k < stored.size(); ++k) ASSERT_EQ(stored[k], out.main[k - lag]) << k;
  }
};


TEST_F(EmulatedContinuousTest, AContinuousRecordingOnAllInputsKeepsEveryFrame) {
  SetNumberedInputs_JvtEmu(0, true);
  // The series' end sets output 0 back to its holding through the
  // interface, which waits for the emulated clock: it moves with the
  // driver's calls too, as a real one would while the driver waits.
  SetMode_EmuClock(EmuClockMode::Stepped, 20000);
  ExpectEveryFrameOfANumberedRecording(1.0);
  EXPECT_NEAR(AsStimulation_Stim(seq_)->sampleInterval, 40e-6, 1e-12) << "eight entries of 5 us";
}

TEST_F(EmulatedContinuousTest, LongSweepStoresWhatTheOutputPutOut) {
  LongSweep();
  ASSERT_TRUE(RunSeries(0.05, [](int64_t) {}, false));
  EXPECT_TRUE(Run_Continuous.LongSweep);
  EXPECT_FALSE(AqRunning_StimRun);
  TreeNode sweep = Get_Tree(LastSeries(), 1);
  ASSERT_NE(sweep, nullptr);
  const PulsedTrace& t = P(Get_Tree(sweep, 1));
  ASSERT_EQ(t.dataPoints, 12000);
  const std::vector<int16_t> stored = FileInt16(t);
  ASSERT_EQ(stored.size(), 12000u);
  ExpectOutputPutOut(stored);
}

// The interface refuses a read in the middle of a long sweep: the user is
// told that the rest is lost, the recording stops, and what arrived before
// is kept, sample for sample.
TEST_F(EmulatedContinuousTest, AFailedReadIsReportedAndWhatArrivedIsKept) {
  LongSweep();
  // From the 10th poll on the engine asks for another number of inputs than
  // it started with, which the interface refuses.
  // The outputs are then set back through the interface, which waits for
  // the emulated clock: from then on it moves with the driver's calls too.
  ASSERT_TRUE(RunSeries(0.05, [](int64_t poll) {
    if (poll != 10) return;
    AsStimulation_Stim(AqDescr_StimRun.FileSequence)->actualAdcChannels = 2;
    SetMode_EmuClock(EmuClockMode::Stepped, 20000);
  }, false));
  EXPECT_TRUE(acqtest::NotebookHas("## ATTENTION: reading the interface failed after "));
  EXPECT_EQ(State_StimBase.runStatus, RunStatus::Break);
  TreeNode sweep = Get_Tree(LastSeries(), 1);
  ASSERT_NE(sweep, nullptr);
  EXPECT_TRUE(GetStore_Tree(sweep));
  const PulsedTrace& t = P(Get_Tree(sweep, 1));
  EXPECT_GT(t.dataPoints, 4000);
  EXPECT_LT(t.dataPoints, 12000);
  const std::vector<int16_t> stored = FileInt16(t);
  ASSERT_EQ(static_cast<int32_t>(stored.size()), t.dataPoints);
  ExpectOutputPutOut(stored);
  State_StimBase.runStatus = RunStatus::Run;
}

// Three sweeps as one gap-free stream on the emulated JVT23: the stream is
// built into its block file, the interface runs through all of it without
// stopping, and every sweep's trace is its template as the input returned it.
// With blocks of 700 samples the interface starts with the first block and is
// fed the rest while it runs, and every move is split at block ends.
class GapFreeStreamTest : public EmulatedContinuousTest, public ::testing::WithParamInterface<int32_t> {
 protected:
  void TearDown() override {
    Shutdown_GapFree();
    EmulatedContinuousTest::TearDown();
  }
};

TEST_P(GapFreeStreamTest, GapFreeSweepsRunAsOneStream) {
  State_StimBase.maxStimPoints = GetParam();
  GapFreeSequence(0, {{0.02}, {0.02}}, 3).sweepInterval = 0.05;
  pool_->AsSegment(1, 1, 2).voltage = 0.05;
  const std::string folder = TestFolder();
  const int32_t afterStim = AfterStimPoints_StimGen;
  std::vector<double> starts(4, 0.0);
  // The sweep logic comes up to 10 ms early; the stream's clock holds it back.
  const double minWait = Settings_Setup.MinWaitTime;
  Settings_Setup.MinWaitTime = 0.01;
  ASSERT_TRUE(RunSeries(0.002, [&](int64_t) {
    const AcquisitionDescriptor& d = AqDescr_StimRun;
    if (d.SweepNumber >= 1 && d.SweepNumber <= 3) starts[d.SweepNumber] = d.ZuzevStartTime;
  }, false));
  Settings_Setup.MinWaitTime = minWait;
  Settings_Setup.TempPath[0] = '\0';
  EXPECT_EQ(AfterStimPoints_StimGen, afterStim);
  EXPECT_FALSE(IsAcquiring_GapFree());
  const std::vector<AqBlock>& table = Table_GapFree();
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0].BlockStart, 0);
  EXPECT_EQ(table[1].BlockStart, 500);
  EXPECT_EQ(table[2].BlockStart, 1000);
  EXPECT_EQ(table[0].BlockWait, 100);
  // The series ends once its last sweep is in; the stream's tail is not needed.
  EXPECT_GE(AcquiredSamples_GapFree(), 1400);
  EXPECT_EQ(Overflows_JVT(), 0);
  TreeNode series = LastSeries();
  ASSERT_EQ(Entries_Tree(series), 3);
  ExpectLoopedBack(series, 400);
  // Each sweep's time is its place in the stream, and each later sweep
  // starts at the stream's start plus its sweep intervals.
  const double t0 = static_cast<const PulsedSweep*>(Get_Tree(series, 1))->time;
  for (int32_t n = 1; n <= 3; ++n) {
    const PulsedSweep& w = *static_cast<const PulsedSweep*>(Get_Tree(series, n));
    EXPECT_NEAR(w.time, t0 + table[n - 1].BlockStart * 1e-4, 1e-9) << n;
    EXPECT_NEAR(starts[n], t0 + (n - 1) * 0.05, 1e-9) << n;
  }
  // An independent reader of the block file finds each sweep's samples at
  // its place in the stream of input 0.
  const std::string command = "/usr/bin/python3 " + std::string(QB_SOURCE_DIR) +
                              "/acquisition/tests/gapfree_stream.py " + folder + "/TempTemplate.tmp 1 " +
                              std::to_string(GetParam()) + " 0 0 1400";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  std::string text;
  char buffer[4096];
  for (size_t n = 0; (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) text.append(buffer, n);
  std::istringstream values(text);
  std::vector<int32_t> streamed;
  for (int32_t v = 0; values >> v;) streamed.push_back(v);
  ASSERT_EQ(streamed.size(), 1400u);
  for (int32_t n = 1; n <= 3; ++n) {
    const std::vector<float> got = Values(Get_Tree(Get_Tree(series, n), 1));
    for (int32_t k = 0; k < 400; ++k) {
      ASSERT_NEAR(got[k], streamed[table[n - 1].BlockStart + k] / 3200.0, 1e-6) << n << " " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, GapFreeStreamTest, ::testing::Values(200000, 700));

// The device halts in the second sweep while the interface still calls itself
// running: the recording ends with a message instead of waiting for ever, and
// what arrived stays in the file.
TEST_F(GapFreeStreamTest, AnInterfaceThatStopsDeliveringEndsTheRecording) {
  State_StimBase.maxStimPoints = 200000;
  GapFreeSequence(0, {{0.02}, {0.02}}, 3).sweepInterval = 0.05;
  pool_->AsSegment(1, 1, 2).voltage = 0.05;
  char label[32] = "";
  ASSERT_TRUE(StartSeries_StimRun(seq_, StrVar(label), false));
  bool ended = false;
  for (int64_t poll = 0; poll < 20000 && !ended; ++poll) {
    virtualNow += 0.002;
    AdvanceClock_EmuClock(2'000'000);
    if (poll == 30) Framework_JvtEmu().JVT23_Stop(facade_JVT.device);
    ended = !PollSeries_StimRun(false);
  }
  Settings_Setup.TempPath[0] = '\0';
  ASSERT_TRUE(ended) << "the series waited for ever";
  EXPECT_TRUE(acqtest::NotebookHas("GapFree - The interface stopped delivering samples"));
  EXPECT_FALSE(IsAcquiring_GapFree());
  TreeNode series = LastSeries();
  ASSERT_NE(series, nullptr);
  // The first sweep whole, of the second what arrived, none after the halt.
  ASSERT_EQ(Entries_Tree(series), 2);
  EXPECT_EQ(Values(Get_Tree(Get_Tree(series, 1), 1)).size(), 400u);
  const size_t kept = Values(Get_Tree(Get_Tree(series, 2), 1)).size();
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, 400u);
}

// Sweeps of a second or more are read chunk-wise while they run, but not
// those of a gap-free stream: they are the stream's samples, and a chunk
// reader on the interface would take them from under it (the sweeps came
// back garbled and the last one never ended).
TEST_F(GapFreeStreamTest, LongGapFreeSweepsAreReadFromTheStream) {
  State_StimBase.maxStimPoints = 200000;
  StimulationRecord& s = GapFreeSequence(0, {{0.6}, {0.6}}, 2);
  s.sampleInterval = 2e-3;
  s.sweepInterval = 0.0;
  pool_->AsSegment(1, 1, 2).voltage = 0.05;
  double longest = 0.0;
  bool longSweep = true, continuous = true;
  WillBeContinuous_Continuous(seq_, 1, longest, longSweep, continuous);
  EXPECT_GE(longest, 1.0);
  EXPECT_FALSE(longSweep);
  char label[32] = "";
  ASSERT_TRUE(StartSeries_StimRun(seq_, StrVar(label), false));
  bool ended = false;
  for (int64_t poll = 0; poll < 2000 && !ended; ++poll) {
    virtualNow += 0.01;
    AdvanceClock_EmuClock(10'000'000);
    // The series sets the outputs back to their holding through the
    // interface within the poll that takes its last sample: for the last
    // sweep the emulated clock also moves with the driver's calls.
    if (AcquiredSamples_GapFree() >= 600) SetMode_EmuClock(EmuClockMode::Stepped, 20000);
    ended = !PollSeries_StimRun(false);
  }
  Settings_Setup.TempPath[0] = '\0';
  ASSERT_TRUE(ended) << NotebookText();
  EXPECT_FALSE(acqtest::NotebookHas("GapFree - The interface stopped delivering samples")) << NotebookText();
  TreeNode series = LastSeries();
  ASSERT_NE(series, nullptr);
  ASSERT_EQ(Entries_Tree(series), 2);
  ExpectLoopedBack(series, 600);
}

// Without an interface a gap-free sequence still runs as one stream, on the
// clock: every input records what the output of its list position put out,
// sample for sample, and the stream ends with the channel's continuous last
// segment.
TEST_F(ContinuousTest, GapFreeWithoutAnInterfaceRunsAsOneStreamOnTheClock) {
  State_StimBase.maxStimPoints = 700;
  InstallSimulatedSource_Continuous(nullptr);
  StimulationRecord& s = GapFreeSequence(2, {{0.01}, {0.01}, {0.03}}, 1);
  s.leakDelay = 0.005;
  s.noContinuousRedraw = true;
  StimChannelRecord& c = *AsChannel_Stim(pool_->Channel(1, 1));
  c.leakOn = true;
  c.leakSize = 0.25;
  pool_->AsSegment(1, 1, 2).voltage = 0.05;
  pool_->AsSegment(1, 1, 3).segClass = static_cast<uint8_t>(SegmentClass::Continuous);
  const int32_t afterStim = AfterStimPoints_StimGen;
  bool streamed = false;
  ASSERT_TRUE(RunSeries(0.002, [&](int64_t) { streamed = streamed || IsAcquiring_GapFree(); }));
  Settings_Setup.TempPath[0] = '\0';
  const std::vector<AqBlock> table = Table_GapFree();
  Shutdown_GapFree();
  EXPECT_TRUE(streamed);
  EXPECT_EQ(AfterStimPoints_StimGen, afterStim);
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table.back().BlockWait, 300 + afterStim + DacExcessSamples_GapFree) << "the continuous last segment";
  TreeNode series = LastSeries();
  ASSERT_EQ(Entries_Tree(series), 1);
  const std::vector<float> got = Values(Get_Tree(Get_Tree(series, 1), 1));
  const Slot_StimGen& out = SlotTable_StimGen[0];
  ASSERT_GE(got.size(), 200u);
  for (size_t k = 0; k < got.size(); ++k) ASSERT_NEAR(got[k], out.main[k] / 3200.0, 1e-6) << k;
  EXPECT_NEAR(got[150], 0.05, 1e-6);
}

// Gap-free series on the test's clock without an interface: two sweeps of
// 200 samples on DA 0, blocks of 700 samples, the block file in the test's
// folder. Every test starts and ends a run of its own.
class GapFreeRunTest : public ContinuousTest {
 protected:
  void SetUp() override {
    ContinuousTest::SetUp();
    Shutdown_GapFree();
    State_StimBase.maxStimPoints = 700;
    InstallSimulatedSource_Continuous(nullptr);
    StimulationRecord& s = GapFreeSequence(0, {{0.01}, {0.01}}, 2);
    s.noContinuousRedraw = true;
    pool_->AsSegment(1, 1, 2).voltage = 0.05;
    afterStim_ = AfterStimPoints_StimGen;
    heap_ = State_StimBase.dataBufferHeap;
  }
  void TearDown() override {
    State_StimBase.dataBufferHeap = heap_;
    InstallMemoryAlert_ContAlloc(nullptr);
    Shutdown_GapFree();
    Settings_Setup.TempPath[0] = '\0';
    ContinuousTest::TearDown();
  }

  // The samples of every sweep of a series.
  std::vector<std::vector<float>> Recorded(TreeNode series) {
    std::vector<std::vector<float>> sweeps;
    for (int32_t n = 1; n <= Entries_Tree(series); ++n) sweeps.push_back(Values(Get_Tree(Get_Tree(series, n), 1)));
    return sweeps;
  }

  // A gap-free series that cannot start: nothing of the series before it is
  // lost, no stream runs, the pulses carry their tail again, and the next
  // series runs.
  void ExpectRefusedAndRecovered(TreeNode before, const std::vector<std::vector<float>>& recorded) {
    const int32_t seriesBefore = Entries_Tree(group);
    char label[32] = "";
    EXPECT_FALSE(StartSeries_StimRun(seq_, StrVar(label), true));
    EXPECT_FALSE(IsAcquiring_GapFree());
    EXPECT_EQ(AfterStimPoints_StimGen, afterStim_);
    EXPECT_EQ(Entries_Tree(group), seriesBefore) << "the refused series left nothing behind";
    EXPECT_EQ(Recorded(before), recorded);
    State_StimBase.dataBufferHeap = heap_;
    ClearFaultPlan_FileSys();
    AsStimulation_Stim(seq_)->numberSweeps = 2;
    ASSERT_TRUE(RunSeries(0.002));
    EXPECT_EQ(Entries_Tree(group), seriesBefore + 1);
    EXPECT_EQ(Recorded(LastSeries()).size(), 2u);
    EXPECT_EQ(Recorded(before), recorded);
  }

  int32_t afterStim_ = 0;
  BufferHandle heap_ = nullptr;
};

// The switch file "GapFreeWrite.On" in the start folder: its number is the
// level of the debug lines the stream writes into the notebook.
struct DebugCase {
  const char* name;
  const char* level;  // nullptr: no switch file
  bool writes, inputReads, calls, values;
};

void PrintTo(const DebugCase& c, std::ostream* os) { *os << c.name; }

class GapFreeDebugTest : public GapFreeRunTest, public ::testing::WithParamInterface<DebugCase> {
 protected:
  void TearDown() override {
    SetDirectory_IOFiles(StrRef(std::filesystem::current_path().string() + "/"));
    GapFreeRunTest::TearDown();
  }
};

TEST_P(GapFreeDebugTest, TheSwitchFileAsksForTheLinesOfItsLevel) {
  const DebugCase& k = GetParam();
  const std::string folder = TestFolder() + "/";
  SetDirectory_IOFiles(StrRef(folder));
  if (k.level != nullptr) std::ofstream(folder + "GapFreeWrite.On") << k.level << "\n";
  ASSERT_TRUE(RunSeries(0.002)) << NotebookText();
  const std::vector<std::string>& lines = acqtest::Notebook();
  const auto count = [&](const std::string& start) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
  };
  const auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  // Two pulses of 200 samples, then 1 + 8 + 100 holding samples: 509
  // samples, a block of 700 in the file.
  EXPECT_EQ(count("   WriteDacBlock: channel = 0, offset = 0, bytes = 400, first:"), k.writes ? 1 : 0);
  EXPECT_EQ(count("   WriteHoldingToFile: channel = 0, offset = 800, bytes = 218,"), k.writes ? 1 : 0);
  EXPECT_EQ(has("   BuildStimulus: Dac-total = 509, file length = 1400, block size = 700"), k.writes);
  EXPECT_EQ(has("   BuildStimulus: sweep = 1, start = 0, samples = 200, wait = 0"), k.writes);
  EXPECT_EQ(has("   BuildStimulus: sweep = 2, start = 200, samples = 200, wait = 109"), k.writes);
  EXPECT_EQ(count("   LoadAdcBlock-1: at = 0, samples ="), k.inputReads ? 1 : 0);
  EXPECT_EQ(has("GapFree.SetupSeries        - idle"), k.calls);
  EXPECT_EQ(has("GapFree.BuildStimulus      - idle"), k.calls);
  EXPECT_EQ(count("GapFree.ReadSamples        - running") > 0, k.calls);
  EXPECT_EQ(has("   Next_Stimulus: prev. aqblock = -1"), k.values);
  EXPECT_EQ(count("   Available =") > 0, k.values);
  EXPECT_EQ(count("   Sweep: StartTime =") > 0, k.values);
  // The first of the zuzev's samples: the step of 50 mV comes after 100.
  const std::string first = "   WriteDacBlock: channel = 0, offset = 0, bytes = 400, first: 0 0 0 0 0, last: 160 160 160 160 160";
  EXPECT_EQ(has(first), k.writes);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, GapFreeDebugTest,
    ::testing::Values(DebugCase{"no_switch_file", nullptr, false, false, false, false},
                      DebugCase{"level_1", "1", true, true, false, false},
                      DebugCase{"level_2", "2", true, false, true, false},
                      DebugCase{"level_3", "3", true, true, true, true},
                      DebugCase{"below_1_is_3", "0", true, true, true, true}),
    [](const ::testing::TestParamInfo<DebugCase>& i) { return std::string(i.param.name); });

// Without memory for the transfer buffers the series is refused through the
// memory alert; what was recorded before stays, and the next series runs.
TEST_F(GapFreeRunTest, NoMemoryForTheTransferBuffersRefusesTheSeries) {
  AsStimulation_Stim(seq_)->gapFree = false;
  ASSERT_TRUE(RunSeries(0.002));
  TreeNode before = LastSeries();
  const std::vector<std::vector<float>> recorded = Recorded(before);
  ASSERT_EQ(recorded.size(), 2u);
  static std::string memory;
  memory.clear();
  InstallMemoryAlert_ContAlloc([](StrRef m) { memory = std::string(m.view()); });
  AsStimulation_Stim(seq_)->gapFree = true;
  State_StimBase.dataBufferHeap = nullptr;  // no memory to give
  ExpectRefusedAndRecovered(before, recorded);
  EXPECT_EQ(memory, "GapFree: transfer buffers could not be allocated.");
}

// A stream of more pulses than its table holds needs a larger table; without
// memory for it the series is refused with a notebook line.
TEST_F(GapFreeRunTest, NoMemoryForALargerTableRefusesTheSeries) {
  ASSERT_TRUE(RunSeries(0.002));
  TreeNode before = LastSeries();
  const std::vector<std::vector<float>> recorded = Recorded(before);
  ASSERT_EQ(recorded.size(), 2u);
  AsStimulation_Stim(seq_)->numberSweeps = 1025;
  State_StimBase.dataBufferHeap = nullptr;
  ExpectRefusedAndRecovered(before, recorded);
  EXPECT_TRUE(acqtest::NotebookHas("GapFree: descriptor buffer could not be allocated."));
}

// The block file cannot be given the length of whole blocks: the user is told
// with the file system's words, and the series is refused.
TEST_F(GapFreeRunTest, AFailedExtensionOfTheBlockFileRefusesTheSeries) {
  AsStimulation_Stim(seq_)->gapFree = false;
  ASSERT_TRUE(RunSeries(0.002));
  TreeNode before = LastSeries();
  const std::vector<std::vector<float>> recorded = Recorded(before);
  AsStimulation_Stim(seq_)->gapFree = true;
  FaultPlan_FileSys plan;
  plan.failLengthAt = 1;  // the stream's own writes never leave a gap
  SetFaultPlan_FileSys(plan);
  ExpectRefusedAndRecovered(before, recorded);
  EXPECT_TRUE(acqtest::AlertShown("Error extending temporary Adc-Data file: ")) << NotebookText();
}

// The outputs' holding moves while the stream runs (a carried last segment
// sets it after each zuzev): the later sweeps are still made from, and
// record, the holding the stream was built from.
TEST_F(GapFreeRunTest, LaterSweepsKeepTheHoldingTheStreamWasBuiltFrom) {
  InstallHoldingHooks_StimGen({nullptr, nullptr, IsAcquiring_GapFree});
  AsStimulation_Stim(seq_)->numberSweeps = 3;
  pool_->AsSegment(1, 1, 1).voltageSource = Holding_Source;
  IO_Digitizer.da[0].holding = -0.02;
  ASSERT_TRUE(RunSeries(0.002, [](int64_t) {
    if (IsAcquiring_GapFree()) IO_Digitizer.da[0].holding = 0.03;
  }));
  InstallHoldingHooks_StimGen({});
  TreeNode series = LastSeries();
  ASSERT_EQ(Entries_Tree(series), 3);
  for (int32_t n = 1; n <= 3; ++n) {
    EXPECT_DOUBLE_EQ(static_cast<const PulsedSweep*>(Get_Tree(series, n))->daHoldings[0], -0.02) << n;
  }
}

// Ten minutes of gap-free recording on all eight inputs and four outputs of
// the emulated JVT23 at its highest rate for them: a frame of eight sequence
// entries of at least 5 µs each, 40 µs. A shorter interval is not possible;
// the series would take 40 µs instead.
TEST_F(GapFreeStreamTest, TenMinutesGapFreeOnAllInputsLoseNoSample) {
  TenMinutesGapFree({8, 4, 40e-6}, [] { return Status_JvtEmu(0).underruns > 0; });
}

// One emulated KYV44 unit mounted in the test's folder, its unit-file
// transfers routed to the emulator and the driver's waits moving the
// emulated clock (and letting the driver's polling thread run).
const Kyv44FileTransfer kUnitTransfer = {ReadOrFile_Kyv44UnitEmu, WriteOrFile_Kyv44UnitEmu, SyncOrFile_Kyv44UnitEmu};
void UnitWait(double seconds) {
  AdvanceClock_EmuClock(static_cast<int64_t>(seconds * 1e9));
  std::this_thread::sleep_for(std::chrono::microseconds(300));
}
void PollWait(double) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

class Kyv44GapFreeTest : public ContinuousTest {
 protected:
  void SetUp() override {
    ContinuousTest::SetUp();
    const std::filesystem::path folder = std::filesystem::path(datPath).parent_path();
    const std::string volume = (folder / "VEXA KYV44 1").string();
    Reset_Kyv44UnitEmu();
    Kyv44UnitEmuSetup unit;
    unit.logic = 255;
    unit_ = Create_Kyv44UnitEmu(volume, unit);
    ASSERT_GE(unit_, 0);
    std::string escaped;
    for (char c : volume) escaped += c == ' ' ? std::string("\\040") : std::string(1, c);
    std::ofstream(folder / "mounts") << "/dev/root / ext4 rw 0 0\n/dev/sdb " << escaped << " vfat rw 0 0\n";
    SetMountTablePath_Kyv44((folder / "mounts").string());
    SetVolumePrefixes_Kyv44({(folder / "VEXA KYV44").string()});
    InstallTransfer_Kyv44File(&kUnitTransfer);
    InstallSystemDelay_Kyv44(UnitWait);
    InitModule_JVTBase();
    InitModule_JVT();
    SetMode_EmuClock(EmuClockMode::Stepped, 2000);
    ASSERT_TRUE(InitInterface_JVT(static_cast<int32_t>(InterfaceType::Kyv44))) << StrRef(ErrorText_JVTBase).view();
    // From now on only the series moves the clock: the driver's polling
    // thread waits in real time.
    SetMode_EmuClock(EmuClockMode::Virtual);
    InstallSystemDelay_Kyv44(PollWait);
    InstallClock_StimRun(EmulatedClock);
  }
  void TearDown() override {
    Shutdown_GapFree();
    SetMode_EmuClock(EmuClockMode::Stepped, 20000);
    Shutdown_JVT();
    InstallSystemDelay_Kyv44(nullptr);
    InstallTransfer_Kyv44File(nullptr);
    ResetDiscovery_Kyv44();
    Reset_Kyv44UnitEmu();
    ContinuousTest::TearDown();
  }
  int32_t unit_ = -1;
};

// Ten minutes of gap-free recording on all eight inputs of an emulated KYV44
// unit at its highest rate for eight inputs (20 µs: four slots of 5 µs),
// with sweeps of 500000 samples, far longer than the unit's ring: the
// stream keeps the ring filled without overrunning it.
TEST_F(Kyv44GapFreeTest, TenMinutesGapFreeOnAllInputsLoseNoSample) {
  const int32_t unit = unit_;
  TenMinutesGapFree({8, 4, 20e-6}, [unit] { return (State_Kyv44UnitEmu(unit).statusBits & 1) != 0; });
}

TEST_F(Kyv44GapFreeTest, AContinuousRecordingOnAllInputsKeepsEveryFrame) {
  ASSERT_TRUE(SetNumberedInputs_Kyv44UnitEmu(unit_, true));
  ExpectEveryFrameOfANumberedRecording(1.0);
  EXPECT_NEAR(AsStimulation_Stim(seq_)->sampleInterval, 20e-6, 1e-12) << "four slots of 5 us";
}

// Two seconds at 20 µs are 100000 samples per input, more than the FIFO the
// interface asked for: the inputs stream through it as they arrive, so the
// recording starts and keeps every frame.
TEST_F(Kyv44GapFreeTest, ARecordingLongerThanTheFifoKeepsEveryFrame) {
  int32_t fifo = 0, dacs = 0, adcs = 0, units = 0;
  ASSERT_EQ(GetInfo_Kyv44Interface(fifo, dacs, adcs, units), 0);
  ASSERT_LT(fifo, 100000);
  ASSERT_TRUE(SetNumberedInputs_Kyv44UnitEmu(unit_, true));
  ExpectEveryFrameOfANumberedRecording(2.0);
}

// The stimulus check lets a KYV44 sequence ask for the unit's shortest
// interval whatever its channels; the series set-up then takes the interval
// the unit runs its frames at (a slot of 5 µs for every two inputs or
// outputs), and the sweep is stored at that interval.
TEST_F(Kyv44GapFreeTest, TheSeriesTakesTheFrameIntervalOfItsChannels) {
  struct Case {
    int32_t inputs, outputs;
    double interval;
  };
  Sequence(0, {{0.01}, {0.01}});
  StimulationRecord& s = *AsStimulation_Stim(seq_);
  for (int32_t k = 1; k < 8; ++k) {
    pool_->AddChannel(seq_);
    pool_->AddSegment(pool_->Channel(1, k + 1), 0.0, 0.01);
    pool_->AddSegment(pool_->Channel(1, k + 1), 0.0, 0.01);
  }
  // The first `inputs` channels sample, the first `outputs` of them stimulate.
  const auto use = [this, &s](const Case& c) {
    s.sampleInterval = 5e-6;
    for (int32_t k = 0; k < 8; ++k) {
      StimChannelRecord& ch = *AsChannel_Stim(pool_->Channel(1, k + 1));
      ch.adcChannel = static_cast<int16_t>(k);
      ch.adcInputKind = static_cast<uint8_t>(k < c.inputs ? AdcInputKind::Analog : AdcInputKind::None);
      ch.storeTrace = true;
      ch.linkedChannel = k < c.outputs ? static_cast<int16_t>(k + 1) : 1;
      ch.stimOutputKind = static_cast<uint8_t>(k < c.outputs ? StimOutputKind::Analog : StimOutputKind::None);
      ch.dacChannel = static_cast<int16_t>(k < c.outputs ? k : 0);
    }
  };
  for (const Case& c : {Case{8, 4, 20e-6}, Case{4, 2, 10e-6}, Case{2, 1, 5e-6}}) {
    use(c);
    EXPECT_EQ(CorrectSampleInterval_CheckStim(seq_), c.interval == 5e-6) << c.inputs;
    EXPECT_NEAR(s.sampleInterval, c.interval, 1e-12) << c.inputs << " inputs";
  }
  use({8, 4, 20e-6});
  ASSERT_TRUE(RunSeries(0.005, [](int64_t) {}, false)) << NotebookText();
  EXPECT_NEAR(s.sampleInterval, 20e-6, 1e-12);
  TreeNode sweep = Get_Tree(LastSeries(), 1);
  ASSERT_EQ(Entries_Tree(sweep), 8);
  for (int32_t k = 1; k <= 8; ++k) {
    const PulsedTrace& t = P(Get_Tree(sweep, k));
    EXPECT_NEAR(t.xInterval, 20e-6, 1e-12) << k;
    EXPECT_EQ(t.dataPoints, 1000) << k << ": 20 ms at 20 µs";
  }
}

// At a sample interval beyond the unit's longest frame (50 ms) each sample
// takes several frames of the driver's ring: a stream longer than the ring
// holds of them starts with what fits and runs through.
TEST_F(Kyv44GapFreeTest, ALongIntervalStartsWithWhatTheRingHoldsOfItsFrames) {
  constexpr int32_t kPoints = 40000;
  State_StimBase.maxStimPoints = kPoints;
  State_StimBase.maxSamplePoints = kPoints;
  StimulationRecord& s = GapFreeSequence(0, {{10.0}, {kPoints * 0.1 - 10.0}}, 2);
  s.sampleInterval = 0.1;
  s.sweepInterval = 0.0;
  s.noContinuousRedraw = true;
  s.actualDacChannels = 1;
  pool_->AsSegment(1, 1, 2).voltage = 0.05;
  bool streamed = false;
  ASSERT_TRUE(RunSeries(1.0, [&](int64_t) { streamed = streamed || IsAcquiring_GapFree(); }, false)) << NotebookText();
  Settings_Setup.TempPath[0] = '\0';
  EXPECT_TRUE(streamed);
  EXPECT_EQ(NotebookText().find("error"), std::string::npos) << NotebookText();
  EXPECT_EQ(Overflows_JVT(), 0);
  EXPECT_GE(AcquiredSamples_GapFree(), 2 * kPoints) << "the stream took every sample";
  TreeNode series = LastSeries();
  ASSERT_EQ(Entries_Tree(series), 2) << NotebookText();
  for (int32_t n = 1; n <= 2; ++n) {
    const std::vector<float> got = Values(Get_Tree(Get_Tree(series, n), 1));
    ASSERT_EQ(static_cast<int32_t>(got.size()), kPoints);
    EXPECT_NEAR(got[kPoints / 2], 0.05, 2.0 / 3200.0) << "sweep " << n << ": its step came back";
  }
}

// A sweep of a gap-free stream is timed by its place in the stream, also
// when the polls fall behind and the stream is taken a block at a time.
TEST_F(ContinuousTest, GapFreeSweepTimesAreTheirPlaceInTheStream) {
  State_StimBase.maxStimPoints = 700;
  GapFreeSequence(0, {{0.02}, {0.02}}, 3).sweepInterval = 0.05;
  const double t0 = virtualNow;
  // Each poll finds 1000 new samples; the stream takes at most a block of 700.
  // On the first poll the stream paces the sweeps: sweep 3 starts two sweep
  // intervals after the stream, and waits for that when it comes early.
  bool paced = false;
  ASSERT_TRUE(RunSeries(0.1, [&](int64_t) {
    if (paced || !IsAcquiring_GapFree()) return;
    paced = true;
    AcquisitionDescriptor& d = AqDescr_StimRun;
    const int32_t sweepNumber = d.SweepNumber;
    double now = t0 + 0.09;
    d.SweepNumber = 1;
    EXPECT_FALSE(WaitBeforeSweep_GapFree(now)) << "the first sweep starts the stream";
    d.SweepNumber = 3;
    EXPECT_TRUE(WaitBeforeSweep_GapFree(now));
    EXPECT_NEAR(now, t0 + 0.1, 1e-9);
    now = t0 + 0.3;
    EXPECT_TRUE(WaitBeforeSweep_GapFree(now));
    EXPECT_NEAR(now, t0 + 0.3, 1e-9) << "a late sweep does not wait";
    d.SweepNumber = sweepNumber;
    double start = 0.0;
    EXPECT_TRUE(SweepStartTime_GapFree(start));
    EXPECT_NEAR(start, t0, 1e-9);
  }));
  EXPECT_TRUE(paced);
  Settings_Setup.TempPath[0] = '\0';
  Shutdown_GapFree();
  TreeNode series = LastSeries();
  ASSERT_EQ(Entries_Tree(series), 3);
  for (int32_t n = 1; n <= 3; ++n) {
    EXPECT_NEAR(static_cast<const PulsedSweep*>(Get_Tree(series, n))->time, t0 + (n - 1) * 0.05, 1e-9) << n;
  }
}

// A break in the middle of a gap-free series ends the stream and gives the
// pulses back the samples they carry after their templates.
TEST_F(ContinuousTest, ABreakEndsTheGapFreeStreamAndRestoresTheTemplateTail) {
  State_StimBase.maxStimPoints = 700;
  GapFreeSequence(0, {{0.01}, {0.01}}, 5).sweepInterval = 0.05;
  const int32_t afterStim = AfterStimPoints_StimGen;
  bool streamed = false;
  int32_t during = -1;
  ASSERT_TRUE(RunSeries(0.002, [&](int64_t poll) {
    if (IsAcquiring_GapFree()) {
      streamed = true;
      during = AfterStimPoints_StimGen;
    }
    if (poll == 40) State_StimBase.runStatus = RunStatus::Break;
  }));
  State_StimBase.runStatus = RunStatus::Run;
  Settings_Setup.TempPath[0] = '\0';
  Shutdown_GapFree();
  EXPECT_TRUE(streamed);
  EXPECT_EQ(during, 0) << "pulses carry nothing after their templates while the stream runs";
  EXPECT_FALSE(IsAcquiring_GapFree());
  EXPECT_EQ(AfterStimPoints_StimGen, afterStim);
  EXPECT_LT(Entries_Tree(LastSeries()), 5) << "the series was broken off";
}

// Leak pulses after the main pulse are zuzevs of the stream too: each sweep
// logic zuzev finds its own samples (the main pulse, with its leaks added back
// in memory when "SubtractLeak" is off, is the main template).
TEST_F(GapFreeStreamTest, LeakPulsesAreReadFromTheirPlaceInTheStream) {
  State_StimBase.maxStimPoints = 700;
  Settings_Setup.SubtractLeak = false;
  GapFreeSequence(2, {{0.01}, {0.01}}, 2).leakDelay = 0.005;
  StimChannelRecord& c = *AsChannel_Stim(pool_->Channel(1, 1));
  c.leakOn = true;
  c.leakSize = 0.25;
  c.leakHolding = -0.02;
  pool_->AsSegment(1, 1, 2).voltage = 0.05;
  ASSERT_TRUE(RunSeries(0.002, [](int64_t) {}, false));
  Settings_Setup.TempPath[0] = '\0';
  // Per sweep: main, 50 holding samples, two leak pulses of 200 samples.
  const std::vector<AqBlock>& table = Table_GapFree();
  ASSERT_EQ(table.size(), 6u);
  EXPECT_EQ(table[1].BlockStart, 250);
  EXPECT_EQ(table[3].BlockStart, 650);
  TreeNode series = LastSeries();
  ASSERT_EQ(Entries_Tree(series), 2);
  ExpectLoopedBack(series, 200);
}

}  // namespace

// --- the display filter ---

// A square wave of 100 samples per period, which a low-pass filter rounds.
int16_t Square(int64_t s) { return static_cast<int16_t>((s / 50) % 2 == 0 ? 1000 : -1000); }
void SquareSource(int32_t, int64_t first, int32_t count, int16_t* samples) {
  for (int32_t k = 0; k < count; ++k) samples[k] = Square(first + k);
}

std::vector<float> shownValues;
std::vector<int32_t> shownTimes;

// The square wave of a 10100-point sweep at 100 µs in volts, filtered
// whole at 500 Hz, its ends repeating the end points; point k is at k + n
// (`n` the filter's half-width).
std::vector<float> FilteredSquare(double factor, double offset, int32_t& n) {
  GaussFilterRecord record;
  double corner = 500.0 * 1e-4;
  n = SetGaussFilterParam_Filter(record, corner, 0.0, false);
  std::vector<float> in(10100 + 2 * static_cast<size_t>(std::max(n, 0))), out(in.size());
  for (size_t k = 0; k < in.size(); ++k) {
    const int64_t at = std::clamp<int64_t>(static_cast<int64_t>(k) - n, 0, 10099);
    in[k] = static_cast<float>(Square(at) * factor + offset);
  }
  if (!RealParam_Filter(record, in.data(), out.data(), static_cast<int32_t>(in.size()))) out.clear();
  return out;
}

// With a display bandwidth the trace is shown through the Gaussian filter of
// that corner: every point of the sweep is drawn, filtered with its
// neighbours on both sides, although the redraws see the sweep in chunks; the
// recording itself keeps the samples as they came.
TEST_F(ContinuousTest, TheDisplayShowsTheTraceThroughItsFilter) {
  ContinuousSequence(0.01, 1.0, 1);
  InstallSimulatedSource_Continuous(SquareSource);
  const double savedBandwidth = Settings_Setup.DigBandwidth[1];
  Settings_Setup.DigBandwidth[1] = 500.0;
  shownValues.assign(10100, NAN);
  shownTimes.assign(10100, 0);
  DisplayHooks_Continuous hooks{};
  hooks.drawTrace = [](TreeNode, TreeNode, TreeNode, const float* samples, int32_t points, int32_t first, double,
                       double) {
    for (int32_t k = 0; k < points; ++k) {
      const size_t at = static_cast<size_t>(first + k);
      if (at >= shownValues.size()) continue;
      shownValues[at] = samples[k];
      ++shownTimes[at];
    }
  };
  InstallDisplayHooks_Continuous(hooks);
  ASSERT_TRUE(RunSeries(0.05));
  InstallDisplayHooks_Continuous({});
  Settings_Setup.DigBandwidth[1] = savedBandwidth;
  const PulsedTrace& t = P(Get_Tree(Get_Tree(LastSeries(), 1), 1));
  ASSERT_EQ(t.dataPoints, 10100);
  double factor = 1.0, offset = 0.0;
  FixupAdcFactor_Ymp5n(&t, 0, false, factor, offset);
  int32_t n = 0;
  const std::vector<float> out = FilteredSquare(factor, offset, n);
  ASSERT_GT(n, 2);
  ASSERT_FALSE(out.empty());
  int32_t rounded = 0;
  for (int32_t k = 0; k < 10100; ++k) {
    ASSERT_GE(shownTimes[static_cast<size_t>(k)], 1) << "point " << k << " is shown";
    // A full page ends with what was recorded when it filled.
    if ((k % 4000) >= 4000 - n) continue;
    EXPECT_NEAR(shownValues[static_cast<size_t>(k)], out[static_cast<size_t>(k + n)], 1e-3 * 1000 * factor) << k;
    if (std::fabs(shownValues[static_cast<size_t>(k)] - (Square(k) * factor + offset)) > 50 * factor) ++rounded;
  }
  EXPECT_GT(rounded, 400) << "the edges of the square wave are rounded";
  const std::vector<int16_t> stored = FileInt16(t);
  ASSERT_EQ(stored.size(), 10100u);
  for (int32_t k = 0; k < 10100; ++k) ASSERT_EQ(stored[static_cast<size_t>(k)], Square(k)) << "stored as recorded";
}

std::vector<float> lastPageValues;
int32_t lastPageFirst = -1;

// The display keeps the sweep's last page as the recording showed it:
// through the trace's filter, not as the samples came, its first points
// filtered with the end of the page before.
TEST_F(ContinuousTest, TheLastPageHandedToTheDisplayIsFiltered) {
  ContinuousSequence(0.01, 1.0, 1);
  InstallSimulatedSource_Continuous(SquareSource);
  const double savedBandwidth = Settings_Setup.DigBandwidth[1];
  Settings_Setup.DigBandwidth[1] = 500.0;
  lastPageValues.clear();
  lastPageFirst = -1;
  DisplayHooks_Continuous hooks{};
  hooks.lastPage = [](TreeNode, const float* samples, int32_t points, int32_t first) {
    lastPageValues.assign(samples, samples + points);
    lastPageFirst = first;
  };
  const bool ran = RunSeriesDisplayed(hooks);
  Settings_Setup.DigBandwidth[1] = savedBandwidth;
  ASSERT_TRUE(ran);
  const PulsedTrace& t = P(Get_Tree(Get_Tree(LastSeries(), 1), 1));
  double factor = 1.0, offset = 0.0;
  FixupAdcFactor_Ymp5n(&t, 0, false, factor, offset);
  // Pages of 4000 points: the third holds the sweep's last 2100.
  ASSERT_EQ(lastPageFirst, 8000);
  ASSERT_EQ(lastPageValues.size(), 2100u);
  int32_t n = 0;
  const std::vector<float> out = FilteredSquare(factor, offset, n);
  ASSERT_GT(n, 2);
  ASSERT_FALSE(out.empty());
  int32_t rounded = 0;
  for (int32_t k = 0; k < 2100; ++k) {
    const float got = lastPageValues[static_cast<size_t>(k)];
    EXPECT_NEAR(got, out[static_cast<size_t>(8000 + k + n)], 1e-3 * 1000 * factor) << k;
    if (std::fabs(got - (Square(8000 + k) * factor + offset)) > 50 * factor) ++rounded;
  }
  EXPECT_GT(rounded, 100) << "the edges of the square wave are rounded";
}

int32_t filterItemShown = 0;

// A display bandwidth below what 249 coefficients per side give is raised to
// the lowest corner, with a beep, a notebook line and the Oscilloscope's
// filter item showing it; a bandwidth of 0 shows the trace as recorded.
TEST_F(ContinuousTest, ATooLowDisplayBandwidthIsRaisedToTheLowestCorner) {
  ContinuousSequence(0.01, 0.5, 1);
  const double savedBandwidth = Settings_Setup.DigBandwidth[1];
  auto lines = [] {
    int32_t count = 0;
    for (const std::string& l : acqtest::Notebook()) count += l.find("Filter: lowest corner frequency") != std::string::npos;
    return count;
  };
  // A series with the filter off gives the beeps a recording gives anyway
  // (the first also beeps as it widens the page to the minimum).
  Settings_Setup.DigBandwidth[1] = 0.0;
  ASSERT_TRUE(RunSeries(0.05));
  int32_t beeps = BeepCount_SysCalls();
  ASSERT_TRUE(RunSeries(0.05));
  const int32_t ordinary = BeepCount_SysCalls() - beeps;
  EXPECT_EQ(lines(), 0);
  Settings_Setup.DigBandwidth[1] = 10.0;
  beeps = BeepCount_SysCalls();
  filterItemShown = 0;
  DisplayHooks_Continuous hooks{};
  hooks.filterRaised = [](TreeNode) { ++filterItemShown; };
  InstallDisplayHooks_Continuous(hooks);
  ASSERT_TRUE(RunSeries(0.05));
  InstallDisplayHooks_Continuous({});
  EXPECT_EQ(filterItemShown, 1) << "the filter item shows the raised bandwidth";
  const double raised = Settings_Setup.DigBandwidth[1];
  EXPECT_NEAR(raised, 0.004216 / 1e-4, 1e-6) << "the lowest corner at 10 kHz";
  EXPECT_EQ(BeepCount_SysCalls() - beeps, ordinary + 1);
  EXPECT_TRUE(acqtest::NotebookHas("Filter: lowest corner frequency =  4.21600E+01 Hz"));
  // The raised bandwidth is what the filter gives: no second complaint.
  beeps = BeepCount_SysCalls();
  ASSERT_TRUE(RunSeries(0.05));
  Settings_Setup.DigBandwidth[1] = savedBandwidth;
  EXPECT_EQ(BeepCount_SysCalls() - beeps, ordinary);
  EXPECT_EQ(lines(), 1);
}

// --- centring and Y scaling on command ---

struct Commanded {
  double value, low, high;
  int64_t done;
  int32_t page, pagePoints;
};
std::vector<Commanded> commanded;

// The expected mean, minimum and maximum of the points trace 0 shows: on a
// later page the page width of points that ends with the last one recorded.
void ShownStatistics(const PulsedTrace& t, const Commanded& c, double& mean, double& low, double& high) {
  double factor = 1.0, offset = 0.0;
  FixupAdcFactor_Ymp5n(&t, 0, false, factor, offset);
  const int64_t first = c.page == 1 ? 0 : c.done - c.pagePoints;
  double sum = 0.0;
  low = HUGE_VAL;
  high = -HUGE_VAL;
  for (int64_t k = first; k < c.done; ++k) {
    const double v = Numbered(0, k) * factor + offset;
    sum += v;
    low = std::min(low, v);
    high = std::max(high, v);
  }
  mean = sum / static_cast<double>(c.done - first);
}

// The Oscilloscope's centring and Y scaling while a sweep is recorded work
// on the points the page shows and draw the page again; before the series
// they are left to the Oscilloscope.
TEST_F(ContinuousTest, CentringAndScalingOnCommandUseThePointsShown) {
  ContinuousSequence(0.01, 1.0, 1);
  EXPECT_FALSE(AutoCenter_Continuous(true, 0));
  EXPECT_FALSE(AutoYScaleSweep_Continuous(1));
  commanded.clear();
  drawn.clear();
  erases = 0;
  DisplayHooks_Continuous hooks{};
  hooks.erase = [] { ++erases; };
  hooks.center = [](TreeNode, double value) {
    const ContinuousRun& r = Run_Continuous;
    commanded.push_back({value, 0, 0, r.PointsDone[0], r.Page, r.TracePagePoints[0]});
  };
  hooks.yLimits = [](TreeNode, double low, double high) {
    const ContinuousRun& r = Run_Continuous;
    commanded.push_back({NAN, low, high, r.PointsDone[0], r.Page, r.TracePagePoints[0]});
  };
  hooks.drawTrace = [](TreeNode, TreeNode, TreeNode, const float*, int32_t points, int32_t first, double xStart,
                       double xEnd) { drawn.push_back({Run_Continuous.Page, first, points, xStart, xEnd, true}); };
  InstallDisplayHooks_Continuous(hooks);
  int32_t erasedBefore = 0;
  size_t drawsBefore = 0;
  bool answered = true;
  ASSERT_TRUE(RunSeries(0.05, [&](int64_t poll) {
    if (poll == 12) {
      erasedBefore = erases;
      drawsBefore = drawn.size();
      answered = answered && AutoCenter_Continuous(true, 0);
    }
    if (poll == 14) {
      answered = answered && AutoYScaleSweep_Continuous(1);
      // No trace of trace count 2: nothing is scaled, yet the command was the recording's.
      answered = answered && AutoYScaleSweep_Continuous(2);
      answered = answered && AutoCenter_Continuous(false, 2);
    }
  }));
  InstallDisplayHooks_Continuous({});
  EXPECT_TRUE(answered);
  const PulsedTrace& t = P(Get_Tree(Get_Tree(LastSeries(), 1), 1));
  ASSERT_EQ(commanded.size(), 2u);
  double mean = 0, low = 0, high = 0;
  ShownStatistics(t, commanded[0], mean, low, high);
  EXPECT_EQ(commanded[0].page, 2) << "on the second page the last page width of points counts";
  EXPECT_NEAR(commanded[0].value, mean, 1e-6);
  ShownStatistics(t, commanded[1], mean, low, high);
  EXPECT_NEAR(commanded[1].low, low, 1e-6);
  EXPECT_NEAR(commanded[1].high, high, 1e-6);
  EXPECT_GE(erases, erasedBefore + 2) << "each command draws the page again";
  // The next redraw after the centring starts its page again.
  ASSERT_GT(drawn.size(), drawsBefore);
  EXPECT_EQ(drawn[drawsBefore].first, (drawn[drawsBefore].page - 1) * 4000);
}

// --- dimmed overlaid pages ---

struct OverlayCase {
  bool pages, sweeps;
  std::vector<std::pair<int32_t, int32_t>> dimmed;  // first point, points
  int32_t erases;
};

class OverlayTest : public ContinuousTest, public ::testing::WithParamInterface<OverlayCase> {};

std::vector<std::pair<int32_t, int32_t>> dimmedPages;
bool dimmedNumbered = true;

// With overlaid pages a full page is drawn again whole in its dimmed colour
// as the next one starts on it, instead of an erase; with overlaid sweeps the
// sweep's last page too, as the next sweep goes over it.
TEST_P(OverlayTest, FullPagesGoBehindTheNextDimmed) {
  const OverlayCase& c = GetParam();
  ContinuousSequence(0.01, 1.0, 1);
  const bool savedPages = Settings_Setup.OverlayPages, savedSweeps = Settings_Setup.OverlaySweeps;
  const bool savedAll = Settings_Setup.OverlayAll;
  Settings_Setup.OverlayPages = c.pages;
  Settings_Setup.OverlaySweeps = c.sweeps;
  Settings_Setup.OverlayAll = false;
  dimmedPages.clear();
  dimmedNumbered = true;
  erases = 0;
  DisplayHooks_Continuous hooks{};
  hooks.erase = [] { ++erases; };
  hooks.dimPage = [](TreeNode, TreeNode, TreeNode trace, const float* samples, int32_t points, int32_t first,
                     double xStart, double xEnd) {
    double factor = 1.0, offset = 0.0;
    FixupAdcFactor_Ymp5n(static_cast<const PulsedTrace*>(trace), 0, false, factor, offset);
    for (int32_t k = 0; k < points; ++k) {
      dimmedNumbered = dimmedNumbered && std::fabs(samples[k] - (Numbered(0, first + k) * factor + offset)) < 1e-3;
    }
    dimmedNumbered = dimmedNumbered && std::fabs(xStart - first * 1e-4) < 1e-9 && std::fabs(xEnd - xStart - 0.4) < 1e-9;
    dimmedPages.emplace_back(first, points);
  };
  const bool ran = RunSeriesDisplayed(hooks);
  Settings_Setup.OverlayPages = savedPages;
  Settings_Setup.OverlaySweeps = savedSweeps;
  Settings_Setup.OverlayAll = savedAll;
  ASSERT_TRUE(ran);
  EXPECT_EQ(dimmedPages, c.dimmed);
  EXPECT_TRUE(dimmedNumbered) << "each page whole, with its own samples and window";
  EXPECT_EQ(erases, c.erases);
}

INSTANTIATE_TEST_SUITE_P(
    Overlays, OverlayTest,
    ::testing::Values(OverlayCase{false, false, {}, 3},
                      OverlayCase{true, false, {{0, 4000}, {4000, 4000}}, 1},
                      OverlayCase{false, true, {{0, 4000}, {4000, 4000}, {8000, 2100}}, 0}));
