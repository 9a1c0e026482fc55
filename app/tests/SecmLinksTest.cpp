// The program's SECM answers to the lower folders: the amplifier's hardware
// shutdown stops the running scan before the amplifier's own, and the
// configuration's window places take the SECM windows after those installed
// before. The SECM windows' first places leave the main windows' free.
#include "amplifier/Amplifier.h"
#include "app/ControlDialog.h"
#include "app/SecmLinks.h"
#include "app/tests/AppFixture.h"
#include "dialog/ModDialog.h"
#include "echem/SECMAutoFocusWindow.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMHardware.h"
#include "echem/SECMMotorsWindow.h"
#include "echem/SECMPositionWindow.h"
#include "echem/SECMProcs.h"
#include "echem/SECMScanWindow.h"
#include "echem/SECMSettings.h"
#include "echem/SECMShearForceWindow.h"
#include "platform/Desktop.h"
#include "settings/Setup.h"
#include "settings/SetupContext.h"
#include "settings/SetupDefaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string calls_;

TEST(SecmLinks, TheAmplifiersShutdownStopsTheScanFirst) {
  const DriverHooks_Amplifier saved = DriverHooks_AmplifierGet();
  DriverHooks_Amplifier driver = saved;
  driver.shutdownHardware = [] { calls_ += "amplifier "; };
  InstallDriverHooks_Amplifier(driver);
  Install_SecmLinks();
  ScanHooks_SECMProcs scan;
  scan.stop = [] { calls_ += "scan "; };
  InstallScanHooks_SECMProcs(scan);
  calls_.clear();
  MurovIsActive_SECMGlobal = true;
  DriverHooks_AmplifierGet().shutdownHardware();
  EXPECT_EQ(calls_, "scan amplifier ");
  calls_.clear();
  MurovIsActive_SECMGlobal = false;
  DriverHooks_AmplifierGet().shutdownHardware();
  EXPECT_EQ(calls_, "amplifier ") << "no instrument, no scan to stop";
  InstallScanHooks_SECMProcs({});
  InstallDriverHooks_Amplifier(saved);
}

TEST(SecmLinks, WindowPlacesFollowThoseInstalledBefore) {
  const NeighbourHooks_Setup saved = Neighbours_Setup;
  NeighbourHooks_Setup before{};
  before.scaleAllDialogPos = [](SettingsRecord&, bool toRecord) { calls_ += toRecord ? "before(to) " : "before "; };
  InstallNeighbours_Setup(before);
  Install_SecmLinks();
  SetInitSettings_SECMSettings(SECMSettings_SECMGlobal);
  MurovIsActive_SECMGlobal = true;
  calls_.clear();
  Neighbours_Setup.scaleAllDialogPos(Settings_Setup, true);
  EXPECT_EQ(calls_, "before(to) ");
  // The Scan window was never made: it is kept as hidden.
  EXPECT_FALSE(SECMSettings_SECMGlobal.scanShow);
  calls_.clear();
  Neighbours_Setup.scaleAllDialogPos(Settings_Setup, false);
  EXPECT_EQ(calls_, "before ");
  MurovIsActive_SECMGlobal = false;
  Neighbours_Setup = saved;
}

// A window's frame on the screen, from its content's place and size: the
// border's pixel round it and the title bar above.
struct Frame {
  std::string name;
  int32_t left, top, right, bottom;  // right and bottom outside
};

Frame FrameOf(const std::string& name, int32_t left, int32_t top, int32_t width, int32_t height) {
  return {name, left - 1, top - kTitleBarHeight - 1, left + width + 1, top + height + 1};
}

