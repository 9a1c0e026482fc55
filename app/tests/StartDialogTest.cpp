// The "Startup Selection" window: each amplifier choice writes its model,
// interface, racks and board letter into the configuration, impossible
// combinations are corrected, "Continue" without activated hardware starts
// without it, and a window that cannot be built ends the program with an
// alert.
#include <gtest/gtest.h>

#include <string>

#include "app/Quillbrooke.h"
#include "app/StartDialog.h"
#include "app/tests/AppFixture.h"
#include "dialog/ModDialog.h"
#include "platform/Responder.h"
#include "settings/Setup.h"
#include "settings/SetupContext.h"

namespace {

class StartDialog : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    Activate_StartDialog = true;
    // Baseline for every test: model 10, interface 3, letter 0, one rack, second rack 0. The
    // choice table resets to these values before each row, so any field a choice fails to write
    // shows up as a mismatch.
    Config(10, 3, 0, 1, 0);
  }
  // Writes the five amplifier fields of the shared settings record directly. It also recomputes
  // State_StimBase.amplifierKind from the same model and letter, so the run state and the record
  // agree before the code under test runs.
  static void Config(uint8_t model, uint8_t iface, char letter, int16_t boards, int16_t second) {
    SettingsRecord& s = Settings_Setup;
    s.ActiveAmpl = model;
    s.ADBoard = iface;
    s.AmplVersion = letter;
    s.AmplBoards = boards;
    s.AmplBoard2 = second;
    // Without this line the kind would stay the one left by the previous row or test, while the
    // record already names another model.
    State_StimBase.amplifierKind = ActiveAmplToAmplKind_StartDialog(model, letter);
  }
};

// One row of the choice table: the program kind to run as, the dialog item chosen, then the model,
// interface, letter and rack count expected afterwards.
struct Choice {
  const char* what;
  uint8_t runKind;
  int32_t item;
  uint8_t model;
  uint8_t iface;
  char letter;
  int16_t boards;
};

TEST_F(StartDialog, EachChoiceSetsItsModelInterfaceAndLetter) {
  const Choice choices[] = {
      {"Kelo 40", 0, 3, 0, 3, 'A', 1},
      {"YMP 16 Plus", 0, 4, 2, 1, 'Q', 1},
      {"YMP 16 USB", 0, 6, 1, 3, 'T', 1},
      {"YMP 16", 0, 8, 3, 2, 'U', 1},
      {"YMP 5", 0, 9, 4, 0, 'D', 1},
      {"YMP 400 after a YMP 5/16: default interface", 0, 11, 5, 3, 'C', 1},
      {"YMP 4 local", 0, 14, 6, 3, 'B', 1},
      {"OVZ 4 remote", 0, 15, 5, 3, 'D', 1},
      {"YMP 3 and others", 0, 17, 7, 3, 0, 1},
      {"an item not in the table counts as YMP 5", 0, 5, 4, 0, 'D', 1},
      {"QK 543 USB", 2, 3, 1, 3, 'C', 2},
      {"QK 541 USB", 2, 5, 1, 3, 'A', 1},
      {"QK 524", 2, 9, 4, 0, 'H', 2},
      {"QK 530 remote", 2, 13, 5, 3, 0, 1},
  };
  for (const Choice& c : choices) {
    // Item numbers depend on the program kind. Item 3 gives model 0, letter 'A' and one rack under
    // kind 0, but model 1, letter 'C' and two racks under kind 2.
    ProgramKind_StimBase = c.runKind;
    // The reset makes every row a change from model 10. Rack counts and letters therefore come
    // from the choice itself, not from the row before.
    Config(10, 3, 0, 1, 0);
    DoSetAmplifier_8(c.item);
    const SettingsRecord& s = Settings_Setup;
    EXPECT_EQ(s.ActiveAmpl, c.model) << c.what;
    EXPECT_EQ(s.ADBoard, c.iface) << c.what;
    EXPECT_EQ(s.AmplVersion, c.letter) << c.what;
    EXPECT_EQ(s.AmplBoards, c.boards) << c.what;
    // Whatever the choice, the Ymp16Quadro flag is expected to end up cleared.
    EXPECT_FALSE(s.Ymp16Quadro) << c.what;
  }
}

// Item 9 then item 8 changes the model (4 to 3 in the choice table), so three hand-set racks fall
// back to one and the letter to 'U'. Choosing item 8 again leaves the model unchanged, so five
// racks, second rack 2 and letter 'S' are kept.
TEST_F(StartDialog, AChangedModelResetsTheRacksTheSameModelKeepsThem) {
  DoSetAmplifier_8(9);
  Settings_Setup.AmplBoards = 3;
  DoSetAmplifier_8(8);
  EXPECT_EQ(Settings_Setup.AmplBoards, 1) << "YMP 16 after YMP 5: one board";
  EXPECT_EQ(Settings_Setup.AmplVersion, 'U');
  Settings_Setup.AmplBoards = 5;
  Settings_Setup.AmplBoard2 = 2;
  Settings_Setup.AmplVersion = 'S';
  DoSetAmplifier_8(8);
  EXPECT_EQ(Settings_Setup.AmplBoards, 5) << "YMP 16 again keeps its racks";
  EXPECT_EQ(Settings_Setup.AmplBoard2, 2);
  EXPECT_EQ(Settings_Setup.AmplVersion, 'S') << "and its letter";
}

