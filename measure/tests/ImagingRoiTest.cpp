#include "measure/ImagingRoi.h"
#include "measure/PhotoSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

namespace {

RoiSeries_Photometry Target;
bool Acquiring = false;
int32_t Stored = 0;

bool On() { return true; }
bool IsAcquiring() { return Acquiring; }
RoiSeries_Photometry* Find(int32_t group, int32_t series, std::string& error) {
  if (group != Target.groupCount) {
    error = "group not found";
    return nullptr;
  }
  if (series != Target.seriesCount) {
    error = "series not found";
    return nullptr;
  }
  return &Target;
}
bool Store(RoiSeries_Photometry&, size_t, bool, std::string&) {
  ++Stored;
  return true;
}

// A series of `sweeps` sweeps with F = 2 and the ROI traces of R ROIs.
RoiSeries_Photometry Series(int32_t rois, int32_t cycles, int32_t sweeps) {
  RoiSeries_Photometry s;
  s.groupCount = 1;
  s.seriesCount = 2;
  s.frames = 2;
  s.cycles = cycles;
  s.has[0] = s.has[1] = true;
  for (int32_t w = 0; w < sweeps; ++w) {
    RoiSweep_Photometry sweep;
    sweep.firstFrame = 2 * cycles * w;
    sweep.traces.push_back({7, std::vector<float>(3, 0.0f)});  // an AD trace
    for (int32_t r = 1; r <= rois; ++r) {
      for (int32_t k : {0, 1, 3, 4}) sweep.traces.push_back({ImagingCode_Photometry(r, k), std::vector<float>(cycles, -1.0f)});
    }
    s.sweeps.push_back(sweep);
  }
  return s;
}

ImagingRoi_QBCommProcs Batch(int32_t offset, int32_t count, int32_t rois = 2, bool offline = false) {
  ImagingRoi_QBCommProcs b;
  b.group = 1;
  b.series = 2;
  b.offline = offline;
  b.regions = rois;
  b.offset = offset;
  b.count = count;
  return b;
}

std::vector<float> Values(int32_t first, int32_t count) {
  std::vector<float> v(count);
  std::iota(v.begin(), v.end(), static_cast<float>(first));
  return v;
}

class ImagingRoiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitParams_Photometry(Params_Photometry, LightSourceDevice::TillCairn, true);
    Pending_Photometry = {};
    Acquiring = false;
    Stored = 0;
    Target = Series(2, 10, 2);
    InstallImagingTargets_Photometry({On, IsAcquiring, Find, Store});
  }
  void TearDown() override { InstallImagingTargets_Photometry({}); }
  static bool Send(const ImagingRoi_QBCommProcs& b, const std::vector<float>& v, std::string& error) {
    return ImagingSetSeriesROI_Photometry(b, v, error);
  }
};

TEST_F(ImagingRoiTest, WholeCyclesLandInTheirTraces) {
  std::string error;
  ASSERT_TRUE(Send(Batch(0, 3), Values(0, 3), error)) << error;
  EXPECT_EQ(Pending_Photometry.pending, 3);  // no whole cycle of V = 4 yet
  ASSERT_TRUE(Send(Batch(3, 9), Values(3, 9), error)) << error;
  EXPECT_EQ(Pending_Photometry.pending, 0);
  EXPECT_EQ(Pending_Photometry.processed, 12);
  // Value n = cycle * 4 + k * 2 + roi.
  const std::vector<RoiTrace_Photometry>& t = Target.sweeps[0].traces;
  EXPECT_EQ(t[1].code, 31);
  EXPECT_FLOAT_EQ(t[1].samples[0], 0.0f);   // ROI 1 W1 cycle 0
  EXPECT_FLOAT_EQ(t[2].samples[2], 10.0f);  // ROI 1 W2 cycle 2
  EXPECT_FLOAT_EQ(t[6].samples[1], 7.0f);   // ROI 2 W2 cycle 1
  EXPECT_FLOAT_EQ(t[3].samples[2], 8.0f / 10.0f);  // ROI 1 ratio
  EXPECT_FLOAT_EQ(t[1].samples[3], -1.0f);
  EXPECT_EQ(Stored, 1);
}

