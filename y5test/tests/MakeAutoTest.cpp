// The C-fast lookup table: its matrix arithmetic against numpy, the result
// codes, a singular Gram matrix that must not leave a table taken for good,
// and the whole table measured on the emulated board.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "hardware/EmuClock.h"
#include "hardware/JvtEmu.h"
#include "y5/Y5Auto.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Scale.h"
#include "y5/Y5ScaleFiles.h"
#include "y5/Y5Types.h"
#include "y5/tests/Y5BlocksScript.h"
#include "y5test/Y5MakeAuto.h"
#include "y5test/tests/SectionFixture.h"

namespace {

using y5test::Output;

// The matrix is symmetric, and each diagonal entry exceeds the sum of the rest of its row (4 > 1 +
// 0.5 + 2, 6 > 2 + 1 + 1.5), so it is invertible and the inverse is well conditioned.
constexpr float kFixture[16] = {4, 1, 0.5f, 2, 1, 3, 0.25f, 1, 0.5f, 0.25f, 5, 1.5f, 2, 1, 1.5f, 6};

TEST(MakeAutoMatrix, TheInverseTimesTheMatrixIsTheIdentity) {
  float inverse[16];
  std::copy(kFixture, kFixture + 16, inverse);
  // The inversion works in place, so it gets a copy and kFixture stays the original to multiply
  // against; its return is kept for the numpy check below.
  const double determinant = InvertMatrix_Y5MakeAuto(inverse, 4);
  for (int32_t i = 0; i < 4; ++i) {
    for (int32_t j = 0; j < 4; ++j) {
      double sum = 0;
      // Row i of the inverse times column j of the original, summed in double so the sum's own
      // rounding stays well under the 1e-5 tolerance.
      for (int32_t k = 0; k < 4; ++k) sum += static_cast<double>(inverse[i * 4 + k]) * kFixture[k * 4 + j];
      EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-5) << i << "," << j;
    }
  }
  const std::string path = ::testing::TempDir() + "cfast_matrix.txt";
  {
    std::ofstream out(path);
    // Nine significant digits are enough to carry each float to the script without loss.
    out.precision(9);
    // One line: the order 4, the 16 entries of the matrix, the 16 of the inverse, then the
    // determinant.
    out << 4;
    for (const float x : kFixture) out << ' ' << x;
    for (const float x : inverse) out << ' ' << x;
    out << ' ' << determinant << '\n';
  }
  const std::string command =
      "/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/y5test/tests/cfast_matrix.py '" + path + "'";
  // Only a zero exit status passes, so a missing python3 or numpy fails the test as well as a
  // disagreement.
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::remove(path.c_str());
}

// A row of exponentials with time constant tau (in points), scaled.
ResponseRow_Y5MakeAuto Exponential(double tau, double scale) {
  ResponseRow_Y5MakeAuto row{};
  // The value starts at scale at i = 0; with tau 0.3 it is already below 0.04 × scale at i = 1.
  for (int32_t i = 0; i < kPoints_Y5MakeAuto; ++i) row[i] = static_cast<float>(scale * std::exp(-i / tau));
  return row;
}

