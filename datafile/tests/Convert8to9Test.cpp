/*
 * Tests the conversion of version-8 stimulus (.pgf) and pulsed (.pul) trees into the current
 * trees. Both files go through PulAndPgf_Convert8to9 and a lone stimulus file through
 * Pgf_Convert8to9. The checks cover trace data positions and fields, stimulation channels built
 * from traces and triggers, the version questions, the kept old files, and the messages on
 * damaged, missing or refused input. The fixture owns the resulting trees and shuts them down
 * before each conversion and at teardown; `cap` from V8Test records alerts and supplies scripted
 * answers.
 */
#include "datafile/Convert8to9.h"
#include "datafile/StimTreeMin.h"
#include "datafile/tests/V8TestSupport.h"
#include "tree/Pulsed.h"
#include "tree/PulsedFile.h"
#include "tree/TreeFiles.h"

#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace StimMin;

namespace {

// Holds the converted stimulus and pulsed trees with their roots so that each test can inspect
// them after conversion.
class Convert8to9Test : public V8Test {
 protected:
  Tree stim = nullptr;
  TreeNode stimRoot = nullptr;
  Tree pulsed = nullptr;
  TreeNode pulsedRoot = nullptr;
  void TearDown() override {
    Shutdown_Tree(stim);
    Shutdown_Tree(pulsed);
    V8Test::TearDown();
  }
  // Frees any trees from an earlier conversion first, so one test may convert several times;
  // `keep` is passed through and, as the keep test shows, leaves the old files under _v8 names.
  bool Convert(const std::string& base, bool keep = false) {
    Shutdown_Tree(stim);
    Shutdown_Tree(pulsed);
    const std::string pgf = base + ".pgf";
    const std::string pul = base + ".pul";
    return PulAndPgf_Convert8to9(StrRef(std::string_view(pgf)), StrRef(std::string_view(pul)), stim, stimRoot,
                                 pulsed, pulsedRoot, keep);
  }
};

// Walks root, group 1, series, sweep and trace by their positions, starting at 1 as Get_Tree
// counts them, and views the node as a trace record.
PulsedTrace& TraceAt(TreeNode root, int32_t series, int32_t sweep, int32_t trace) {
  return *static_cast<PulsedTrace*>(Get_Tree(Get_Tree(Get_Tree(Get_Tree(root, 1), series), sweep), trace));
}

// Runs each case for both fixture byte orders. Offsets are byte positions in the .dat file: with
// 100 int16 points per trace, the first sweep holds the current at 0, the leak at 200 and the
// voltage at 400. The converted order is current, voltage, leak, so trace 2 points at 400 and
// trace 3 at 200.
TEST_F(Convert8to9Test, TracesPointAtTheOldSamplePositions) {
  struct Case {
    int32_t series, sweep, trace;
    int32_t offset, points;
    const char* label;
    double first;  // the first stored sample
  };
  const Case cases[] = {
      {1, 1, 1, 0, 100, "Current", 0},    {1, 1, 2, 400, 100, "Voltage", 2000},
      {1, 1, 3, 200, 100, "Leak_1", 1000}, {1, 2, 1, 600, 100, "Current", 3000},
      {1, 2, 2, 800, 100, "Voltage", 4000}, {2, 1, 1, 1000, 100, "Current", 5000},
      {2, 1, 2, 1200, 50, "Photo", 0.0},
  };
  // '<' selects the little-endian fixtures and '>' the big-endian ones; only the former should set
  // LittleEndian_DataKind.
  for (char order : {'<', '>'}) {
    SCOPED_TRACE(order);
    const std::string fixtures = Fixtures(order);
    ASSERT_TRUE(Convert(fixtures + "Cell1"));
    EXPECT_TRUE(cap.Saw("  successfully converted ! "));
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.series) + "/" + std::to_string(c.sweep) + "/" + std::to_string(c.trace));
      const PulsedTrace& t = TraceAt(pulsedRoot, c.series, c.sweep, c.trace);
      EXPECT_EQ(t.dataOffset, c.offset);
      EXPECT_EQ(t.dataPoints, c.points);
      EXPECT_STREQ(t.label, c.label);
      EXPECT_EQ((t.dataKind & LittleEndian_DataKind) != 0, order == '<');
      // Reads the first two samples through the converted trace fields. The fixture samples rise
      // by 1 per point in int16 traces and by 0.5 in format-2 traces, which is what the next check
      // expects.
      const std::vector<double> got = ReadSamples_V8Test(fixtures + "Cell1.dat", t, 2);
      EXPECT_DOUBLE_EQ(got[0], c.first);
      EXPECT_DOUBLE_EQ(got[1], c.first + (t.dataFormat == 2 ? 0.5 : 1.0));
    }
  }
}

