/*
 * Tests the lock-in frequency-response helpers, the calculated calibration and the CV/GP
 * conversion by rebuilding expected results from the same filter models. Each test checks one
 * relation directly. Model functions are checked at points with closed-form answers. The
 * calibration is checked by summing its terms by hand from a neutral input. Single fields of that
 * input are then varied so that their effect can be isolated. The last two tests check the
 * series-equivalent conversion and the name, label and unit lookup for each trace kind.
 */
#include "measure/LockInCV.h"
#include "measure/LockInFilters.h"
#include "measure/LockInKinds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// At zero the four-pole Bessel models give unit gain and no phase.
TEST(LockInFilters, ModelValues) {
  EXPECT_NEAR(ButterworthAtt_LockInCalc(1.0), 1.0 / (1.848 * 0.765), 1e-12);
  EXPECT_NEAR(ButterworthPhase_LockInCalc(1.0), 180.0, 1e-9);
  EXPECT_NEAR(BesselAtt4P_LockInCalc(0.0), 1.0, 1e-15);
  EXPECT_NEAR(BesselPhase4P_LockInCalc(0.0), 0.0, 1e-15);
  // A single first-order stage of 1 ms at its corner: 45 degrees, 1/sqrt 2.
  const double f = 1.0 / (2 * std::numbers::pi * 1e-3);
  // f is about 159.15 Hz, so omega times tau is exactly 1 and the phase is atan 1.
  EXPECT_NEAR(GeneralPhase_LockInCalc(0, 0, 0, 1e-3, f), 45.0, 1e-9);
  EXPECT_NEAR(GeneralAtt_LockInCalc(0, 0, 0, 1e-3, f), std::sqrt(0.5), 1e-12);
  double phase = 0, attenuation = 0;
  BesselPhaseAndAtt5P_LockInCalc(0.0, 1, phase, attenuation);
  EXPECT_NEAR(phase, 0.0, 1e-12);
  EXPECT_NEAR(attenuation, 1.0, 1e-12);
  // Codes other than 1 to 3 take the fourth set.
  double otherPhase = 0, otherAttenuation = 0;
  BesselPhaseAndAtt5P_LockInCalc(1000.0, 0, phase, attenuation);
  BesselPhaseAndAtt5P_LockInCalc(1000.0, 9, otherPhase, otherAttenuation);
  EXPECT_EQ(phase, otherPhase);
  EXPECT_EQ(attenuation, otherAttenuation);
  // A positive phase shows that the shared result is a real set, not zeros left by both calls.
  EXPECT_GT(phase, 0.0);
}

// Every calibration test starts from this input and changes only the field it examines, so
// differences isolate that field's term.
CalculatedCalibrationInput Neutral() {
  CalculatedCalibrationInput in{};
  in.cycle = 1e-3;
  in.sampleInterval = 1e-4;  // 10 points per cycle
  in.filter2Version = 2;
  in.filterClass = 1;
  in.gainRange = 0;  // slope 0 in class 1
  in.amplifierKind = 3;
  in.interfaceType = 4;
  in.filter1 = 0;
  return in;
}

TEST(LockInFilters, CalculatedCalibrationByHand) {
  CalculatedCalibrationInput in = Neutral();
  double phase = 0, attenuation = 0;
  ASSERT_TRUE(CalculatedCalibration_LockInCalc(in, phase, attenuation));
  const double f = 1000.0, omega = 2 * std::numbers::pi * f;
  // The first stage is rebuilt through the general model, so the check covers how the terms are
  // combined rather than the model itself. The two 0.5 µs lags appear twice, hence 2*ts and hs
  // squared.
  const double phi1 = GeneralPhase_LockInCalc(10000, 7.2e-11, 1.0e-10, 0, f);
  const double g1 = GeneralAtt_LockInCalc(10000, 7.2e-11, 1.0e-10, 0, f);
  const double ts = std::atan(omega * 5e-7) * 180 / std::numbers::pi;
  const double hs = 1 / std::sqrt(1 + omega * 5e-7 * omega * 5e-7);
  // The sampling terms at 10 points per cycle: -18 degrees and sin(0.1 pi)/(0.1 pi).
  EXPECT_NEAR(phase, 360 - phi1 - 18.0 - 2 * ts, 1e-9);
  EXPECT_NEAR(attenuation, g1 * hs * hs * 0.98363164308346596, 1e-12);

  // Filter 2 only counts for an input on Imon2; the older design's slope always.
  in.filter2Frequency = 3000;
  double phase2 = 0, attenuation2 = 0;
  ASSERT_TRUE(CalculatedCalibration_LockInCalc(in, phase2, attenuation2));
  // Without an Imon2 input the filter-2 corner changes nothing, so the phase matches exactly.
  EXPECT_EQ(phase2, phase);
  in.inputIsImon2 = true;
  ASSERT_TRUE(CalculatedCalibration_LockInCalc(in, phase2, attenuation2));
  // The Bessel argument is the signal frequency over filter 2's corner: 1000/3000.
  EXPECT_NEAR(phase2, phase - BesselPhase4P_LockInCalc(1.0 / 3.0), 1e-9);
  in.inputIsImon2 = false;
  in.filter2Version = 1;
  ASSERT_TRUE(CalculatedCalibration_LockInCalc(in, phase2, attenuation2));
  // At this gain range the older filter-2 design adds 5 degrees.
  EXPECT_NEAR(phase2, phase + 5.0, 1e-9);
}