TEST(MakeAutoMatrix, DependentResponseFunctionsAreSingular) {
  struct Case {
    const char* what;
    double tau1, tau2, scale2;
    bool regular;
  };
  // In the second case row 2 is exactly three times row 1, and in the third row 2 is all zeros, so
  // the rows are linearly dependent both times.
  const Case cases[] = {
      {"distinct time constants", 0.3, 2.5, 0.3, true},
      {"amplitude 2 a multiple of amplitude 1", 2.5, 2.5, 3.0, false},
      {"amplitude 2 dead", 0.3, 2.5, 0.0, false},
  };
  for (const Case& c : cases) {
    std::array<ResponseRow_Y5MakeAuto, 4> rows{};
    rows[1] = Exponential(c.tau1, 1.0);
    rows[2] = Exponential(c.tau2, c.scale2);
    rows[0] = RunningIntegral_Y5MakeAuto(rows[2], 5e-6, 30000);
    for (int32_t i = 0; i < kPoints_Y5MakeAuto; ++i) {
      rows[3][i] = static_cast<float>(i * std::exp(-i / 2.5) * 0.1);
    }
    float e1[16], e2[16], e3[16];
    // 7 is a sentinel: a singular case must leave e1 unwritten, as the check below shows.
    std::fill(e1, e1 + 16, 7.0f);
    double determinant = 0;
    EXPECT_EQ(WeightingFunctions_Y5MakeAuto(rows, 30000, e1, e2, e3, determinant), c.regular) << c.what;
    if (!c.regular) {
      EXPECT_EQ(e1[0], 7.0f) << c.what;
      continue;
    }
    // The weighting function of amplitude 1 picks amplitude 1's row out of
    // the rows it was made from.
    double own = 0, other = 0;
    for (int32_t i = 0; i < kPoints_Y5MakeAuto; ++i) {
      own += static_cast<double>(e1[i]) * rows[1][i];
      other += static_cast<double>(e1[i]) * rows[2][i];
    }
    // With the same 30000 as the call, e1 against its own row gives 1 and against row 2 gives 0,
    // the sign that the rows were inverted correctly.
    EXPECT_NEAR(own * 30000, 1.0, 1e-3);
    EXPECT_NEAR(other * 30000, 0.0, 1e-3);
  }
}

TEST(MakeAutoMatrix, TheResultIsTheLastProblemUnlessAMatrixWasSingular) {
  struct Case {
    uint8_t previous, problem, result;
  };
  const Case cases[] = {
      {0, kNoiseLow_Y5MakeAuto, kNoiseLow_Y5MakeAuto},
      {kNoiseHigh_Y5MakeAuto, kSaturation_Y5MakeAuto, kSaturation_Y5MakeAuto},
      {kSaturation_Y5MakeAuto, kNoiseLow_Y5MakeAuto, kNoiseLow_Y5MakeAuto},
      {kSingular_Y5MakeAuto, kNoiseHigh_Y5MakeAuto, kSingular_Y5MakeAuto},
      {kNoiseHigh_Y5MakeAuto, kSingular_Y5MakeAuto, kSingular_Y5MakeAuto},
  };
  // A singular result sticks once either side has it; otherwise the newer problem replaces the
  // older, e.g. noise-high then saturation gives saturation.
  for (const Case& c : cases) EXPECT_EQ(Result_Y5MakeAuto(c.previous, c.problem), c.result);
}

TEST(MakeAutoMatrix, TheShortTimeConstantsCopyTheThirdEntry) {
  static float section[kSection_Y5MakeAuto];
  // Each entry holds its own index, so any copied value shows where it came from.
  for (int32_t i = 0; i < kSection_Y5MakeAuto; ++i) section[i] = static_cast<float>(i);
  CopyShortTaus_Y5MakeAuto(section);
  for (int32_t block = 0; block < 3; ++block) {
    // A block starts one past the section's first entry, which holds the interval, and is 256
    // entries long.
    const float* b = section + 1 + block * 256;
    for (int32_t t = 0; t < 2; ++t) {
      // Entries 32..47 must appear again at 0..15 and at 16..31.
      EXPECT_TRUE(std::equal(b + 32, b + 48, b + 16 * t)) << block << "," << t;
    }
    // Entry 48 keeps its own index: the copy stops after 16 values.
    EXPECT_EQ(b[48], static_cast<float>(1 + block * 256 + 48));
  }
}

class MakeAutoTable : public y5test::SectionTest {
 protected:
  void SetUp() override {
    y5test::SectionTest::SetUp();
    ASSERT_TRUE(SetYmp5ProbeCurrents_JvtEmu(device_, Ymp5ProbeCurrentsEmu::On));
    InitModule_Y5MakeAuto();
    // An acquisition polls the device until its clock has passed the
    // samples: a millisecond a poll spares the wall clock.
    SetMode_EmuClock(EmuClockMode::Stepped, 1'000'000);
  }
};