TEST_F(ImagingRoiTest, BatchesSpanSweepsAndSubtractBackgrounds) {
  Params_Photometry.Background2 = 1.0;
  std::string error;
  for (int32_t offset = 0; offset < 80; offset += 40) ASSERT_TRUE(Send(Batch(offset, 40), Values(offset, 40), error)) << error;
  EXPECT_EQ(Pending_Photometry.pending, 0);
  EXPECT_FLOAT_EQ(Target.sweeps[1].traces[1].samples[0], 40.0f);
  EXPECT_FLOAT_EQ(Target.sweeps[1].traces[2].samples[9], 40.0f + 36 + 2 - 1);
}

TEST_F(ImagingRoiTest, RefusedBatchesLeaveThePendingValues) {
  std::string error;
  ASSERT_TRUE(Send(Batch(0, 3), Values(0, 3), error));
  struct Row {
    ImagingRoi_QBCommProcs batch;
    const char* error;
  };
  ImagingRoi_QBCommProcs otherGroup = Batch(3, 1);
  otherGroup.group = 9;
  const Row rows[] = {
      {Batch(4, 1), "offset conflict"},
      {Batch(3, 1, 3), "ROI count conflict"},
      {Batch(3, 1, 2, true), "offline conflict"},
      {otherGroup, "group not found"},
  };
  for (const Row& r : rows) {
    EXPECT_FALSE(Send(r.batch, Values(0, 1), error));
    EXPECT_EQ(error, r.error);
    EXPECT_EQ(Pending_Photometry.pending, 3);
  }
  Acquiring = true;
  EXPECT_FALSE(Send(Batch(0, 1, 2, true), Values(0, 1), error));
  EXPECT_EQ(error, "offline while acquiring");
}

TEST_F(ImagingRoiTest, AtMost255ValuesWait) {
  Acquiring = true;  // nothing is copied while a series runs
  std::string error;
  ASSERT_TRUE(Send(Batch(0, 200), Values(0, 200), error));
  EXPECT_FALSE(Send(Batch(200, 56), Values(0, 56), error));
  EXPECT_EQ(error, "buffer overflow");
  EXPECT_TRUE(Send(Batch(200, 55), Values(0, 55), error)) << error;
  EXPECT_EQ(Pending_Photometry.pending, 255);
}

TEST_F(ImagingRoiTest, RoiCountFromOutsideIsClampedToSix) {
  Target = Series(6, 2, 1);
  Acquiring = true;
  std::string error;
  ASSERT_TRUE(Send(Batch(0, 24, 6), Values(0, 24), error));
  Acquiring = false;
  // A ROI count of 10 (a remote "ImagingSetSeqROI") must not index past the
  // six-ROI table: the copy runs as six ROIs.
  EXPECT_TRUE(CopyPending_Photometry(Target, 10, false, error)) << error;
  EXPECT_EQ(Pending_Photometry.roiCount, 6);
  EXPECT_EQ(Pending_Photometry.pending, 0);
  EXPECT_EQ(ClampRoiCount_Photometry(10), 6);
  EXPECT_EQ(ClampRoiCount_Photometry(-3), 0);
}

TEST_F(ImagingRoiTest, OfflineLayoutReusesAndStripsRoiTraces) {
  Target = Series(3, 4, 2);
  Params_Photometry.CreateRatio = true;
  std::string error;
  ASSERT_TRUE(LayOutRoiTraces_Photometry(Target, 2, true, false, error));
  for (const RoiSweep_Photometry& sweep : Target.sweeps) {
    std::vector<int32_t> codes;
    for (const RoiTrace_Photometry& t : sweep.traces) codes.push_back(t.code);
    EXPECT_EQ(codes, (std::vector<int32_t>{7, 31, 32, 34, 36, 37, 39}));
  }
  Target.cycles = 257;
  EXPECT_FALSE(LayOutRoiTraces_Photometry(Target, 2, true, false, error));
  EXPECT_EQ(error, "Imaging: too many cycles per trace.");
}

