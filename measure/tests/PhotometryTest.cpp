#include "base/TermIO.h"
#include "measure/Photometry.h"
#include "measure/PhotoSettings.h"
#include "settings/Setup.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "tree/Pulsed.h"
#include "tree/Tree.h"
#include "tree/tests/DataFileTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace photometrytest {

PulsedTrace& T(TreeNode n) { return *static_cast<PulsedTrace*>(n); }

std::string noted;
void NoteText(StrRef text) { noted += std::string(text.view()); }
void NoteLine() { noted += '\n'; }

// A sequence whose channel 1 drives a monochromator (340 nm then 380 nm,
// 5 ms each) and whose channels 2 on record W1, W2, W3, the ratio, the
// calcium and a plain input; a series with one sweep.
class PhotometryTest : public DataSetTest {
 protected:
  void SetUp() override {
    DataSetTest::SetUp();
    saved = Settings_Setup;
    Settings_Setup.PhotoKind = 1;
    Settings_Setup.ImagingKind = 0;
    InitParams_Photometry(Params_Photometry, LightSourceDevice::TillCairn, true);
    noted.clear();
    InstallNotebookHooks_TermIO({NoteLine, NoteText, nullptr, nullptr, nullptr});
    h().stimTree = DefineTree_PgfPool("PhotometryStim.VX");
    h().stimRoot = Create_Tree(h().stimTree, nullptr);
    FillDefaultRoot_PgfPool(AsRoot_Stim(h().stimRoot));
    stim = Create_Tree(h().stimTree, h().stimRoot);
    FillDefaultStimulation_PgfPool(AsStimulation_Stim(stim), StrRef("Light"));
    for (int32_t kind : {0, 1, 2, 3, 4, 5, 0}) {
      TreeNode channel = Create_Tree(h().stimTree, stim);
      FillDefaultChannel_PgfPool(AsChannel_Stim(channel));
      AsChannel_Stim(channel)->photoKind = kind;
      AsChannel_Stim(channel)->linkedChannel = 1;
    }
    TreeNode light = Child_Stim(stim, 1);
    AsChannel_Stim(light)->stimFlags = Wavelength_StimFlags;
    for (double nm : {340.0, 380.0}) {
      StimSegmentRecord& g = *AsSegment_Stim(Create_Tree(h().stimTree, light));
      FillDefaultStimSegment_PgfPool(AsStimulation_Stim(stim), &g);
      g.voltage = nm;
      g.duration = 0.005;
    }
    series = NewSeries();
    sweep = NewSweep(series);
  }
  void TearDown() override {
    InstallNotebookHooks_TermIO({});
    Settings_Setup = saved;
    InitModule_Photometry();
    Shutdown_Tree(h().stimTree);
    h().stimTree = nullptr;
    h().stimRoot = nullptr;
    DataSetTest::TearDown();
  }

  // A trace of sequence channel `channel` with its samples in memory.
  TreeNode Trace(int32_t channel, const std::vector<float>& samples) {
    TreeNode node = NewTrace(sweep, samples, 2, 1.0);
    T(node).adChannel = channel;
    std::snprintf(T(node).label, sizeof T(node).label, "Adc-%d", static_cast<int>(channel));
    return node;
  }

  SettingsRecord saved;
  TreeNode stim = nullptr;
  TreeNode series = nullptr;
  TreeNode sweep = nullptr;
};