// Checks field by field that each trace takes the factors, units and flags of its kind: current,
// voltage, leak and the format-2 photo trace.
TEST_F(Convert8to9Test, TraceFieldsFollowTheirKind) {
  ASSERT_TRUE(Convert(Fixtures('<') + "Cell1"));
  const PulsedTrace& first = TraceAt(pulsedRoot, 1, 1, 1);
  EXPECT_DOUBLE_EQ(first.dataFactor, 1.0e-12);
  EXPECT_DOUBLE_EQ(first.yRange, 32768.0e-12);
  EXPECT_DOUBLE_EQ(first.zeroOffset, 0.001);
  EXPECT_DOUBLE_EQ(first.bandwidth, 3000.0);
  EXPECT_DOUBLE_EQ(first.xInterval, 1.0e-4);
  // xStart is 120 samples of 1e-4 s, that is, a first segment of 100 samples (10 ms) plus the
  // trigger's 2 ms into segment 2.
  EXPECT_NEAR(first.xStart, 1.0e-4 * 120, 1e-15);  // trigger at 2 ms into segment 2
  EXPECT_EQ(first.leakTraces, 1);
  EXPECT_EQ(first.leakCount, 3);
  EXPECT_NE(first.dataKind & CurrentMon_DataKind, 0);
  EXPECT_EQ(first.recordingMode, 3);
  EXPECT_EQ(first.intSolution, 4);
  EXPECT_DOUBLE_EQ(first.cSlow, 2.0e-11);
  const PulsedTrace& second = TraceAt(pulsedRoot, 1, 1, 2);
  EXPECT_EQ(second.adChannel, 2);
  // Each trace names the input it was recorded from (AD-0 and AD-1 here).
  EXPECT_EQ(first.sourceNumber, 0);
  EXPECT_EQ(second.sourceNumber, 1);
  EXPECT_DOUBLE_EQ(second.dataFactor, 1.0e-4);
  // The second trace is expected to start half of the 1e-4 s sample interval later than the first.
  EXPECT_DOUBLE_EQ(second.timeOffset, 1.0e-4 / 2);
  EXPECT_NE(second.dataKind & VoltageMon_DataKind, 0);
  const PulsedTrace& leak = TraceAt(pulsedRoot, 1, 1, 3);
  EXPECT_NE(leak.dataKind & Leak_DataKind, 0);
  EXPECT_EQ(leak.averageCount, 3 * 2);
  const PulsedTrace& photo = TraceAt(pulsedRoot, 2, 1, 2);
  EXPECT_EQ(photo.dataFormat, 2);
  EXPECT_DOUBLE_EQ(photo.yRange, 10.24);
  // Series 2 has no triggers, so its data start at 0.
  EXPECT_DOUBLE_EQ(TraceAt(pulsedRoot, 2, 1, 1).xStart, 0.0);  // no triggers

  const PulsedSeries& series = *static_cast<PulsedSeries*>(Get_Tree(Get_Tree(pulsedRoot, 1), 1));
  EXPECT_STREQ(series.label, "IV");
  EXPECT_EQ(series.numberOfSweeps, 3);
  EXPECT_STREQ(series.seriesDescriptors[0].unit, "mV");
  EXPECT_STREQ(series.seriesDescriptors[2].name, "BackgroundNoise");
  EXPECT_DOUBLE_EQ(series.seriesParams[3], 3.0);
  EXPECT_DOUBLE_EQ(series.lockIn.values[2], 3.0);
  EXPECT_EQ(series.amplState.bytes[50], 50);
  // The series' page width must agree with what the decoder computes from converted stimulation 1,
  // and the positive check rules out a width that is zero on both sides.
  EXPECT_DOUBLE_EQ(series.pageWidth, PageWidth_StimDecode(Get_Tree(stimRoot, 1)));
  EXPECT_GT(series.pageWidth, 0.0);
  const PulsedSweep& sweep = *static_cast<PulsedSweep*>(Get_Tree(Get_Tree(Get_Tree(pulsedRoot, 1), 1), 2));
  EXPECT_EQ(sweep.stimIndex, 1);
  EXPECT_EQ(sweep.sweepCount, 2);
  EXPECT_DOUBLE_EQ(sweep.temperature, 22.5);
  EXPECT_DOUBLE_EQ(sweep.timer, 12.0);
  EXPECT_EQ(static_cast<PulsedGroup*>(Get_Tree(pulsedRoot, 1))->experimentNumber, 7);
}

