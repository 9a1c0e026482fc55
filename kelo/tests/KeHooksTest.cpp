// The driver's procedures in the amplifier layer's Kelo40 fields: installed
// beside what other drivers put into the same records, and the monitor
// inputs the traces are told by.
#include "kelo/KeFacade.h"
#include "kelo/KeHooks.h"
#include "kelo/KeInit.h"
#include "kelo/KeTypes.h"

#include "amplifier/AmplGain.h"
#include "amplifier/AmplInit.h"
#include "amplifier/Amplifier.h"
#include "amplifier/Ymp5n.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

#include <cstring>

#include <gtest/gtest.h>

namespace {

// The hook lambdas capture nothing, so the call counts live in globals.
int32_t getSettingsCalls = 0;
int32_t otherSetGainCalls = 0;

// TearDown installs empty records for every hook group before reinitialising, so one test's
// procedures never reach the next.
class KeHooksTest : public ::testing::Test {
 protected:
  void SetUp() override { InitAllModules_KeInit(); }
  void TearDown() override {
    InstallDriverHooks_Amplifier({});
    InstallGainHooks_AmplGain({});
    InstallStartHooks_AmplInit({});
    InstallBoardHooks_Ymp5n({});
    InstallStateHooks_Ymp5n({});
    InitAllModules_KeInit();
  }
};

// Each group is first given one procedure of another driver. Install_KeHooks must add the Kelo40
// fields and leave that procedure in place.
TEST_F(KeHooksTest, InstallKeepsTheOtherDriversProcedures) {
  DriverHooks_Amplifier driver;
  driver.flushYmp5n = [] {};
  InstallDriverHooks_Amplifier(driver);
  StartHooks_AmplInit start;
  start.getSettings = [] { ++getSettingsCalls; };
  InstallStartHooks_AmplInit(start);
  BoardHooks_Ymp5n boards;
  boards.boards = [] { return 2; };
  InstallBoardHooks_Ymp5n(boards);
  StateHooks_Ymp5n states;
  states.defaultState = [](int32_t) { return true; };
  InstallStateHooks_Ymp5n(states);

  Install_KeHooks();

  EXPECT_EQ(DriverHooks_AmplifierGet().flushYmp5n, driver.flushYmp5n);
  EXPECT_NE(DriverHooks_AmplifierGet().flushKelo, nullptr);
  EXPECT_EQ(DriverHooks_AmplifierGet().keloInputs, Inputs_KeHooks);
  // The other driver's values still go into the configuration, also after a
  // second installation.
  Install_KeHooks();
  getSettingsCalls = 0;
  ASSERT_NE(StartHooksGet_AmplInit().getSettings, nullptr);
  StartHooksGet_AmplInit().getSettings();
  EXPECT_EQ(getSettingsCalls, 1);
  EXPECT_EQ(StartHooksGet_AmplInit().initializeKelo, Initialize_KeHooks);
  EXPECT_EQ(StartHooksGet_AmplInit().finishKelo, FinishInitialization_KeFacade);
  EXPECT_EQ(StartHooksGet_AmplInit().updateKeloSettings, UpdateSettings_KeFacade);
  EXPECT_EQ(CurrentBoardHooks_Ymp5n().keloDefaults, SetDefaultSettings_KeFacade);
  EXPECT_EQ(CurrentBoardHooks_Ymp5n().boards, boards.boards);
  ASSERT_NE(CurrentBoardHooks_Ymp5n().keloMultiplier, nullptr);
  // The Kelo40's multiplier hook answers 1.0.
  EXPECT_EQ(CurrentBoardHooks_Ymp5n().keloMultiplier(), 1.0);
  EXPECT_EQ(InstalledStateHooks_Ymp5n().defaultState, states.defaultState);
  EXPECT_NE(InstalledStateHooks_Ymp5n().keloState, nullptr);
}

TEST_F(KeHooksTest, MultiplexerIsAnInputOnlyOnTheInterfacesOwnChannels) {
  struct Case {
    int16_t muxAdc;
    int32_t icomp;
  };
  // Multiplexer channels 7 and 15 become the I-comp input. Channels 16 and 18 give -1.
  const Case cases[] = {{7, 7}, {15, 15}, {16, -1}, {18, -1}};
  State_KeTypes.IcelAdc = 5;
  State_KeTypes.VpelAdc = 4;
  State_KeTypes.VcelAdc = 6;
  for (const Case& c : cases) {
    State_KeTypes.MuxAdc = c.muxAdc;
    // icomp starts at -2, so -1 proves the call wrote it.
    int32_t imon = -1, vmon = -1, icomp = -2, vcel = -1;
    ASSERT_TRUE(Inputs_KeHooks(imon, vmon, icomp, vcel));
    EXPECT_EQ(imon, 5);
    EXPECT_EQ(vmon, 4);
    EXPECT_EQ(icomp, c.icomp) << c.muxAdc;
    EXPECT_EQ(vcel, 6);
  }
}

// At a synchronisation the other driver writes its serial numbers (none
// here); with the Kelo40 active its own serial number stands over them.
TEST_F(KeHooksTest, ConfigurationKeepsTheKelo40sIdentityWhileItIsActive) {
  // The other driver's getSettings clears serialNumber2. The Kelo hook then writes the Kelo40's
  // serial over it only while that kind is active.
  StartHooks_AmplInit start;
  start.getSettings = [] {
    AmplSettings a = GetAmplSettings_AmplInit();
    std::memset(a.serialNumber2, 0, sizeof a.serialNumber2);
    SetAmplSettings_AmplInit(a);
  };
  InstallStartHooks_AmplInit(start);
  Install_KeHooks();
  const AmplSettings saved = GetAmplSettings_AmplInit();
  const uint8_t kind = State_StimBase.amplifierKind;
  std::strcpy(State_KeTypes.SerialNumber, "440077");
  struct Case {
    AmplifierKind kind;
    const char* serial;
  };
  // Kelo40 active gives "440077"; Ymp5n active leaves the cleared, empty serial.
  for (const Case& c : {Case{AmplifierKind::Kelo40, "440077"}, Case{AmplifierKind::Ymp5n, ""}}) {
    State_StimBase.amplifierKind = static_cast<uint8_t>(c.kind);
    StartHooksGet_AmplInit().getSettings();
    EXPECT_STREQ(GetAmplSettings_AmplInit().serialNumber2, c.serial);
  }
  State_StimBase.amplifierKind = kind;
  SetAmplSettings_AmplInit(saved);
}

// The gain item and the channel start are one hook each for every driver:
// the Kelo40 answers while it is the active kind, the other driver else.
TEST_F(KeHooksTest, GainAndChannelsFollowTheActiveKind) {
  // driverSetGain goes to the other driver while Ymp5n is the kind and leaves GainIndex alone.
  // With Kelo40 it takes the list's entry as GainIndex. The double install checks that the other
  // driver's ymp5Entry survives.
  GainHooks_AmplGain gain;
  gain.driverSetGain = [] { ++otherSetGainCalls; };
  gain.ymp5Entry = [] { return 3; };
  InstallGainHooks_AmplGain(gain);
  Install_KeHooks();
  Install_KeHooks();
  EXPECT_EQ(GainHooksGet_AmplGain().ymp5Entry, gain.ymp5Entry);
  EXPECT_EQ(DriverHooks_AmplifierGet().keloAdcList, UpdateAdcMenu_KeFacade);
  EXPECT_EQ(DriverHooks_AmplifierGet().keloDacList, UpdateDacMenu_KeFacade);

  const uint8_t kind = State_StimBase.amplifierKind;
  const AmplGainItem item = GainItem_AmplGain;
  const SettingsRecord settings = Settings_Setup;
  GainItem_AmplGain.built = true;

  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
  otherSetGainCalls = 0;
  const uint8_t gainIndex = State_KeTypes.GainIndex;
  // An entry other than the current index, so any change to GainIndex would show.
  GainItem_AmplGain.entry = gainIndex + 1;
  GainHooksGet_AmplGain().driverSetGain();
  EXPECT_EQ(otherSetGainCalls, 1);
  EXPECT_EQ(State_KeTypes.GainIndex, gainIndex);

  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Kelo40);
  GainItem_AmplGain.entry = 4;
  GainHooksGet_AmplGain().driverSetGain();
  EXPECT_EQ(otherSetGainCalls, 1);
  EXPECT_EQ(State_KeTypes.GainIndex, 4);
  State_KeTypes.GainIndex = 6;
  Update_AmplGain();
  EXPECT_EQ(GainItem_AmplGain.entry, 6) << "the list shows the state's gain";

  // With the Kelo40 as the active model, InitAdcAndDac_AmplInit copies the Kelo state's I-cel,
  // V-pel and stimulus channels into the configuration.
  State_KeTypes.IcelAdc = 9;
  State_KeTypes.VpelAdc = 8;
  State_KeTypes.StimDac = 5;
  Settings_Setup.ActiveAmpl = static_cast<uint8_t>(AmplifierModel::Kelo40);
  InitAdcAndDac_AmplInit();
  EXPECT_EQ(Settings_Setup.CurrentIn, 9);
  EXPECT_EQ(Settings_Setup.VoltageIn, 8);
  EXPECT_EQ(Settings_Setup.HoldOut, 5);

  // Restored by hand, because the fixture saves none of these.
  Settings_Setup = settings;
  GainItem_AmplGain = item;
  State_StimBase.amplifierKind = kind;
}

}  // namespace
