#include "acquisition/StimRun.h"
#include "measure/ImagingAcquire.h"
#include "measure/ImagingLink.h"
#include "measure/ImagingRoi.h"
#include "measure/ImagingTree.h"
#include "measure/PhotoPgf.h"
#include "measure/PhotoPool.h"
#include "measure/PhotoSettings.h"
#include "measure/PhotoStimulus.h"
#include "settings/Setup.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "tree/Pulsed.h"
#include "tree/Tree.h"
#include "tree/TreeTools.h"
#include "tree/tests/DataFileTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

namespace imagingacquiretest {

std::vector<std::string> Sent, Notes;
double Clock = 0.0;
bool Active = true;
void Send(std::string_view line, bool) { Sent.emplace_back(line); }
void Note(std::string_view line, bool) { Notes.emplace_back(line); }
double Now() { return Clock; }
bool IsActive() { return Active; }
bool Acquiring() { return State_StimBase.acquiring; }

constexpr int32_t kCycles = 3;

// Group 1 of a data file whose stimulus tree holds the sequence "Imaging":
// a camera channel of two ROIs and frames W1 340 nm, W2 380 nm (F = 2)
// repeated three times a sweep, two sweeps, and its wavelength channel.
class ImagingAcquireTest : public DataSetTest {
 protected:
  void SetUp() override {
    DataSetTest::SetUp();
    saved = Settings_Setup;
    storeSwitch = State_StimBase.storeSwitch;
    Settings_Setup.PhotoKind = 0;
    Settings_Setup.ImagingKind = 1;
    InitParams_Photometry(Params_Photometry, LightSourceDevice::TillCairn, true);
    InitModule_PhotometryPgf();
    Pending_Photometry = {};
    Link_Photometry = {};
    Sent.clear();
    Notes.clear();
    Clock = 100.0;
    Active = true;
    InstallLinkPort_Photometry({Send, nullptr, nullptr, Now, Note, nullptr, nullptr, IsActive, Acquiring, IsActive});
    Install_ImagingTree({IsActive, Acquiring, nullptr});

    h().stimTree = DefineTree_PgfPool("ImagingStim.VX");
    h().stimRoot = Create_Tree(h().stimTree, nullptr);
    FillDefaultRoot_PgfPool(AsRoot_Stim(h().stimRoot));
    stim = Create_Tree(h().stimTree, h().stimRoot);
    FillDefaultStimulation_PgfPool(AsStimulation_Stim(stim), StrRef("Imaging"));
    AsStimulation_Stim(stim)->sampleInterval = 1e-4;
    AsStimulation_Stim(stim)->numberSweeps = 2;
    ImagingParams_PhotometryPgf p;
    p.wavelength[0] = 340.0;
    p.wavelength[1] = 380.0;
    p.exposure[0] = p.exposure[1] = 0.005;
    p.readout = 0.010;
    p.cycles = kCycles;
    p.roiCount = 2;
    p.binning = 2;
    p.rowsToRead = 64;
    std::string message;
    ASSERT_TRUE(SetImaging_PhotometryPgf(h().stimTree, stim, p, true, message)) << message;
    static_cast<PulsedGroup*>(group)->groupCount = 4;
  }
  void TearDown() override {
    State_StimBase.acquiring = false;
    State_StimBase.storeSwitch = storeSwitch;
    State_StimBase.runStatus = RunStatus::Run;
    AqDescr_StimRun.CurrentGroup = AqDescr_StimRun.CurrentSeries = AqDescr_StimRun.CurrentSweep = nullptr;
    AqDescr_StimRun.PoolSequence = AqDescr_StimRun.FileSequence = nullptr;
    InstallLinkPort_Photometry({});
    InstallImagingTargets_Photometry({});
    Link_Photometry = {};
    Pending_Photometry = {};
    Settings_Setup = saved;
    Shutdown_Tree(h().stimTree);
    h().stimTree = nullptr;
    h().stimRoot = nullptr;
    DataSetTest::TearDown();
  }