// Checks how the big-endian fixture's stimulations become channels: one per recorded trace, and
// one for each trigger, unless it takes over a trace's channel.
TEST_F(Convert8to9Test, StimulationsGetChannelsForTracesAndTriggers) {
  ASSERT_TRUE(Convert(Fixtures('>') + "Cell1"));
  ASSERT_EQ(Entries_Tree(stimRoot), 2);
  TreeNode iv = Get_Tree(stimRoot, 1);
  const StimulationRecord& s = AsStimulation(iv);
  EXPECT_STREQ(s.entryName, "IV");
  // The data start follows the trigger: segment 2, 2 ms in, which matches the 120-sample xStart in
  // the trace test.
  EXPECT_EQ(s.dataStartSegment, 2);
  EXPECT_DOUBLE_EQ(s.dataStartTime, 0.002);
  EXPECT_EQ(s.actualAdcChannels, 2);
  EXPECT_EQ(s.actualDacChannels, 1);
  EXPECT_DOUBLE_EQ(s.filterFactor, 5.0);
  // The channels are trace 1, trace 2 taken over by the DA trigger, and a channel of its own for
  // the digital trigger.
  ASSERT_EQ(Entries_Tree(iv), 3);

  const StimChannelRecord& c1 = AsStimChannel(Get_Tree(iv, 1));
  EXPECT_STREQ(c1.adcUnit, "A");
  EXPECT_EQ(c1.amplMode, 1);
  EXPECT_TRUE(c1.storeTrace);
  EXPECT_TRUE(c1.leakOn);
  EXPECT_EQ(c1.zeroSegment, 1);
  EXPECT_EQ(c1.stimFlags, Scaling_StimFlags);
  EXPECT_DOUBLE_EQ(c1.holding, -0.07);  // the holding of the series that used it
  EXPECT_EQ(c1.relevantYSegment, 3);
  ASSERT_EQ(Entries_Tree(Get_Tree(iv, 1)), 4);
  const StimSegmentRecord& hold = AsStimSegment(Get_Tree(Get_Tree(iv, 1), 1));
  EXPECT_EQ(hold.voltageSource, SegmentValueSource::Holding);
  const StimSegmentRecord& step = AsStimSegment(Get_Tree(Get_Tree(iv, 1), 2));
  EXPECT_DOUBLE_EQ(step.voltageIncrement, 0.02);
  EXPECT_EQ(step.voltageIncMode, IncrementMode::InterleavePlus);
  const StimSegmentRecord& skipped = AsStimSegment(Get_Tree(Get_Tree(iv, 1), 3));
  EXPECT_EQ(skipped.segClass, SegmentClass::Constant);
  EXPECT_EQ(skipped.storeKind, SegmentStoreKind::NotStored);
  EXPECT_DOUBLE_EQ(skipped.duration, 0.005);
  EXPECT_EQ(AsStimSegment(Get_Tree(Get_Tree(iv, 1), 4)).segClass, SegmentClass::Ramp);

  // Trigger 1 (DA 3) takes over channel 2, the second trace's channel.
  const StimChannelRecord& c2 = AsStimChannel(Get_Tree(iv, 2));
  EXPECT_EQ(c2.stimOutputKind, 1);
  EXPECT_EQ(c2.dacChannel, 3);
  EXPECT_TRUE(c2.ownTiming);
  EXPECT_STREQ(c2.adcUnit, "V");
  ASSERT_EQ(Entries_Tree(Get_Tree(iv, 2)), 3);
  // The trigger channel's segments are the time before the trigger (10 ms of segment 1 plus 2 ms),
  // the 1 ms pulse at 5 V, and one sample interval back at 0 V.
  const double durations[] = {100 * 1.0e-4 + 0.002, 0.001, 1.0e-4};
  const double voltages[] = {0.0, 5.0, 0.0};
  for (int32_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(AsStimSegment(Get_Tree(Get_Tree(iv, 2), k + 1)).duration, durations[k], 1e-15);
    EXPECT_DOUBLE_EQ(AsStimSegment(Get_Tree(Get_Tree(iv, 2), k + 1)).voltage, voltages[k]);
  }
  // Trigger 2 (digital bit 2) gets a channel of its own.
  const StimChannelRecord& c3 = AsStimChannel(Get_Tree(iv, 3));
  EXPECT_EQ(c3.stimOutputKind, 3);
  EXPECT_EQ(c3.digitalBit, 2);
  EXPECT_FALSE(c3.storeTrace);
  EXPECT_DOUBLE_EQ(AsStimSegment(Get_Tree(Get_Tree(iv, 3), 2)).voltage, 2.0);

  // The ramp stimulation has no trigger, so its data start segment and time stay 0.
  TreeNode ramp = Get_Tree(stimRoot, 2);
  EXPECT_TRUE(AsStimulation(ramp).useScanRates);
  EXPECT_EQ(AsStimulation(ramp).dataStartSegment, 0);
  EXPECT_DOUBLE_EQ(AsStimulation(ramp).dataStartTime, 0.0);
  EXPECT_EQ(Entries_Tree(ramp), 1);
  EXPECT_DOUBLE_EQ(AsStimChannel(Get_Tree(ramp, 1)).holding, -0.06);
  const StimSegmentRecord& r = AsStimSegment(Get_Tree(Get_Tree(ramp, 1), 1));
  // The older record's rate (4 V/s where the duration factor is) and its
  // step per sweep (0.5 V/s) give the same rate in every sweep after conversion.
  EXPECT_DOUBLE_EQ(r.scanRate, 4.0);
  EXPECT_DOUBLE_EQ(r.durationIncrement, 0.5);
  EXPECT_DOUBLE_EQ(r.durationFactor, 1.0);
}

