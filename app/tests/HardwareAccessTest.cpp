// Remote control's "HardwareAccess": withdrawn, the Control window closes the
// acquisition interface at the next poll of the amplifier's periodic work and
// leaves an empty oscilloscope; returned, it opens the interface again. Run
// on the emulated interface, through the hooks the program installs.
#include "app/ControlDialog.h"
#include "app/LowerHooks.h"
#include "app/tests/AppFixture.h"
#include "amplifier/Amplifier.h"
#include "display/DisplayBuffers.h"
#include "shell/MacEnv.h"
#include "hardware/EmuClock.h"
#include "hardware/JvtEmu.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "interface/JvtBinding.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

namespace {

// Runs the Control window's hardware-access switch against an emulated Jvt23 interface driven by a
// stepped emulated clock, with the program's lower hooks installed. The amplifier's driver hooks
// in force before the test are kept in saved_ and put back in TearDown.
class HardwareAccess : public AppFixture {
 protected:
  // The emulator is reset and bound as the framework before the interface modules initialize, and
  // its one device is added before InitInterface_JVT opens the interface, so each test starts with
  // the interface open.
  void SetUp() override {
    AppFixture::SetUp();
    InitModule_ControlDialog();
    saved_ = DriverHooks_AmplifierGet();
    Reset_JvtEmu();
    SetFramework_JvtBinding(&Framework_JvtEmu());
    InitModule_JVTBase();
    InitModule_JVT();
    AddDevice_JvtEmu(JvtEmuFamily(int32_t(InterfaceType::Jvt23)), 0, 1);
    SetMode_EmuClock(EmuClockMode::Stepped, 20000);
    Settings_Setup.ADBoard = uint8_t(InterfaceType::Jvt23);
    ASSERT_TRUE(InitInterface_JVT(int32_t(InterfaceType::Jvt23)));
    State_StimBase.analysisOnly = false;
    Install_LowerHooks();
  }
  // Undoes SetUp in reverse: the driver hooks are restored first, the Control window module is
  // initialized again to drop any released state, and the interface is shut down before the
  // framework is unbound and the emulator reset.
  void TearDown() override {
    InstallDriverHooks_Amplifier(saved_);
    InitModule_ControlDialog();
    Shutdown_JVT();
    SetFramework_JvtBinding(nullptr);
    Reset_JvtEmu();
    AppFixture::TearDown();
  }
  // Any state at or above Open in the InterfaceState order counts as open.
  static bool InterfaceOpen() { return Status_JVT() >= InterfaceState::Open; }

  DriverHooks_Amplifier saved_;
};

TEST_F(HardwareAccess, CloseReleasesTheInterfaceWithinOnePollAndOpenTakesItBack) {
  ASSERT_TRUE(InterfaceOpen());
  State_Display.Erased = false;
  PeriodicTask_Amplifier();
  EXPECT_TRUE(InterfaceOpen()) << "nothing withdrawn, nothing released";
  EXPECT_TRUE(AllowHardwareAccess_ControlDialog());

  // Withdrawing only records the request; the release itself happens inside the next
  // PeriodicTask_Amplifier call.
  SetHardwareAccess_ControlDialog(false);
  EXPECT_TRUE(InterfaceOpen()) << "the interface closes at the next poll, not at once";
  PeriodicTask_Amplifier();
  EXPECT_FALSE(InterfaceOpen());
  EXPECT_TRUE(HardwareReleased_ControlDialog);
  EXPECT_TRUE(State_Display.Erased) << "the oscilloscope is left empty";
  EXPECT_FALSE(AllowHardwareAccess_ControlDialog());
  PeriodicTask_Amplifier();
  EXPECT_FALSE(InterfaceOpen()) << "released once, it stays closed";

  SetHardwareAccess_ControlDialog(true);
  EXPECT_FALSE(AllowHardwareAccess_ControlDialog()) << "still released until the next poll";
  PeriodicTask_Amplifier();
  EXPECT_TRUE(InterfaceOpen());
  EXPECT_FALSE(HardwareReleased_ControlDialog);
  EXPECT_TRUE(AllowHardwareAccess_ControlDialog());
}

// Being in the background with background work disabled only blocks window access; it releases
// nothing. The flag is a global, so it is cleared again at the end.
TEST_F(HardwareAccess, GoingToTheBackgroundAloneKeepsTheInterface) {
  gInBackground_MacEnv = true;
  Settings_Setup.BackgroundEnabled = false;
  PeriodicTask_Amplifier();
  EXPECT_TRUE(InterfaceOpen());
  EXPECT_FALSE(HardwareReleased_ControlDialog);
  EXPECT_FALSE(AllowHardwareAccess_ControlDialog()) << "but windows leave it alone meanwhile";
  gInBackground_MacEnv = false;
}

// A reopening that fails leaves HardwareReleased_ControlDialog set, which is what makes the next
// poll try again once the device is back.
TEST_F(HardwareAccess, AFailedReopeningIsTriedAgainAtTheNextPoll) {
  SetHardwareAccess_ControlDialog(false);
  PeriodicTask_Amplifier();
  ASSERT_FALSE(InterfaceOpen());
  // The interface is gone when the access returns.
  Reset_JvtEmu();
  SetHardwareAccess_ControlDialog(true);
  PeriodicTask_Amplifier();
  EXPECT_FALSE(InterfaceOpen());
  EXPECT_TRUE(HardwareReleased_ControlDialog);
  AddDevice_JvtEmu(JvtEmuFamily(int32_t(InterfaceType::Jvt23)), 0, 1);
  PeriodicTask_Amplifier();
  EXPECT_TRUE(InterfaceOpen());
  EXPECT_FALSE(HardwareReleased_ControlDialog);
}

}  // namespace
