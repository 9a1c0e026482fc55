#include "acquisition/StimRun.h"
#include "measure/ImagingDebug.h"
#include "measure/ImagingHisto.h"
#include "measure/ImagingLink.h"
#include "measure/ImagingReload.h"
#include "measure/ImagingRoi.h"
#include "measure/ImagingTree.h"
#include "measure/PhotoPgf.h"
#include "measure/PhotoPool.h"
#include "measure/PhotoRecompute.h"
#include "measure/PhotoSettings.h"
#include "measure/PhotoStimulus.h"
#include "replay/TreeProcsOps.h"
#include "settings/Setup.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "tree/DataFileTrace.h"
#include "tree/Pulsed.h"
#include "tree/Tree.h"
#include "tree/TreeTools.h"
#include "tree/tests/DataFileTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace imagingtreetest {

PulsedTrace& T(TreeNode n) { return *static_cast<PulsedTrace*>(n); }

bool On() { return true; }
bool Acquiring() { return State_StimBase.acquiring; }
TreeNode Source = nullptr;
TreeNode HistoSource() { return Source; }

// What the reload told the program.
std::vector<std::string> Sent, Lines, Alerts;
int32_t Begun = 0, Ended = 0;
bool Abort = false;
void ToPartner(std::string_view line) { Sent.emplace_back(line); }
void Line(std::string_view line, bool) { Lines.emplace_back(line); }
void Alert(std::string_view text) { Alerts.emplace_back(text); }
bool Aborted() { return Abort; }
std::vector<std::string> Asked;
bool Ask(std::string_view question) {
  Asked.emplace_back(question);
  return false;
}
void Begin(std::string_view) { ++Begun; }
void End() { ++Ended; }

constexpr int32_t kCycles = 3;

// A data file whose group 1 holds series 1 of two stored sweeps, each with
// one recorded trace, acquired with an imaging cycle of W1 340 and W2 380
// (frames F = 2) repeated three times per sweep.
class ImagingTreeTest : public DataSetTest {
 protected:
  void SetUp() override {
    DataSetTest::SetUp();
    saved = Settings_Setup;
    Settings_Setup.PhotoKind = 0;
    Settings_Setup.ImagingKind = 1;
    Settings_Setup.Pagemir = false;
    InitParams_Photometry(Params_Photometry, LightSourceDevice::TillCairn, true);
    Params_Photometry.CreateRatio = true;
    Params_Photometry.CreateCa = false;
    InitModule_PhotometryPgf();
    Pending_Photometry = {};
    Source = nullptr;
    ForgetHistoSeries_ImagingTree();
    EndHistograms_Photometry();
    Install_ImagingTree({On, Acquiring, HistoSource});
    Sent.clear();
    Lines.clear();
    Alerts.clear();
    Begun = Ended = 0;
    Abort = false;
    Reload_Photometry = {};
    InstallReloadPort_Photometry({ToPartner, Line, Alert, Aborted, Begin, End, Ask});
    Asked.clear();

    ASSERT_EQ(h().stimTree, nullptr);
    h().stimTree = DefineTree_PgfPool("ImagingStim.VX");
    h().stimRoot = Create_Tree(h().stimTree, nullptr);
    FillDefaultRoot_PgfPool(AsRoot_Stim(h().stimRoot));
    TreeNode stim = Create_Tree(h().stimTree, h().stimRoot);
    FillDefaultStimulation_PgfPool(AsStimulation_Stim(stim), StrRef("Imaging"));
    AsStimulation_Stim(stim)->sampleInterval = 1e-4;
    ImagingParams_PhotometryPgf p;
    p.wavelength[0] = 340.0;
    p.wavelength[1] = 380.0;
    p.exposure[0] = p.exposure[1] = 0.005;
    p.readout = 0.010;
    p.cycles = kCycles;
    p.roiCount = 2;
    std::string message;
    ASSERT_TRUE(SetImaging_PhotometryPgf(h().stimTree, stim, p, true, message)) << message;

    static_cast<PulsedGroup*>(group)->groupCount = 1;
    series = NewSeries();
    static_cast<PulsedSeries*>(series)->seriesCount = 1;
    static_cast<PulsedSeries*>(series)->time = 1234.5;
    for (int32_t w = 0; w < 2; ++w) {
      TreeNode sweep = NewSweep(series);
      static_cast<PulsedSweep*>(sweep)->stimIndex = Entries_Tree(h().stimRoot);
      static_cast<PulsedSweep*>(sweep)->sweepCount = w + 1;
      TreeNode trace = NewTrace(sweep, Ramp_DataFileTest(20, 0.5, -3.0), 2, 1.0);
      T(trace).adChannel = 1;
      std::strcpy(T(trace).label, "Imon");
      ASSERT_TRUE(StoreTrace_DataFile(trace, false, false, true));
    }
  }
  void TearDown() override {
    InstallImagingTargets_Photometry({});
    InstallHistoTargets_Photometry({});
    InstallReloadPort_Photometry({});
    Reload_Photometry = {};
    EndHistograms_Photometry();
    ForgetHistoSeries_ImagingTree();
    Settings_Setup = saved;
    InitModule_Photometry();
    Shutdown_Tree(h().stimTree);
    h().stimTree = nullptr;
    h().stimRoot = nullptr;
    DataSetTest::TearDown();
  }