// Each case asks IsOldPgfVersion_Convert8to9 about a version, with or without acceptance of older
// versions. Versions 8 and accepted 7 pass without a question; the other cases raise exactly one
// alert with the expected text. When no convert answer is queued, every questioned case here
// returns false.
TEST_F(Convert8to9Test, VersionQuestionsOfferConvertAndSkip) {
  struct Case {
    int32_t version;
    bool acceptOlder;
    const char* message;  // empty: no question
    bool answerConvert;
    bool result;
  };
  const Case cases[] = {
      {8, false, "", false, true},
      {7, true, "", false, true},
      {7, false, "WARNING - Older 'PGF'-version: 7", true, true},
      {1000, false, "File with present 'PGF'-version: 1000\r", false, false},
      {1000, false, "File with present 'PGF'-version: 1000\r", true, true},
      {950, false, "WARNING - Newer 'PGF'-version: 950", false, false},
      {0, false, "WARNING - Unknown 'PGF'-version: 0", false, false},
      {1001, false, "WARNING - Unknown 'PGF'-version: 1001", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    cap.alerts.clear();
    cap.choices.clear();
    // Queues choice 2, which these cases treat as the answer "convert".
    if (c.answerConvert) cap.choices.push_back(2);
    EXPECT_EQ(IsOldPgfVersion_Convert8to9(c.version, "PGF", c.acceptOlder), c.result);
    // An empty message means that no alert may appear at all.
    if (c.message[0] == '\0') {
      EXPECT_TRUE(cap.alerts.empty());
    } else {
      ASSERT_EQ(cap.alerts.size(), 1u);
      EXPECT_EQ(cap.alerts[0], c.message);
    }
  }
}

// Converts with keep set, then loads the new .pgf and .pul with current-format tree definitions to
// show that the new files stand on their own. The old files must survive under their _v8 names.
TEST_F(Convert8to9Test, KeepsTheOldFilesUnderTheirV8Names) {
  const std::string fixtures = Fixtures('>');
  ASSERT_TRUE(Convert(fixtures + "Cell1", true));
  // The files are closed before being checked and reloaded, so the reload sees the finished files.
  Close_TreeFiles(stim);
  Close_TreeFiles(pulsed);
  EXPECT_TRUE(std::filesystem::exists(fixtures + "Cell1_v8.pgf"));
  EXPECT_TRUE(std::filesystem::exists(fixtures + "Cell1_v8.pul"));
  Tree current = Define_Tree("Check.VX", Levels_Stim, RamSizes_Stim, FileSizes_StimFile, FileToRam_StimFile,
                             RamToFile_StimFile, RecordInit_StimFile);
  TreeNode root = nullptr;
  // Load returns 0 on success; otherwise Error_Tree holds the reason, printed with the failure.
  EXPECT_EQ(Load(fixtures + "Cell1.pgf", current, root), 0) << Error_Tree;
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Entries_Tree(root), 2);
  EXPECT_STREQ(AsStimulation(Get_Tree(root, 2)).entryName, "Ramp");
  Shutdown_Tree(current);
  Tree currentPulsed = Define_Tree("CheckPul.VX", Levels_Pulsed, RamSizes_Pulsed, FileSizes_PulsedFile,
                                   FileToRam_PulsedFile, RamToFile_PulsedFile, RecordInit_PulsedFile);
  EXPECT_EQ(Load(fixtures + "Cell1.pul", currentPulsed, root), 0) << Error_Tree;
  EXPECT_EQ(TraceAt(root, 1, 1, 2).dataOffset, 400);
  Shutdown_Tree(currentPulsed);
  char kept[256] = {};
  // The dot in "dir.x" is not taken as an extension. The kept name ends in a dot so that an
  // extension can be appended.
  KeptName_Convert8to9("dir.x/Cell1", kept);
  EXPECT_STREQ(kept, "dir.x/Cell1_v8.");
}

