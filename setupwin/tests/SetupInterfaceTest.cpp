// The Hardware pane's interface and amplifier choice: the buses of each
// interface with the board number clamped to them, the items enabled by
// amplifier kind, and an amplifier change refused while a data file is open
// for writing, an interface refused to an amplifier that carries its own.
#include "setupwin/SetupInterface.h"
#include "setupwin/SetupLists.h"
#include "setupwin/tests/SetupWinFixture.h"

#include "amplifier/Amplifier.h"

namespace setupwintest {
namespace {

TEST_F(SetupWinTest, EachInterfaceClampsTheBoardToItsBuses) {
  const struct {
    uint8_t type, board;
    bool pci, usb;
    uint8_t clamped;
  } cases[] = {
      {0, 1, true, true, 1}, {0, 7, true, true, 3}, {1, 5, true, true, 5}, {2, 4, true, false, 0},
      {2, 2, true, false, 2}, {3, 1, false, true, 3}, {3, 9, false, true, 3}, {3, 4, false, true, 4},
      {4, 0, false, false, 3},
  };
  for (const auto& c : cases) {
    uint8_t board = c.board;
    bool pci = false, usb = false;
    GetBusTypes_SetupDialog(c.type, board, pci, usb);
    EXPECT_EQ(pci, c.pci) << int(c.type);
    EXPECT_EQ(usb, c.usb) << int(c.type);
    EXPECT_EQ(board, c.clamped) << int(c.type) << " board " << int(c.board);
  }
}

TEST_F(SetupWinTest, TheBoardListOffersTheConfiguredInterfacesBuses) {
  Settings_Setup.ADBoard = 3;  // KYV44: USB only
  Settings_Setup.ADBoardNo = 1;
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(Settings_Setup.ADBoardNo, 3);
  for (int32_t e = 1; e <= 6; ++e) EXPECT_EQ(ItemEnabled_ModDialogUt(W(), 28, e), e > 3) << e;
  Settings_Setup.ADBoard = 4;  // none
  UpdateY5Lists_SetupDialog(false);
  for (int32_t e = 1; e <= 6; ++e) EXPECT_FALSE(ItemEnabled_ModDialogUt(W(), 28, e)) << e;
}

TEST_F(SetupWinTest, BoardEntriesNameTheConfiguredInterfacesCard) {
  const struct {
    uint8_t type;
    int32_t index;
    bool usb;
    const char* text;
  } cases[] = {
      {0, 0, false, "1. PCI-21 board"}, {0, 2, true, "3. USB-21 Card"}, {1, 1, false, "2. PCI-23 board"},
      {1, 0, true, "1. USB-23 Card"},   {2, 2, false, "3. PCI-3200 board"}, {2, 0, true, "USB"},
      {3, 1, false, "PCI"},             {3, 1, true, "USB"},           {4, 0, false, "PCI"},
  };
  for (const auto& c : cases) {
    Settings_Setup.ADBoard = c.type;
    char text[40] = {};
    BoardText_SetupDialog(text, c.index, c.usb);
    EXPECT_STREQ(text, c.text) << int(c.type) << " " << c.index << " " << c.usb;
  }
}

TEST_F(SetupWinTest, TheStimulusScalesAreEnabledByAmplifierKind) {
  const struct {
    uint8_t kind;
    bool autoFilter, vc, cc, vmon, holdOut;
  } cases[] = {
      {0, true, false, false, false, false}, {1, true, true, false, true, true}, {2, true, false, false, false, true},
      {3, true, false, false, false, false}, {4, false, true, true, true, true},
  };
  ASSERT_NO_FATAL_FAILURE(Open());
  for (const auto& c : cases) {
    State_StimBase.amplifierKind = c.kind;
    UpdateY5Lists_SetupDialog(false);
    EXPECT_EQ(W().Items[47]->Enabled, c.autoFilter) << int(c.kind);
    EXPECT_EQ(W().Items[71]->Enabled, c.vc) << int(c.kind);
    EXPECT_EQ(W().Items[73]->Enabled, c.cc) << int(c.kind);
    EXPECT_EQ(W().Items[75]->Enabled, c.vmon) << int(c.kind);
    EXPECT_EQ(W().Items[63]->Enabled, c.holdOut) << int(c.kind);
  }
}

TEST_F(SetupWinTest, TheAmplifierStaysWhileADataFileIsOpenForWriting) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const uint8_t model = Settings_Setup.ActiveAmpl;
  const int32_t other = AmplifierToChar_Amplifier(model == 3 ? 0 : 3, Settings_Setup.AmplVersion);
  State_StimBase.handle.dataFile.open = true;
  State_StimBase.handle.writable = true;
  const bool taken = SetAmplifier_SetupInterface(other);
  State_StimBase.handle.dataFile.open = false;
  State_StimBase.handle.writable = false;
  EXPECT_FALSE(taken);
  EXPECT_TRUE(AskedAbout("Amplifier cannot be changed while a data file is open for writing!"));
  EXPECT_EQ(Settings_Setup.ActiveAmpl, model);
}

// The amplifiers with an interface inside keep it: another interface would
// start theirs on the other's board number ("KYV 3200[USB-0] error: No such
// device."), and the start that followed would still name theirs.
TEST_F(SetupWinTest, AnAmplifierWithItsOwnInterfaceKeepsIt) {
  const struct {
    uint8_t model;
    char version;
    uint8_t before, chosen;
    const char* refusal;  // nullptr: the interface is taken
  } cases[] = {
      {3, 'U', 2, 3, "The YMP16 runs on its own interface, the KYV 3200."},
      {0, 'A', 3, 1, "The Kelo40 runs on its own interface, the KYV 4+4."},
      {3, 'U', 0, 2, nullptr},  // a configuration naming another: its own taken
      {9, 0, 2, 3, nullptr},    // a telegraphing amplifier runs on any
  };
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_TRUE(PlayLine_DialogTest("S PaneHardware"));
  for (const auto& c : cases) {
    Settings_Setup.ActiveAmpl = c.model;
    Settings_Setup.AmplVersion = c.version;
    Settings_Setup.ADBoard = c.before;
    Settings_Setup.ADBoardNo = 0;
    UpdateMirrors_SetupInterface();
    Reset_Responder();
    ASSERT_TRUE(PlayLine_DialogTest("S ADBoard " + std::to_string(c.chosen)));
    const bool taken = c.refusal == nullptr;
    EXPECT_EQ(Settings_Setup.ADBoard, taken ? c.chosen : c.before) << int(c.model) << " " << int(c.chosen);
    EXPECT_EQ(AskedAbout("runs on its own interface"), !taken) << int(c.model) << " " << int(c.chosen);
    if (!taken) {
      EXPECT_TRUE(AskedAbout(c.refusal)) << c.refusal;
      EXPECT_EQ(Settings_Setup.ADBoardNo, 0);
      EXPECT_EQ(*static_cast<uint8_t*>(W().Items[27]->ValueRef), c.before) << "the list shows the interface kept";
    }
  }
}

}  // namespace
}  // namespace setupwintest