TEST(LockInFilters, StoredTimingReplacesTheInterfaceTable) {
  CalculatedCalibrationInput in = Neutral();
  in.interfaceType = 2;
  double fromTable = 0, stored = 0, a = 0;
  ASSERT_TRUE(CalculatedCalibration_LockInCalc(in, fromTable, a));
  in.storedTauIn = 1e-9;  // a stored state: its delay of 0 is used too
  ASSERT_TRUE(CalculatedCalibration_LockInCalc(in, stored, a));
  const double omega = 2 * std::numbers::pi * 1000;
  const double deg = 180 / std::numbers::pi;
  // Interface type 2's table gives lags of 0.45 and 1.1 µs plus a 3.2 µs delay. Taking the
  // difference of the two results cancels every term the calls share.
  const double table = -std::atan(omega * 4.5e-7) * deg - std::atan(omega * 1.1e-6) * deg + omega * 3.2e-6 * deg;
  const double own = -std::atan(omega * 1e-9) * deg;
  EXPECT_NEAR(fromTable - stored, table - own, 1e-9);
}

TEST(LockInFilters, OlderStateWithoutChannelCountsIsRefused) {
  CalculatedCalibrationInput in = Neutral();
  in.olderFormat = true;
  in.daChannels = 1;
  in.adChannels = 0;
  double phase = 7, attenuation = 7;
  EXPECT_FALSE(CalculatedCalibration_LockInCalc(in, phase, attenuation));
  // A refused input leaves the outputs untouched.
  EXPECT_EQ(phase, 7);
  in.adChannels = 2;  // 10 points per cycle become 5
  ASSERT_TRUE(CalculatedCalibration_LockInCalc(in, phase, attenuation));
  EXPECT_TRUE(std::isfinite(phase));
}

TEST(LockInCV, SeriesCapacitanceAndConductance) {
  const float re[] = {3e-9f, 0.0f, 3e-9f};
  const float im[] = {4e-9f, 4e-9f, 0.0f};
  float cv[3], gp[3];
  const double omega = 2 * std::numbers::pi * 1000;
  // Worked case: re 3e-9 and im 4e-9 give |Y|² = 25e-18. CV = 25e-18/(6283.19·4e-9) ≈ 9.947e-13,
  // and GP = 25e-18/3e-9 ≈ 8.333e-9.
  ComputeCV_LockInCV(re, im, 3, omega, cv);
  ComputeGP_LockInCV(re, im, 3, gp);
  EXPECT_NEAR(cv[0], 9.947e-13, 0.001e-13);
  EXPECT_NEAR(gp[0], 8.333e-9, 0.001e-9);
  // A zero real part gives NaN for GP, and a zero imaginary part gives NaN for CV. CV with a zero
  // real part stays a number.
  EXPECT_TRUE(std::isnan(gp[1]));
  EXPECT_TRUE(std::isnan(cv[2]));
  EXPECT_FALSE(std::isnan(cv[1]));
}

TEST(LockInKinds, NamesLabelsAndUnits) {
  struct Case {
    int kind;
    const char *name, *label, *unit, *unitCC;
  } cases[] = {
      {1, "LockIn_CM", "CM", "F", "F"},         {2, "LockIn_GM", "GM", "S", "\xBD"},
      {7, "LockIn_Avg", "Avg", "A", "V"},       {11, "LockIn_Phase", "Phase", "\xA1", "\xA1"},
      {14, "LockIn_Imp|Z|", "Imp|Z|", "\xBD", "S"}, {0, "-", "", "", ""}, {21, "-", "", "", ""},
  };
  // Kinds 0 and 21 lie outside the table and give "-" with an empty label and units.
  for (const Case& c : cases) {
    EXPECT_EQ(Name_LockInKinds(c.kind), c.name);
    EXPECT_EQ(Label_LockInKinds(c.kind), c.label);
    EXPECT_EQ(Unit_LockInKinds(c.kind, false), c.unit);
    EXPECT_EQ(Unit_LockInKinds(c.kind, true), c.unitCC);
  }
}

}  // namespace
