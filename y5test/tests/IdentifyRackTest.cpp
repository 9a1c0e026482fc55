// The rack identification on a KYV3200 with two racks: its dialog names the
// rack of the active board, Next switches to the other rack, Continue ends
// it with the board of before active again; the external test runs it
// before it asks for cables when a second rack has boards.
#include "y5/tests/Y5Fixture.h"

#include <cstring>
#include <string>
#include <vector>

#include "dialog/LoopDialog.h"
#include "dialog/ModDialogTools.h"
#include "dialog/tests/ToolkitStart.h"
#include "platform/HeadlessBackend.h"
#include "y5test/Y5TestUt.h"

namespace {

// What the dialogs showed, in order, each change once: the identification's
// rack line with the active board, and the external test's title.
std::vector<std::string> seen;

void Note(const std::string& what) {
  if (seen.empty() || seen.back() != what) seen.push_back(what);
}

void SeeDialogs() {
  for (DialogPtr d = RootDialog_ModDialogTools.Next; d; d = d->Next) {
    if (std::strcmp(d->Name, "LoopDialog") == 0 && d->Items[3]->Kind != ItemKind::NotKnown)
      Note(std::string(d->Items[3]->Text) + " / board " + std::to_string(State_Y5Types.ActiveBoard));
    if (std::strcmp(d->IdName, "ExternalTest") == 0) {
      std::string title;
      GetTitle_Desktop(d->MacWindow, title);
      Note(title);
    }
  }
}

// The identification polls its clock on every pass: a look at the dialogs.
double Clock() {
  SeeDialogs();
  return 0;
}

class IdentifyRack : public y5test::Y5Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenDesk_DialogTest(1024, 768, list_));
    Hooks_ModDialog hooks{};
    hooks.hideLogo = SeeDialogs;
    ASSERT_NO_FATAL_FAILURE(StartToolkit_DialogTest(hooks));
    Y5Test::SetUp();
    InstallClock_LoopDialog(Clock);
    seen.clear();
    ASSERT_TRUE(Init(InterfaceType::Kyv3200, 2));
    FirstRackBoards_Y5Base = 2;
    SecondRackBoards_Y5Base = 2;
    Y5Boards_Y5Base = 4;
    IsYmp5N_Y5Base = true;
    AmplKind_Y5Base = 3;
  }
  void TearDown() override {
    InstallClock_LoopDialog(nullptr);
    Y5Test::TearDown();
    CloseDesk_DialogTest();
  }
  static void Keys(const char* script) {
    std::string error;
    ASSERT_TRUE(RunScript_Headless(script, error)) << error;
  }

  TextBuffer list_ = nullptr;
};

TEST_F(IdentifyRack, NextSwitchesRacksAndContinueRestoresTheActiveBoard) {
  ASSERT_TRUE(SetY5Board_Y5Panel(1));
  Keys("key return\nkey return\nkey return\nkey escape\n");
  EXPECT_FALSE(IdentifyActiveRack_Y5TestUt()) << "Continue is the dialog's abort answer";
  const std::vector<std::string> expected = {"The flashing green LED identifies the 1. Rack / board 1",
                                             "The flashing green LED identifies the 2. Rack / board 2",
                                             "The flashing green LED identifies the 1. Rack / board 0",
                                             "The flashing green LED identifies the 2. Rack / board 2"};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(State_Y5Types.ActiveBoard, 1);
  EXPECT_FALSE(IsSecondRack_Y5Base);
}

TEST_F(IdentifyRack, TheExternalTestFirstIdentifiesTheRackWhenASecondRackHasBoards) {
  struct Case {
    int32_t secondRack;
    std::vector<std::string> seen;
  };
  const Case cases[] = {
      {2, {"The flashing green LED identifies the 1. Rack / board 0", "External Test: 1. Amplifier"}},
      {0, {"External Test: 1. Amplifier"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.secondRack);
    SecondRackBoards_Y5Base = c.secondRack;
    Y5Boards_Y5Base = 2 + c.secondRack;
    seen.clear();
    Keys(c.secondRack > 0 ? "key escape\nkey return\n" : "key return\n");
    EXPECT_TRUE(TestAlert_Y5TestUt(140, 100));
    EXPECT_EQ(seen, c.seen);
  }
}

TEST_F(IdentifyRack, AClosedInterfaceShowsNothing) {
  Shutdown_Y5AD();
  EXPECT_FALSE(IdentifyActiveRack_Y5TestUt());
  EXPECT_TRUE(seen.empty());
}

}  // namespace
