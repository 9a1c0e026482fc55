// The Settings window on a headless desk: its height and the start-position
// rows for each kind of stage, the start positions' limits following the
// axis direction, GetPos against the emulated stage controller, and the
// window that only hides when closed.
#include "dialog/ModDialog.h"
#include "dialog/ModDialogTools.h"
#include "dialog/tests/ToolkitStart.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMProcs.h"
#include "echem/SECMSettingsWindow.h"
#include "echem/tests/SecmFixture.h"
#include "hardware/SecmPositionerEmu.h"
#include "platform/Surface.h"
#include "settings/Setup.h"

#include <cstring>
#include <string>

namespace {

DialogPtr SettingsWindow() {
  for (DialogPtr d = RootDialog_ModDialogTools.Next; d; d = d->Next)
    if (std::strcmp(d->Name, "SECMSettings") == 0) return d;
  return nullptr;
}

DialogItem* Named(DialogPtr d, const char* name) {
  for (int32_t i = 1; i <= d->ItemCount; ++i)
    if (std::strcmp(d->Items[i]->Name, name) == 0) return d->Items[i];
  return nullptr;
}

class SecmSettingsWindow : public SecmTest {
 protected:
  void SetUp() override {
    SecmTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(OpenDesk_DialogTest(1024, 768, list_));
    ASSERT_NO_FATAL_FAILURE(StartToolkit_DialogTest({}));
    InitModule_SECMSettings();
  }
  void TearDown() override {
    Shutdown_SECMSettings();
    CloseDesk_DialogTest();
    SecmTest::TearDown();
  }
  BufferHandle list_ = nullptr;
};

TEST_F(SecmSettingsWindow, HeightAndRowsFollowTheStage) {
  struct Case {
    uint8_t xy, focus, led;
    int32_t zzRow, height;
  };
  const Case cases[] = {{0, 0, 0, 239, 240}, {1, 0, 0, 279, 280}, {0, 1, 1, 239, 280}, {1, 1, 1, 279, 320}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "xy " << int(c.xy) << " focus " << int(c.focus) << " led " << int(c.led));
    HW_SECMGlobal.hasXYMotors = c.xy;
    HW_SECMGlobal.hasFocusAxis = c.focus;
    HW_SECMGlobal.hasLed = c.led;
    ASSERT_TRUE(InitDialog_SECMSettings());
    DialogPtr d = SettingsWindow();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->ItemCount, 32);
    std::string title;
    GetTitle_Desktop(d->MacWindow, title);
    EXPECT_EQ(title, "Murovelde: Settings");
    const Surface* s = ContentSurface_Desktop(d->MacWindow);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->width, 260);
    EXPECT_EQ(s->height, c.height);
    EXPECT_EQ(Named(d, "StartPosZ")->Rect.bottom, c.zzRow);
    EXPECT_EQ(Named(d, "ZZStartPosH")->Rect.bottom, c.zzRow);
    // Rows of axes the stage lacks are not on the window.
    EXPECT_EQ(Named(d, "StartPosX")->Rect.left >= 0, c.xy != 0);
    EXPECT_EQ(Named(d, "StartPosF")->Rect.left >= 0, c.focus != 0);
    EXPECT_EQ(Named(d, "LedLight")->Rect.left >= 0, c.led != 0);
    // Every row shown lies inside the window.
    for (int32_t i = 1; i <= d->ItemCount; ++i) {
      if (d->Items[i]->Rect.left >= 0) {
        EXPECT_LE(d->Items[i]->Rect.bottom, c.height) << d->Items[i]->Name;
      }
    }
    if (c.led != 0) {
      EXPECT_EQ(Named(d, "LedLight")->Rect.bottom, c.zzRow + (c.focus != 0 ? 40 : 20));
    }
    EXPECT_LT(Named(d, "SampleDiameter")->Rect.left, 0);
    Shutdown_SECMSettings();
  }
}

TEST_F(SecmSettingsWindow, StartPositionLimitsFollowTheDirection) {
  HW_SECMGlobal.direction[2] = -1;
  HW_SECMGlobal.travel[2] = 50000.0;
  HW_SECMGlobal.direction[0] = 1;
  HW_SECMGlobal.travel[0] = 25000.0;
  ASSERT_TRUE(InitDialog_SECMSettings());
  DialogPtr d = SettingsWindow();
  ASSERT_NE(d, nullptr);
  const DialogItem* z = Named(d, "StartPosZ");
  EXPECT_EQ(z->Min, -50000.0);
  EXPECT_EQ(z->Max, 0.0);
  const DialogItem* x = Named(d, "StartPosX");
  EXPECT_EQ(x->Min, 0.0);
  EXPECT_EQ(x->Max, 25000.0);
  // The tip diameter is stored in metres and shown in micrometres.
  const DialogItem* tip = Named(d, "TipDiameter");
  EXPECT_EQ(tip->Factor, 1e6);
  EXPECT_EQ(tip->Min, 1e-8);
  EXPECT_EQ(tip->Max, 0.001);
}

// The layer's positions (µm, direction applied) of XX 120, YY 300, ZZ 48000
// of 50000, FF 29000 of 30000 give the starts direction × XX, direction × YY,
// minus the ZZ way left, the FF way left; the window shows the new ZZ start.
TEST_F(SecmSettingsWindow, GetPosTakesTheControllersPositions) {
  Emulated(true);
  HW_SECMGlobal.travel[2] = 50000.0;
  HW_SECMGlobal.travel[3] = 30000.0;
  HW_SECMGlobal.direction[1] = -1;
  HW_SECMGlobal.direction[2] = -1;
  SecmPositionerEmu& emu = Board_SECMBoardEmu.positioner;
  const double um[4] = {120.0, 300.0, 48000.0, 29000.0};
  for (int axis = 0; axis < 4; ++axis) emu.position[axis] = emu.target[axis] = 100.0 * um[axis] * HW_SECMGlobal.direction[axis];
  ASSERT_TRUE(InitDialog_SECMSettings());
  GetPos_SECMSettings();
  const double* start = SECMSettings_SECMGlobal.userStartPos;
  EXPECT_NEAR(start[0], 120.0, 1e-6);
  EXPECT_NEAR(start[1], -300.0, 1e-6);
  EXPECT_NEAR(start[2], -2000.0, 1e-6);
  EXPECT_NEAR(start[3], 1000.0, 1e-6);
  EXPECT_NE(std::string(Named(SettingsWindow(), "StartPosZ")->Text).find("-2000"), std::string::npos)
      << Named(SettingsWindow(), "StartPosZ")->Text;
}

TEST_F(SecmSettingsWindow, ClosingOnlyHidesAndOpeningAgainKeepsTheWindow) {
  SECMskipUpdate_SECMGlobal = true;
  ASSERT_TRUE(InitDialog_SECMSettings());
  EXPECT_FALSE(SECMskipUpdate_SECMGlobal);
  DialogPtr d = SettingsWindow();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->Handlers.HideProc(0));
  EXPECT_TRUE(d->Open);
  EXPECT_FALSE(d->Visible);
  Show_SECMSettings();
  EXPECT_EQ(SettingsWindow(), d);
  EXPECT_TRUE(d->Visible);
}

}  // namespace
