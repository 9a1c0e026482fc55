// The reference-gain-trim adjustment on an emulated 'Y' board: the search
// finds the board's hidden null in either stimulus range, the spans change
// sign across it, a board without the extended stimulus range is left
// alone, and the hardware ends with the trim the amplifier state holds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "amptest/Protocol.h"
#include "y5/Y5Panel.h"
#include "y5/Y5ScaleFiles.h"
#include "y5/Y5Types.h"
#include "y5test/Y5TestProbe.h"
#include "y5test/tests/SectionFixture.h"

namespace {

using y5test::Output;

class RefGainTrim : public y5test::SectionTest {
 protected:
  void SetUp() override {
    SectionTest::SetUp();
    // A 'Y' board's test DAC is not DA 0, which the trim cable takes.
    ASSERT_TRUE(AttachYmp5Model_JvtEmu(device_, 5, 2));
    version_ = HardwareVersion_Y5Base;
    board_ = BoardVersion_Y5Base;
    UseBoard('Y', true);
  }
  void TearDown() override {
    UseBoard(board_, (version_ & 1 << 14) != 0);
    HardwareVersion_Y5Base = version_;
    CopyY5BaseFields_Y5Panel();
    SectionTest::TearDown();
  }
  static void UseBoard(char version, bool extendedRange) {
    BoardVersion_Y5Base = version;
    HardwareVersion_Y5Base =
        static_cast<uint16_t>(extendedRange ? HardwareVersion_Y5Base | 1 << 14 : HardwareVersion_Y5Base & ~(1 << 14));
    CopyY5BaseFields_Y5Panel();
  }
  const Ymp5TruthEmu& Truth() { return Truth_Ymp5ModelEmu(Ymp5Model_JvtEmu(device_), 0); }

  uint16_t version_ = 0;
  char board_ = 0;
};

TEST_F(RefGainTrim, TheSearchFindsTheHiddenNullInEitherRange) {
  struct Case {
    bool x2;
    int16_t start;  // the state's DAC value; 0 starts at 1
  };
  for (const Case c : {Case{false, 0}, Case{false, 3000}, Case{true, 1000}}) {
    SCOPED_TRACE(c.x2);
    State_Y5Types.RefGainTrim = c.start;
    State_Y5Types.VrefX2 = c.x2;
    VrefX2_Y5Set(c.x2);
    double value = 0;
    ASSERT_TRUE(AdjustRefGainTrimDac_Y5TestProbe(false, value)) << c.start;
    const double null = c.x2 ? Truth().refTrimNullX2 : Truth().refTrimNull;
    EXPECT_NEAR(value, null, 4.0) << c.start;
    // Put back from the state: the hardware keeps the state's trim.
    EXPECT_EQ(Mirror()[23], static_cast<uint16_t>(State_Y5Types.RefGainTrim));
  }
}

TEST_F(RefGainTrim, TheActiveRangeIsWrittenWithItsSpansAfterIt) {
  Y5MainResults m{};
  State_Y5Types.VrefX2 = false;
  ASSERT_TRUE(AdjustActiveRefGainTrim_Y5TestProbe(m)) << Output();
  EXPECT_NEAR(m.refGainTrim[2].value, Truth().refTrimNull, 4.0);
  EXPECT_EQ(State_Y5Types.RefGainTrim, static_cast<int16_t>(std::lround(m.refGainTrim[2].value)));
  // Above the null the step pulls the monitor one way, below it the other.
  EXPECT_LT(m.refGainTrim[0].value, 0);
  EXPECT_GT(m.refGainTrim[1].value, 0);
  const size_t dac = Output().find("RefGainTrimDac"), span = Output().find("RefGainTrimSpan");
  ASSERT_NE(dac, std::string::npos);
  ASSERT_NE(span, std::string::npos);
  EXPECT_LT(dac, span);
}

TEST_F(RefGainTrim, ABoardWithoutTheExtendedRangeIsLeftAlone) {
  UseBoard('Y', false);
  Y5MainResults m{};
  m.refGainTrim[0].value = 7;
  const auto before = Mirror();
  double value = 0;
  EXPECT_FALSE(AdjustRefGainTrimDac_Y5TestProbe(false, value));
  EXPECT_TRUE(std::isnan(value));
  EXPECT_FALSE(AdjustActiveRefGainTrim_Y5TestProbe(m));
  EXPECT_EQ(m.refGainTrim[2].value, -1.0);
  EXPECT_EQ(m.refGainTrim[0].value, 7);
  EXPECT_EQ(Mirror(), before);
}

TEST_F(RefGainTrim, VerbosityAboveOneTracesEachPass) {
  for (const uint8_t mode : {1, 2}) {
    TestWriteMode_ADMeasure = mode;
    Output().clear();
    Y5MainResults m{};
    ASSERT_TRUE(AdjustActiveRefGainTrim_Y5TestProbe(m));
    EXPECT_EQ(Output().find(": dac-units =") != std::string::npos, mode > 1) << Output();
  }
}

TEST_F(RefGainTrim, BothRangesAreStoredExtendedFirstThenTheSpans) {
  // The scale records go to files in the test's own folder.
  const std::string folder = ::testing::TempDir() + "y5t_trim_" + std::to_string(::getpid()) + "/";
  std::filesystem::create_directories(folder);
  const std::string old = ScaleFileName_Y5Init;
  std::snprintf(ScaleFileName_Y5Init, sizeof ScaleFileName_Y5Init, "%sSCALE", folder.c_str());
  const bool fromDisk = ScaleFromDisk_Y5Base;
  ScaleFromDisk_Y5Base = true;
  Y5MainResults m{};
  const bool ok = CalibrateRefGainTrimDac_Y5TestProbe(m);
  ScaleFromDisk_Y5Base = fromDisk;
  std::snprintf(ScaleFileName_Y5Init, sizeof ScaleFileName_Y5Init, "%s", old.c_str());
  ASSERT_TRUE(ok) << Output();
  EXPECT_NEAR(m.refGainTrim[3].value, Truth().refTrimNullX2, 4.0);
  EXPECT_NEAR(m.refGainTrim[2].value, Truth().refTrimNull, 4.0);
  // The run ends in the normal range, whose value the state keeps.
  EXPECT_FALSE(State_Y5Types.VrefX2);
  EXPECT_EQ(State_Y5Types.RefGainTrim, static_cast<int16_t>(std::lround(m.refGainTrim[2].value)));
  const size_t ext = Output().find("_Ext"), normal = Output().find("' saved.", ext == std::string::npos ? 0 : ext + 1);
  EXPECT_NE(ext, std::string::npos) << Output();
  EXPECT_NE(normal, std::string::npos) << Output();
  EXPECT_LT(Output().find("RefGainTrimDac"), Output().find("RefGainTrimSpan"));
  std::filesystem::remove_all(folder);
}

}  // namespace
