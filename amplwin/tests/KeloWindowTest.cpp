// The amplifier window built for the Kelo40 on a headless desk: its service
// items only with the storing of every layout and never in the audited
// mode, the controller lists that go with them, the place of the window
// switch, the compensation part and the window's height by the electrode,
// and the gain texts' decimals by the shunt resistor. A click on "Clamp" is
// tried in the program's run on the emulated amplifier.
#include "amplwin/KeloDialog.h"

#include "amplwin/tests/AmplWindowFixture.h"
#include "kelo/KeClamp.h"
#include "kelo/KeInit.h"
#include "kelo/KeMonitor.h"
#include "kelo/KeScale.h"
#include "kelo/KeSet.h"
#include "kelo/KeTypes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class KeloWindowTest : public AmplWindowTest {
 protected:
  void SetUp() override {
    AmplWindowTest::SetUp();
    InitAllModules_KeInit();
    State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Kelo40);
    Settings_Setup.ActiveAmpl = static_cast<uint8_t>(AmplifierModel::Kelo40);
    ShowDebugItems_KeloDialog = false;
  }
  void TearDown() override {
    WriteAllDialogs_ModDialog = false;
    State_StimBase.glp = false;
    ShowDebugItems_KeloDialog = false;
    AmplWindowTest::TearDown();
    InitAllModules_KeInit();
  }
  static bool Exists(int32_t item) { return Item(item).Kind != ItemKind::NotKnown; }
  static std::string Entry(int32_t item, int32_t entry) {
    char text[256] = {};
    GetListText_ModDialogUt(Dialog_Ymp5Base, item, entry, text);
    return text;
  }
};

TEST_F(KeloWindowTest, ServiceItemsComeOnlyOutsideTheAuditedMode) {
  struct Case {
    const char* what;
    bool writeAll, audited, comp;
    bool service;
    int32_t height;
  };
  const Case cases[] = {
      {"plain", false, false, false, false, 434},
      {"all layouts stored", true, false, false, true, 434},
      {"audited", true, true, false, false, 434},
      {"compensation electrode", false, false, true, false, 574},
  };
  for (const Case& c : cases) {
    WriteAllDialogs_ModDialog = c.writeAll;
    State_StimBase.glp = c.audited;
    State_KeTypes.CompControllerPresent = c.comp;
    ASSERT_NO_FATAL_FAILURE(Open()) << c.what;
    for (int32_t item : {114, 115, 116, 118, 120, 123, 272, 84, 86, 81})
      EXPECT_EQ(Exists(item), c.service) << c.what << " item " << item;
    for (int32_t item : {61, 62, 63, 59, 60, 192, 135, 77, 70}) EXPECT_TRUE(Exists(item)) << c.what << " item " << item;
    EXPECT_TRUE(Item(62).Enabled) << c.what;
    for (int32_t item : {68, 74, 110, 113, 66, 72}) EXPECT_TRUE(Item(item).Enabled) << c.what << " item " << item;
    EXPECT_EQ(Item(76).EntryCount, c.service ? 4 : 2) << c.what;
    EXPECT_EQ(Item(99).EntryCount, c.service ? 5 : 3) << c.what;
    EXPECT_EQ(Item(ampl::kWindowSwitch).Rect.bottom - Item(59).Rect.bottom, c.service ? 191 : 21) << c.what;
    EXPECT_EQ(ZoomHeight_RuvadE5Vavu, c.height) << c.what;
    EXPECT_EQ(YposTuning_RuvadE5Vavu, c.height) << c.what;
    for (int32_t item : {88, 99, 108, 145}) EXPECT_EQ(Item(item).Visible, c.comp) << c.what << " item " << item;
    // The tuning pane ends where the window does: nothing shown lies below.
    for (int32_t item = 1; item <= kItems_RuvadE5Vavu; ++item) {
      if (Exists(item) && Item(item).Visible && Item(item).Rect.left >= 0 && Item(item).Rect.left < 214) {
        EXPECT_LE(Item(item).Rect.bottom, c.height) << c.what << " item " << item;
      }
    }
    Shutdown_RozudO5Zida();
  }
}

// Without the interface a zero button only marks its offset zeroed;
// "Clear" takes every offset back to 0, not zeroed, and the tracking off;
// "Reset" leaves the amplifier in tune mode with the panel's defaults.
TEST_F(KeloWindowTest, ZeroClearAndResetButtonsAct) {
  ASSERT_NO_FATAL_FAILURE(Open());
  SetDefaults_KeScale(Scale_KeScale);
  SetTuneMode_KeClamp();
  KeState& s = State_KeTypes;
  s.VcelOffsetReady = false;
  ASSERT_TRUE(Macro("ZeroVcel"));
  EXPECT_TRUE(s.VcelOffsetReady);
  s.VpelOffsetReady = s.RcelReady = true;
  s.VpelOffset = 0.012;
  State_KeMonitor.trackRcel = true;
  ASSERT_TRUE(Macro("Clear"));
  EXPECT_FALSE(s.VpelOffsetReady);
  EXPECT_FALSE(s.VcelOffsetReady);
  EXPECT_FALSE(s.RcelReady);
  EXPECT_EQ(s.VpelOffset, 0.0);
  EXPECT_FALSE(State_KeMonitor.trackRcel);
  State_KeMonitor.trackRpel = true;
  ASSERT_TRUE(Macro("KeReset"));
  EXPECT_FALSE(State_KeMonitor.trackRpel);
  EXPECT_TRUE(InTune_KeClamp());
  Shutdown_RozudO5Zida();
}

// The service pane's register write keeps what the chip at the address
// takes: 255 for an 8-bit DAC, 15 for the upper nibble of a latch pair.
TEST_F(KeloWindowTest, ServiceRegisterWriteIsLimitedByTheChip) {
  WriteAllDialogs_ModDialog = true;
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_TRUE(Item(86).Enabled);
  struct Case {
    int address, value, kept;
  };
  for (const Case c : {Case{5, 300, 255}, Case{7, 20, 15}, Case{10, 5000, 4095}}) {
    ASSERT_TRUE(Macro("Kelo_Adress " + std::to_string(c.address))) << c.address;
    ASSERT_TRUE(Macro("Kelo_Switch " + std::to_string(c.value))) << c.address;
    EXPECT_EQ(SwitchState_KeSet[static_cast<size_t>(c.address)], c.kept) << c.address;
  }
  Shutdown_RozudO5Zida();
}

TEST_F(KeloWindowTest, GainTextsTakeTheirDecimalsFromTheShuntResistor) {
  struct Case {
    double shunt;
    size_t decimals;
  };
  for (const Case c : {Case{95000, 1}, Case{94999, 3}}) {
    ASSERT_NO_FATAL_FAILURE(Open());
    CelShuntResistor_KeScale = c.shunt;
    CreateMenuLists_RozudO5Zida();
    ASSERT_EQ(Item(ampl::kGain).EntryCount, 10) << c.shunt;
    for (int32_t entry = 1; entry <= 10; ++entry) {
      const std::string text = Entry(ampl::kGain, entry);
      const size_t point = text.find('.');
      ASSERT_NE(point, std::string::npos) << c.shunt << " '" << text << "'";
      EXPECT_EQ(text.find(' ', point) - point - 1, c.decimals) << c.shunt << " '" << text << "'";
    }
    Shutdown_RozudO5Zida();
  }
}

}  // namespace