// A new trace of a photometry channel is labelled by the light source's
// wavelength of its number (alone without such a segment), the ratio and
// calcium traces get their ranges and sit between the cycle's first two
// wavelengths; the series records the backgrounds and constants. A trace of
// another channel keeps its fields.
TEST_F(PhotometryTest, ANewTraceTakesItsLabelRangeAndTimeAndTheSeriesItsParameters) {
  Params_Photometry.Background1 = 100.0;
  Params_Photometry.Kd = 2.5e-7;
  struct Case {
    int32_t channel;
    const char* label;
    double range, timeOffset;
  };
  const Case cases[] = {
      {2, "W340", 1.0, 0.0}, {3, "W380", 1.0, 0.0},        {4, "W", 1.0, 0.0},
      {5, "Ratio", 10.024, 0.005}, {6, "Ca", 0.0001024, 0.005}, {7, "Adc-7", 1.0, 0.0},
  };
  for (const Case& c : cases) {
    TreeNode trace = Trace(c.channel, {1, 2});
    T(trace).yRange = 1.0;
    T(trace).timeOffset = 0.0;
    FillTraceFields_Photometry(series, sweep, trace, stim, Child_Stim(stim, c.channel));
    EXPECT_STREQ(T(trace).label, c.label) << c.channel;
    EXPECT_DOUBLE_EQ(T(trace).yRange, c.range) << c.channel;
    EXPECT_NEAR(T(trace).timeOffset, c.timeOffset, 1e-12) << c.channel;
  }
  const PulsedSeries& s = *static_cast<PulsedSeries*>(series);
  const char* names[] = {"Photo1_Background", "Photo2_Background", "Photo3_Background",
                         "PhotoCa_Kd",        "PhotoCa_Rmin",      "PhotoCa_Rmax"};
  for (int32_t i = 0; i < 6; ++i) {
    EXPECT_STREQ(s.seriesDescriptors[i].name, names[i]);
    EXPECT_STREQ(s.seriesDescriptors[i].unit, "");
  }
  EXPECT_DOUBLE_EQ(s.seriesParams[0], 100.0);
  EXPECT_DOUBLE_EQ(s.seriesParams[3], 2.5e-7);
}

// After a sweep, in trace order as the acquisition computes them: the
// wavelengths lose their backgrounds, then the ratio and calcium follow from
// them. A plain input is not photometry's.
TEST_F(PhotometryTest, AnAcquiredSweepsWavelengthsLoseTheirBackgroundsAndGiveRatioAndCalcium) {
  Params_Photometry.Background1 = 100.0;
  Params_Photometry.Background2 = 20.0;
  Params_Photometry.Rmin = 0.5;
  Params_Photometry.Rmax = 5.0;
  Params_Photometry.Kd = 2e-7;
  std::vector<TreeNode> traces = {Trace(2, {300, 500, 140}), Trace(3, {120, 220, 120}), Trace(5, {0, 0, 0}),
                                  Trace(6, {0, 0, 0}), Trace(7, {7, 7, 7})};
  for (TreeNode trace : traces) {
    int32_t count = T(trace).loadedPoints;
    EXPECT_EQ(ComputePhotoTraces_Photometry(stim, series, sweep, trace, count), trace != traces[4]);
    EXPECT_EQ(count, 3);
  }
  const std::vector<float> w1 = {200, 400, 40}, w2 = {100, 200, 100};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(T(traces[0]).samples[i], w1[i]);
    EXPECT_FLOAT_EQ(T(traces[1]).samples[i], w2[i]);
    const double r = w1[i] / w2[i];
    EXPECT_FLOAT_EQ(T(traces[2]).samples[i], static_cast<float>(r));
    EXPECT_FLOAT_EQ(T(traces[3]).samples[i], static_cast<float>(2e-7 * (r - 0.5) / (5.0 - r)));
    EXPECT_FLOAT_EQ(T(traces[4]).samples[i], 7.0f);
  }
  EXPECT_DOUBLE_EQ(static_cast<PulsedSeries*>(series)->seriesParams[1], 20.0);
  EXPECT_EQ(noted, "");
}

// A ratio without its W2 in the sweep is told, by the title of what is
// configured, and keeps its samples and count.
TEST_F(PhotometryTest, ARatioWithoutItsSecondWavelengthIsToldAndKeepsItsSamples) {
  Trace(2, {300, 500});
  TreeNode ratio = Trace(5, {9, 9});
  int32_t count = 2;
  EXPECT_TRUE(ComputePhotoTraces_Photometry(stim, series, sweep, ratio, count));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(T(ratio).samples[0], 9.0f);
  EXPECT_EQ(T(ratio).samples[1], 9.0f);
  EXPECT_NE(noted.find("Photometry: Photo_W2 trace not found"), std::string::npos) << noted;
}

