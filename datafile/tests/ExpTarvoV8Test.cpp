/*
 * Tests the export of the open data set to version-8 files. Build creates a current stimulus tree,
 * a pulsed tree and host-order int16 samples in Source.dat, and installs them in
 * State_StimBase.handle. DoExport_ExpTarvoV8 then writes .dat, .pul and .pgf under the base name
 * in FileName_ExpTarvoV8. Results are checked in three ways: by converting them back with
 * PulAndPgf_Convert8to9, by the lines the v8_reader.py script prints, and by the error texts
 * caught through the installed errorMessage hook. Build must run before the export; TearDown
 * releases the handle's trees and file.
 */
#include "datafile/Convert8to9.h"
#include "datafile/ExpTarvoV8.h"
#include "datafile/PulsedV8.h"
#include "datafile/StimDecodeV8.h"
#include "datafile/StimTreeMin.h"
#include "datafile/StimV8.h"
#include "datafile/tests/V8TestSupport.h"
#include "base/Strings.h"
#include "settings/Setup.h"
#include "tree/Pulsed.h"
#include "tree/PulsedFile.h"
#include "tree/RunState.h"
#include "tree/TreeTools.h"

#include <bit>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace StimMin;

namespace {

// One planned segment. Unset fields give no increments, "Increase" modes, a constant voltage
// source and no scan rate.
struct SegPlan {
  SegmentClass cls;
  SegmentStoreKind store;
  double voltage, duration;
  double voltageIncrement = 0.0;
  IncrementMode voltageMode = IncrementMode::Increase;
  double durationIncrement = 0.0;
  IncrementMode durationMode = IncrementMode::Increase;
  SegmentValueSource source = SegmentValueSource::Constant;
  double scanRate = 0.0;
};

// The default data set: one series of 3 sweeps with 240 points per trace, a second trace and a
// leak trace, int16 samples, and data starting 1 ms into segment 2.
struct SetPlan {
  int32_t series = 1;
  int32_t sweeps = 3;
  int32_t points = 240;
  bool leak = true;
  bool second = true;
  uint8_t format = 0;
  int32_t dataStartSegment = 2;
  double dataStartTime = 0.001;
  bool scanRates = false;
  // Four segments: a holding segment, a step with a 0.01 V voltage increment, a ramp, and a
  // not-stored segment with a 0.002 s duration increment.
  std::vector<SegPlan> segments = {
      {SegmentClass::Constant, SegmentStoreKind::Stored, 0.0, 0.01, 0.0, IncrementMode::Increase, 0.0,
       IncrementMode::Increase, SegmentValueSource::Holding},
      {SegmentClass::Constant, SegmentStoreKind::Stored, -0.02, 0.02, 0.01},
      {SegmentClass::Ramp, SegmentStoreKind::Stored, 0.03, 0.005},
      {SegmentClass::Constant, SegmentStoreKind::NotStored, 0.0, 0.005, 0.0, IncrementMode::Increase, 0.002},
  };
};

// Encodes the position in the sample value, so a sample read back shows where it came from. For
// example, series 1, sweep 2, trace 3, index 5 gives 10000 + 2000 + 900 + 5 = 12905. The largest
// value used here (2, 3, 3, 239) is 24139.
int16_t Value(int32_t series, int32_t sweep, int32_t trace, int32_t i) {
  return static_cast<int16_t>(series * 10000 + sweep * 1000 + trace * 300 + i);
}

// Keeps the trees converted back from the export and the error texts reported during it.
class ExpTarvoV8Test : public V8Test {
 protected:
  Tree back = nullptr, backPulsed = nullptr;
  TreeNode backRoot = nullptr, backPulsedRoot = nullptr;
  std::vector<std::string> errors;

  void SetUp() override {
    V8Test::SetUp();
    // A captureless lambda can't reach `errors`, so a static pointer carries it. It is repointed
    // to the current fixture on every SetUp.
    static std::vector<std::string>* sink = nullptr;
    sink = &errors;
    Hooks_ExpTarvoV8 hooks{};
    hooks.errorMessage = [](StrRef text, bool, bool) { sink->emplace_back(text.view()); };
    InstallHooks_ExpTarvoV8(hooks);
  }
  // Resets the whole handle, so the loop tests that call TearDown and SetUp between cases start
  // from an empty open set.
  void TearDown() override {
    TreeHandle& h = State_StimBase.handle;
    Close_IOBytes(h.dataFile);
    Shutdown_Tree(h.pulsedTree);
    Shutdown_Tree(h.stimTree);
    h.pulsedRoot = h.stimRoot = h.group = h.series = h.sweep = nullptr;
    h.dataFileName[0] = '\0';
    h.targetLevel = 0;
    Shutdown_Tree(back);
    Shutdown_Tree(backPulsed);
    V8Test::TearDown();
  }

