/*
 * Tests the photometry trace computations: background subtraction on a wavelength trace, ratio and
 * calcium (NaN where undefined), chunk mode that fills only the new points, the error line when a
 * wavelength trace is missing, and trace labels. Each sweep is a list of views over caller
 * vectors, and the result is written back into those vectors. The fixture resets the parameters to
 * the TillCairn defaults before each test.
 */
#include "measure/PhotoTraces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Wraps a vector as a view without copying its samples: points is how many samples are valid, and
// capacity is the vector's full size.
PhotoTraceView_Photometry View(int32_t kind, std::vector<float>& samples, int32_t points, bool imaging = false) {
  PhotoTraceView_Photometry v;
  v.kind = kind;
  v.imaging = imaging;
  v.samples = samples.data();
  v.points = points;
  v.capacity = static_cast<int32_t>(samples.size());
  return v;
}

class PhotoTracesTest : public ::testing::Test {
 protected:
  void SetUp() override { InitParams_Photometry(Params_Photometry, LightSourceDevice::TillCairn, false); }
};

TEST_F(PhotoTracesTest, CalciumOfTheDefaultsAndBackground) {
  EXPECT_FLOAT_EQ(Calcium_Photometry(1.0f, 2.0f), 1.0f);  // R 0.5
  std::vector<float> w1(4, 150.0f);
  std::vector<PhotoTraceView_Photometry> sweep = {View(1, w1, 4)};
  Params_Photometry.Background1 = 100.0;
  int32_t count = 4;
  std::string line;
  // Index 0 is the trace to compute: 150 minus the background of 100 gives 50 in each of the 4
  // samples.
  ASSERT_TRUE(ComputePhotoTrace_Photometry(sweep, 0, count, line));
  EXPECT_EQ(w1, std::vector<float>(4, 50.0f));
  // The series parameters start with the backgrounds at index 0 and end with Rmax at index 5.
  const auto params = SeriesParams_Photometry();
  EXPECT_STREQ(params[0].name, "Photo1_Background");
  EXPECT_DOUBLE_EQ(params[0].value, 100.0);
  EXPECT_STREQ(params[5].name, "PhotoCa_Rmax");
}

TEST_F(PhotoTracesTest, UndefinedRatioAndCalciumAreNaN) {
  EXPECT_TRUE(std::isnan(Ratio_Photometry(1.0f, 0.0f)));
  EXPECT_TRUE(std::isnan(Calcium_Photometry(1.0f, 0.0f)));
  EXPECT_TRUE(std::isnan(Calcium_Photometry(2.0f, 2.0f)));  // R = Rmax
  // With R equal to Rmax the divisor is zero, yet the result is NaN rather than infinity.
  EXPECT_FALSE(std::isinf(Calcium_Photometry(2.0f, 2.0f)));
}

TEST_F(PhotoTracesTest, ChunkModeComputesOnlyTheNewPoints) {
  std::vector<float> w1(30, 2.0f), w2(30, 4.0f), ratio(30, -1.0f);
  // The ratio trace already holds 15 points and both wavelengths hold 25, so 10 new points are
  // computed. They are indices 15 to 24, each 2/4 = 0.5, and the neighbours stay -1.
  std::vector<PhotoTraceView_Photometry> sweep = {View(1, w1, 25), View(2, w2, 25), View(4, ratio, 15)};
  int32_t count = 0;
  std::string line;
  ASSERT_TRUE(ComputePhotoTrace_Photometry(sweep, 2, count, line));
  EXPECT_EQ(count, 10);
  EXPECT_FLOAT_EQ(ratio[14], -1.0f);
  EXPECT_FLOAT_EQ(ratio[15], 0.5f);
  EXPECT_FLOAT_EQ(ratio[24], 0.5f);
  EXPECT_FLOAT_EQ(ratio[25], -1.0f);
}

TEST_F(PhotoTracesTest, MissingWavelengthTraces) {
  struct Row {
    bool imaging;
    std::vector<int32_t> kinds;
    const char* line;
  };
  const Row rows[] = {
      {false, {1, 4}, ": Photo_W2 trace not found"},
      {false, {2, 5}, ": Photo_W1 trace not found"},
      {true, {31, 32, 39}, ": Imaging_W1 trace not found"},  // ROI 2's ratio
  };
  for (const Row& r : rows) {
    std::vector<std::vector<float>> data(r.kinds.size(), std::vector<float>(3, 9.0f));
    std::vector<PhotoTraceView_Photometry> sweep;
    for (size_t i = 0; i < r.kinds.size(); ++i) sweep.push_back(View(r.kinds[i], data[i], 3, r.imaging));
    int32_t count = 3;
    std::string line;
    // The last trace is the one computed; on failure its count and samples are left as they were.
    EXPECT_FALSE(ComputePhotoTrace_Photometry(sweep, r.kinds.size() - 1, count, line));
    EXPECT_EQ(line, r.line);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(data.back(), std::vector<float>(3, 9.0f));
  }
  // Title(true, false) gives the "Photometry" prefix of the error line.
  EXPECT_EQ(Title_Photometry(true, false) + ": Photo_W2 trace not found", "Photometry: Photo_W2 trace not found");
}

TEST_F(PhotoTracesTest, Labels) {
  // The wavelength 339.6 is rounded to give "W340".
  EXPECT_EQ(PhotoLabel_Photometry(1, true, 339.6), "W340");
  EXPECT_EQ(PhotoLabel_Photometry(3, false, 0.0), "W");
  EXPECT_EQ(PhotoLabel_Photometry(4, true, 0.0), "Ratio");
  EXPECT_EQ(PhotoLabel_Photometry(5, true, 0.0), "Ca");
}

}  // namespace
