// The Motors window on a headless desk: its size and rows for each kind of
// stage, the combined move line and the limit rows, moves that land on the
// emulated stage controller, the fixed origin line, the joystick and a scan
// taking the controls, and a controller that stops answering while the
// window is open.
#include "dialog/ModDialog.h"
#include "dialog/ModDialogTools.h"
#include "dialog/tests/PictureCheck.h"
#include "dialog/tests/ToolkitStart.h"
#include "echem/SECMBoardEmu.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMMotion.h"
#include "echem/SECMMotorsWindow.h"
#include "echem/tests/SecmFixture.h"
#include "hardware/SecmPositionerEmu.h"
#include "platform/Surface.h"

#include <cstring>
#include <string>

namespace {

DialogPtr MotorsWindow() {
  for (DialogPtr d = RootDialog_ModDialogTools.Next; d; d = d->Next)
    if (std::strcmp(d->Name, "SECMMotors") == 0) return d;
  return nullptr;
}

DialogItem* Named(const char* name) {
  DialogPtr d = MotorsWindow();
  if (d == nullptr) return nullptr;
  for (int32_t i = 1; i <= d->ItemCount; ++i)
    if (std::strcmp(d->Items[i]->Name, name) == 0) return d->Items[i];
  return nullptr;
}

double Shown(const char* name) { return *static_cast<double*>(Named(name)->ValueRef); }

// An item's action as a click or a typed value would start it.
void Enter(const char* name, double value) {
  *static_cast<double*>(Named(name)->ValueRef) = value;
  Named(name)->ActionProc();
}

void Press(const char* name, bool on = true) {
  *static_cast<bool*>(Named(name)->ValueRef) = on;
  Named(name)->ActionProc();
}

void MoveMode(uint8_t mode) {
  *static_cast<uint8_t*>(Named("MoveMode")->ValueRef) = mode;
  Named("MoveMode")->ActionProc();
}

class SecmMotorsWindow : public SecmTest {
 protected:
  void SetUp() override {
    SecmTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(OpenDesk_DialogTest(1024, 768, list_));
    ASSERT_NO_FATAL_FAILURE(StartToolkit_DialogTest({}));
    InitModule_SECMMotors();
  }
  void TearDown() override {
    Shutdown_SECMMotors();
    CloseDesk_DialogTest();
    SecmTest::TearDown();
  }

  // The stage controller's axis position in µm.
  static double At(int axis) {
    return Position_SecmPositionerEmu(Board_SECMBoardEmu.positioner, axis) / 100.0 * HW_SECMGlobal.direction[axis];
  }

  // Emulated time passes with the window refreshed as the periodic task does.
  void Run(double seconds) {
    for (double t = 0.0; t < seconds; t += 0.25) {
      AdvanceClock_EmuClock(250'000'000);
      DisplayPos_SECMMotors();
    }
  }

  BufferHandle list_ = nullptr;
};

TEST_F(SecmMotorsWindow, SizeAndRowsFollowTheStage) {
  struct Case {
    uint8_t xy, focus, joystick, autofocus;
    bool debug;
    int32_t width, height;
  };
  const Case cases[] = {{1, 0, 0, 0, false, 420, 130}, {1, 1, 1, 0, false, 480, 155},
                        {1, 1, 1, 1, false, 480, 180}, {0, 0, 1, 1, true, 420, 155}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "xy " << int(c.xy) << " focus " << int(c.focus) << " debug " << c.debug);
    HW_SECMGlobal.hasXYMotors = c.xy;
    HW_SECMGlobal.hasFocusAxis = c.focus;
    HW_SECMGlobal.hasJoystick = c.joystick;
    HW_SECMGlobal.hasAutofocus = c.autofocus;
    DebugMode_SECMGlobal = c.debug;
    ASSERT_TRUE(InitDialog_SECMMotors());
    DialogPtr d = MotorsWindow();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->ItemCount, 52);
    std::string title;
    GetTitle_Desktop(d->MacWindow, title);
    EXPECT_EQ(title, "Murovelde: Motors");
    const Surface* s = ContentSurface_Desktop(d->MacWindow);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->width, c.width);
    EXPECT_EQ(s->height, c.height);
    EXPECT_STREQ(Named("XPosH")->Text, c.xy != 0 ? "XX [\xB5m]" : "X [\xB5m]");
    EXPECT_EQ(Named("FMove")->Rect.left >= 0, c.focus != 0);
    EXPECT_EQ(Named("Joystick")->Rect.left >= 0, c.joystick != 0);
    EXPECT_EQ(Named("AutoFocus")->Rect.left >= 0, c.autofocus != 0);
    EXPECT_EQ(Named("XPos")->Rect.left >= 0, c.debug);
    EXPECT_EQ(Named("Send")->Rect.left >= 0, false);
    // The piezo column and the switches move right with a focus column.
    EXPECT_EQ(Named("PiezoMove")->Rect.left, c.focus != 0 ? 300 : 240);
    EXPECT_EQ(Named("Stop")->Rect.left, c.focus != 0 ? 390 : 330);
    EXPECT_EQ(Named("MoveMode")->Rect.bottom, c.debug ? 85 : 55);
    EXPECT_FALSE(Named("XTotalPos")->Recordable);
    EXPECT_TRUE(Named("XMove")->Recordable);
    Shutdown_SECMMotors();
    InitModule_SECMMotors();
  }
  DebugMode_SECMGlobal = false;
}

