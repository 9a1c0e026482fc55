// The template scan with a protocol at every point, run by the protocol
// interpreter in the same polls as the scan, in the demonstration on the
// virtual clock: the points in the template's order, each lowered onto the
// sample plane of the slopes, one protocol run and one notebook line each;
// the empty template and the missing protocol; the go back.
#include "echem/SECMBoardEmu.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMMotion.h"
#include "echem/SECMSettings.h"
#include "echem/SECMTemplateScan.h"
#include "echem/tests/SecmScanFixture.h"
#include "platform/Responder.h"

#include <cstdio>
#include <vector>

namespace {

// Where the motors were sent when a point's protocol beeped.
struct Stop {
  double xx, yy, zz;
  int16_t flag;
};
std::vector<Stop> stops;

void Beep() { stops.push_back({xx_sollpos_SECMGlobal, yy_sollpos_SECMGlobal, zz_sollpos_SECMGlobal, ScanFlag_SECMScan}); }

bool Exec(StrRef name, StrVar) { return StartNamedProtocol(name); }

class SecmTemplateScan : public SecmScanning {
 protected:
  void SetUp() override {
    SecmScanning::SetUp();
    LinkProtocolRun(Beep, Exec);
    stops.clear();
    SetSpeed_SECMScan(10.0);
  }

  // The template's points in metres.
  static void Template(const std::vector<std::pair<double, double>>& points) {
    for (size_t i = 0; i < points.size(); ++i)
      HPGLPosition_SECMGlobal[i] = {points[i].first, points[i].second, 0.0, static_cast<uint8_t>(i == 0)};
    Inputs_SECMScan.totalSamples = static_cast<int32_t>(points.size());
  }

  bool Begins(const std::string& start) const {
    for (const std::string& line : notebook_->lines)
      if (line.rfind(start, 0) == 0) return true;
    return false;
  }
};

// Each point in the template's order, lowered onto the plane of the slopes
// (an X slope of 0.001: 1 mm along X is 1 µm higher), one protocol run and
// one numbered notebook line each; the scan ends where it is.
TEST_F(SecmTemplateScan, VisitsEveryPointWithItsProtocol) {
  Template({{0.0, 0.0}, {1e-3, 0.0}, {1e-3, 2e-4}, {0.0, 2e-4}});
  Inputs_SECMScan.xSlope = 0.001;
  SECMSettings_SECMGlobal.tipDiameter = 25e-6;
  const double xx0 = xx_sollpos_SECMGlobal, yy0 = yy_sollpos_SECMGlobal, zz0 = zz_sollpos_SECMGlobal;
  ASSERT_TRUE(StartScan_SECMScan(ScanMode_SECMScan::Template));
  EXPECT_TRUE(HasLine("--> Template Scan started: "));
  ASSERT_GT(RunToEnd(5000), 0);
  const std::vector<Stop> want = {{0, 0, 0, 4}, {1000, 0, 1, 4}, {1000, 200, 1, 4}, {0, 200, 0, 4}};
  ASSERT_EQ(stops.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(stops[i].xx - xx0, want[i].xx, 1e-9) << i;
    EXPECT_NEAR(stops[i].yy - yy0, want[i].yy, 1e-9) << i;
    EXPECT_NEAR(stops[i].zz - zz0, want[i].zz, 1e-9) << i;
    EXPECT_EQ(stops[i].flag, 4) << i;
  }
  for (const char* line : {"    1: XX, YY, ZZ: ", "    4: XX, YY, ZZ: "}) EXPECT_TRUE(Begins(line)) << line;
  EXPECT_FALSE(Begins("    5: XX, YY, ZZ: "));
  EXPECT_TRUE(HasLine("Template scan stopped ... "));
  // The go back lifts the tip one diameter and returns to the start.
  ASSERT_TRUE(GoBackEnabled_SECMScan());
  GoBack_SECMScan();
  ASSERT_GT(RunToEnd(5000), 0);
  EXPECT_NEAR(xx_sollpos_SECMGlobal, xx0, 1e-9);
  EXPECT_NEAR(yy_sollpos_SECMGlobal, yy0, 1e-9);
  EXPECT_NEAR(zz_sollpos_SECMGlobal, zz0, 1e-9);
  EXPECT_NEAR(ScanParam_SECMTemplateScan.liftZZ - zz0, 25.0, 1e-9);
}

TEST_F(SecmTemplateScan, EmptyTemplateAndMissingProtocol) {
  Template({});
  ASSERT_TRUE(StartScan_SECMScan(ScanMode_SECMScan::Template) || ScanFlag_SECMScan == 0);
  EXPECT_TRUE(HasLine("--> Template Scan started: "));
  EXPECT_TRUE(HasLine("Template scan stopped ... "));
  EXPECT_EQ(ScanFlag_SECMScan, 0);
  EXPECT_TRUE(stops.empty());
  Template({{0.0, 0.0}});
  std::snprintf(Inputs_SECMScan.sequence, sizeof Inputs_SECMScan.sequence, "%s", "Nowhere");
  EXPECT_FALSE(StartScan_SECMScan(ScanMode_SECMScan::Template));
  EXPECT_TRUE(Asked("Please specify a sequence to run"));
  EXPECT_EQ(ScanFlag_SECMScan, 0);
}

// On the emulated stage, whose moves take their time, a protocol that waits for
// the go back goes on only once the probe stands at the start again.
TEST_F(SecmTemplateScan, AWaitingProtocolGoesOnWithTheProbeAtTheStart) {
  SECM_Demo_SECMGlobal = false;
  Emulated();
  Template({{0.0, 0.0}, {2e-4, 1e-4}});
  // A lift that takes longer than a command's answer.
  SECMSettings_SECMGlobal.tipDiameter = 1e-3;
  const SecmPositionerEmu& stage = Board_SECMBoardEmu.positioner;
  const double at[3] = {Position_SecmPositionerEmu(stage, 0), Position_SecmPositionerEmu(stage, 1),
                        Position_SecmPositionerEmu(stage, 2)};
  ASSERT_TRUE(StartScan_SECMScan(ScanMode_SECMScan::Template));
  ASSERT_GT(RunToEnd(20000), 0);
  ASSERT_EQ(stops.size(), 2u);
  State_StimBase.externalEvent = true;
  GoBack_SECMScan();
  int32_t polls = 0;
  while (State_StimBase.externalEvent && polls++ < 20000) Poll();
  ASSERT_LT(polls, 20000);
  EXPECT_EQ(ScanFlag_SECMScan, 0);
  EXPECT_FALSE(motor_IsMoving_SECMGlobal());
  for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(Position_SecmPositionerEmu(stage, axis), at[axis], 1.0) << axis;
}

}  // namespace
