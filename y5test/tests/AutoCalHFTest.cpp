// The full calibration's HF part: with the tests on, the complete HF
// compensation of the medium and high range runs after the heading
// "HF-CALIBRATION:" and before filter 1's bandwidths, the probe offsets
// are measured again after it, and a range that misses its allowed
// deviation fails the whole calibration with its text.
#include <gtest/gtest.h>

#include <string>

#include "amptest/TestIO.h"
#include "hardware/EmuClock.h"
#include "hardware/JvtEmu.h"
#include "platform/Desktop.h"
#include "platform/Responder.h"
#include "shell/DialogUtils.h"
#include "shell/Graphics.h"
#include "y5test/Y5AutoCal.h"
#include "y5test/Y5CalHF.h"
#include "y5test/Y5TestRecords.h"
#include "y5test/tests/SectionFixture.h"
#include "y5test/tests/HeadlessDialogs.h"

namespace {

using y5test::Output;

class AutoCalHF : public y5test::SectionTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(y5test::OpenHeadlessDialogs());
    SectionTest::SetUp();
    ASSERT_TRUE(SetYmp5ProbeCurrents_JvtEmu(device_, Ymp5ProbeCurrentsEmu::On));
    InitModule_Y5AutoCal();
    InitModule_Y5CalHF();
    DefNumCycles_Y5CalHF = 2;
    SetMode_EmuClock(EmuClockMode::Stepped, 1000000);
  }
  void TearDown() override {
    Shutdown_Y5CalHF();
    SectionTest::TearDown();
    Close_Desktop();
    Reset_Responder();
  }
  // Where `text` first appears in the test output after `from`.
  size_t Find(const char* text, size_t from = 0) { return Output().find(text, from); }
};

TEST_F(AutoCalHF, TheFullCalibrationRunsItsHFPartBetweenItsHeadingAndTheFilterBandwidths) {
  struct Case {
    const char* what;
    double medium;  // the allowed peak deviation
    bool ok;
  };
  const Case cases[] = {{"allowed deviations a board meets", 0.02, true},
                        {"a medium range no board meets", 1e-6, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Output().clear();
    Reset_Responder();
    Y5HFRange hf[3] = {};
    hf[1].maxPeakDeviation = c.medium;
    hf[2].maxPeakDeviation = 0.025;
    EXPECT_EQ(CalibAll_NoVrefX2_Y5AutoCal(hf), c.ok) << ErrorText_TestIO << "\n" << Output();
    const size_t heading = Find("HF-CALIBRATION:");
    const size_t medium = Find("Range :  1", heading);
    const size_t report = Find("Final results:", medium);
    const size_t bandwidths = Find("Filter 1 Bandwidth:", report);
    ASSERT_NE(heading, std::string::npos) << Output();
    EXPECT_NE(medium, std::string::npos) << Output();
    EXPECT_NE(report, std::string::npos) << Output();
    EXPECT_NE(bandwidths, std::string::npos) << Output();
    EXPECT_GT(hf[1].peakDeviation, 0);
    // The probe offsets measured again (one line of iterations a range)
    // only after a good HF part; the high range only after a good medium.
    const size_t offsets = Find(" iterations:", medium);
    if (c.ok) {
      EXPECT_GT(hf[2].peakDeviation, 0);
      EXPECT_LT(offsets, report) << Output();
      EXPECT_EQ(Asked_Responder().size(), 0U);
    } else {
      EXPECT_EQ(hf[2].peakDeviation, 0);
      EXPECT_GT(offsets, report) << Output();
      EXPECT_EQ(std::string(ErrorText_TestIO).rfind("Calibration failed - PeakDev (", 0), 0U) << ErrorText_TestIO;
      // One alert, which shows that text.
      ASSERT_EQ(Asked_Responder().size(), 1U);
      std::string shown;
      for (const std::string& part : Asked_Responder()[0].texts) shown += part + "|";
      EXPECT_NE(shown.find("Calibration failed - PeakDev ("), std::string::npos) << shown;
    }
  }
}

}  // namespace
