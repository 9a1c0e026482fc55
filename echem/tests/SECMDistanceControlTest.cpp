// The distance control's model: the modes a controller offers, the records
// the modes share, slope points, regulation kinds with their remembered
// break values and units, the mode text scans put into their names, and the
// oscillator's outputs on a recording board.
#include "echem/SECMBoardRecorder.h"
#include "echem/SECMBoard.h"
#include "echem/SECMShearForce.h"
#include "echem/tests/SecmFixture.h"

#include <cstdlib>
#include <string>

namespace {

class SecmDistanceControl : public SecmTest {
 protected:
  void SetUp() override {
    SecmTest::SetUp();
    SetInitSettings_SECMShearForce();
    InitModule_SECMShearForce();
  }

  // The window's set-up with or without the shear-force unit.
  void SetupWindow(bool shearForce) {
    HW_SECMGlobal.hasShearForce = shearForce ? 1 : 0;
    HW_SECMGlobal.slotNumbers[4] = shearForce ? 10 : 0;
    Setup_SECMShearForce();
  }

  std::string ModeText() {
    char text[64] = "";
    OperationModeStr_SECMShearForce(text, 63);
    return text;
  }
};

TEST_F(SecmDistanceControl, ModesOfferedFollowTheController) {
  using M = SecmDistanceMode;
  struct Case {
    int32_t version;
    uint8_t svet;
    int32_t offered;
  };
  for (const Case c : {Case{5, 1, 3}, Case{6, 0, 4}, Case{6, 1, 5}, Case{7, 1, 5}}) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << " svet " << int(c.svet));
    HW_SECMGlobal.controllerVersion = c.version;
    HW_SECMGlobal.hasSVET = c.svet;
    int32_t offered = 0;
    for (int32_t m = 0; m < kDistanceModes_SECMShearForce; ++m) {
      if (ModeOffered_SECMShearForce(HW_SECMGlobal, static_cast<M>(m))) {
        EXPECT_EQ(m, offered) << "the offered modes are the first of the list";
        ++offered;
      }
    }
    EXPECT_EQ(offered, c.offered);
  }
  EXPECT_STREQ(ModeText_SECMShearForce(M::ZModulatedHopping), "Z-Modulated Hopping");
}

// Without the shear-force unit the window starts in DC hopping on the first
// current monitor; with it in shear force on the lock-in amplitude.
TEST_F(SecmDistanceControl, SetupChoosesTheModeTheUnitAllows) {
  EXPECT_EQ(CurrentParams_SECMShearForce(), nullptr);
  EXPECT_EQ(GetRegulationMode_SECMShearForce(), SecmRegulationKind::None);
  SetupWindow(false);
  EXPECT_EQ(GetOperationMode_SECMShearForce(), SecmDistanceMode::DCHopping);
  EXPECT_EQ(GetRegulationMode_SECMShearForce(), SecmRegulationKind::ADInput);
  EXPECT_EQ(CurrentParams_SECMShearForce(), &CD_Params_SECMShearForce[1]);
  EXPECT_EQ(CurrentZTrack_SECMShearForce(), &ZTrack_SECMShearForce[0]);
  InitModule_SECMShearForce();
  SetupWindow(true);
  EXPECT_EQ(GetOperationMode_SECMShearForce(), SecmDistanceMode::ShearForce);
  EXPECT_EQ(GetRegulationMode_SECMShearForce(), SecmRegulationKind::Amplitude);
  EXPECT_EQ(CurrentZTrack_SECMShearForce(), &ZTrack_SECMShearForce[4]);
}

TEST_F(SecmDistanceControl, ShearForceAndSurfaceTrackingShareTheirRecord) {
  SetupWindow(true);
  SelectOperationMode_SECMShearForce(1);
  SetFrequency_62(321000.0);
  SelectOperationMode_SECMShearForce(0);
  double amplitude = 0.0;
  double frequency = 0.0;
  GetSF_Params_SECMShearForce(amplitude, frequency);
  EXPECT_EQ(frequency, 321000.0);
  EXPECT_EQ(amplitude, 0.05);
  SelectOperationMode_SECMShearForce(3);
  GetSF_Params_SECMShearForce(amplitude, frequency);
  EXPECT_EQ(frequency, 75.0);
  EXPECT_EQ(amplitude, 1e-7);
  // A value past the list's end changes no mode.
  SelectOperationMode_SECMShearForce(5);
  EXPECT_EQ(GetOperationMode_SECMShearForce(), SecmDistanceMode::ZModulatedHopping);
}