TEST_F(MakeAutoTable, TheTableIsMeasuredWithinItsNoiseLimits) {
  // A copy of the state from before, to show that the measurement puts the mux, gain range and
  // first C-fast amplitude back.
  const Y5State before = State_Y5Types;
  const uint8_t result = MakeCFastTable_Y5MakeAuto(true);
  EXPECT_EQ(result, 0) << Output();
  EXPECT_EQ(State_Y5Types.Mux, before.Mux);
  EXPECT_EQ(State_Y5Types.GainRange, before.GainRange);
  EXPECT_EQ(State_Y5Types.CFastAmp1, before.CFastAmp1);
  const double intervals[3] = {15e-6, 5e-6, 5e-6};
  for (int32_t q = 0; q < 3; ++q) {
    // The three sections lie one after another in the table.
    const float* section = CFastTable_Y5Auto + q * kSection_Y5MakeAuto;
    EXPECT_FLOAT_EQ(section[0], static_cast<float>(intervals[q]));
    EXPECT_GT(Nominal_Y5MakeAuto[q].value, Nominal_Y5MakeAuto[q].min) << q;
    EXPECT_LT(Nominal_Y5MakeAuto[q].value, Nominal_Y5MakeAuto[q].max) << q;
    for (int32_t block = 0; block < 3; ++block) {
      const float* b = section + 1 + block * 256;
      // The measured table follows the same copy pattern as CopyShortTaus_Y5MakeAuto.
      EXPECT_TRUE(std::equal(b + 32, b + 48, b)) << q << "," << block;
      EXPECT_TRUE(std::equal(b + 32, b + 48, b + 16)) << q << "," << block;
      // At least one nonzero value past the copies shows that the block was measured and not left
      // at zero.
      EXPECT_TRUE(std::any_of(b + 32, b + 256, [](float x) { return x != 0; })) << q << "," << block;
    }
  }
  EXPECT_NE(Output().find("Table index: 2"), std::string::npos) << Output();
  EXPECT_NE(Output().find("  high range, 30 kHz"), std::string::npos);

  // The table's file, read from its byte layout alone.
  static uint8_t file[kFileBufferSize_Y5Init];
  int32_t length = 0;
  CFastToFile_Y5ScaleFiles(CFastTable_Y5Auto, file, length);
  const std::string path = ::testing::TempDir() + "make_auto.cfast";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file), length);
  }
  const std::map<std::string, std::string> fields = y5test::BlocksFields("cfast", path);
  std::remove(path.c_str());
  // count() comes before at() so a missing field fails as an empty string instead of throwing.
  EXPECT_EQ(fields.count("count") ? fields.at("count") : "", "2307");
  for (int32_t q = 0; q < 3; ++q) {
    const std::string at = "section." + std::to_string(q) + ".";
    // ASSERT, because at() on the fields below would throw if the section were missing.
    ASSERT_TRUE(fields.count(at + "interval")) << q;
    EXPECT_NEAR(std::stod(fields.at(at + "interval")), intervals[q], 1e-9) << q;
    EXPECT_EQ(fields.at(at + "shortCopies"), "1") << q;
    EXPECT_EQ(fields.at(at + "nonZero"), "42") << q;
  }
}

TEST_F(MakeAutoTable, ResponsesThatCannotBeToldApartLeaveTheTableAsItWas) {
  ASSERT_TRUE(SetYmp5ProbeCurrents_JvtEmu(device_, Ymp5ProbeCurrentsEmu::DeadCFastLag));
  // 3.0 fills every entry so that any write by the failed run would show.
  std::fill(std::begin(CFastTable_Y5Auto), std::end(CFastTable_Y5Auto), 3.0f);
  EXPECT_EQ(MakeCFastTable_Y5MakeAuto(false), kSingular_Y5MakeAuto) << Output();
  // Not one entry may change: a singular Gram matrix must not leave a half-built table in place.
  EXPECT_TRUE(std::all_of(std::begin(CFastTable_Y5Auto), std::end(CFastTable_Y5Auto), [](float x) { return x == 3.0f; }));
  EXPECT_NE(Output().find("### singular ###"), std::string::npos);
}

}  // namespace