  // The open data file: one group, its series each with their own
  // stimulation, and the int16 samples in Source.dat in host order.
  void Build(const SetPlan& plan) {
    // The stimulus tree gets one stimulation per series, each with two channels of the planned
    // segments.
    TreeHandle& h = State_StimBase.handle;
    h.stimTree = Define_Tree("StimBuf.VX", Levels_Stim, RamSizes_Stim, FileSizes_StimFile, FileToRam_StimFile,
                             RamToFile_StimFile, RecordInit_StimFile);
    h.stimRoot = Create_Tree(h.stimTree, nullptr);
    FillDefaultRoot_PgfPool(h.stimRoot);
    h.pulsedTree = Define_Tree("PulsedBuf.VX", Levels_Pulsed, RamSizes_Pulsed, FileSizes_PulsedFile,
                               FileToRam_PulsedFile, RamToFile_PulsedFile, RecordInit_PulsedFile);
    h.pulsedRoot = Create_Tree(h.pulsedTree, nullptr);
    Assign_Strings(static_cast<PulsedRoot*>(h.pulsedRoot)->rootText, "exported root");
    TreeNode group = nullptr;
    // The pulsed side has a single group, and all series go under it.
    ASSERT_TRUE(AddGroup_TreeTools(h.pulsedTree, h.pulsedRoot, group, 3, 0));
    std::ofstream dat(Path("Source.dat"), std::ios::binary);
    int32_t offset = 0;
    for (int32_t r = 1; r <= plan.series; ++r) {
      TreeNode stim = Create_Tree(h.stimTree, h.stimRoot);
      StimulationRecord& s = AsStimulation(stim);
      FillDefaultStimulation_PgfPool(s, "Step");
      s.sampleInterval = 1.0e-4;
      s.sweepInterval = 2.0;
      s.numberSweeps = plan.sweeps;
      s.numberLeaks = 1;
      s.dataStartSegment = plan.dataStartSegment;
      s.dataStartTime = plan.dataStartTime;
      s.actualAdcChannels = plan.second ? 2 : 1;
      s.actualDacChannels = 1;
      s.useScanRates = plan.scanRates;
      // Channel 1 is the current channel with output kind 1 and a -0.07 V holding; channel 2 is
      // the voltage channel with kind 0 and no holding.
      for (int32_t c = 1; c <= 2; ++c) {
        TreeNode channel = Create_Tree(h.stimTree, stim);
        StimChannelRecord& ch = AsStimChannel(channel);
        FillDefaultChannel_PgfPool(ch);
        ch.adcChannel = static_cast<int16_t>(c - 1);
        Assign_Strings(ch.adcUnit, c == 1 ? "A" : "V");
        ch.stimOutputKind = c == 1 ? 1 : 0;
        ch.holding = c == 1 ? -0.07 : 0.0;
        ch.amplMode = 1;
        ch.leakSize = 0.25;
        ch.leakOn = true;
        for (const SegPlan& g : plan.segments) {
          StimSegmentRecord& seg = AsStimSegment(Create_Tree(h.stimTree, channel));
          FillDefaultStimSegment_PgfPool(seg, s.sampleInterval);
          seg.segClass = g.cls;
          seg.storeKind = g.store;
          seg.voltage = g.voltage;
          seg.duration = g.duration;
          seg.voltageIncrement = g.voltageIncrement;
          seg.voltageIncMode = g.voltageMode;
          seg.durationIncrement = g.durationIncrement;
          seg.durationIncMode = g.durationMode;
          seg.voltageSource = g.source;
          seg.scanRate = g.scanRate;
        }
      }
      TreeNode series = nullptr;
      ASSERT_TRUE(AddSeries_TreeTools(h.pulsedTree, group, series, 0));
      PulsedSeries& se = *static_cast<PulsedSeries*>(series);
      Assign_Strings(se.comment, "series comment");
      se.time = 50.0 * r;
      for (int32_t w = 1; w <= plan.sweeps; ++w) {
        TreeNode sweep = nullptr;
        ASSERT_TRUE(AddSweep_TreeTools(h.pulsedTree, series, sweep, w));
        PulsedSweep& sw = *static_cast<PulsedSweep*>(sweep);
        // Sweep w of series r uses stimulation r.
        sw.stimIndex = r;
        sw.time = 60.0 + w;
        sw.timer = 1.5 * w;
        sw.temperature = 21.0;
        // With the default plan this gives 3 traces: first, second and leak.
        const int32_t traces = 1 + (plan.second ? 1 : 0) + (plan.leak ? 1 : 0);
        for (int32_t k = 1; k <= traces; ++k) {
          TreeNode trace = nullptr;
          ASSERT_TRUE(AddTrace_TreeTools(h.pulsedTree, sweep, trace, k));
          PulsedTrace& t = *static_cast<PulsedTrace*>(trace);
          // The leak trace is always the last one. It records from AD channel 1 like the first
          // trace and takes its current factor and unit.
          const bool isLeak = plan.leak && k == traces;
          t.dataOffset = offset;
          t.dataPoints = plan.points;
          t.dataFormat = plan.format;
          // The samples are written in host order, so the little-endian bit is set exactly when
          // the host is little-endian.
          t.dataKind = std::endian::native == std::endian::little ? LittleEndian_DataKind : 0;
          t.xInterval = 1.0e-4;
          t.xStart = 0.011;
          t.recordingMode = 3;
          t.daChannel = 1;
          t.adChannel = isLeak ? 1 : k;
          t.dataFactor = k == 2 && !isLeak ? 1.0e-4 : 1.0e-12;
          t.bandwidth = 3000.0;
          t.cellPotential = 0.0;
          Assign_Strings(t.yUnit, k == 2 && !isLeak ? "V" : "A");
          if (isLeak) t.dataKind |= Leak_DataKind;
          // Only the first trace carries the leak counts, and then only when a leak trace exists.
          if (k == 1 && plan.leak) {
            t.leakTraces = 1;
            t.leakCount = traces;
          }
          // Offsets advance in bytes. With the default plan a trace takes 240 * 2 = 480 bytes and
          // a sweep 3 * 480 = 1440, which the reader test expects for sweep 2.
          const int32_t bytesPer = plan.format == 2 ? 4 : 2;
          for (int32_t i = 0; i < plan.points; ++i) {
            if (plan.format == 2) {
              // Format 2 stores the same coded values as 4-byte floats.
              const float f = Value(r, w, k, i);
              dat.write(reinterpret_cast<const char*>(&f), 4);
            } else {
              const int16_t v = Value(r, w, k, i);
              dat.write(reinterpret_cast<const char*>(&v), 2);
            }
          }
          offset += plan.points * bytesPer;
        }
      }
    }
    dat.close();
    Assign_Strings(h.dataFileName, StrRef(std::string_view(Path("Source.dat"))));
    // Opens the samples for reading, as the export takes them from h.dataFile.
    ASSERT_TRUE(Open_IOBytes(h.dataFileName, nullptr, kRead_FileOpenMode, h.dataFile));
    h.group = group;
    // The handle points at series 1, sweep 1 of the built group.
    h.series = Get_Tree(group, 1);
    h.sweep = Get_Tree(h.series, 1);
    h.targetLevel = 0;
    // A base name only: the export adds the .dat, .pul and .pgf extensions.
    Assign_Strings(FileName_ExpTarvoV8, StrRef(std::string_view(Path("Out"))));
  }