// Per chunk of continuous acquisition, on the traces at the chunk's place: a
// wavelength's new points lose the background; the ratio and calcium
// (count 0) take as many points as W1 and W2 both hold beyond them, no more
// than their room there; a plain input is not photometry's.
TEST_F(PhotometryTest, AChunksWavelengthsLoseTheirBackgroundAndTheRatioTakesTheirNewPoints) {
  Params_Photometry.Background1 = 100.0;
  Params_Photometry.Background2 = 20.0;
  Params_Photometry.Rmin = 0.5;
  Params_Photometry.Rmax = 5.0;
  Params_Photometry.Kd = 2e-7;
  const std::vector<TreeNode> traces = {Trace(2, {0}), Trace(3, {0}), Trace(5, {0}), Trace(6, {0}), Trace(7, {0})};
  std::vector<float> w1 = {300, 500, 140, 900}, w2 = {120, 220, 120}, ratio(4, -1.0f), calcium(4, -1.0f);
  std::vector<float> plain = {7, 7};
  std::vector<PhotoChunk_StimRun> chunk = {{traces[0], w1.data(), 4, 4},
                                           {traces[1], w2.data(), 3, 3},
                                           {traces[2], ratio.data(), 0, 2},
                                           {traces[3], calcium.data(), 0, 4},
                                           {traces[4], plain.data(), 2, 2}};
  struct Case {
    size_t self;
    int32_t count;
    bool photometry;
    int32_t computed;
  };
  const Case cases[] = {{0, 4, true, 4}, {1, 3, true, 3}, {2, 0, true, 2}, {3, 0, true, 3}, {4, 2, false, 2}};
  for (const Case& c : cases) {
    int32_t count = c.count;
    EXPECT_EQ(ComputePhotoChunk_Photometry(stim, series, chunk, c.self, count), c.photometry) << c.self;
    EXPECT_EQ(count, c.computed) << c.self;
  }
  EXPECT_EQ(w1, (std::vector<float>{200, 400, 40, 800}));
  EXPECT_EQ(w2, (std::vector<float>{100, 200, 100}));
  for (size_t i = 0; i < 4; ++i) {
    const double r = w1[i] / w2[std::min<size_t>(i, 2)];
    EXPECT_FLOAT_EQ(ratio[i], i < 2 ? static_cast<float>(r) : -1.0f) << i;
    EXPECT_FLOAT_EQ(calcium[i], i < 3 ? static_cast<float>(2e-7 * (r - 0.5) / (5.0 - r)) : -1.0f) << i;
  }
  EXPECT_EQ(plain, (std::vector<float>{7, 7}));
  EXPECT_DOUBLE_EQ(static_cast<PulsedSeries*>(series)->seriesParams[1], 20.0);
  EXPECT_EQ(noted, "");

  // Without its W2 the ratio is told and gives -1: not to be asked again.
  chunk.erase(chunk.begin() + 1);
  int32_t count = 0;
  EXPECT_TRUE(ComputePhotoChunk_Photometry(stim, series, chunk, 1, count));
  EXPECT_EQ(count, -1);
  EXPECT_NE(noted.find("Photometry: Photo_W2 trace not found"), std::string::npos) << noted;
}

// The Parameters window's name of a photometry channel's trace.
TEST_F(PhotometryTest, PhotometryTracesAreNamedByTheirChannelsKind) {
  const char* names[] = {"", "Photo_W1", "Photo_W2", "Photo_W3", "Photo_R", "Photo_Ca", ""};
  for (int32_t channel = 1; channel <= 7; ++channel) {
    TreeNode trace = Trace(channel, {1});
    char name[32] = "";
    EXPECT_EQ(PhotoTraceName_Photometry(T(trace), stim, StrVar(name)), names[channel - 1][0] != '\0') << channel;
    EXPECT_STREQ(name, names[channel - 1]) << channel;
  }
}

}  // namespace photometrytest
