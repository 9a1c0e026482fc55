// After "Calibrate" the record's HF compensation of the medium range holds
// the board's own transient settings, and every later section loads them
// with the range. The circuits they set shape the probe's current in voltage
// clamp; the current clamp's gains, the external CC stimulus and the cables'
// monitor paths do not pass them: a board tested with its calibrated HF
// settings reads on those rows what it read with the nominal ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "hardware/JvtEmu.h"
#include "interface/JVT.h"
#include "y5/Y5Scale.h"
#include "y5/Y5Types.h"
#include "y5test/Y5CCTest.h"
#include "y5test/Y5TestExternal.h"
#include "y5test/tests/SectionFixture.h"

namespace {

using y5test::Output;

class CalibratedHF : public y5test::SectionTest {
 protected:
  void SetUp() override {
    SectionTest::SetUp();
    version_ = HardwareVersion_Y5Base;
    // A board with the true current clamp and all four CC gains.
    HardwareVersion_Y5Base = static_cast<uint16_t>((version_ & ~0x0008) | 0x01B0);
    ASSERT_TRUE(CheckMux_Y5Tester());
    // The single board's cables as the instruction dialog shows them: DAC 0
    // on the test input, DAC 1 on the stimulus input, the V-monitor, filter
    // 1 and filter 2 outputs on AD inputs 0, 1 and 2.
    ASSERT_TRUE(PlugYmp5Cables_JvtEmu(device_, {0, FrameworkOutput_JVT(0), FrameworkOutput_JVT(1),
                                                FrameworkInput_JVT(0), FrameworkInput_JVT(1), FrameworkInput_JVT(2)}));
  }
  void TearDown() override {
    HardwareVersion_Y5Base = version_;
    SectionTest::TearDown();
  }
  // The connection test and the current clamp's section.
  static void Run(Y5MainResults& m) {
    Output().clear();
    EXPECT_TRUE(External_Y5TestExternal(m)) << Output();
    EXPECT_TRUE(CCTest_Y5Tester(m)) << Output();
  }
  uint16_t version_ = 0;
};

// The medium range's transient settings as the HF calibration finds them:
// the board's planted pair, which its model search finds within one fine
// step (CalHFBoardTest.cpp).
TEST_F(CalibratedHF, TheCurrentClampAndTheConnectionsReadAsWithTheNominalSettings) {
  Y5MainResults nominal{};
  Run(nominal);
  const std::string nominalOutput = Output();

  const Ymp5HFRangeTruthEmu h = Truth_Ymp5ModelEmu(Ymp5Model_JvtEmu(device_), 0).hf.range[0];
  Y5ScaleRange& block = Scale_Y5Scale.Range[1];
  block.TFastDac1 = h.fastTauDac;
  block.TFastDac2 = h.fastAmpDac;
  block.TSlowDac1 = h.slowTauDac;
  block.TSlowDac2 = h.slowAmpDac;
  block.RangeSwitches = static_cast<uint16_t>((h.fastHigh ? 1u : 0u) | (h.slowHigh ? 2u : 0u));
  Y5MainResults calibrated{};
  Run(calibrated);

  struct Row {
    std::string what;
    const TestTransfer &before, &after;
  };
  std::vector<Row> rows = {{"ExtCCStim", nominal.external[2], calibrated.external[2]}};
  for (const int32_t k : {0, 1, 3, 4, 5}) {
    rows.push_back({"connection " + std::to_string(k), nominal.external[k], calibrated.external[k]});
  }
  for (int32_t g = 0; g < 4; ++g) {
    rows.push_back({"CCGains " + std::to_string(g), nominal.ccGains[g], calibrated.ccGains[g]});
  }
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // A gain of the current clamp is 1 within the nominal limits' 8 %.
    if (r.what.starts_with("CCGains")) EXPECT_NEAR(r.after.gain.value, 1.0, 0.08) << Output();
    EXPECT_NEAR(r.after.gain.value, r.before.gain.value, 0.002 * std::abs(r.before.gain.value) + 1e-4)
        << nominalOutput << "\n" << Output();
    EXPECT_NEAR(r.after.offset.value, r.before.offset.value, 1e-3) << nominalOutput << "\n" << Output();
  }
}

}  // namespace