  // Reads the exported pair back into `back` and `backPulsed`, which TearDown frees.
  bool ConvertBack() {
    return PulAndPgf_Convert8to9(StrRef(std::string_view(Path("Out.pgf"))),
                                 StrRef(std::string_view(Path("Out.pul"))), back, backRoot, backPulsed,
                                 backPulsedRoot, false);
  }

  // Runs the v8_reader.py script on the exported base name and splits its output into lines.
  std::vector<std::string> Reader() {
    std::istringstream in(RunPython_V8Test("v8_reader.py", "'" + Path("Out") + "'"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Matches by substring, because the reported texts carry more than the part the tests check.
  bool SawError(const std::string& text) const {
    for (const std::string& e : errors) {
      if (e.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

// Exports two series, converts them back, and compares every sample step and the stimulus timing
// of every sweep with the source.
TEST_F(ExpTarvoV8Test, RoundTripKeepsSamplesAndStimulusTiming) {
  SetPlan plan;
  plan.series = 2;
  Build(plan);
  DoExport_ExpTarvoV8();
  ASSERT_TRUE(errors.empty()) << errors.front();
  ASSERT_TRUE(std::filesystem::exists(Path("Out.pul")));
  // 2 series * 3 sweeps * 3 traces * 240 points * 2 bytes = 8640 bytes.
  EXPECT_EQ(std::filesystem::file_size(Path("Out.dat")), 2u * 3 * 3 * 240 * 2);

  ASSERT_TRUE(ConvertBack());
  const TreeHandle& h = State_StimBase.handle;
  TreeNode group = Get_Tree(backPulsedRoot, 1);
  ASSERT_EQ(Entries_Tree(group), 2);
  for (int32_t r = 1; r <= 2; ++r) {
    TreeNode series = Get_Tree(group, r);
    ASSERT_EQ(Entries_Tree(series), 3);
    for (int32_t w = 1; w <= 3; ++w) {
      TreeNode sweep = Get_Tree(series, w);
      EXPECT_EQ(static_cast<PulsedSweep*>(sweep)->stimIndex, r);
      ASSERT_EQ(Entries_Tree(sweep), 3);
      // Converted order: first, second, leak; the source has first, second, leak as well.
      for (int32_t k = 1; k <= 3; ++k) {
        SCOPED_TRACE(std::to_string(r) + "/" + std::to_string(w) + "/" + std::to_string(k));
        const PulsedTrace& t = *static_cast<PulsedTrace*>(Get_Tree(sweep, k));
        const PulsedTrace& source =
            *static_cast<PulsedTrace*>(Get_Tree(Get_Tree(Get_Tree(h.group, r), w), k));
        EXPECT_DOUBLE_EQ(t.dataFactor, source.dataFactor);
        EXPECT_DOUBLE_EQ(t.xInterval, source.xInterval);
        EXPECT_NEAR(t.xStart, source.xStart, 1e-12);
        EXPECT_EQ((t.dataKind & Leak_DataKind) != 0, (source.dataKind & Leak_DataKind) != 0);
        const std::vector<double> got = ReadSamples_V8Test(Path("Out.dat"), t, 240);
        ASSERT_EQ(got.size(), 240u);
        // Every seventh sample is compared against its coded value, which shows that offsets and
        // trace order survived the round trip.
        for (int32_t i = 0; i < 240; i += 7) EXPECT_EQ(got[static_cast<std::size_t>(i)], Value(r, w, k, i));
      }
    }
  }
  // Two series of two stimulations stay two; the timing of every sweep agrees.
  ASSERT_EQ(Entries_Tree(backRoot), 2);
  for (int32_t r = 1; r <= 2; ++r) {
    TreeNode before = Get_Tree(h.stimRoot, r);
    TreeNode after = Get_Tree(backRoot, r);
    const StimulationRecord& a = AsStimulation(before);
    const StimulationRecord& b = AsStimulation(after);
    EXPECT_DOUBLE_EQ(b.sampleInterval, a.sampleInterval);
    EXPECT_DOUBLE_EQ(b.sweepInterval, a.sweepInterval);
    EXPECT_EQ(b.numberSweeps, a.numberSweeps);
    EXPECT_EQ(b.numberLeaks, a.numberLeaks);
    EXPECT_EQ(b.dataStartSegment, a.dataStartSegment);
    EXPECT_DOUBLE_EQ(b.dataStartTime, a.dataStartTime);
    TreeNode c1 = Get_Tree(before, 1);
    TreeNode d1 = Get_Tree(after, 1);
    EXPECT_DOUBLE_EQ(AsStimChannel(d1).holding, AsStimChannel(c1).holding);
    ASSERT_EQ(Entries_Tree(d1), Entries_Tree(c1));
    for (int32_t n = 1; n <= 3; ++n) {
      for (int32_t k = 1; k <= Entries_Tree(c1); ++k) {
        SCOPED_TRACE("sweep " + std::to_string(n) + " segment " + std::to_string(k));
        const StimSegmentRecord& x = AsStimSegment(Get_Tree(c1, k));
        const StimSegmentRecord& y = AsStimSegment(Get_Tree(d1, k));
        // The durations and incremented voltages are compared as the decoder computes them for
        // sweeps 1 to 3. Stored fields may differ as long as each sweep comes out the same.
        EXPECT_DOUBLE_EQ(SegmentDuration_StimDecode(n, after, d1, Get_Tree(d1, k)),
                         SegmentDuration_StimDecode(n, before, c1, Get_Tree(c1, k)));
        EXPECT_DOUBLE_EQ(IncrementedValue_StimDecode(n, b, y.voltage, y.voltageIncrement, y.voltageFactor,
                                                     y.voltageIncMode),
                         IncrementedValue_StimDecode(n, a, x.voltage, x.voltageIncrement, x.voltageFactor,
                                                     x.voltageIncMode));
        EXPECT_EQ(y.segClass, x.segClass);
        EXPECT_EQ(y.storeKind, x.storeKind);
        EXPECT_EQ(y.voltageSource, x.voltageSource);
      }
    }
    EXPECT_DOUBLE_EQ(PageWidth_StimDecode(after), PageWidth_StimDecode(before));
  }
}

// A ramp timed by its scan rate, the rate stepping from sweep to sweep, comes
// back with the same duration in every sweep.
TEST_F(ExpTarvoV8Test, RoundTripKeepsScanRateTiming) {
  SetPlan plan;
  plan.scanRates = true;
  // The ramp's duration is 0 and is set by its 0.5 V/s scan rate, which steps by 0.25 per sweep.
  // Segment 2's voltage increment of 0.01 V shrinks the ramp's span.
  plan.segments = {
      {SegmentClass::Constant, SegmentStoreKind::Stored, -0.08, 0.01},
      {SegmentClass::Constant, SegmentStoreKind::Stored, -0.02, 0.02, 0.01},
      {SegmentClass::Ramp, SegmentStoreKind::Stored, 0.03, 0.0, 0.0, IncrementMode::Increase, 0.25,
       IncrementMode::Increase, SegmentValueSource::Constant, 0.5},
  };
  Build(plan);
  DoExport_ExpTarvoV8();
  ASSERT_TRUE(errors.empty()) << errors.front();
  ASSERT_TRUE(ConvertBack());
  TreeNode before = Get_Tree(State_StimBase.handle.stimRoot, 1);
  TreeNode after = Get_Tree(backRoot, 1);
  ASSERT_TRUE(AsStimulation(after).useScanRates);
  TreeNode c1 = Get_Tree(before, 1);
  TreeNode d1 = Get_Tree(after, 1);
  ASSERT_EQ(Entries_Tree(d1), 3);
  for (int32_t n = 1; n <= plan.sweeps; ++n) {
    SCOPED_TRACE("sweep " + std::to_string(n));
    // 0.05 V, then 0.04 V and 0.03 V of ramp at 0.5, 0.75 and 1.0 V/s.
    const double expected = (0.05 - 0.01 * (n - 1)) / (0.5 + 0.25 * (n - 1));
    EXPECT_NEAR(SegmentDuration_StimDecode(n, before, c1, Get_Tree(c1, 3)), expected, 1e-12);
    EXPECT_NEAR(SegmentDuration_StimDecode(n, after, d1, Get_Tree(d1, 3)), expected, 1e-12);
  }
}

// Compares the reader's lines for a two-sweep set exactly: one stimulation line, one line per
// segment, one series line and one line per sweep. The second sweep's offset is 1440, after three
// traces of 480 bytes.
TEST_F(ExpTarvoV8Test, AnIndependentReaderSeesTheWrittenLayout) {
  SetPlan plan;
  plan.sweeps = 2;
  Build(plan);
  DoExport_ExpTarvoV8();
  ASSERT_TRUE(errors.empty()) << errors.front();
  const std::string little = std::endian::native == std::endian::little ? "89" : "73";  // flags 0,3,6 (+4)
  const std::vector<std::string> expected = {
      "stim Step 0.0001 2 1 2 0.001 14 2 1 0 0",
      "seg 0 1 0.0 0.01 0.0 0.0",
      "seg 0 0 -0.02 0.02 0.01 0.0",
      "seg 1 0 0.03 0.005 0.0 0.0",
      "seg 2 0 0.0 0.005 0.0 0.002",
      "series 3 -0.07 A V",
      "sweep 1 1 0 240 1 1 " + little,
      "sweep 1 2 1440 240 1 1 " + little,
  };
  EXPECT_EQ(Reader(), expected);
}

TEST_F(ExpTarvoV8Test, WithoutSecondTraceAndTriggerOneTraceIsWritten) {
  SetPlan plan;
  plan.sweeps = 1;
  plan.dataStartSegment = 0;
  plan.dataStartTime = 0.0;
  Build(plan);
  // Turning off the second trace in the settings leaves the first and the leak trace. With data
  // start segment 0, the stimulation has no trigger.
  Settings_Setup.ExpTrace2 = 0;
  DoExport_ExpTarvoV8();
  ASSERT_TRUE(errors.empty()) << errors.front();
  const std::vector<std::string> lines = Reader();
  ASSERT_GE(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("stim Step 0.0001 1 0 ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(" 1 1 0 0"), std::string::npos) << lines[0];  // one AD channel recorded
  // The missing second trace's unit shows as "-".
  EXPECT_EQ(lines[lines.size() - 2], "series 3 -0.07 A -");
  // 2 traces * 240 points * 2 bytes for the single sweep.
  EXPECT_EQ(std::filesystem::file_size(Path("Out.dat")), 2u * 240 * 2);  // first and leak trace
}

// Both series use stimulation 1, yet two stimulations are written, and the two sweep lines differ
// in their first field.
TEST_F(ExpTarvoV8Test, SeriesSharingAStimulationGetOneEach) {
  SetPlan plan;
  plan.series = 2;
  plan.sweeps = 1;
  Build(plan);
  TreeNode second = Get_Tree(State_StimBase.handle.group, 2);
  static_cast<PulsedSweep*>(Get_Tree(second, 1))->stimIndex = 1;
  DoExport_ExpTarvoV8();
  ASSERT_TRUE(errors.empty()) << errors.front();
  int32_t stimulations = 0;
  std::vector<std::string> sweeps;
  for (const std::string& l : Reader()) {
    if (l.rfind("stim ", 0) == 0) ++stimulations;
    if (l.rfind("sweep ", 0) == 0) sweeps.push_back(l.substr(0, 9));
  }
  EXPECT_EQ(stimulations, 2);
  EXPECT_EQ(sweeps, (std::vector<std::string>{"sweep 1 1", "sweep 2 1"}));
}

// A second trace that does not match the first is dropped for the whole
// series: no sweep writes it, so the samples agree with the stimulation.
TEST_F(ExpTarvoV8Test, AMismatchedSecondTraceIsLeftOutOfEverySweep) {
  SetPlan plan;
  plan.sweeps = 2;
  Build(plan);
  for (int32_t w = 1; w <= 2; ++w) {
    // Doubles the second trace's X-interval in every sweep of series 1, so it no longer matches
    // the first trace.
    static_cast<PulsedTrace*>(Get_Tree(Get_Tree(State_StimBase.handle.series, w), 2))->xInterval = 2.0e-4;
  }
  DoExport_ExpTarvoV8();
  EXPECT_TRUE(SawError("TARVO v8.6 Export: the 2. trace differs in its X-interval"));
  // The mismatch is reported, but the export does not count it as a failure.
  EXPECT_FALSE(SawError("problems"));
  const std::vector<std::string> lines = Reader();
  ASSERT_GE(lines.size(), 2u);
  const std::string flags = std::endian::native == std::endian::little ? " 89" : " 73";
  EXPECT_EQ(lines[lines.size() - 2], "sweep 1 1 0 240 1 0" + flags);
  // Each sweep now holds two traces of 480 bytes, so sweep 2 starts at 960 and the file has 2
  // sweeps * 2 traces * 480 bytes.
  EXPECT_EQ(lines[lines.size() - 1], "sweep 1 2 960 240 1 0" + flags);
  EXPECT_EQ(std::filesystem::file_size(Path("Out.dat")), 2u * 2 * 240 * 2);
}

TEST_F(ExpTarvoV8Test, TheDefaultNameFollowsTheOpenDataFile) {
  SetPlan plan;
  plan.sweeps = 1;
  Build(plan);
  // With an empty base name, the output name is taken from Source.dat with "V8" appended.
  FileName_ExpTarvoV8[0] = '\0';
  DoExport_ExpTarvoV8();
  ASSERT_TRUE(errors.empty()) << errors.front();
  for (const char* name : {"SourceV8.dat", "SourceV8.pul", "SourceV8.pgf"}) {
    EXPECT_TRUE(std::filesystem::exists(Path(name))) << name;
  }
}

// A caller that names the file (a remote partner) is never shown the file
// dialog, and without leave to overwrite an existing set stays as it was.
int32_t dialogs = 0;
// Counts each call and declines.
bool CountDialog(StrVar, StrRef, StrRef) {
  ++dialogs;
  return false;
}

// ExportNamed_ExpTarvoV8 returns "" on success and the message otherwise. Without leave to
// overwrite, an existing Named set is refused and Named.pgf keeps its "kept" text. With leave it
// is rewritten, and an unopenable path returns the open error. No call reaches the file dialog
// hook.
TEST_F(ExpTarvoV8Test, ANamedExportAsksNothingAndKeepsAnExistingSet) {
  SetPlan plan;
  plan.sweeps = 1;
  Build(plan);
  Hooks_ExpTarvoV8 hooks{};
  hooks.selectFile = CountDialog;
  InstallHooks_ExpTarvoV8(hooks);
  dialogs = 0;
  EXPECT_EQ(ExportNamed_ExpTarvoV8(StrRef(std::string_view(Path("Named.dat"))), false), "");
  const auto size = std::filesystem::file_size(Path("Named.dat"));
  EXPECT_GT(size, 0u);
  for (const char* extension : {".pul", ".pgf"}) {
    EXPECT_TRUE(std::filesystem::exists(Path(std::string("Named") + extension))) << extension;
  }
  // Only the .pgf is overwritten by hand, so "kept" can show whether the second export touched the
  // set.
  std::ofstream(Path("Named.pgf"), std::ios::trunc) << "kept";
  EXPECT_EQ(ExportNamed_ExpTarvoV8(StrRef(std::string_view(Path("Named.dat"))), false),
            "TARVO v8.6 Export: file exists: Named.dat");
  std::ifstream kept(Path("Named.pgf"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()), "kept");
  EXPECT_EQ(ExportNamed_ExpTarvoV8(StrRef(std::string_view(Path("Named.dat"))), true), "");
  EXPECT_GT(std::filesystem::file_size(Path("Named.pgf")), 4u);
  const std::string failed = ExportNamed_ExpTarvoV8(StrRef(std::string_view(Path("missing/Out.dat"))), true);
  EXPECT_EQ(failed.rfind("TARVO v8.6 Export: Opening dat-file - ", 0), 0u) << failed;
  EXPECT_EQ(dialogs, 0);
}

TEST_F(ExpTarvoV8Test, AnOutputThatCannotBeOpenedIsReported) {
  SetPlan plan;
  plan.sweeps = 1;
  Build(plan);
  // The folder "missing" does not exist, so the .dat file can't be opened; the test checks that
  // the export does not create it.
  Assign_Strings(FileName_ExpTarvoV8, StrRef(std::string_view(Path("missing/Out"))));
  DoExport_ExpTarvoV8();
  EXPECT_TRUE(SawError("TARVO v8.6 Export: error opening file"));
  EXPECT_TRUE(SawError("TARVO v8.6 Export: Opening dat-file"));
  EXPECT_FALSE(std::filesystem::exists(Path("missing")));
}

// Format-2 traces are written in the sweep records but fail when their samples are copied. Both
// problem messages follow, and neither tree file is written.
TEST_F(ExpTarvoV8Test, Real32TracesPassTheSweepButFailTheSamples) {
  SetPlan plan;
  plan.format = 2;
  Build(plan);
  DoExport_ExpTarvoV8();
  EXPECT_TRUE(SawError("TARVO v8.6 Export: only int16 format can be converted"));
  EXPECT_TRUE(SawError("problems during export."));
  EXPECT_TRUE(SawError("problems generating dat-file."));
  EXPECT_FALSE(std::filesystem::exists(Path("Out.pul")));
  EXPECT_FALSE(std::filesystem::exists(Path("Out.pgf")));
}

// Sweeps 1 and 3 are marked. Sweep 3 lands at offset 1440, directly after sweep 1, because the
// skipped sweep 2 takes no room in the output.
TEST_F(ExpTarvoV8Test, MarkedOnlySkipsUnmarkedSweeps) {
  SetPlan plan;
  Build(plan);
  const TreeHandle& h = State_StimBase.handle;
  SetMark_Tree(Get_Tree(h.series, 1), true);
  SetMark_Tree(Get_Tree(h.series, 3), true);
  State_StimBase.markedOnly = true;
  DoExport_ExpTarvoV8();
  ASSERT_TRUE(errors.empty()) << errors.front();
  const std::vector<std::string> lines = Reader();
  const std::string flags = std::endian::native == std::endian::little ? " 89" : " 73";
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "sweep 1 1 0 240 1 1" + flags);
  EXPECT_EQ(lines[lines.size() - 1], "sweep 1 3 1440 240 1 1" + flags);
}

// Sets the voltage increment modes of segments 2 and 3, the only segments with voltage increments
// here. Segment 4's duration increment is cleared so it adds none. The stimulation line's last
// four characters hold the folded mode and the log flag. Equal modes fold without an alert.
// Alternate against Decrease gives mode 4, segment 2's, with an alert. The log mode gives 2 with
// the flag set, and Toggle gives 0 with an alert.
TEST_F(ExpTarvoV8Test, IncrementModesAreFoldedIntoOne) {
  struct Case {
    IncrementMode second, third;
    const char* line;  // expected highlighted line, or empty
    const char* stimTail;  // increment mode and log flag
  };
  const Case cases[] = {
      {IncrementMode::Decrease, IncrementMode::Decrease, "", " 1 0"},
      {IncrementMode::Alternate, IncrementMode::Decrease,
       "V8 format does not support different increment modes in ", " 4 0"},
      {IncrementMode::LogInterleavePlus, IncrementMode::LogInterleavePlus, "", " 2 1"},
      {IncrementMode::Toggle, IncrementMode::Toggle, "Unsupported increment mode: changed to \"Increase\". ", " 0 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stimTail);
    SetPlan plan;
    plan.sweeps = 1;
    plan.segments[1].voltageMode = c.second;
    plan.segments[2].voltageIncrement = 0.005;
    plan.segments[2].voltageMode = c.third;
    plan.segments[3].durationIncrement = 0.0;
    Build(plan);
    cap.alertLines.clear();
    DoExport_ExpTarvoV8();
    ASSERT_TRUE(errors.empty()) << errors.front();
    const std::vector<std::string> lines = Reader();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].substr(lines[0].size() - 4), c.stimTail) << lines[0];
    if (c.line[0] != '\0') {
      EXPECT_TRUE(cap.Saw(c.line));
    } else {
      EXPECT_TRUE(cap.alertLines.empty());
    }
    // Resets the handle and reinstalls the hooks before the next case builds its own set.
    TearDown();
    SetUp();
  }
}

TEST_F(ExpTarvoV8Test, ALongContinuousFirstSegmentIsSplit) {
  struct Case {
    double duration;
    std::vector<std::string> segments;
  };
  const Case cases[] = {
      {1.0, {"seg 0 0 0.0 1.0 0.0 0.0", "seg 0 0 -0.02 0.02 0.01 0.0"}},
      {2.0, {"seg 0 0 0.0 1.6 0.0 0.0", "seg 3 0 0.0 0.3999999999999999 0.0 0.0", "seg 0 0 -0.02 0.02 0.01 0.0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration);
    SetPlan plan;
    plan.sweeps = 1;
    plan.segments = {{SegmentClass::Continuous, SegmentStoreKind::Stored, 0.0, c.duration},
                     {SegmentClass::Constant, SegmentStoreKind::Stored, -0.02, 0.02, 0.01}};
    Build(plan);
    DoExport_ExpTarvoV8();
    ASSERT_TRUE(errors.empty()) << errors.front();
    const std::vector<std::string> lines = Reader();
    std::vector<std::string> segments;
    for (const std::string& l : lines) {
      if (l.rfind("seg ", 0) == 0) segments.push_back(l);
    }
    EXPECT_EQ(segments, c.segments);
    TearDown();
    SetUp();
  }
}

// Reads the whole file as bytes, so that contents can be compared before and after the export.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Choosing the open data set's own name as the output would write version-8
// samples over the samples being exported and version-8 trees over its own
// tree files: the output is refused and the data set stays as it was.
TEST_F(ExpTarvoV8Test, TheOpenDataSetIsNeverTheOutput) {
  SetPlan plan;
  Build(plan);
  std::ofstream(Path("Source.pul")) << "pulsed tree of the open set";
  const std::string samples = Bytes(Path("Source.dat"));
  // Names the open set's base through a "./" step. The refusal has to hold even when the path is
  // spelled differently from the open file's name.
  Assign_Strings(FileName_ExpTarvoV8, StrRef(std::string_view(Path("./Source"))));
  DoExport_ExpTarvoV8();
  EXPECT_TRUE(SawError("TARVO v8.6 Export: Opening dat-file"));
  EXPECT_EQ(Bytes(Path("Source.dat")), samples);
  EXPECT_EQ(Bytes(Path("Source.pul")), "pulsed tree of the open set");
  EXPECT_FALSE(std::filesystem::exists(Path("Source.pgf")));
}

}  // namespace
