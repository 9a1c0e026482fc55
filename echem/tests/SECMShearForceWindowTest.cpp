// The Constant Distance Modes window on a headless desk: its height and
// start with and without the shear-force unit, the groups and panes each
// mode shows, the items a run takes and gives back, and the spectrum's
// samples held to their limits.
#include "dialog/ModDialog.h"
#include "dialog/ModDialogTools.h"
#include "dialog/tests/ToolkitStart.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMShearForce.h"
#include "echem/SECMShearForceRun.h"
#include "echem/SECMShearForceWindow.h"
#include "echem/tests/SecmFixture.h"
#include "platform/Surface.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Walks the toolkit's list of open dialogs from the root's Next and returns the first one named
// "SECMConstDistModes", or nullptr when that window has not been built yet or has been shut down.
DialogPtr Window() {
  for (DialogPtr d = RootDialog_ModDialogTools.Next; d; d = d->Next)
    if (std::strcmp(d->Name, "SECMConstDistModes") == 0) return d;
  return nullptr;
}

// Looks the window up again on every call, so a name is always resolved against the current
// window; items are numbered 1 to ItemCount inclusive, and nullptr comes back when the window is
// absent or no item carries the name.
DialogItem* Named(const char* name) {
  DialogPtr d = Window();
  if (d == nullptr) return nullptr;
  for (int32_t i = 1; i <= d->ItemCount; ++i)
    if (std::strcmp(d->Items[i]->Name, name) == 0) return d->Items[i];
  return nullptr;
}

// Writes the choice through the item's ValueRef as one byte, then runs its ActionProc as a user's
// pick would, so the window's own reaction (groups shown, pane switched, titles changed) takes
// place.
void Choose(const char* list, uint8_t value) {
  *static_cast<uint8_t*>(Named(list)->ValueRef) = value;
  Named(list)->ActionProc();
}

class SecmShearForceWindow : public SecmTest {
 protected:
  // The desk and the toolkit must be up before the module's settings, module and window are
  // initialised; every test then builds the window itself with InitDialog_SECMShearForce.
  void SetUp() override {
    SecmTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(OpenDesk_DialogTest(1024, 768, list_));
    ASSERT_NO_FATAL_FAILURE(StartToolkit_DialogTest({}));
    SetInitSettings_SECMShearForce();
    InitModule_SECMShearForce();
    InitModuleWindow_SECMShearForce();
    SECMSettings_SECMGlobal.sfShow = true;
  }
  // Undoes SetUp in reverse order: the module is shut down while the desk still exists, then the
  // desk is closed.
  void TearDown() override {
    Shutdown_SECMShearForce();
    CloseDesk_DialogTest();
    SecmTest::TearDown();
  }

  // The unit counts as present through both the flag and slot entry 4; turning it off clears both,
  // so neither is left behind from a previous setting.
  void Unit(bool on) {
    HW_SECMGlobal.hasShearForce = on ? 1 : 0;
    HW_SECMGlobal.slotNumbers[4] = on ? 10 : 0;
  }

  BufferHandle list_ = nullptr;
};

TEST_F(SecmShearForceWindow, WithoutTheUnitItStartsShortInDCHopping) {
  Unit(false);
  ASSERT_TRUE(InitDialog_SECMShearForce());
  DialogPtr d = Window();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->ItemCount, 69);
  std::string title;
  GetTitle_Desktop(d->MacWindow, title);
  EXPECT_EQ(title, "Constant Distance Modes");
  const Surface* s = ContentSurface_Desktop(d->MacWindow);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->width, 320);
  EXPECT_EQ(s->height, 230);
  EXPECT_EQ(GetOperationMode_SECMShearForce(), SecmDistanceMode::DCHopping);
  EXPECT_EQ(GetRegulationMode_SECMShearForce(), SecmRegulationKind::ADInput);
  EXPECT_EQ(d->ActivePane, 3) << "the Parameters pane";
  EXPECT_FALSE(Named("SFSpectra")->Enabled);
  EXPECT_FALSE(Named("RegPhaseItem")->Enabled);
  // A negative left edge marks an item kept off the window.
  EXPECT_LT(Named("OperationMode")->Rect.left, 0);
  EXPECT_LT(Named("SF_Phase")->Rect.left, 0);
  // Everything else stands 120 pixels higher.
  EXPECT_EQ(Named("PiezoPullupItem")->Rect.bottom, 290 - 120);
  EXPECT_TRUE(Named("PiezoPullupItem")->Visible);
  EXPECT_STREQ(Named("LADTitle")->Text, "AD Input [ A]");
  EXPECT_TRUE(Named("LADTitle")->Enabled);
}