// Continuous acquisition: the values that waited go into the chunks of the
// sweep being acquired, from each chunk's start, as many cycles as every
// ROI trace has room for; the rest waits for the next chunk. The engine
// stores the chunks: the target's store is not asked, and traces that are
// not ROI traces get no points.
TEST_F(ImagingRoiTest, ChunksTakeTheWholeCyclesTheyHaveRoomFor) {
  Target = Series(2, 10, 1);
  Target.roiCount = 2;  // the camera channel's
  RoiSweep_Photometry& sweep = Target.sweeps[0];
  sweep.inMemory = true;
  int32_t nodes[16] = {};
  for (size_t i = 0; i < sweep.traces.size(); ++i) sweep.traces[i].node = reinterpret_cast<TreeNode>(&nodes[i]);
  Acquiring = true;
  std::string error;
  ASSERT_TRUE(Send(Batch(0, 24), Values(0, 24), error)) << error;
  EXPECT_EQ(Pending_Photometry.pending, 24) << "waits for the engine during acquisition";

  std::vector<std::vector<float>> buffers(sweep.traces.size(), std::vector<float>(10, -9.0f));
  const auto chunks = [&](int32_t room) {
    std::vector<PhotoChunk_StimRun> c;
    for (size_t i = 0; i < sweep.traces.size(); ++i)
      c.push_back({sweep.traces[i].node, buffers[i].data(), 0, i == 6 ? room : 10});  // trace 6: ROI 2's W2
    return c;
  };
  std::vector<PhotoChunk_StimRun> first = chunks(4);
  EXPECT_EQ(ImagingProcessChunk_Photometry(first), 4);
  EXPECT_EQ(Pending_Photometry.pending, 8);
  EXPECT_EQ(first[0].points, 0) << "the AD trace";
  for (size_t i = 1; i < first.size(); ++i) EXPECT_EQ(first[i].points, 4) << i;
  // Value n = cycle * 4 + k * 2 + roi.
  EXPECT_FLOAT_EQ(buffers[1][3], 12.0f);  // ROI 1 W1 cycle 3
  EXPECT_FLOAT_EQ(buffers[6][0], 3.0f);   // ROI 2 W2 cycle 0
  EXPECT_FLOAT_EQ(buffers[6][4], -9.0f);
  EXPECT_FLOAT_EQ(buffers[0][0], -9.0f);

  // The next chunk starts where the traces have reached: cycles 4 and 5.
  buffers.assign(sweep.traces.size(), std::vector<float>(10, -9.0f));
  std::vector<PhotoChunk_StimRun> second = chunks(10);
  EXPECT_EQ(ImagingProcessChunk_Photometry(second), 2);
  EXPECT_EQ(Pending_Photometry.pending, 0);
  EXPECT_FLOAT_EQ(buffers[1][0], 16.0f);
  EXPECT_FLOAT_EQ(buffers[3][1], 20.0f / 22.0f);  // ROI 1 ratio of cycle 5
  EXPECT_FLOAT_EQ(buffers[1][2], -9.0f);
  EXPECT_EQ(Stored, 0);

  std::vector<PhotoChunk_StimRun> idle = chunks(10);
  EXPECT_EQ(ImagingProcessChunk_Photometry(idle), 0) << "nothing pending";
}

TEST_F(ImagingRoiTest, PartnerResetAndInactiveImaging) {
  std::string error;
  ASSERT_TRUE(Send(Batch(0, 3), Values(0, 3), error));
  ImagingRoi_QBCommProcs reset;
  EXPECT_TRUE(Send(reset, {}, error));
  EXPECT_EQ(Pending_Photometry.pending, 0);
  InstallImagingTargets_Photometry({});
  EXPECT_FALSE(Send(Batch(0, 3), Values(0, 3), error));
  EXPECT_EQ(error, "not active");
}

}  // namespace