TEST_F(SecmMotorsWindow, CombinedMoveLineWithAndWithoutFocus) {
  HW_SECMGlobal.direction[1] = -1;
  HW_SECMGlobal.direction[2] = -1;
  const double set[4] = {100.0, 200.5, 50.0, 10.0};
  char line[128] = "";
  HW_SECMGlobal.hasFocusAxis = 0;
  MoveLine_SECMMotors(HW_SECMGlobal, set, line, 127);
  EXPECT_STREQ(line, "m x=  10000.000  y= -20050.000  z=  -5000.000");
  HW_SECMGlobal.hasFocusAxis = 1;
  MoveLine_SECMMotors(HW_SECMGlobal, set, line, 127);
  EXPECT_STREQ(line, "m x=  10000.000  y= -20050.000  z=  -5000.000 f=   1000.000");
}

TEST_F(SecmMotorsWindow, LimitRowsFromTravelDirectionAndOrigin) {
  SecmHardwareRecord hw = HW_SECMGlobal;
  hw.travel[0] = 25000.0;
  hw.travel[1] = 20000.0;
  hw.travel[2] = 50000.0;
  hw.travel[3] = 30000.0;
  hw.direction[0] = 1;
  hw.direction[1] = -1;
  hw.direction[2] = 1;
  hw.direction[3] = 1;
  hw.zPiezoRange = 80.0;
  hw.xyPiezoRange = 100.0;
  struct Case {
    uint8_t xy;
    double offsets[4];
    double first[5], second[5];
  };
  const Case cases[] = {
      {1, {0, 0, 0, 0}, {0, 0, 0, 0, -40}, {25000, -20000, 50000, -30000, 40}},
      {1, {1000, 500, 2000, 100}, {-1000, 500, -2000, -100, -40}, {24000, -19500, 48000, -30100, 40}},
      // Without XY motors X and Y show the piezo stage's usable ranges.
      {0, {1000, 500, 0, 0}, {-30, -40, 0, 0, -40}, {70, 60, 50000, -30000, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "xy " << int(c.xy) << " offset " << c.offsets[0]);
    hw.hasXYMotors = c.xy;
    const MotorsLimits_SECMMotors l = Limits_SECMMotors(hw, c.offsets, 70.0, 60.0);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(l.first[i], c.first[i]) << i;
      EXPECT_EQ(l.second[i], c.second[i]) << i;
    }
  }
}

// On the emulated stage controller: an absolute X move, a relative Z move
// from the set position, the piezo's relative move held at its range's end,
// "Move to Origin" with its fixed line; every readout drawn.
TEST_F(SecmMotorsWindow, MovesLandOnTheStageController) {
  Emulated();
  ASSERT_TRUE(InitDialog_SECMMotors());
  MoveMode(1);
  Enter("XMove", 120.0);
  // The emulated controller ends every other axis's move when it takes a
  // command for one: X arrives first.
  Run(2.0);
  MoveMode(0);
  EXPECT_EQ(Shown("XMove"), 0.0) << "choosing a mode clears the fields";
  Enter("ZMove", -30.0);
  Enter("ZMove", 0.0);  // a relative 0 still moves, to where the set position is
  Run(6.0);
  EXPECT_NEAR(At(0), 120.0, 1e-6);
  EXPECT_NEAR(At(2), -30.0, 1e-6);
  EXPECT_NEAR(Shown("XPos"), 120.0, 1e-6);
  EXPECT_NEAR(Shown("ZPos"), -30.0, 1e-6);
  // The sums add the piezo stage and its drift compensation.
  EXPECT_NEAR(Shown("XTotalPos"), 120.0 + motor_xpos_SECMGlobal + motor_x_drift_comp_SECMGlobal, 1e-6);
  EXPECT_NEAR(Shown("ZTotalPos"), -30.0 + motor_zpos_SECMGlobal + motor_z_drift_comp_SECMGlobal, 1e-6);
  Enter("PiezoMove", 1000.0);
  EXPECT_EQ(Shown("PiezoPos"), HW_SECMGlobal.zPiezoRange / 2.0);
  const DialogPtr d = MotorsWindow();
  const Surface* s = ContentSurface_Desktop(d->MacWindow);
  ASSERT_NE(s, nullptr);
  // Every item on the window has drawn something.
  const Pixel ground = GetPixel_Surface(*s, 2, 2);
  for (int32_t i = 1; i <= d->ItemCount; ++i) {
    const Rect r = ToRect_ModDialogTools(d->Items[i]->Rect);
    if (r.left < 0) continue;
    EXPECT_GT(InkIn_DialogTest(*s, {r.left - 1, r.top - 1, r.right + 1, r.bottom + 1}, ground), 0)
        << d->Items[i]->Name;
  }

  Press("MoveToOrigin");
  EXPECT_EQ(Board_SECMBoardEmu.positioner.lastCommand.substr(0, 19), "m x=0.0 y=0.0 z=0.0");
  EXPECT_EQ(xx_sollpos_SECMGlobal, 0.0);
  EXPECT_EQ(Shown("XPos"), 0.0);
  Run(6.0);
  EXPECT_NEAR(At(0), 0.0, 1e-6);
  EXPECT_NEAR(At(2), 0.0, 1e-6);
  EXPECT_FALSE(Asked("error sending string"));
}