  TreeNode Sweep(int32_t w) const { return Get_Tree(series, w); }

  // The stored samples of a trace, read back from the data file.
  std::vector<float> Stored(TreeNode sweep, TreeNode trace) const {
    PulsedTrace& t = T(trace);
    if (!LoadTrace_DataFile(sweep, trace, State_StimBase.dataBufferHeap, t.dataPoints, 0, true, true)) return {};
    std::vector<float> out(t.samples, t.samples + t.loadedPoints);
    DeallocateTrace_DataFile(trace);
    t.loadedPoints = 0;
    return out;
  }

  std::vector<std::string> Labels(TreeNode sweep) const {
    std::vector<std::string> labels;
    for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) labels.emplace_back(T(Get_Tree(sweep, n)).label);
    return labels;
  }

  TreeNode Labelled(TreeNode sweep, const std::string& label) const {
    for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
      if (T(Get_Tree(sweep, n)).label == label) return Get_Tree(sweep, n);
    }
    return nullptr;
  }

  // A series of group `groupCount` acquired like series 1, marked or not.
  TreeNode AddSeries(int32_t groupCount, int32_t seriesCount, bool marked) {
    TreeNode g = nullptr;
    for (int32_t i = 1; i <= Entries_Tree(h().pulsedRoot); ++i) {
      TreeNode at = Get_Tree(h().pulsedRoot, i);
      if (static_cast<PulsedGroup*>(at)->groupCount == groupCount) g = at;
    }
    if (g == nullptr) {
      EXPECT_TRUE(AddGroup_TreeTools(h().pulsedTree, h().pulsedRoot, g, 0, groupCount));
      static_cast<PulsedGroup*>(g)->groupCount = groupCount;
    }
    TreeNode s = nullptr;
    EXPECT_TRUE(AddSeries_TreeTools(h().pulsedTree, g, s, seriesCount));
    static_cast<PulsedSeries*>(s)->seriesCount = seriesCount;
    TreeNode w = nullptr;
    EXPECT_TRUE(AddSweep_TreeTools(h().pulsedTree, s, w, 1));
    static_cast<PulsedSweep*>(w)->stimIndex = Entries_Tree(h().stimRoot);
    static_cast<PulsedSweep*>(w)->sweepCount = 1;
    SetMark_Tree(s, marked);
    return s;
  }

  // All values of the series as the partner numbers them, from `first` on.
  static bool Send(int32_t rois, bool offline, int32_t offset, int32_t count, float first, std::string& error,
                   int32_t group = 1, int32_t series = 1) {
    ImagingRoi_QBCommProcs b;
    b.group = group;
    b.series = series;
    b.offline = offline;
    b.regions = rois;
    b.offset = offset;
    b.count = count;
    std::vector<float> values(static_cast<size_t>(count));
    std::iota(values.begin(), values.end(), first);
    return ImagingSetSeriesROI_Photometry(b, values, error);
  }

  SettingsRecord saved{};
  TreeNode series = nullptr;
};

// An offline transfer lays out the ROI traces of both sweeps in the data
// file (ROI by ROI: W1, W2, ratio) and fills them from the values, numbered
// ((s - 1) C + c) V + k R + r with V = R F; the recorded trace stays.
TEST_F(ImagingTreeTest, AnOfflineTransferLaysOutAndFillsTheStoredRoiTraces) {
  std::string error;
  ASSERT_TRUE(Send(2, true, 0, 24, 100.0f, error)) << error;
  EXPECT_EQ(Pending_Photometry.pending, 0);
  const std::vector<std::string> want{"Imon", "W340_1", "W380_1", "Ratio_1", "W340_2", "W380_2", "Ratio_2"};
  for (int32_t w = 1; w <= 2; ++w) {
    TreeNode sweep = Sweep(w);
    ASSERT_EQ(Labels(sweep), want) << "sweep " << w;
    EXPECT_EQ(Stored(sweep, Get_Tree(sweep, 1)), Ramp_DataFileTest(20, 0.5, -3.0));
    for (int32_t roi = 0; roi < 2; ++roi) {
      const std::string n = std::to_string(roi + 1);
      const std::vector<float> w1 = Stored(sweep, Labelled(sweep, "W340_" + n));
      const std::vector<float> w2 = Stored(sweep, Labelled(sweep, "W380_" + n));
      const std::vector<float> ratio = Stored(sweep, Labelled(sweep, "Ratio_" + n));
      ASSERT_EQ(w1.size(), static_cast<size_t>(kCycles));
      ASSERT_EQ(w2.size(), static_cast<size_t>(kCycles));
      ASSERT_EQ(ratio.size(), static_cast<size_t>(kCycles));
      for (int32_t c = 0; c < kCycles; ++c) {
        const float base = 100.0f + static_cast<float>(((w - 1) * kCycles + c) * 4 + roi);
        EXPECT_FLOAT_EQ(w1[c], base) << w << " " << roi << " " << c;
        EXPECT_FLOAT_EQ(w2[c], base + 2.0f);
        EXPECT_FLOAT_EQ(ratio[c], base / (base + 2.0f));
      }
    }
    const PulsedTrace& t = T(Labelled(sweep, "W380_2"));
    EXPECT_EQ(t.adChannel, ImagingCode_Photometry(2, 1));
    EXPECT_NE(t.dataKind & Virtual_DataKind, 0);
    EXPECT_EQ(t.dataPoints, kCycles);
    EXPECT_STREQ(t.xUnit, "s");
  }
}