  // A series of the group with `sweeps` sweeps of the sequence, stored or not.
  TreeNode AddSeries(int32_t sweeps, bool stored) {
    TreeNode s = NewSeries();
    static_cast<PulsedSeries*>(s)->seriesCount = Entries_Tree(group);
    for (int32_t w = 1; w <= sweeps; ++w) {
      TreeNode sweep = NewSweep(s);
      static_cast<PulsedSweep*>(sweep)->stimIndex = Entries_Tree(h().stimRoot);
      static_cast<PulsedSweep*>(sweep)->sweepCount = w;
    }
    SetStore_Tree(s, stored);
    return s;
  }

  // The series is being acquired at its sweep `sweep`, started at `start`.
  void Acquire(TreeNode series, int32_t sweep, double start) {
    State_StimBase.acquiring = true;
    AcquisitionDescriptor& d = AqDescr_StimRun;
    d.PoolSequence = d.FileSequence = stim;
    d.CurrentGroup = group;
    d.CurrentSeries = series;
    d.CurrentSweep = Get_Tree(series, sweep);
    static_cast<PulsedSweep*>(d.CurrentSweep)->time = start;
    ImagingSweepStart_Photometry();
  }

  // Live values of the partner for the series acquired, from `offset` on.
  static bool Values(TreeNode series, int32_t offset, int32_t count) {
    ImagingRoi_QBCommProcs b;
    b.group = 4;
    b.series = static_cast<PulsedSeries*>(series)->seriesCount;
    b.regions = 2;
    b.offset = offset;
    b.count = count;
    std::vector<float> values(static_cast<size_t>(count));
    std::iota(values.begin(), values.end(), 1.0f);
    std::string error;
    const bool taken = ImagingSetSeriesROI_Photometry(b, values, error);
    EXPECT_TRUE(error.empty()) << error;
    return taken;
  }

