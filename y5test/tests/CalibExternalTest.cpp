// The external gain and zero calibrations on an emulated YMP16 board: the
// gain-trim DACs scaled per range, the bands of factors and offsets with
// their refusal, Cancel changing nothing, and what the save step tells.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "platform/Responder.h"
#include "y5/Y5Scale.h"
#include "y5/Y5ScaleFiles.h"
#include "y5/Y5Types.h"
#include "y5test/Y5CalibMenu.h"
#include "y5test/tests/SectionFixture.h"

namespace y5test {
namespace {

constexpr int32_t kGainTrimRegister = 19;
constexpr int32_t kOk = 1, kRefusalCancel = 2, kRefusalNewValue = 3, kNo = 2;

class ExternalCalibration : public SectionTest {
 protected:
  void SetUp() override {
    SectionTest::SetUp();
    Reset_Responder();
    SetAutoAnswer_Responder(AutoAnswer::Never);
    for (int32_t i = 0; i < 3; ++i) {
      Scale_Y5Scale.Range[i].GainTrimDac = 2000;
      Scale_Y5Scale.ExternalGainFactors[i] = 1.0;
      Scale_Y5Scale.ExternalZeroOffsets[i] = 0.0;
    }
  }
  void TearDown() override {
    Reset_Responder();
    ScaleFromDisk_Y5Base = false;
    SectionTest::TearDown();
  }
  static void Answer(int32_t item, std::vector<std::string> texts = {}) {
    PushAnswer_Responder(ModalAnswer{item, std::move(texts)});
  }
  static std::string Shown(std::size_t question) {
    std::string shown;
    for (const std::string& t : Asked_Responder().at(question).texts) shown += t + "|";
    return shown;
  }
};

// new trim = DAC x old factor / new factor, kept only inside 1..4093.99...
TEST_F(ExternalCalibration, AFactorScalesItsRangesTrimDacOrLeavesTheRangeAlone) {
  struct Case {
    uint16_t dac;
    double oldFactor, newFactor;
    uint16_t dacAfter;
    double factorAfter;
  };
  for (const Case c : {Case{2000, 1.0, 1.1, 1818, 1.1}, Case{2000, 1.0, 1.0, 2000, 1.0},
                       Case{4000, 1.0, 0.9, 4000, 1.0}, Case{1, 1.0, 1.2, 1, 1.0},
                       Case{3684, 0.9, 0.81, 4093, 0.81}, Case{5, 1.0, 1.2, 4, 1.2}}) {
    SCOPED_TRACE(testing::Message() << c.dac << " " << c.oldFactor << " -> " << c.newFactor);
    Scale_Y5Scale.Range[1].GainTrimDac = c.dac;
    Scale_Y5Scale.ExternalGainFactors[1] = c.oldFactor;
    FixGain_Y5CalibMenu(1, c.newFactor);
    EXPECT_EQ(Scale_Y5Scale.Range[1].GainTrimDac, c.dacAfter);
    EXPECT_DOUBLE_EQ(Scale_Y5Scale.ExternalGainFactors[1], c.factorAfter);
  }
}

// 0.8 and 1.2 pass although the refusal speaks of > and <; so do +-0.2 V.
TEST_F(ExternalCalibration, TheBandsIncludeTheirEnds) {
  struct Case {
    double value;
    bool factor, passes;
  };
  for (const Case c : {Case{0.8, true, true}, Case{1.2, true, true}, Case{0.7999, true, false},
                       Case{1.2001, true, false}, Case{NAN, true, false}, Case{0.2, false, true},
                       Case{-0.2, false, true}, Case{-0.2001, false, false}, Case{NAN, false, false}}) {
    SCOPED_TRACE(testing::Message() << c.value << (c.factor ? " factor" : " offset"));
    Reset_Responder();
    if (!c.passes) Answer(kRefusalCancel);
    bool cancel = false;
    EXPECT_EQ(c.factor ? CheckFactor_Y5CalibMenu(c.value, cancel) : CheckOffset_Y5CalibMenu(c.value, cancel),
              c.passes);
    EXPECT_EQ(cancel, !c.passes);
    EXPECT_EQ(Asked_Responder().size(), c.passes ? 0u : 1u);
  }
}

// A refused factor brings the dialog back with what was typed; the accepted
// factors reach the record and, for the range in use, the board.
TEST_F(ExternalCalibration, GainDialogAsksAgainUntilEveryFactorPassesThenAppliesTheRange) {
  State_Y5Types.GainRange = 1;
  Answer(kOk, {"0.9", "1.25", "1.0"});
  Answer(kRefusalNewValue);
  Answer(kOk, {"0.9", "0.8", "1.0"});
  Answer(kNo);  // the save question
  ExternalGainCalibration_Y5CalibMenu();
  ASSERT_EQ(Asked_Responder().size(), 4u);
  EXPECT_NE(Shown(0).find("External Gain Correction Factors:"), std::string::npos) << Shown(0);
  EXPECT_NE(Shown(0).find("   Gain [0.5..20mV/pA]"), std::string::npos) << Shown(0);
  EXPECT_NE(Shown(1).find("Correction factors must be > 0.8 and < 1.2 !"), std::string::npos) << Shown(1);
  EXPECT_NE(Shown(2).find("1.25"), std::string::npos) << "the values entered come back: " << Shown(2);
  EXPECT_DOUBLE_EQ(Scale_Y5Scale.ExternalGainFactors[0], 0.9);
  EXPECT_DOUBLE_EQ(Scale_Y5Scale.ExternalGainFactors[1], 0.8);
  EXPECT_EQ(Scale_Y5Scale.Range[0].GainTrimDac, 2222);
  EXPECT_EQ(Scale_Y5Scale.Range[1].GainTrimDac, 2500);
  EXPECT_EQ(Scale_Y5Scale.Range[2].GainTrimDac, 2000);
  EXPECT_EQ(Mirror()[kGainTrimRegister], 2500) << "the medium range's DACs sent again";
}

// Cancel, in the dialog or at the refusal, keeps every value.
TEST_F(ExternalCalibration, CancelKeepsEveryValue) {
  for (bool atRefusal : {false, true}) {
    SCOPED_TRACE(atRefusal);
    Reset_Responder();
    if (atRefusal) {
      Answer(kOk, {"0.3", "0", "0"});
      Answer(kRefusalCancel);
    } else {
      Answer(2, {});
    }
    ExternalZeroCalibration_Y5CalibMenu();
    for (double offset : Scale_Y5Scale.ExternalZeroOffsets) EXPECT_EQ(offset, 0.0);
    EXPECT_EQ(Asked_Responder().size(), atRefusal ? 2u : 1u) << "no save question";
  }
}

// Nobody at the desktop: the refusal's default would ask again for ever.
TEST_F(ExternalCalibration, AnUnattendedRefusalEndsTheDialog) {
  Scale_Y5Scale.ExternalZeroOffsets[0] = 0.5;  // out of band, as a damaged record could hold
  SetAutoAnswer_Responder(AutoAnswer::Always);
  ExternalZeroCalibration_Y5CalibMenu();
  EXPECT_EQ(Asked_Responder().size(), 2u);
  EXPECT_EQ(Scale_Y5Scale.ExternalZeroOffsets[0], 0.5);
}

// Offsets are stored as typed; the saved scale file is named in the
// notebook, a declined save leaves the record changed but unwritten.
TEST_F(ExternalCalibration, ZeroOffsetsAreStoredAndTheSavedFileIsNamed) {
  const std::string path = (folder_ / "Scale-External.YMP").string();
  ScaleFromDisk_Y5Base = true;
  Answer(kOk, {"-0.2", "0.0125", "0.2"});
  Answer(kOk);          // "Save the modified SCALE file to disk?" Yes
  Answer(kOk, {path});  // the chooser
  Answer(kOk);          // "SCALE record saved."
  ExternalZeroCalibration_Y5CalibMenu();
  EXPECT_DOUBLE_EQ(Scale_Y5Scale.ExternalZeroOffsets[0], -0.2);
  EXPECT_DOUBLE_EQ(Scale_Y5Scale.ExternalZeroOffsets[1], 0.0125);
  EXPECT_DOUBLE_EQ(Scale_Y5Scale.ExternalZeroOffsets[2], 0.2);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_NE(Output().find("Scale file '" + path + "' saved."), std::string::npos) << Output();

  Reset_Responder();
  Output().clear();
  Answer(kOk, {"0.1", "0.1", "0.1"});
  Answer(kNo);
  ExternalZeroCalibration_Y5CalibMenu();
  EXPECT_DOUBLE_EQ(Scale_Y5Scale.ExternalZeroOffsets[1], 0.1);
  EXPECT_EQ(Output().find("saved"), std::string::npos) << Output();
}

}  // namespace
}  // namespace y5test