TEST_F(SecmMotorsWindow, AMoveOutOfRangeIsRefusedAndAnEmptyAnswerIsQuiet) {
  Emulated();
  ASSERT_TRUE(InitDialog_SECMMotors());
  const int32_t before = Board_SECMBoardEmu.positioner.commandCount;
  InsertPositions_SECMMotors(HW_SECMGlobal.travel[0] * 2.0 + 1000.0, 0.0, 0.0, 0.0);
  EXPECT_TRUE(Asked("Desired position is out of range."));
  EXPECT_EQ(Board_SECMBoardEmu.positioner.commandCount, before);
  Reset_Responder();
  InsertPositions_SECMMotors(50.0, -40.0, 0.0, 0.0);
  EXPECT_FALSE(Asked("out of range"));
  Run(2.0);
  EXPECT_NEAR(At(0), 50.0, 1e-6);
  EXPECT_NEAR(At(1), -40.0, 1e-6);
  // A typed line whose answer is empty shows nothing; one with an answer
  // shows it.
  Board_SECMBoardEmu.positioner.silent = true;
  Press("Send");
  EXPECT_TRUE(Asked_Responder().empty());
  Board_SECMBoardEmu.positioner.silent = false;
  Press("Send");
  EXPECT_FALSE(Asked_Responder().empty());
}

// The joystick takes the move fields while it is on; a scan switches it off
// and holds every control until it ends.
TEST_F(SecmMotorsWindow, JoystickAndScanTakeTheControls) {
  Emulated();
  HW_SECMGlobal.hasJoystick = 1;
  HW_SECMGlobal.hasZPiezo = 1;
  ASSERT_TRUE(InitDialog_SECMMotors());
  Press("Joystick", true);
  EXPECT_TRUE(IsJoystickEnabled_SECMMotors);
  EXPECT_TRUE(JoystickIsActive_SECMGlobal);
  EXPECT_FALSE(Named("XMove")->Enabled);
  EXPECT_TRUE(Named("SetOrigin")->Enabled);
  DisableControls_SECMMotors();
  EXPECT_FALSE(IsJoystickEnabled_SECMMotors);
  EXPECT_FALSE(JoystickIsActive_SECMGlobal);
  for (const char* name : {"XMove", "MoveMode", "SetOrigin", "Stop", "TipUp", "Joystick"})
    EXPECT_FALSE(Named(name)->Enabled) << name;
  EnableControls_SECMMotors();
  for (const char* name : {"XMove", "MoveMode", "SetOrigin", "Stop", "TipUp", "Joystick", "PiezoMove"})
    EXPECT_TRUE(Named(name)->Enabled) << name;
}

// A stage controller that stops answering: the window keeps the last known
// positions instead of zeros, tells it once, stays live (STOP returns on
// the emulated clock), and once the controller answers again a relative
// move starts where the probe really is.
TEST_F(SecmMotorsWindow, AControllerThatStopsAnsweringLeavesTheWindowLive) {
  Emulated();
  ASSERT_TRUE(InitDialog_SECMMotors());
  MoveMode(1);
  Enter("XMove", 100.0);
  Run(3.0);
  ASSERT_NEAR(Shown("XPos"), 100.0, 1e-6);

  Board_SECMBoardEmu.positioner.silent = true;
  Run(3.0);
  EXPECT_NEAR(Shown("XPos"), 100.0, 1e-6);
  EXPECT_EQ(std::count(notebook_->lines.begin(), notebook_->lines.end(),
                       "Murovelde: position controller does not answer"),
            1);
  const double before = Seconds();
  Press("Stop");
  EXPECT_LT(Seconds() - before, 5.0);
  EXPECT_FALSE(*static_cast<bool*>(Named("Stop")->ValueRef));
  EXPECT_NEAR(Shown("XPos"), 100.0, 1e-6);
  EXPECT_NEAR(xx_sollpos_SECMGlobal, 100.0, 1e-6);
  EXPECT_TRUE(MotorsWindow()->Open);
  EXPECT_TRUE(Named("XMove")->Enabled);

  Board_SECMBoardEmu.positioner.silent = false;
  MoveMode(0);
  Enter("XMove", 50.0);
  Run(3.0);
  EXPECT_NEAR(At(0), 150.0, 1e-6);
  EXPECT_NEAR(Shown("XPos"), 150.0, 1e-6);
}

}  // namespace