TEST_F(SecmShearForceWindow, ModesShowTheirGroupsAndPanes) {
  Unit(true);
  ASSERT_TRUE(InitDialog_SECMShearForce());
  DialogPtr d = Window();
  const Surface* s = ContentSurface_Desktop(d->MacWindow);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->height, 340);
  EXPECT_EQ(GetOperationMode_SECMShearForce(), SecmDistanceMode::ShearForce);
  EXPECT_EQ(d->ActivePane, 1) << "the SF Spectra pane";
  EXPECT_EQ(Named("PiezoPullupItem")->Rect.bottom, 290);
  struct Case {
    uint8_t mode;
    bool approach, tracking, advanced;
    int16_t pane;
    bool adList;
    const char* amplitudeTitle;
  };
  const Case cases[] = {{1, false, true, false, 3, true, "Amplitude [mV]"},
                        {0, true, false, true, 3, false, "Amplitude [mV]"},
                        {2, true, false, true, 3, true, "Amplitude [mV]"},
                        {3, true, false, true, 3, false, "Amplitude [nm]"}};
  HW_SECMGlobal.controllerVersion = 6;
  // The cases run in the order 1, 0, 2, 3, and each Choose starts from the mode the previous case
  // left, so the checks also cover switching between modes, not only starting from one.
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    Choose("OperationMode", c.mode);
    EXPECT_EQ(static_cast<int>(GetOperationMode_SECMShearForce()), c.mode);
    EXPECT_EQ(Named("PiezoPullupItem")->Visible, c.approach);
    EXPECT_EQ(Named("BreakCriteriaItem")->Visible, c.approach);
    EXPECT_EQ(Named("SetPointItem")->Visible, c.tracking);
    EXPECT_EQ(Named("DoTrackBtn")->Visible, c.tracking);
    EXPECT_EQ(Named("MeasureIntervalItem")->Visible, c.advanced);
    EXPECT_EQ(d->ActivePane, c.pane);
    EXPECT_EQ(Named("RegADList")->Enabled, c.adList);
    EXPECT_STREQ(Named("SFAmplitudeTitle")->Text, c.amplitudeTitle);
  }
  // The Z oscillation's frequency is shown in Hz within 50..500.
  EXPECT_EQ(Named("Frequency")->Min, 50.0);
  EXPECT_EQ(Named("Frequency")->Max, 500.0);
  EXPECT_EQ(Named("SFAmplitude")->Factor, 1e9);
}

TEST_F(SecmShearForceWindow, ARunTakesItsItemsAndGivesThemBackByMode) {
  Unit(true);
  ASSERT_TRUE(InitDialog_SECMShearForce());
  // Each name is streamed into the failure message, so a failing check names the item that was
  // left enabled or disabled.
  DisableControls_SECMShearForce(true, false);
  for (const char* name : {"OperationMode", "SFAmplitude", "Frequency", "samples_per_Hz", "f_start", "f_end",
                           "RegAmpItem", "RegPhaseItem", "RegADinputItem", "RegADList", "SetPointItem", "SlopeItem",
                           "KpItemItem", "TrackLimit1", "TrackLimit2"})
    EXPECT_FALSE(Named(name)->Enabled) << name;
  // The approach stays editable during a run.
  for (const char* name : {"PiezoPullupItem", "PiezoStepItem", "BreakCriteriaItem", "MeasureIntervalItem"})
    EXPECT_TRUE(Named(name)->Enabled) << name;
  EnableControls_SECMShearForce(false);
  EXPECT_TRUE(Named("OperationMode")->Enabled);
  EXPECT_TRUE(Named("RegAmpItem")->Enabled);
  EXPECT_FALSE(Named("RegADList")->Enabled) << "shear force regulates on the lock-in";
}

