/*
 * Tests the light-source voltage scan and the wavelength calibration of photometry, starting from
 * the TillCairn defaults set again before each test. PlanScan makes a scan plan from the
 * parameters and may raise their limits. ScanTemplate turns the plan into output samples, and
 * EvaluateScan finds the peak in a recorded input or, when its third argument is false, returns a
 * fixed probe step.
 */
#include "measure/PhotoLight.h"
#include "measure/PhotoScan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Converts volts to whole millivolts for the template; 4.0 V becomes 4000.
int16_t Millivolts(double volts) { return static_cast<int16_t>(std::lround(volts * 1000.0)); }

class PhotoScanTest : public ::testing::Test {
 protected:
  void SetUp() override { InitParams_Photometry(Params_Photometry, LightSourceDevice::TillCairn, false); }
};

TEST_F(PhotoScanTest, LastStepEndsOnMaxVolt) {
  Params_Photometry.MinVolt = -12.0;  // raised to -10
  Params_Photometry.MaxVolt = 4.0;
  const ScanPlan_Photometry plan = PlanScan_Photometry(Params_Photometry);
  EXPECT_DOUBLE_EQ(Params_Photometry.MinVolt, -10.0);
  // 400 steps of five samples each plus one final zero sample give 2001, and the first step starts
  // at the raised minimum.
  const std::vector<int16_t> t = ScanTemplate_Photometry(plan, Millivolts);
  ASSERT_EQ(t.size(), 2001u);
  EXPECT_EQ(t[0], -10000);
  EXPECT_EQ(t[4], -10000);
  EXPECT_EQ(t[1995], 4000);  // step 399, never above the limit
  EXPECT_EQ(t[2000], 0);
  for (int16_t v : t) EXPECT_LE(v, 4000);
}

TEST_F(PhotoScanTest, PeakIsFoundWithinOneStep) {
  const ScanPlan_Photometry plan = PlanScan_Photometry(Params_Photometry);
  // An emission input that peaks at -4.452 V: the response of a step lies
  // at the sample after its five output samples.
  std::vector<int16_t> input(2005, 0);
  // Step i is output over samples 5i to 5i+4, so its response goes at sample 5(i+1); 2005 samples
  // leave room for the last step's response at 2000.
  for (int32_t i = 0; i < kScanSteps_Photometry; ++i) {
    const double v = StepVolts_Photometry(plan, i);
    input[5 * (i + 1)] = static_cast<int16_t>(20000.0 * std::exp(-std::pow((v + 4.452) / 0.2, 2)));
  }
  const ScanResult_Photometry r = EvaluateScan_Photometry(plan, input, true, false);
  ASSERT_TRUE(r.found);
  EXPECT_NEAR(r.volts, -4.452, plan.step);
  EXPECT_EQ(r.text.substr(0, 7), "max at:");

  // A flat input has no peak, so nothing is found and the text says so.
  const ScanResult_Photometry flat = EvaluateScan_Photometry(plan, std::vector<int16_t>(2005, 7), true, false);
  EXPECT_FALSE(flat.found);
  EXPECT_EQ(flat.text, "no max found");
}

TEST_F(PhotoScanTest, ScanWithoutInterfaceFindsItsProbeSteps) {
  const ScanPlan_Photometry plan = PlanScan_Photometry(Params_Photometry);
  const std::vector<int16_t> none(2005, 0);
  const ScanResult_Photometry lower = EvaluateScan_Photometry(plan, none, false, false);
  const ScanResult_Photometry upper = EvaluateScan_Photometry(plan, none, false, true);
  // Without an interface, the result is step 100 (lower) or step 300 (upper) of 400 steps spaced
  // 20/399 V from -10 V. Step 100 gives -10 + 5.0125 = -4.987 V.
  EXPECT_NEAR(lower.volts, -10.0 + 100 * 20.0 / 399, 1e-12);
  EXPECT_NEAR(upper.volts, -10.0 + 300 * 20.0 / 399, 1e-12);
  EXPECT_EQ(lower.text, "max at:  -4.987 V");
}

TEST_F(PhotoScanTest, FactorsAndTheirRefusal) {
  PhotometryParams& p = Params_Photometry;
  ASSERT_TRUE(ComputeFactors_Photometry(p));
  EXPECT_NEAR(p.FSlope, 0.072511, 1e-6);
  EXPECT_NEAR(p.FOffset, 1.823528, 1e-6);
  p.CalibrationMode = 1;
  ASSERT_TRUE(ComputeFactors_Photometry(p));
  EXPECT_NEAR(p.FSlope, 17.857143, 1e-6);
  EXPECT_NEAR(p.FOffset, 460.357143, 1e-6);

  // Factors the points cannot define leave the working ones in place.
  const double slope = p.FSlope, offset = p.FOffset;
  // Equal voltages define no slope, and a second wavelength of 5000 is refused as well. Each
  // refusal leaves the factors computed in mode 1 in place.
  p.Volt2 = p.Volt1;
  EXPECT_FALSE(ComputeFactors_Photometry(p));
  p.Volt2 = 2.5;
  p.CalibrationMode = 0;
  p.WaveLength2 = 5000.0;
  EXPECT_FALSE(ComputeFactors_Photometry(p));
  EXPECT_EQ(p.FSlope, slope);
  EXPECT_EQ(p.FOffset, offset);
  EXPECT_TRUE(std::isfinite(WavelengthToVolts_Photometry(400.0)));
}

}  // namespace