// Converts a version-6 stimulus file on its own, without a pulsed file.
TEST_F(Convert8to9Test, ConvertsAnOldPoolAlone) {
  const std::string pgf = Fixtures('<') + "Old6.pgf";
  ASSERT_TRUE(Pgf_Convert8to9(StrRef(std::string_view(pgf)), stim, stimRoot, false));
  TreeNode s = Get_Tree(stimRoot, 1);
  EXPECT_STREQ(AsStimulation(s).entryName, "Step6");
  EXPECT_EQ(AsStimulation(s).dataStartSegment, 1);
  EXPECT_DOUBLE_EQ(AsStimulation(s).dataStartTime, 0.001);
  // Increment mode 4 of the older record: alternate.
  EXPECT_EQ(AsStimSegment(Get_Tree(Get_Tree(s, 1), 1)).voltageIncMode, IncrementMode::Alternate);
}

// A record claiming seven triggers is read through its three blocks only;
// two of them become trigger channels.
TEST_F(Convert8to9Test, AClaimedTriggerCountAboveThreeReadsOnlyTheBlocks) {
  // The fixture's record claims seven triggers.
  const std::string pgf = Fixtures('<') + "Wild.pgf";
  ASSERT_TRUE(Pgf_Convert8to9(StrRef(std::string_view(pgf)), stim, stimRoot, false));
  TreeNode s = Get_Tree(stimRoot, 1);
  EXPECT_EQ(AsStimulation(s).actualDacChannels, 4);  // the stimulus DA and three trigger outputs
  EXPECT_EQ(AsStimulation(s).dataStartSegment, 1);
  ASSERT_EQ(Entries_Tree(s), 3);
  // The two trigger channels take DA 0 and DA 1.
  EXPECT_EQ(AsStimChannel(Get_Tree(s, 2)).dacChannel, 0);
  EXPECT_EQ(AsStimChannel(Get_Tree(s, 3)).dacChannel, 1);
}

// Writes a stimulus file cut to half its length and a file of plain text; both must fail with the
// StimTree load message.
TEST_F(Convert8to9Test, ADamagedFileGivesAMessage) {
  const std::string fixtures = Fixtures('<');
  std::ifstream in(fixtures + "Cell1.pgf", std::ios::binary);
  std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  bytes.resize(bytes.size() / 2);
  std::ofstream(Path("Cut.pgf"), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  std::ofstream(Path("Noise.pgf"), std::ios::binary) << "not a tree file at all";
  for (const char* name : {"Cut.pgf", "Noise.pgf"}) {
    cap.alerts.clear();
    const std::string path = Path(name);
    EXPECT_FALSE(Pgf_Convert8to9(StrRef(std::string_view(path)), stim, stimRoot, false)) << name;
    EXPECT_TRUE(cap.Saw("Error loading StimTree - ")) << name;
    // The tree may be handed out even on failure, so it is released before the next name is tried.
    Shutdown_Tree(stim);
  }
}

// Three failures in turn: no files at all, a stimulus file without its pulsed file, and a
// version-6 pair whose version question is answered no.
TEST_F(Convert8to9Test, MissingFilesAndRefusedVersionsFailWithTheirMessages) {
  const std::string fixtures = Fixtures('<');
  EXPECT_FALSE(Convert(fixtures + "Nothing"));
  EXPECT_TRUE(cap.Saw("Error loading StimTree - "));
  std::filesystem::copy_file(fixtures + "Cell1.pgf", Path("Lone.pgf"));
  EXPECT_FALSE(Convert(Path("Lone")));
  EXPECT_TRUE(cap.Saw("Error loading PulsedTree - "));
  // The stimulus tree loaded before the pulsed load failed is left to the caller. Here the next
  // Convert call or TearDown frees it.
  EXPECT_NE(stim, nullptr);  // handed out for the caller to delete
  // The queued "no" refuses the version question, which leads to the cancel message of
  // CheckRootVersion_TreeFileV8.
  cap.yesNo.push_back(false);
  std::filesystem::copy_file(fixtures + "Old6.pgf", Path("Old.pgf"));
  std::filesystem::copy_file(fixtures + "Old6.pul", Path("Old.pul"));
  EXPECT_FALSE(Convert(Path("Old")));
  EXPECT_TRUE(cap.Saw("User cancelled loading wrong version !"));
}

}  // namespace