TEST_F(SecmShearForceWindow, SpectrumSamplesAreHeldToTheirLimits) {
  Unit(true);
  Spectrum_SECMShearForce.samplesPerkHz = 900;
  ASSERT_TRUE(InitDialog_SECMShearForce());
  EXPECT_EQ(Spectrum_SECMShearForce.samplesPerkHz, 500);
  // Shutdown closes the window, so the window module is initialised again, as in SetUp, before the
  // second InitDialog; both limits are applied when the window is built: 900 becomes 500 and 0
  // becomes 1.
  Shutdown_SECMShearForce();
  InitModuleWindow_SECMShearForce();
  Spectrum_SECMShearForce.samplesPerkHz = 0;
  ASSERT_TRUE(InitDialog_SECMShearForce());
  EXPECT_EQ(Spectrum_SECMShearForce.samplesPerkHz, 1);
  // The frequency typed in kHz is stored in Hz and is the oscillator's.
  *static_cast<double*>(Named("Frequency")->ValueRef) = 420000.0;
  Named("Frequency")->ActionProc();
  double amplitude = 0.0;
  double frequency = 0.0;
  GetSF_Params_SECMShearForce(amplitude, frequency);
  EXPECT_EQ(frequency, 420000.0);
}

}  // namespace

namespace {

// Where the dark pixels lie inside an item's rectangle of the window's
// content, row by row.
std::vector<bool> InkIn(const char* name) {
  // Scans rows from top to bottom (bottom and right excluded), with left to right inside each row;
  // a pixel counts as ink when red, green and blue are all below 90; with no content surface the
  // result is empty.
  std::vector<bool> ink;
  const Surface* s = ContentSurface_Desktop(Window()->MacWindow);
  if (s == nullptr) return ink;
  const Rect16& r = Named(name)->Rect;
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) {
      const Pixel p = GetPixel_Surface(*s, x, y);
      ink.push_back(RedOf(p) < 90 && GreenOf(p) < 90 && BlueOf(p) < 90);
    }
  return ink;
}

// On the emulated board the readouts show the lock-in at the tip's
// resonance and the Z piezo; hidden, the window is left as it was.
TEST_F(SecmShearForceWindow, TheReadoutsShowTheLockInWhileTheWindowIsShown) {
  Emulated();
  Unit(true);
  ASSERT_TRUE(InitDialog_SECMShearForce());
  // Tuned to the emulated tip's resonance so the amplitude is large; the check after this line
  // makes sure the digits shown later are not near zero.
  SetFrequency_62(Board_SECMBoardEmu.resonanceHz);
  double amplitude = 0.0, phase = 0.0;
  LockIn_SecmRtBoardEmu(Board_SECMBoardEmu, amplitude, phase);
  ASSERT_GT(amplitude, 1.9);
  double shown[4] = {};
  // Hidden before the readout runs; shown starts all zero, so a zero amplitude here means nothing
  // was fetched.
  Hide_ModDialog(Window());
  DisplayLockIn_SECMShearForce();
  ShownLockIn_SECMShearForce(shown);
  EXPECT_EQ(shown[1], 0.0) << "hidden: nothing fetched";
  // Shown again before the first ink sample, so before and after are both taken from the visible
  // window and differ only by the digits drawn.
  Show_SECMShearForce();
  // The digits fetched change the field's ink (whatever the dialog font).
  const std::vector<bool> before = InkIn("SF_Amplitude");
  Update_SECM_State_SECMGlobal();  // as the periodic refresh does before it draws
  DisplayLockIn_SECMShearForce();
  ShownLockIn_SECMShearForce(shown);
  EXPECT_NEAR(shown[0], phase, 1e-3);
  EXPECT_NEAR(shown[1], amplitude, 1e-5);
  // The fourth slot of the readout carries the Z position from the global state refreshed just
  // above.
  EXPECT_EQ(shown[3], motor_zpos_SECMGlobal);
  const std::vector<bool> after = InkIn("SF_Amplitude");
  EXPECT_GT(std::count(after.begin(), after.end(), true), 0) << "the amplitude's digits";
  EXPECT_NE(after, before) << "the amplitude's digits";
}

}  // namespace