  SettingsRecord saved{};
  bool storeSwitch = false;
  TreeNode stim = nullptr;
};

// The series number is one more than the last stored series of the last
// group: series never stored (the newest ones of an unstored run) are counted
// back over. Frames = sweeps x cycles x frames a cycle; exposure 1 is the
// camera channel's third segment.
TEST_F(ImagingAcquireTest, TheStartLineCarriesOneMoreThanTheLastStoredSeries) {
  // The Store switch on: the data file's name goes with the line.
  const std::string file = std::filesystem::path(datPath).stem().string();
  struct Case {
    std::vector<bool> stored;
    bool storing;
    int32_t series;
  } const cases[] = {{{}, true, 1},
                     {{true, true}, true, 3},
                     {{true, true, false}, false, 3},
                     {{true, false, false}, true, 2},
                     {{false}, false, 1}};
  for (const Case& c : cases) {
    while (Entries_Tree(group) > 0) {
      TreeNode last = Get_Tree(group, Entries_Tree(group));
      Delete_Tree(h().pulsedTree, last);
    }
    for (bool stored : c.stored) AddSeries(1, stored);
    State_StimBase.storeSwitch = c.storing;
    Sent.clear();
    EXPECT_EQ(NextSeriesNumber_Photometry(), c.series);
    ASSERT_TRUE(ImagingSendStartCommand_Photometry(stim));
    ASSERT_EQ(Sent.size(), 1u);
    EXPECT_EQ(Sent[0], "ImagingStartSeq \"Imaging\", 12, 4, " + std::to_string(c.series) +
                           ", 2,           0.0050, 64, \"" + (c.storing ? file : "") + "\"");
  }
  EXPECT_TRUE(Notes.empty());
}

// No camera channel: silently nothing (the sequence starts at once). No
// active partner: the notebook says the sequence runs without imaging. No
// group yet: nothing is sent. At debug level 3 the ROI count is echoed first.
TEST_F(ImagingAcquireTest, AStartWithoutCameraPartnerOrGroupSendsNothing) {
  TreeNode plain = Create_Tree(h().stimTree, h().stimRoot);
  FillDefaultStimulation_PgfPool(AsStimulation_Stim(plain), StrRef("Plain"));
  EXPECT_FALSE(ImagingSendStartCommand_Photometry(plain));
  EXPECT_TRUE(Sent.empty());
  EXPECT_TRUE(Notes.empty());

  Active = false;
  EXPECT_FALSE(ImagingSendStartCommand_Photometry(stim));
  EXPECT_TRUE(Sent.empty());
  EXPECT_EQ(Notes, std::vector<std::string>{"Stimulus for Imaging: Imaging not active, acquiring without."});

  Active = true;
  Link_Photometry.debugLevel = 3;
  Delete_Tree(h().pulsedTree, group);
  EXPECT_EQ(NextSeriesNumber_Photometry(), -1);
  EXPECT_FALSE(ImagingSendStartCommand_Photometry(stim));
  EXPECT_EQ(Sent, std::vector<std::string>{"Echo ImagingPrimeSeq \"Imaging\", ROI=2"});
}

// A sweep's main pulse is done only once its frames are in: F R C values a
// sweep (12 here), counted from the series' start. Without them the sweep
// waits its stimulus and "Photo_WaitPeriod", then goes on with one
// notebook line, however often it is asked.
TEST_F(ImagingAcquireTest, ASweepWaitsForItsFramesThenForNoMore) {
  TreeNode series = AddSeries(2, false);
  Acquire(series, 1, 100.0);
  EXPECT_FALSE(ImagingSweepAcquired_Photometry(false));
  ASSERT_TRUE(Values(series, 0, 8));
  EXPECT_FALSE(ImagingSweepAcquired_Photometry(false)) << "8 of 12 values";
  ASSERT_TRUE(Values(series, 8, 4));
  EXPECT_TRUE(ImagingSweepAcquired_Photometry(false));
  EXPECT_FALSE(ImagingSweepAcquired_Photometry(true)) << "none copied yet";

  Acquire(series, 2, 200.0);
  const double until = 200.0 + SweepTemplateLength_StimDecode(2, stim) + Params_Photometry.WaitPeriod;
  ASSERT_GT(until, 201.0);
  Clock = until - 0.001;
  EXPECT_FALSE(ImagingSweepAcquired_Photometry(false)) << "sweep 2 needs 24 values";
  EXPECT_TRUE(Notes.empty());
  for (Clock = until; Clock < until + 3.0; Clock += 1.0) EXPECT_TRUE(ImagingSweepAcquired_Photometry(false));
  ASSERT_EQ(Notes.size(), 1u);
  EXPECT_NE(Notes[0].find("sweep 2"), std::string::npos) << Notes[0];

  // Values of another series do not count for this one.
  Pending_Photometry.series = 99;
  Pending_Photometry.total = 100;
  Acquire(series, 1, Clock);
  EXPECT_FALSE(ImagingSweepAcquired_Photometry(false));
  Settings_Setup.ImagingKind = 0;
  Active = false;
  EXPECT_TRUE(ImagingSweepAcquired_Photometry(false)) << "imaging off";
}

// At debug level 1 the notebook hears each answer of the frame test once,
// however often the engine polls.
TEST_F(ImagingAcquireTest, TheDebugLevelTellsEachAnswerOnce) {
  TreeNode series = AddSeries(1, false);
  Link_Photometry.debugLevel = 1;
  Acquire(series, 1, 100.0);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(ImagingSweepAcquired_Photometry(false));
  ASSERT_TRUE(Values(series, 0, 12));
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(ImagingSweepAcquired_Photometry(false));
  EXPECT_EQ(Notes, (std::vector<std::string>{" => not finished ", " => all acquired "}));
  Link_Photometry.debugLevel = 0;
  Notes.clear();
  Acquire(series, 1, 100.0);
  EXPECT_TRUE(ImagingSweepAcquired_Photometry(false));
  EXPECT_TRUE(Notes.empty()) << "level 0 is quiet";
}

// The series is complete when it ran to its last sweep without a break and
// every frame was copied; otherwise the end of the series drops what waits
// and tells the partner "ImagingBreak" (not while imaging is off).
TEST_F(ImagingAcquireTest, AnIncompleteSeriesBreaksThePartnersAcquisition) {
  TreeNode series = AddSeries(2, false);
  Pending_Photometry = {};
  Pending_Photometry.group = 4;
  Pending_Photometry.series = static_cast<PulsedSeries*>(series)->seriesCount;
  struct Case {
    int32_t sweep, processed;
    RunStatus status;
    bool complete;
  } const cases[] = {{1, 12, RunStatus::Run, false},  // ended before its last sweep
                     {2, 20, RunStatus::Run, false},  // frames missing
                     {2, 24, RunStatus::Break, false},
                     {2, 24, RunStatus::Run, true},
                     {2, 24, RunStatus::Stop, true}};
  for (const Case& c : cases) {
    Acquire(series, c.sweep, 100.0);
    Pending_Photometry.processed = c.processed;
    State_StimBase.runStatus = c.status;
    EXPECT_EQ(ImagingSeriesAcquired_Photometry(), c.complete) << c.sweep << " " << c.processed;
  }
  Pending_Photometry.pending = 7;
  ImagingStopAcquisition_Photometry();
  EXPECT_EQ(Sent, std::vector<std::string>{"ImagingBreak"});
  EXPECT_EQ(Pending_Photometry.pending, 0);
  Settings_Setup.ImagingKind = 0;
  Active = false;
  State_StimBase.runStatus = RunStatus::Break;
  EXPECT_TRUE(ImagingSeriesAcquired_Photometry());
  ImagingStopAcquisition_Photometry();
  EXPECT_EQ(Sent.size(), 1u);
}

// The wavelength of a ROI trace's frame is the wavelength channel's segment
// of that frame; ratio, calcium and other traces have none.
TEST_F(ImagingAcquireTest, AnImagingTracesWavelengthIsItsFrames) {
  struct Case {
    int32_t code;
    double wavelength;  // NaN: none
  } const cases[] = {{ImagingCode_Photometry(1, 0), 340.0}, {ImagingCode_Photometry(2, 1), 380.0},
                     {ImagingCode_Photometry(1, 3), NAN},   {ImagingCode_Photometry(1, 4), NAN},
                     {1, NAN}};
  for (const Case& c : cases) {
    PulsedTrace trace{};
    trace.adChannel = c.code;
    const double got = ImagingTraceWavelength_Photometry(trace, 1, stim);
    if (std::isnan(c.wavelength)) {
      EXPECT_TRUE(std::isnan(got)) << c.code << " " << got;
    } else {
      EXPECT_NEAR(got, c.wavelength, 1e-9) << c.code;
    }
  }
}

// The frame under the cursor: F x (cycle the time lies in + C x (sweep - 1)),
// one more for W2; the Replay target without a sweep gives frame 0. Nothing
// goes out while a series is acquired or without a partner.
TEST_F(ImagingAcquireTest, TheSelectedFrameGoesToThePartner) {
  TreeNode series = AddSeries(2, true);
  const PhotoSequence_Photometry model = Read_PhotoPool(stim);
  const int32_t camera = TargetDASource_PhotometryPgf(model, CameraTrigger_StimFlags);
  ASSERT_GE(camera, 0);
  const double cycle = CycleDuration_PhotometryPgf(model.channels[static_cast<size_t>(camera)]);
  ASSERT_GT(cycle, 0.0);
  const std::string file = std::filesystem::path(datPath).stem().string();
  PulsedTrace w2{};
  w2.adChannel = ImagingCode_Photometry(1, 1);
  struct Case {
    int32_t level, sweep;
    const PulsedTrace* trace;
    double time;
    int32_t frame;
  } const cases[] = {{3, 1, nullptr, 0.5 * cycle, 0}, {3, 1, nullptr, 1.5 * cycle, 2}, {3, 2, nullptr, 0.5 * cycle, 6},
                     {3, 2, &w2, 2.5 * cycle, 11},    {2, 2, &w2, 2.5 * cycle, 0}};
  for (const Case& c : cases) {
    h().targetLevel = c.level;
    h().group = group;
    h().series = series;
    h().sweep = Get_Tree(series, c.sweep);
    h().stimulation = stim;
    Sent.clear();
    ImagingTargetSelected_Photometry(c.trace, c.time);
    EXPECT_EQ(Sent, std::vector<std::string>{"ImagingTargetSelected " + std::to_string(c.frame) + ", 4, " +
                                             std::to_string(static_cast<PulsedSeries*>(series)->seriesCount) +
                                             ", \"" + file + "\""})
        << c.level << " " << c.sweep << " " << c.time;
  }
  Sent.clear();
  State_StimBase.acquiring = true;
  ImagingTargetSelected_Photometry(nullptr, 0.0);
  EXPECT_TRUE(Sent.empty()) << "not while acquiring";
  State_StimBase.acquiring = false;
  Active = false;
  ImagingTargetSelected_Photometry(nullptr, 0.0);
  EXPECT_TRUE(Sent.empty());
  h().group = h().series = h().sweep = h().stimulation = nullptr;
}

}  // namespace imagingacquiretest
