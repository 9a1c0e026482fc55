// The YMP400 service pane: where it lies in the panel and the soft panel,
// the command line (an over-long one refused, not cut), the trace level,
// the send delay and the firmware revision it shows.
#include "amplwin/tests/AmplWindowFixture.h"
#include "amplwin/Ymp400Debug.h"

#include "amplifier/Ymp4.h"
#include "amplifier/Ymp400Ampl.h"
#include "amplifier/Ymp400Reply.h"

#include <cstring>
#include <string>

namespace {

using namespace ampl;

class AmplYmp400Debug : public AmplWindowTest {
 protected:
  void SetUp() override {
    AmplWindowTest::SetUp();
    Window_Ymp400Ampl = Ymp400Items{};
    State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp400);
    Settings_Setup.ActiveAmpl = static_cast<uint8_t>(AmplifierModel::Ymp4Remote);
    Settings_Setup.AmplVersion = 'C';
    InstallDrivers_Ymp4({}, {});
    WriteAllDialogs_ModDialog = true;
    savedLevel = WriteDebug_Ymp400Ampl;
    savedDelay = GetSendDelay_Ymp400Ampl();
    std::memset(ActiveState_Ymp400.revision, 0, sizeof ActiveState_Ymp400.revision);
  }
  void TearDown() override {
    WriteAllDialogs_ModDialog = false;
    WriteDebug_Ymp400Ampl = savedLevel;
    SetSendDelay_Ymp400Ampl(savedDelay);
    InstallWindowHooks_Ymp400Ampl({});
    State_StimBase.noInterface = false;
    Window_Ymp400Ampl = Ymp400Items{};
    std::memset(ActiveState_Ymp400.revision, 0, sizeof ActiveState_Ymp400.revision);
    AmplWindowTest::TearDown();
  }
  int32_t savedLevel = 0;
  double savedDelay = 0;
};

TEST_F(AmplYmp400Debug, ThePaneLiesRightOfThePanelOrInsideTheSoftPanel) {
  const struct {
    bool softPanel;
    int32_t left, width;
    // The soft panel's views all show the pane; the panel's narrow views
    // leave it to Show All.
    int32_t tuningWidth;
  } cases[] = {{false, 395, 611, 212}, {true, 250, 466, 466}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.softPanel);
    State_StimBase.noInterface = c.softPanel;
    InitModule_RozudO5Zida();
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(DebugOn_Ymp400Debug);
    EXPECT_EQ(Item(273).Rect.left, c.left);
    EXPECT_EQ(Bottom(273), 36);
    EXPECT_EQ(Bottom(276), 141);
    EXPECT_EQ(Bottom(kDragFrame), 189);
    EXPECT_EQ(ZoomWidth_RuvadE5Vavu, c.width);
    EXPECT_EQ(WidthTuning_RuvadE5Vavu, c.tuningWidth);
    EXPECT_STREQ(Item(276).Name, "Y400_Connect");
    // Every item of the pane lies inside the Show All window.
    for (int32_t item = 272; item <= 280; ++item) {
      SCOPED_TRACE(item);
      EXPECT_LE(Item(item).Rect.right, ZoomWidth_RuvadE5Vavu);
      if (c.softPanel) {
        EXPECT_LE(Item(item).Rect.right, WidthTuning_RuvadE5Vavu);
      }
    }
    Shutdown_RozudO5Zida();
  }
  // Another amplifier gets no such pane.
  State_StimBase.noInterface = false;
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
  Settings_Setup.ActiveAmpl = static_cast<uint8_t>(AmplifierModel::Ymp16);
  InitModule_RozudO5Zida();
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_FALSE(DebugOn_Ymp400Debug);
  EXPECT_EQ(Bottom(kDragFrame), 36 + 372);
}

TEST_F(AmplYmp400Debug, ACommandTooLongForTheLinkIsRefusedNotCut) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // "Changes" traces each line the driver queues.
  ASSERT_TRUE(Macro("Y400_DebugWrite 1"));
  EXPECT_EQ(WriteDebug_Ymp400Ampl, 1);
  const std::string fits(63, 'a');
  const std::string tooLong = std::string(63, 'b') + "c";
  ASSERT_TRUE(Macro("Y400_Send " + fits));
  EXPECT_TRUE(jvttest::NotebookHas("\"" + fits + "\""));
  ASSERT_TRUE(Macro("Y400_Send " + tooLong));
  EXPECT_FALSE(jvttest::NotebookHas(std::string(63, 'b')));
  EXPECT_TRUE(jvttest::NotebookHas("YMP400 command not sent: longer than 63 characters."));
}

TEST_F(AmplYmp400Debug, TheDelayIsShownInMillisecondsAndKeptInSeconds) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_TRUE(Macro("Y400_SendDelay 20"));
  EXPECT_DOUBLE_EQ(GetSendDelay_Ymp400Ampl(), 0.02);
  EXPECT_DOUBLE_EQ(Item(277).Max, 1);
  EXPECT_DOUBLE_EQ(Item(277).Min, 0.001);
}

TEST_F(AmplYmp400Debug, TheFirmwareItemShowsTheReportedRevision) {
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_STREQ(Item(279).Text, "");
  std::strcpy(ActiveState_Ymp400.revision, "2013-02-11");
  UpdateItem_ModDialog(&Dialog_Ymp5Base, 279);
  EXPECT_STREQ(Item(279).Text, "2013-02-11");
}

// The list's entry is the link's level: "All" is the one that asks for the
// link's own trace, the window's value and the core's level alike.
TEST_F(AmplYmp400Debug, TheDebugWriteEntriesAreTheLinksLevels) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const struct {
    int32_t level;
    const char* entry;
  } cases[] = {{2, "Debug Write: All"}, {0, "Debug Write: None"}, {1, "Debug Write: Changes"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(Entry(274, c.level + 1), c.entry);
    ASSERT_TRUE(Macro("Y400_DebugWrite " + std::to_string(c.level)));
    EXPECT_EQ(WriteDebug_Ymp400Ampl, c.level);
  }
}

}  // namespace