TEST_F(StartDialog, RacksAreClampedToTheModel) {
  struct Case {
    const char* what;
    int32_t item;
    int16_t boards, second;
    int16_t expectBoards, expectSecond;
  };
  // Item 9 with 6 racks and second rack 2 ends at 3 and 0. Item 6 keeps 8 and 4. Item 4 cuts 5
  // racks to 4 and drops the second rack to 0.
  const Case cases[] = {
      {"YMP 5: at most Triple, no second rack", 9, 6, 2, 3, 0},
      {"YMP 16 USB: Quadro and a second rack", 6, 8, 4, 8, 4},
      {"YMP 16 Plus: no second rack", 4, 5, 1, 4, 0},
  };
  for (const Case& c : cases) {
    // The first call sets the model, so the second is a same-model choice whose kept racks then
    // pass through the clamp.
    DoSetAmplifier_8(c.item);  // the model first: then the same choice keeps the racks
    Settings_Setup.AmplBoards = c.boards;
    Settings_Setup.AmplBoard2 = c.second;
    DoSetAmplifier_8(c.item);
    EXPECT_EQ(Settings_Setup.AmplBoards, c.expectBoards) << c.what;
    EXPECT_EQ(Settings_Setup.AmplBoard2, c.expectSecond) << c.what;
  }
}

TEST_F(StartDialog, OnlyTheRemoteAmplifiersRunWithoutAnInterface) {
  struct Case {
    const char* what;
    int32_t item;
    uint8_t iface;
  };
  // All rows start from interface 4. Items 11 and 12 keep it, while items 17 and 13 replace it
  // with interface 3.
  const Case cases[] = {{"YMP 400 remote", 11, 4}, {"YMP 400 local", 12, 4}, {"YMP 3", 17, 3}, {"YMP 4", 13, 3}};
  for (const Case& c : cases) {
    Config(6, 4, 'C', 1, 0);  // a YMP 400 without an interface
    DoSetAmplifier_8(c.item);
    EXPECT_EQ(Settings_Setup.ADBoard, c.iface) << c.what;
  }
}

// Joins the text of every enabled version entry with '|' and compares the result per model, rack
// count and program kind. Model 5 enables none, and kind 2 with two racks offers only two entries.
TEST_F(StartDialog, TheVersionListOffersTheConfiguredModelsVersions) {
  struct Case {
    uint8_t model;
    int16_t boards;
    uint8_t runKind;
    std::string enabled;
  };
  const Case cases[] = {
      {1, 1, 0, "YMP 16 USB Version H|YMP 16 USB Version N|YMP 16 USB Version R|YMP 16 USB Version T|"
                "YMP 16 USB Version Y|"},
      {4, 1, 0, "YMP 5 Version A|YMP 5 Version B|YMP 5 Version C|YMP 5 Version D|"},
      {0, 1, 0, "Kelo 40 Version A|"},
      {5, 1, 0, ""},
      {1, 2, 2, "QK 542 Version B|QK 543 Version C|"},
      {3, 1, 2, "QK 521 Version I|QK 521 Version L|QK 529 Version J|QK 529 Version M|"},
  };
  for (const Case& c : cases) {
    ProgramKind_StimBase = c.runKind;
    Settings_Setup.ActiveAmpl = c.model;
    Settings_Setup.AmplBoards = c.boards;
    std::string enabled;
    for (int32_t e = 0; e < VersionCount_StartDialog(); ++e) {
      char text[40];
      // The buffer holds 40 chars, so each entry text is expected to fit it.
      VersionText_StartDialog(e, text);
      if (VersionEnabled_StartDialog(e)) enabled += std::string(text) + "|";
    }
    EXPECT_EQ(enabled, c.enabled) << int(c.model);
  }
  // Program kind goes back to 0 before SetVersion_12, so entries index the kind-0 list. Entry 19
  // yields 'R', and a separator entry is expected to yield 'A' rather than leave 'R'.
  ProgramKind_StimBase = 0;
  SetVersion_12(19);  // "YMP 16 USB Version R"
  EXPECT_EQ(Settings_Setup.AmplVersion, 'R');
  SetVersion_12(4);  // a separator
  EXPECT_EQ(Settings_Setup.AmplVersion, 'A');
}