TEST_F(SecmDistanceControl, SlopePointsFollowStepAndDistance) {
  struct Case {
    double step, slope;
    int32_t points;
    double distance;
  };
  // Set in this order: the step, then the distance (a step's raise of the
  // distance shows when the distance is set to what it was).
  const Case cases[] = {
      {1e-9, 200e-9, 128, 128e-9},  // cut at 128 steps
      {10e-9, 100e-9, 10, 100e-9},
      {10e-9, 104e-9, 10, 104e-9},  // the nearest whole number of steps
      {10e-9, 106e-9, 11, 106e-9},
  };
  SetupWindow(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.step << " " << c.slope);
    SetPiezoStepSize_SECMShearForce(c.step);
    SetSlopeDistance_SECMShearForce(c.slope);
    EXPECT_EQ(CurrentParams_SECMShearForce()->slopePoints, c.points);
    EXPECT_NEAR(CurrentParams_SECMShearForce()->slopeDistance, c.distance, 1e-15);
    SecmApproachParameters a{};
    EXPECT_EQ(GetApproachParameters_SECMShearForce(a), c.points);
    EXPECT_EQ(a.slopeDistance, CurrentParams_SECMShearForce()->slopeDistance);
  }
  // A step of 60 nm raises a slope distance of 100 nm to two steps.
  SetSlopeDistance_SECMShearForce(100e-9);
  SetPiezoStepSize_SECMShearForce(60e-9);
  EXPECT_NEAR(CurrentParams_SECMShearForce()->slopeDistance, 120e-9, 1e-15);
  EXPECT_EQ(CurrentParams_SECMShearForce()->slopePoints, 2);
  SetMeasureInt_SECMShearForce(0.02);
  EXPECT_NEAR(ApproachSpeed_SECMShearForce(), 3e-6, 1e-15);
  // Without a step the points stay as they were.
  SetPiezoStepSize_SECMShearForce(0.0);
  SetSlopeDistance_SECMShearForce(500e-9);
  EXPECT_EQ(CurrentParams_SECMShearForce()->slopePoints, 2);
  // Either delay sets both.
  SetDelay_SECMShearForce(0.3);
  EXPECT_EQ(CurrentParams_SECMShearForce()->baselineDelay, 0.3);
  EXPECT_EQ(CurrentParams_SECMShearForce()->measureDelay, 0.3);
}

TEST_F(SecmDistanceControl, RegulationInputsTextsAndUnits) {
  using K = SecmRegulationKind;
  struct Case {
    int32_t mode;
    K kind;
    int32_t adIndex;  // -1: no AD choice
    int32_t input;
    const char* text;
    const char* slopeUnit;
  };
  const Case cases[] = {
      {0, K::Amplitude, -1, 4, "SF (500.0 kHz)", " V/m"},
      {0, K::Phase, -1, 5, "SF (500.0 kHz)", " \xA1/m"},
      {1, K::Phase, -1, 5, "Z-Track", " \xA1/m"},
      {2, K::ADInput, 1, 1, "DC (Imon-2)", "  A/m"},
      {2, K::ADInput, 3, 3, "DC (Vmon-2)", "  V/m"},
      {3, K::Amplitude, -1, 4, "AC (Ampl.)", " V/m"},
      {3, K::Phase, -1, 5, "AC (Phase)", " \xA1/m"},
      {4, K::Phase, -1, 5, "SVET", " \xA1/m"},
  };
  SetupWindow(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SelectOperationMode_SECMShearForce(c.mode);
    if (c.adIndex >= 0) {
      ChooseRegAD_SECMShearForce(c.adIndex);
    } else {
      SetRegulation_SECMShearForce(c.kind);
    }
    EXPECT_EQ(GetRegulationMode_SECMShearForce(), c.kind);
    EXPECT_EQ(GetRegulationInput_SECMShearForce(), c.input);
    EXPECT_EQ(CurrentZTrack_SECMShearForce(), &ZTrack_SECMShearForce[c.input]);
    EXPECT_EQ(ModeText(), c.text);
    EXPECT_STREQ(RegulationView_SECMShearForce().slopeUnit, c.slopeUnit);
  }
  // The text is appended and never passes its bound.
  char text[12] = "ab";
  SelectOperationMode_SECMShearForce(0);
  OperationModeStr_SECMShearForce(text, 11);
  EXPECT_STREQ(text, "abSF (500.0");
}