bool Overlap(const Frame& a, const Frame& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The main windows' first places in a run kind: the amplifier window in the
// patch-clamp kind at its widest and tallest (the Show All views), in the
// electrochemistry kind in its compact view above the Analysis window.
std::vector<Frame> MainWindows(uint8_t kind) {
  const uint8_t savedKind = Context_SetupProcs.programKind;
  Context_SetupProcs.programKind = kind;
  const auto places = std::make_unique<SettingsRecord>(Settings_Setup);
  SettingsRecord& main = *places;
  InitWindowsPos_41(main);
  Context_SetupProcs.programKind = savedKind;
  const WindowDescriptor& notebook = main.NotebookWDescr;
  return {
      kind == 0 ? FrameOf("Amplifier", main.AmplLeft, main.AmplTop, 374, 574)
                : FrameOf("Amplifier", main.AmplLeft, main.AmplTop, main.AmplWidth,
                          main.Graph1Top - main.AmplTop - kTitleBarHeight - 2),
      FrameOf("Oscilloscope", main.OsciLeft, main.OsciTop, main.OsciWidth, main.OsciHeight),
      FrameOf("Notebook", notebook.left, notebook.top, notebook.right - notebook.left, notebook.bottom - notebook.top),
      FrameOf("Replay", main.TreeLeft, main.TreeTop, main.TreeWidth, main.TreeHeight),
      FrameOf("Analysis", main.Graph1Left, main.Graph1Top, main.Graph1Width, main.Graph1Height),
      FrameOf("Control", main.CtrlLeft, main.CtrlTop, std::max<int32_t>(main.CtrlWidth, 760),
              DefaultHeight_ControlDialog(false, main.HideCtrlPGF, main.HideCtrlProt, main.FixedProtocols)),
  };
}

using SecmPlaces = AppFixture;

// On the default screen every SECM window's first place, at each size the
// instrument gives the window, lies on the screen below the menu bar and over
// no main window's first place, in the patch-clamp and the electrochemistry
// run kind, nor over another SECM window's. The one exception: with both the
// shear-force and the autofocus unit the AutoFocus window lies over the foot
// of the Constant Distance Modes window (both opened from the menu only).
TEST_F(SecmPlaces, FirstPlacesCoverNoOtherWindow) {
  const std::vector<Frame> kinds[] = {MainWindows(0), MainWindows(2)};
  const SecmHardwareRecord savedHw = HW_SECMGlobal;
  const SecmSettingsRecord savedSettings = SECMSettings_SECMGlobal;
  const bool savedDebug = DebugMode_SECMGlobal;
  struct Case {
    bool focus, joystick, autofocus, shearForce, debug;
  };
  // The Motors window's sizes (420 or 480 wide with the focus axis; 130 high,
  // 25 more each for the joystick and the autofocus unit, 155 in debug mode)
  // and the Constant Distance Modes window's (230 high, 340 with the
  // shear-force unit).
  const Case cases[] = {
      {false, false, false, false, false}, {false, true, false, true, false}, {true, true, false, true, false},
      {true, true, true, false, false},    {true, true, true, true, false},   {true, true, true, true, true},
  };
  const struct {
    const char* name;
    bool (*make)();
    DialogPtr (*dialog)();
    void (*shutdown)();
  } windows[] = {
      {"Motors", InitDialog_SECMMotors, Dialog_SECMMotors, Shutdown_SECMMotors},
      {"Positions", InitDialog_SECMPosition, Dialog_SECMPosition, Shutdown_SECMPosition},
      {"AutoFocus", InitDialog_SECMAutoFocus, Dialog_SECMAutoFocus, Shutdown_SECMAutoFocus},
      {"Constant Distance Modes", InitDialog_SECMShearForce, Dialog_SECMShearForce, Shutdown_SECMShearForce},
      {"Scan", InitDialog_SECMScan, Dialog_SECMScan, Shutdown_SECMScan},
  };
  InitModule_SECMMotors();
  InitModule_SECMPosition();
  InitModuleWindow_SECMAutoFocus();
  InitModuleWindow_SECMShearForce();
  InitModuleWindow_SECMScan();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "focus " << c.focus << " joystick " << c.joystick << " autofocus "
                                    << c.autofocus << " shear force " << c.shearForce << " debug " << c.debug);
    SetHardwareDefaults_109(HW_SECMGlobal);
    HW_SECMGlobal.hasFocusAxis = c.focus;
    HW_SECMGlobal.hasJoystick = c.joystick;
    HW_SECMGlobal.hasAutofocus = c.autofocus;
    HW_SECMGlobal.hasShearForce = c.shearForce;
    HW_SECMGlobal.slotNumbers[4] = 5;
    DebugMode_SECMGlobal = c.debug;
    SetInitSettings_SECMSettings(SECMSettings_SECMGlobal);
    std::vector<Frame> placed;
    for (const auto& w : windows) {
      // The menu offers the AutoFocus window with an autofocus unit only.
      if (w.make == InitDialog_SECMAutoFocus && !c.autofocus) continue;
      ASSERT_TRUE(w.make()) << w.name;
      int32_t x = 0, y = 0, width = 0, height = 0;
      GetDialogPosition_ModDialogUt(w.dialog(), x, y, width, height);
      w.shutdown();
      placed.push_back(FrameOf(w.name, x, y, width, height));
    }
    for (size_t i = 0; i < placed.size(); ++i) {
      const Frame& f = placed[i];
      EXPECT_GE(f.left, 0) << f.name;
      EXPECT_GE(f.top, kMenuBarHeight) << f.name;
      EXPECT_LE(f.right, kDefaultScreenWidth) << f.name;
      EXPECT_LE(f.bottom, kDefaultScreenHeight) << f.name;
      for (size_t kind = 0; kind < 2; ++kind)
        for (const Frame& other : kinds[kind])
          EXPECT_FALSE(Overlap(f, other)) << f.name << " over " << other.name << " (run kind " << kind * 2 << ")";
      for (size_t j = i + 1; j < placed.size(); ++j) {
        const bool focusOverModes = f.name == "AutoFocus" && placed[j].name == "Constant Distance Modes";
        EXPECT_EQ(Overlap(f, placed[j]), focusOverModes && c.shearForce)
            << f.name << " over " << placed[j].name;
      }
    }
  }
  HW_SECMGlobal = savedHw;
  SECMSettings_SECMGlobal = savedSettings;
  DebugMode_SECMGlobal = savedDebug;
}

}  // namespace