// Building the window already applies the default choice, item 6: model 1, letter 'T'. Continue is
// then pressed with activation cleared and is expected to hide the window, set
// startWithoutHardware in both State_StimBase and Context_SetupProcs, and leave the status at Run.
TEST_F(StartDialog, TheWindowShowsTheDefaultChoiceAndContinueStartsWithoutHardware) {
  ASSERT_TRUE(StartMenu_StartDialog());
  const DialogRecord& d = Dialog_StartDialog;
  EXPECT_TRUE(d.Open);
  EXPECT_TRUE(d.Visible);
  EXPECT_STREQ(d.IdName, "Startup");
  EXPECT_STREQ(d.Items[kTitle_StartDialog]->Name, "Title");
  EXPECT_STREQ(d.Items[kContinue_StartDialog]->Name, "Continue");
  EXPECT_STREQ(d.Items[6]->Name, "YMP16USB");
  EXPECT_EQ(Settings_Setup.ActiveAmpl, 1) << "the default choice counts as a change from Undefined";
  EXPECT_EQ(Settings_Setup.AmplVersion, 'T');
  EXPECT_EQ(ConfiguredItem_StartDialog(), 6);
  Activate_StartDialog = false;
  HandleDone_5();
  EXPECT_TRUE(State_StimBase.startWithoutHardware);
  EXPECT_TRUE(Context_SetupProcs.startWithoutHardware);
  EXPECT_FALSE(d.Visible) << "the window stays hidden for the rest of the run";
  EXPECT_EQ(State_StimBase.runStatus, RunStatus::Run);
  // Each test that calls StartMenu_StartDialog ends with this call.
  Shutdown_StartDialog();
}

// With model 10 and interface 4, Continue is expected to switch to model 1. Because interface 4
// means no interface, startWithoutHardware and noInterface are both set, and the oscilloscope and
// terminal visibility flags end up cleared.
TEST_F(StartDialog, ContinueWithTheAmplifierStillUndefinedConfiguresTheYmp16Usb) {
  Settings_Setup.ActiveAmpl = 10;
  Settings_Setup.ADBoard = 4;
  Activate_StartDialog = true;
  HandleDone_5();
  EXPECT_EQ(Settings_Setup.ActiveAmpl, 1);
  EXPECT_TRUE(State_StimBase.startWithoutHardware) << "no interface: no hardware";
  EXPECT_TRUE(State_StimBase.noInterface);
  EXPECT_FALSE(Settings_Setup.OsciShow);
  EXPECT_FALSE(Settings_Setup.TermWasVisible);
}

// The board list and the Configuration window's board list clamp alike.
TEST_F(StartDialog, AnInterfaceChoiceMovesTheBoardOntoItsBuses) {
  // Each row sets a board number, fires one interface radio's action, and expects the clamped
  // board. Board 7 under JVT21 gives 3, board 1 under KYV44 gives 3, board 4 under JVT3200 gives
  // 0, and board 5 under JVT23 stays 5.
  const struct {
    const char* what;
    int32_t radio;
    uint8_t board, clamped;
  } cases[] = {
      {"both buses, past the USB units: USB unit 1", kJVT21_StartDialog, 7, 3},
      {"USB only, a PCI board: USB unit 1", kKYV44_StartDialog, 1, 3},
      {"PCI only, a USB unit: PCI board 1", kJVT3200_StartDialog, 4, 0},
      {"both buses keep a USB unit", kJVT23_StartDialog, 5, 5},
  };
  ASSERT_TRUE(StartMenu_StartDialog());
  DialogRecord& d = Dialog_StartDialog;
  for (const auto& c : cases) {
    Settings_Setup.ADBoardNo = c.board;
    // A radio without an ActionProc would make the next line call through a null pointer.
    ASSERT_NE(d.Items[c.radio]->ActionProc, nullptr) << c.what;
    d.Items[c.radio]->ActionProc();
    EXPECT_EQ(Settings_Setup.ADBoardNo, c.clamped) << c.what;
    // Reads the bus-type item's ValueRef as a byte. The setting and the item's displayed value
    // must both hold the clamped board, so updating only one of them fails.
    EXPECT_EQ(*static_cast<uint8_t*>(d.Items[kBusType_StartDialog]->ValueRef), c.clamped) << c.what;
  }
  Shutdown_StartDialog();
}

// Without a desktop no window can be built.
TEST(StartWindow, AStartWindowThatCannotBeBuiltEndsTheProgramWithAnAlert) {
  // Clears recorded questions so only alerts raised by this attempt are searched. The status is
  // set to Run so that its change to Quit can be observed.
  Reset_Responder();
  State_StimBase.runStatus = RunStatus::Run;
  EXPECT_FALSE(StartWindow_Quillbrooke());
  EXPECT_EQ(State_StimBase.runStatus, RunStatus::Quit) << "the main loop is not entered";
  bool told = false;
  // The message may appear in any text of any recorded modal question.
  for (const ModalQuestion& q : Asked_Responder())
    for (const std::string& t : q.texts) told = told || t.find("\"Startup Selection\" could not be created") != std::string::npos;
  EXPECT_TRUE(told);
  // This test has no fixture, so it restores the run status and the responder itself.
  State_StimBase.runStatus = RunStatus::Run;
  Reset_Responder();
}

}  // namespace