// Modes 0, 1 and 3 leave an AD regulation for the amplitude; DC hopping
// takes the AD input; SVET keeps what it finds.
TEST_F(SecmDistanceControl, ModesChooseTheirRegulation) {
  using K = SecmRegulationKind;
  struct Case {
    K before;
    int32_t mode;
    K after;
  };
  const Case cases[] = {{K::ADInput, 0, K::Amplitude}, {K::ADInput, 1, K::Amplitude}, {K::Phase, 0, K::Phase},
                        {K::Phase, 2, K::ADInput},     {K::ADInput, 3, K::Amplitude}, {K::Phase, 3, K::Phase},
                        {K::ADInput, 4, K::ADInput},   {K::Phase, 4, K::Phase}};
  SetupWindow(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.before) << " mode " << c.mode);
    SetRegulation_SECMShearForce(c.before);
    SelectOperationMode_SECMShearForce(c.mode);
    EXPECT_EQ(GetRegulationMode_SECMShearForce(), c.after);
  }
}

TEST_F(SecmDistanceControl, EachKindKeepsItsLastBreakValue) {
  SetupWindow(true);
  SetRegulation_SECMShearForce(SecmRegulationKind::Phase);
  SetBreakValue_SECMShearForce(5.0);
  SetRegulation_SECMShearForce(SecmRegulationKind::Amplitude);
  SetBreakValue_SECMShearForce(0.2);
  EXPECT_EQ(CD_Params_SECMShearForce[0].lastPhaseBreak, 5.0);
  SetRegulation_SECMShearForce(SecmRegulationKind::Phase);
  EXPECT_EQ(CurrentParams_SECMShearForce()->breakValue, 5.0);
  SetRegulation_SECMShearForce(SecmRegulationKind::Amplitude);
  EXPECT_EQ(CurrentParams_SECMShearForce()->breakValue, 0.2);
  // Another mode's record keeps its own.
  SelectOperationMode_SECMShearForce(3);
  EXPECT_EQ(CurrentParams_SECMShearForce()->breakValue, 0.1);
}

TEST_F(SecmDistanceControl, AnADInputsUnitRangeAndSetPoint) {
  Gains_SECMGlobal.gain[0] = 1e9;  // 10 V full scale: 10 nA
  Gains_SECMGlobal.gain[2] = 10.0;
  ZTrack_SECMShearForce[0].setPoint = 5e-8;
  ZTrack_SECMShearForce[1].setPoint = 7e-9;
  SetupWindow(true);
  ChooseRegAD_SECMShearForce(2);
  SecmRegulationView v = RegulationView_SECMShearForce();
  EXPECT_STREQ(ADUnit_SECMShearForce(), " V");
  EXPECT_STREQ(v.adLabel, "AD Input [ V]");
  EXPECT_STREQ(v.setPointUnit, " V");
  EXPECT_TRUE(v.adEnabled);
  EXPECT_EQ(v.setPointMax, 1.0);
  EXPECT_EQ(v.setPointMin, -1.0);
  EXPECT_EQ(v.measureIntMin, 0.001);
  // The set point is held inside the input's range.
  ChooseRegAD_SECMShearForce(0);
  EXPECT_NEAR(ZTrack_SECMShearForce[0].setPoint, 1e-8, 1e-20);
  EXPECT_NEAR(RegulationView_SECMShearForce().setPointStep, 1e-12, 1e-24);
  // An input of no known gain has no range: its set point is kept.
  Gains_SECMGlobal.gain[1] = 0.0;
  ChooseRegAD_SECMShearForce(1);
  EXPECT_EQ(ZTrack_SECMShearForce[1].setPoint, 7e-9);
  SetRegulation_SECMShearForce(SecmRegulationKind::Amplitude);
  v = RegulationView_SECMShearForce();
  EXPECT_FALSE(v.adEnabled);
  EXPECT_STREQ(v.breakUnit, " V");
  EXPECT_EQ(v.breakMax, 10.0);
}