// A later transfer during which the ROI count falls from 3 to 2 takes the
// third ROI's traces out of every sweep; a live transfer into the traces
// present then replaces only the cycles it brings.
TEST_F(ImagingTreeTest, FewerRoisStripTheSurplusAndLiveValuesReplaceOnlyTheirCycles) {
  std::string error;
  ASSERT_TRUE(Send(3, true, 0, 36, 0.0f, error)) << error;
  ASSERT_EQ(Labels(Sweep(2)).size(), 1u + 3 * 3);
  ASSERT_TRUE(Send(2, true, 0, 24, 0.0f, error)) << error;
  for (int32_t w = 1; w <= 2; ++w) {
    EXPECT_EQ(Labels(Sweep(w)),
              (std::vector<std::string>{"Imon", "W340_1", "W380_1", "Ratio_1", "W340_2", "W380_2", "Ratio_2"}));
  }
  // One cycle (V = 4 values) of sweep 2, cycle 1: values 16 to 19.
  ASSERT_TRUE(Send(2, false, 0, 16, 500.0f, error)) << error;
  ASSERT_TRUE(Send(2, false, 16, 4, 900.0f, error)) << error;
  const std::vector<float> w1 = Stored(Sweep(2), Labelled(Sweep(2), "W340_1"));
  ASSERT_EQ(w1.size(), static_cast<size_t>(kCycles));
  EXPECT_FLOAT_EQ(w1[0], 512.0f);
  EXPECT_FLOAT_EQ(w1[1], 900.0f);
  EXPECT_FLOAT_EQ(w1[2], 20.0f);  // from the offline transfer
}

// The Parameters window names a ROI trace by its kind, nothing else.
TEST_F(ImagingTreeTest, RoiTracesAreNamedByTheirKind) {
  std::string error;
  ASSERT_TRUE(Send(2, true, 0, 24, 0.0f, error)) << error;
  struct Row {
    const char* label;
    const char* name;
  };
  for (const Row& r : {Row{"W340_1", "Image_W1"}, Row{"W380_2", "Image_W2"}, Row{"Ratio_2", "Image_R"},
                       Row{"Imon", nullptr}}) {
    char name[40] = {};
    EXPECT_EQ(VirtualName_ImagingTree(T(Labelled(Sweep(1), r.label)), StrVar(name)), r.name != nullptr) << r.label;
    if (r.name != nullptr) EXPECT_STREQ(name, r.name);
  }
}

TEST_F(ImagingTreeTest, TargetsThatDoNotExistAreNamed) {
  struct Row {
    int32_t group, series;
    const char* error;
  };
  const Row rows[] = {{2, 1, "group not found"}, {1, 7, "series not found"}};
  for (const Row& r : rows) {
    std::string error;
    EXPECT_EQ(FindTarget_ImagingTree(r.group, r.series, error), nullptr);
    EXPECT_EQ(error, r.error);
  }
  static_cast<PulsedSweep*>(Sweep(1))->stimIndex = 99;
  std::string error;
  EXPECT_EQ(FindTarget_ImagingTree(1, 1, error), nullptr);
  EXPECT_EQ(error, "stimulus not found");
}

ImagingHisto_QBCommProcs Block(int32_t first, int32_t perSweep, int32_t inBlock, int32_t total) {
  ImagingHisto_QBCommProcs b;
  const int32_t numbers[8] = {2, 5, total, first, perSweep, inBlock, 4, 3};
  std::copy(std::begin(numbers), std::end(numbers), b.numbers);
  b.value = 2000.0;
  return b;
}