TEST_F(SecmDistanceControl, ModesSetTheControllerSignals) {
  struct Case {
    int32_t mode;
    bool signals[4];
  };
  const Case cases[] = {{0, {true, true, false, false}},
                        {2, {true, true, false, false}},
                        {3, {false, true, true, false}},
                        {4, {false, false, false, true}}};
  HW_SECMGlobal.hasSVET = 1;
  SetupWindow(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    for (bool& s : SECMSettings_SECMGlobal.controllerSignals) s = false;
    SelectOperationMode_SECMShearForce(c.mode);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(SECMSettings_SECMGlobal.controllerSignals[i], c.signals[i]) << i;
  }
}

// On a recording board: the frequency's volts depend on the 1 MHz range,
// the amplitude of a Z oscillation goes out at 10 µm a volt (and ten times
// that through the 1 V range's amplifier of the controller).
TEST_F(SecmDistanceControl, OscillatorOutputsOnTheBoard) {
  Recorded();
  SetupWindow(true);
  SetFrequency_62(400000.0);
  int64_t microvolts = 0;
  ASSERT_TRUE(Written_SECMBoardRecorder(kUtilityTask_SECMBoard, 60, 4, microvolts));
  EXPECT_EQ(microvolts, 4000000);
  EXPECT_EQ(FrequencyToVolts_47(400000.0), 4.0);
  SelectOperationMode_SECMShearForce(3);
  EXPECT_EQ(FrequencyToVolts_47(75.0), 1.5);
  ASSERT_TRUE(Written_SECMBoardRecorder(kUtilityTask_SECMBoard, 60, 4, microvolts));
  EXPECT_EQ(microvolts, 1500000);
  Recorder_SECMBoardRecorder.sent.clear();
  SetAmplitude_61(2e-7);
  ASSERT_FALSE(Recorder_SECMBoardRecorder.sent.empty());
  const std::string& line = Recorder_SECMBoardRecorder.sent.back();
  ASSERT_EQ(line.rfind("WRDAC x = ", 0), 0u) << line;
  EXPECT_NEAR(std::atof(line.c_str() + 10), 0.2, 1e-9) << line;
  EXPECT_EQ(CD_Params_SECMShearForce[2].amplitude, 2e-7);
}

}  // namespace

namespace {

TEST(SecmSpectrumTiming, PointsDurationAndRate) {
  struct Case {
    double start, end;
    int32_t samples;
    int32_t points;
    double duration, rate;
  };
  const Case cases[] = {
      {200000, 800000, 1, 601, 15.025, 39933.44},
      {800000, 200000, 1, 601, 15.025, 39933.44},  // exchanged first
      {200000, 210000, 10, 101, 2.525, 3960.396},
      {500000, 500000, 5, 1, 0.025, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " " << c.end << " " << c.samples);
    SecmSpectrumSettings s{c.start, c.end, 0, c.samples, 0.0};
    EXPECT_NEAR(SpectrumTiming_SECMShearForce(s), c.duration, 1e-9);
    EXPECT_EQ(s.points, c.points);
    EXPECT_NEAR(s.sweepRate, c.rate, 0.01);
    EXPECT_LE(s.fStart, s.fEnd);
    // One point each kHz of a 1-per-kHz band: 1000 Hz apart.
    if (c.samples == 1) {
      EXPECT_NEAR((s.fEnd - s.fStart) / (s.points - 1), 1000.0, 1e-9);
    }
  }
}

}  // namespace