// Blocks 0 and 4 of a transfer of 6 histograms, two a frame, for group 2,
// series 5: a series "Histo2_5" in the last group, three sweeps of traces
// "ROI_1" and "ROI_2" of three bins each, with a stimulation of its own.
TEST_F(ImagingTreeTest, HistogramBlocksBecomeASeriesOfTheDataFile) {
  Source = series;
  std::string error;
  const std::vector<int32_t> first{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, second{20, 21, 22, 23, 24, 25};
  ASSERT_TRUE(ImagingSetHisto_Photometry(Block(0, 2, 4, 6), first, error)) << error;
  TreeNode histo = HistoSeries_ImagingTree();
  ASSERT_NE(histo, nullptr);
  EXPECT_EQ(GetParent_Tree(histo), group);
  EXPECT_EQ(Entries_Tree(histo), 2);
  ASSERT_TRUE(ImagingSetHisto_Photometry(Block(4, 2, 2, 6), second, error)) << error;
  const PulsedSeries& s = *static_cast<PulsedSeries*>(histo);
  EXPECT_STREQ(s.label, "Histo2_5");
  EXPECT_DOUBLE_EQ(s.time, 1234.5);
  EXPECT_DOUBLE_EQ(s.pageWidth, 12.0);
  ASSERT_EQ(Entries_Tree(histo), 3);
  EXPECT_EQ(s.numberOfSweeps, 3);
  TreeNode last = Get_Tree(histo, 3);
  EXPECT_EQ(Labels(last), (std::vector<std::string>{"ROI_1", "ROI_2"}));
  EXPECT_EQ(Stored(last, Get_Tree(last, 2)), (std::vector<float>{23, 24, 25}));
  EXPECT_EQ(Stored(Get_Tree(histo, 1), Get_Tree(Get_Tree(histo, 1), 2)), (std::vector<float>{4, 5, 6}));
  EXPECT_DOUBLE_EQ(T(Get_Tree(last, 1)).xInterval, 4.0);
  EXPECT_DOUBLE_EQ(T(Get_Tree(last, 1)).yRange, 2000.0);
  TreeNode stim = StimulationOfSweep_TreeProcs(last);
  ASSERT_NE(stim, nullptr);
  EXPECT_EQ(Entries_Tree(stim), 2);  // one channel per histogram of a frame
  EXPECT_EQ(AsStimulation_Stim(stim)->numberSweeps, 3);
  EXPECT_DOUBLE_EQ(AsStimulation_Stim(stim)->sampleInterval, 4.0);
}

// A histogram transfer never discards an acquisition: while the last
// group's newest series was never stored, no series is made and the data
// set keeps what it holds.
TEST_F(ImagingTreeTest, UnstoredDataRefuseTheHistogramSeries) {
  Source = series;
  SetStore_Tree(series, false);
  const std::vector<int32_t> counts{1, 2, 3};
  std::string error;
  EXPECT_FALSE(ImagingSetHisto_Photometry(Block(0, 1, 1, 1), counts, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Entries_Tree(group), 1);
  EXPECT_EQ(Entries_Tree(series), 2);
  SetStore_Tree(series, true);
  EXPECT_TRUE(ImagingSetHisto_Photometry(Block(0, 1, 1, 1), counts, error)) << error;
  EXPECT_EQ(Entries_Tree(group), 2);
  Source = nullptr;
  EXPECT_FALSE(ImagingSetHisto_Photometry(Block(0, 1, 1, 1), counts, error));
  EXPECT_EQ(error, "Source series is NIL !");
}

// A reload from the root asks for the marked series in tree order, passing
// unmarked series and empty groups, each once all frames of the one before
// are in; the partner's offline values land in their ROI traces.
TEST_F(ImagingTreeTest, AReloadFromTheRootAsksForEachMarkedSeriesInTurn) {
  SetMark_Tree(series, true);
  AddSeries(2, 1, false);
  TreeNode empty = nullptr;
  ASSERT_TRUE(AddGroup_TreeTools(h().pulsedTree, h().pulsedRoot, empty, 0, 3));
  AddSeries(4, 3, true);
  ASSERT_TRUE(StartReload_Photometry(ReloadOperation_Photometry::Roi, series, 0));
  EXPECT_EQ(Begun, 1);
  ProcessReloadOperation_Photometry();
  ASSERT_EQ(Sent, (std::vector<std::string>{"ImagingRecompute \"Imaging\", 12, 1, 1, \"Exp1\""}));
  ProcessReloadOperation_Photometry();
  EXPECT_EQ(Sent.size(), 1u) << "nothing more until the series' frames are in";
  std::string error;
  ASSERT_TRUE(Send(2, true, 0, 20, 0.0f, error)) << error;
  ProcessReloadOperation_Photometry();
  EXPECT_EQ(Sent.size(), 1u);
  ASSERT_TRUE(Send(2, true, 20, 4, 20.0f, error)) << error;
  ProcessReloadOperation_Photometry();
  ASSERT_EQ(Sent.size(), 2u);
  EXPECT_EQ(Sent[1], "ImagingRecompute \"Imaging\", 6, 4, 3, \"Exp1\"");
  ASSERT_TRUE(Send(1, true, 0, 6, 0.0f, error, 4, 3)) << error;
  EXPECT_EQ(Ended, 0);
  ProcessReloadOperation_Photometry();
  EXPECT_EQ(Ended, 1);
  EXPECT_FALSE(ReloadRunning_Photometry());
  EXPECT_EQ(Stored(Sweep(2), Labelled(Sweep(2), "W380_2")), (std::vector<float>{15, 19, 23}));
  EXPECT_TRUE(Alerts.empty());
}

TEST_F(ImagingTreeTest, ReloadsThatEndWithoutARequest) {
  struct Row {
    const char* what;
    bool marked, aborted, camera;
    const char* line;
    const char* alert;
  };
  const Row rows[] = {
      {"an unmarked series at series level", false, false, true, nullptr, nullptr},
      {"break in the Control window", true, true, true, "Imaging: Recompute aborted", nullptr},
      {"no camera channel", true, false, false, nullptr, "Relading ROI: target DA-channel not found."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Lines.clear();
    Alerts.clear();
    Ended = 0;
    Abort = r.aborted;
    SetMark_Tree(series, r.marked);
    static_cast<PulsedSweep*>(Sweep(1))->stimIndex = r.camera ? Entries_Tree(h().stimRoot) : 99;
    ASSERT_TRUE(StartReload_Photometry(ReloadOperation_Photometry::Roi, series, 2));
    ProcessReloadOperation_Photometry();
    EXPECT_TRUE(Sent.empty());
    EXPECT_EQ(Ended, 1);
    EXPECT_FALSE(ReloadRunning_Photometry());
    EXPECT_EQ(Lines, r.line ? std::vector<std::string>{r.line} : std::vector<std::string>{});
    EXPECT_EQ(Alerts, r.alert ? std::vector<std::string>{r.alert} : std::vector<std::string>{});
  }
  EXPECT_FALSE(StartReload_Photometry(ReloadOperation_Photometry::Roi, nullptr, 2));
}

// Histograms asked for one series: the request, then blocks of the
// partner's histograms until every frame's are in; only while the transfer
// runs does a block find its source.
TEST_F(ImagingTreeTest, AHistogramTransferFillsItsSeriesAndEnds) {
  Install_ImagingTree({On, Acquiring, HistogramSource_Photometry});
  SetMark_Tree(series, true);
  ASSERT_TRUE(StartReload_Photometry(ReloadOperation_Photometry::Histograms, series, 2));
  ProcessReloadOperation_Photometry();
  ASSERT_EQ(Sent, (std::vector<std::string>{"ImagingComputeHisto \"Imaging\", 12, 1, 1, \"Exp1\""}));
  std::vector<int32_t> counts(12 * 3);
  std::iota(counts.begin(), counts.end(), 0);
  std::string error;
  ASSERT_TRUE(ImagingSetHisto_Photometry(Block(0, 1, 12, 12), counts, error)) << error;
  TreeNode histo = HistoSeries_ImagingTree();
  ASSERT_NE(histo, nullptr);
  EXPECT_EQ(Entries_Tree(histo), 12);
  EXPECT_EQ(Ended, 0);
  ProcessReloadOperation_Photometry();
  EXPECT_EQ(Ended, 1);
  EXPECT_FALSE(ImagingSetHisto_Photometry(Block(0, 1, 12, 12), counts, error));
  EXPECT_EQ(error, "Source series is NIL !");
}

// Values that arrive while a series is acquired wait; after the sweep the
// engine's call copies them: into the data file for a stored sweep, into
// the samples in memory for the sweep being acquired, which the
// acquisition stores itself.
TEST_F(ImagingTreeTest, ValuesPendingDuringAcquisitionGoWhereTheirSweepLies) {
  std::string error;
  ASSERT_TRUE(Send(2, true, 0, 24, 0.0f, error)) << error;
  TreeNode acquired = Sweep(2);
  TreeNode inMemory = Labelled(acquired, "W340_1");
  ASSERT_NE(inMemory, nullptr);
  PulsedTrace& m = T(inMemory);
  ASSERT_TRUE(LoadTrace_DataFile(acquired, inMemory, State_StimBase.dataBufferHeap, m.dataPoints, 0, true, true));
  AqDescr_StimRun.CurrentSeries = series;
  AqDescr_StimRun.CurrentSweep = acquired;
  State_StimBase.acquiring = true;
  ASSERT_TRUE(Send(2, false, 0, 24, 1000.0f, error)) << error;
  EXPECT_EQ(Pending_Photometry.pending, 24) << "nothing is copied while a series runs";
  EXPECT_TRUE(ImagingProcessData_Photometry(true));
  State_StimBase.acquiring = false;
  AqDescr_StimRun.CurrentSweep = AqDescr_StimRun.CurrentSeries = nullptr;
  EXPECT_EQ(Pending_Photometry.pending, 0);
  for (int32_t c = 0; c < kCycles; ++c) EXPECT_FLOAT_EQ(m.samples[c], 1000.0f + 12 + 4 * c) << c;
  DeallocateTrace_DataFile(inMemory);
  m.loadedPoints = 0;
  EXPECT_EQ(Stored(acquired, inMemory), (std::vector<float>{12, 16, 20})) << "left for the acquisition to store";
  EXPECT_EQ(Stored(Sweep(1), Labelled(Sweep(1), "W340_1")), (std::vector<float>{1000, 1004, 1008}));
}

// The compute buttons refuse, and say why, whenever an operation would
// disturb a running one or write where it must not.
TEST_F(ImagingTreeTest, TheComputeButtonsGuard) {
  struct Row {
    const char* what;
    void (*set)(TreeNode series);
    const char* line;
    const char* alert;
  };
  const Row rows[] = {
      {"acquiring", [](TreeNode) { State_StimBase.acquiring = true; },
       "Cannot compute while performing another task such as acquiring! ", nullptr},
      {"no data file", [](TreeNode) { State_StimBase.handle.dataFile.open = false; }, nullptr, "No open data file!"},
      {"a reload runs",
       [](TreeNode s) {
         Reload_Photometry.series = s;
         Reload_Photometry.operation = ReloadOperation_Photometry::Roi;
       },
       "Cannot compute while reloading ROIs ", nullptr},
      {"histograms are transferred",
       [](TreeNode s) {
         Reload_Photometry.series = s;
         Reload_Photometry.operation = ReloadOperation_Photometry::Histograms;
       },
       "Cannot compute while transfering histograms ", nullptr},
      {"a sweep selected", [](TreeNode s) { State_StimBase.handle.selectedTarget = Get_Tree(s, 1); }, nullptr,
       "Selection must be Root, Group, or Series."},
      {"nothing marked", [](TreeNode s) { UnmarkAllChildren_TreeTools(State_StimBase.handle, s, false); }, nullptr,
       nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    MarkAllChildren_TreeTools(h(), series, false);
    h().selectedTarget = series;
    Lines.clear();
    Alerts.clear();
    r.set(series);
    EXPECT_FALSE(AllowNewAction_Photometry());
    EXPECT_EQ(Lines, r.line ? std::vector<std::string>{r.line} : std::vector<std::string>{});
    EXPECT_EQ(Alerts, r.alert ? std::vector<std::string>{r.alert} : std::vector<std::string>{});
    State_StimBase.acquiring = false;
    h().dataFile.open = true;
    Reload_Photometry = {};
  }
  MarkAllChildren_TreeTools(h(), series, false);
  h().selectedTarget = series;
  EXPECT_TRUE(AllowNewAction_Photometry());
  EXPECT_TRUE(Asked.empty());
  h().writable = false;
  EXPECT_FALSE(AllowNewAction_Photometry()) << "a read-only file asks, and No refuses";
  EXPECT_EQ(Asked,
            (std::vector<std::string>{"Data file opened read-only. New ROI values will not be stored. Continue?"}));
  h().writable = true;
}

// A recompute adds back the backgrounds the series recorded, subtracts the
// present ones, computes the ratio anew and records the present values.
TEST_F(ImagingTreeTest, ARecomputeReplacesTheBackgroundsAndTheRatio) {
  std::string error;
  ASSERT_TRUE(Send(2, true, 0, 24, 10.0f, error)) << error;
  PulsedSeries& s = *static_cast<PulsedSeries*>(series);
  s.seriesParams[0] = 0.5;
  s.seriesParams[1] = 0.0;
  Params_Photometry.Background1 = 2.5;
  Params_Photometry.Background2 = 1.0;
  TreeNode sweep = Sweep(2);
  const std::vector<float> recorded = Stored(sweep, Get_Tree(sweep, 1));
  ASSERT_TRUE(RecomputeSweep_Photometry(series, sweep, StimulationOfSweep_TreeProcs(sweep)));
  const std::vector<float> w1 = Stored(sweep, Labelled(sweep, "W340_2"));
  const std::vector<float> w2 = Stored(sweep, Labelled(sweep, "W380_2"));
  const std::vector<float> ratio = Stored(sweep, Labelled(sweep, "Ratio_2"));
  ASSERT_EQ(ratio.size(), static_cast<size_t>(kCycles));
  for (int32_t c = 0; c < kCycles; ++c) {
    const float base = 10.0f + static_cast<float>((kCycles + c) * 4 + 1);
    EXPECT_FLOAT_EQ(w1[c], base - 2.0f) << c;
    EXPECT_FLOAT_EQ(w2[c], base + 2.0f - 1.0f) << c;
    EXPECT_FLOAT_EQ(ratio[c], (base - 2.0f) / (base + 1.0f)) << c;
  }
  EXPECT_EQ(Stored(sweep, Get_Tree(sweep, 1)), recorded) << "the recorded trace is left alone";
  EXPECT_DOUBLE_EQ(s.seriesParams[0], 2.5);
  EXPECT_STREQ(s.seriesDescriptors[0].name, "Photo1_Background");
  EXPECT_STREQ(s.seriesDescriptors[5].name, "PhotoCa_Rmax");
}

// Photometry traces are found by their recording channel's kind: W1 and W2
// get their backgrounds replaced and the ratio follows; a sweep without
// photometry or imaging traces is left alone.
TEST_F(ImagingTreeTest, ARecomputeFindsPhotometryTracesByTheirChannels) {
  TreeNode stim = Create_Tree(h().stimTree, h().stimRoot);
  FillDefaultStimulation_PgfPool(AsStimulation_Stim(stim), StrRef("Light"));
  for (int32_t kind : {1, 2, 4}) {
    TreeNode channel = Create_Tree(h().stimTree, stim);
    FillDefaultChannel_PgfPool(AsChannel_Stim(channel));
    AsChannel_Stim(channel)->photoKind = kind;
  }
  TreeNode light = NewSeries();
  TreeNode sweep = NewSweep(light);
  static_cast<PulsedSweep*>(sweep)->stimIndex = Entries_Tree(h().stimRoot);
  const std::vector<std::vector<float>> samples = {{10, 20}, {5, 5}, {0, 0}};
  std::vector<TreeNode> traces;
  for (int32_t c = 0; c < 3; ++c) {
    traces.push_back(NewTrace(sweep, samples[c], 2, 1.0));
    T(traces.back()).adChannel = c + 1;
    ASSERT_TRUE(StoreTrace_DataFile(traces.back(), false, false, true));
  }
  PulsedSeries& s = *static_cast<PulsedSeries*>(light);
  s.seriesParams[0] = 1.0;
  s.seriesParams[1] = 0.0;
  Params_Photometry.Background1 = 3.0;
  Params_Photometry.Background2 = 1.0;
  ASSERT_TRUE(RecomputeSweep_Photometry(light, sweep, stim));
  EXPECT_EQ(Stored(sweep, traces[0]), (std::vector<float>{8, 18}));
  EXPECT_EQ(Stored(sweep, traces[1]), (std::vector<float>{4, 4}));
  EXPECT_EQ(Stored(sweep, traces[2]), (std::vector<float>{2, 4.5}));

  TreeNode plain = NewSweep(light);
  TreeNode recorded = NewTrace(plain, samples[0], 2, 1.0);
  T(recorded).adChannel = 9;
  ASSERT_TRUE(StoreTrace_DataFile(recorded, false, false, true));
  s.seriesParams[0] = 7.0;
  EXPECT_TRUE(RecomputeSweep_Photometry(light, plain, stim));
  EXPECT_EQ(Stored(plain, recorded), samples[0]);
  EXPECT_DOUBLE_EQ(s.seriesParams[0], 7.0) << "nothing recomputed, nothing recorded";
}

// --- the simulated partner of the debug levels ----------------------------------------

std::vector<std::string> LinkSent, LinkNotes;
double LinkClock = 0.0;
void LinkSend(std::string_view line, bool) { LinkSent.emplace_back(line); }
void LinkNote(std::string_view line, bool) { LinkNotes.emplace_back(line); }
double LinkNow() { return LinkClock; }

// The imaging link as the debug levels use it: what is sent, the notebook
// and the clock.
class ImagingDebugTest : public ImagingTreeTest {
 protected:
  void SetUp() override {
    ImagingTreeTest::SetUp();
    LinkSent.clear();
    LinkNotes.clear();
    LinkClock = 0.0;
    FillDebugData_Photometry();
    InstallLinkPort_Photometry({LinkSend, nullptr, nullptr, LinkNow, LinkNote, nullptr, nullptr, On, Acquiring, On});
  }
  void TearDown() override {
    InstallLinkPort_Photometry({});
    Link_Photometry = {};
    FillDebugData_Photometry();
    State_StimBase.acquiring = false;
    AqDescr_StimRun.CurrentGroup = AqDescr_StimRun.CurrentSeries = AqDescr_StimRun.CurrentSweep = nullptr;
    AqDescr_StimRun.FileSequence = nullptr;
    ImagingTreeTest::TearDown();
  }
  // The W1 samples of ROI `roi` in sweep `w`, as stored.
  std::vector<float> W1(int32_t w, int32_t roi) const {
    return Stored(Sweep(w), Labelled(Sweep(w), "W340_" + std::to_string(roi)));
  }
};

// At level 2 a reload asks the partner nothing: each sweep's values (0, 1,
// ... of the table, V = R F a cycle) are fed as an offline transfer. The
// first reload simulates 3 ROIs, the next 2, whose traces replace the three.
TEST_F(ImagingDebugTest, ADebugReloadFeedsSimulatedValuesWithAnotherRoiCountEachTime) {
  Link_Photometry.debugLevel = 2;
  SetMark_Tree(series, true);
  for (int32_t rois : {3, 2}) {
    SCOPED_TRACE(rois);
    LinkNotes.clear();
    ASSERT_TRUE(StartReload_Photometry(ReloadOperation_Photometry::Roi, series, 2));
    ProcessReloadOperation_Photometry();
    EXPECT_TRUE(Sent.empty()) << Sent.front();
    ASSERT_FALSE(LinkNotes.empty());
    ProcessReloadOperation_Photometry();
    EXPECT_FALSE(ReloadRunning_Photometry()) << "all frames came";
    EXPECT_EQ(Lines, std::vector<std::string>{"RequestSeriesROI - debug"});
    Lines.clear();
    for (int32_t w = 1; w <= 2; ++w) {
      EXPECT_EQ(Labels(Sweep(w)).size(), 1u + 3 * static_cast<size_t>(rois)) << w;
      for (int32_t roi = 1; roi <= rois; ++roi) {
        const float v = static_cast<float>(2 * rois);
        EXPECT_EQ(W1(w, roi), (std::vector<float>{float(roi - 1), v + roi - 1, 2 * v + roi - 1})) << w;
      }
    }
  }
}

// At level 3 the values go out as the partner's own command, echoed: group,
// series, offline, R, offset, count, byte order, binhex length, then each
// byte as two characters (low nibble first, plus 32).
TEST_F(ImagingDebugTest, LevelThreeEchoesTheValuesForThePartnerToSendBack) {
  Link_Photometry.debugLevel = 3;
  int32_t sent = 0;
  AddDebugData_Photometry(group, series, Sweep(1), StimulationOfSweep_TreeProcs(Sweep(1)), true, sent);
  EXPECT_EQ(sent, 18) << "3 ROIs, 2 frames, 3 cycles";
  ASSERT_EQ(LinkSent.size(), 1u);
  const std::string head = "Echo ImagingSetSeriesROI 1,1,1,3,0,18,1,144,";
  ASSERT_EQ(LinkSent[0].substr(0, head.size()), head);
  const std::string text = LinkSent[0].substr(head.size());
  ASSERT_EQ(text.size(), 144u);
  for (int32_t i = 0; i < 18; ++i) {
    uint8_t bytes[4];
    for (int32_t b = 0; b < 4; ++b) {
      const size_t at = static_cast<size_t>(8 * i + 2 * b);
      bytes[b] = static_cast<uint8_t>((text[at] - 32) | ((text[at + 1] - 32) << 4));
    }
    float value = 0;
    std::memcpy(&value, bytes, 4);
    EXPECT_EQ(value, float(i));
  }
  EXPECT_EQ(Pending_Photometry.total, 0) << "nothing fed directly";
}

// Live, the values of the cycles whose time has come are fed as the sweep
// runs, each once: 1.5 cycles in, one cycle (V = 4); at the end, the rest.
// A sweep that has not started gets none; more than the table holds are
// refused with a line.
TEST_F(ImagingDebugTest, LiveValuesFollowTheSweepCycleByCycle) {
  Link_Photometry.debugLevel = 2;
  TreeNode stim = StimulationOfSweep_TreeProcs(Sweep(1));
  const PhotoSequence_Photometry model = Read_PhotoPool(stim);
  const double cycle = CycleDuration_PhotometryPgf(model.channels[static_cast<size_t>(
      TargetDASource_PhotometryPgf(model, CameraTrigger_StimFlags))]);
  ASSERT_GT(cycle, 0.0);
  State_StimBase.acquiring = true;
  AqDescr_StimRun.CurrentGroup = group;
  AqDescr_StimRun.CurrentSeries = series;
  AqDescr_StimRun.CurrentSweep = Sweep(1);
  AqDescr_StimRun.FileSequence = stim;
  static_cast<PulsedSweep*>(Sweep(1))->time = 0.0;
  AddLiveDebugData_Photometry();
  EXPECT_EQ(Pending_Photometry.total, 0) << "not started";
  static_cast<PulsedSweep*>(Sweep(1))->time = 100.0;
  LinkClock = 100.0 + 1.5 * cycle;
  AddLiveDebugData_Photometry();
  AddLiveDebugData_Photometry();
  EXPECT_EQ(Pending_Photometry.total, 4);
  LinkClock = 100.0 + 10.0 * cycle;
  AddLiveDebugData_Photometry();
  EXPECT_EQ(Pending_Photometry.total, 12);
  EXPECT_EQ(Pending_Photometry.pending, 12) << "they wait for the end of the sweep";
  EXPECT_EQ(Debug_Photometry.sweepSent, 12);

  // A hundred cycles of 2 frames and 3 simulated ROIs: 600 values.
  State_StimBase.acquiring = false;
  ImagingParams_PhotometryPgf p = GetImaging_PhotometryPgf(stim, false).params;
  p.cycles = 100;
  std::string message;
  ASSERT_TRUE(SetImaging_PhotometryPgf(h().stimTree, stim, p, false, message)) << message;
  int32_t sent = 0;
  LinkNotes.clear();
  const int32_t total = Pending_Photometry.total;
  AddDebugData_Photometry(group, series, Sweep(1), stim, true, sent);
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(LinkNotes, std::vector<std::string>{"AddDebugData        data overflow"});
  EXPECT_EQ(Pending_Photometry.total, total) << "nothing read beyond the table";

  LinkNotes.clear();
  AsChannel_Stim(Get_Tree(stim, TargetDASource_PhotometryPgf(model, CameraTrigger_StimFlags) + 1))->stimFlags = 0;
  AddDebugData_Photometry(group, series, Sweep(2), stim, true, sent);
  EXPECT_EQ(sent, 0) << "no camera channel";
  EXPECT_TRUE(LinkNotes.empty());
}

}  // namespace imagingtreetest
