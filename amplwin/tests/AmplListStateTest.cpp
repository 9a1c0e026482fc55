// The amplifier window's state listing: "List State" lists the register dump
// and then the state line, and Copy with the window in front copies the
// listing that the program installs; without it Copy copies nothing.
#include "amplwin/tests/AmplWindowFixture.h"

#include "amplifier/YmpInit.h"
#include "amplwin/AmplEvents.h"
#include "dialog/ModDialogLoop.h"
#include "editor/EditMenus.h"
#include "platform/Clipboard.h"
#include "shell/ModMenus.h"

#include <gtest/gtest.h>

#include <string>

namespace ampllist {
namespace {

using namespace ampl;

// Every hook appends its own name here, and the tests compare the whole string, which checks both
// the order of the calls and their count; SetUp clears it.
std::string calls;

class AmplListState : public AmplWindowTest {
 protected:
  void SetUp() override {
    AmplWindowTest::SetUp();
    calls.clear();
    // The Edit menu is created only if none exists yet, so Copy always has a menu to run.
    if (EditMenu_ModMenus == 0) CreateAndAppend_EditMenus();
    ASSERT_NO_FATAL_FAILURE(Open());
    Install_AmplEvents();
  }
  void TearDown() override {
    // Empty hooks are installed so that no later test runs this file's lambdas.
    InstallHooks_AmplEvents({});
    InstallListHooks_YmpInit({});
    AmplWindowTest::TearDown();
  }
  // The window is deactivated and then forced active, so it is in front each time; callers wrap
  // this in ASSERT_NO_FATAL_FAILURE because the ASSERT here returns only from this helper.
  static void Activate() {
    DeactivateWindow_19(Dialog_Ymp5Base.Terminal, &Dialog_Ymp5Base);
    ASSERT_TRUE(ForceActive_ModDialogLoop(&Dialog_Ymp5Base));
  }
  // Runs entry 4 of the Edit menu as the Copy command.
  static void Copy() { ExecuteMenuProc_ModMenus(EditMenu_ModMenus, 4); }
};

TEST_F(AmplListState, TheButtonListsTheRegistersAndThenTheState) {
  ListHooks_YmpInit list;
  list.registers = [] { calls += "registers "; };
  list.state = [] { calls += "state "; };
  InstallListHooks_YmpInit(list);
  ASSERT_TRUE(Defined(kListState));
  EXPECT_TRUE(Item(kListState).Executable);
  Execute_ModDialog(&Dialog_Ymp5Base, kListState);
  EXPECT_EQ(calls, "registers state ");
  InstallListHooks_YmpInit({});
  Execute_ModDialog(&Dialog_Ymp5Base, kListState);
  // With empty hooks installed, a second press leaves calls unchanged.
  EXPECT_EQ(calls, "registers state ") << "nothing installed, nothing listed";
}

TEST_F(AmplListState, CopyInFrontCopiesTheInstalledListingAndNothingWithoutIt) {
  Hooks_AmplEvents h;
  h.copyState = [] { calls += "copy "; };
  InstallHooks_AmplEvents(h);
  ASSERT_NO_FATAL_FAILURE(Activate());
  Copy();
  EXPECT_EQ(calls, "copy ");

  InstallHooks_AmplEvents({});
  ASSERT_NO_FATAL_FAILURE(Activate());
  // Clearing the scrap first means any flavour found afterwards could only have come from this
  // Copy.
  ClearScrap_Clipboard();
  Copy();
  EXPECT_EQ(calls, "copy ");
  std::string bytes;
  EXPECT_FALSE(OwnFlavor_Clipboard(kPictType_Clipboard, bytes)) << "no picture of the window either";
  EXPECT_FALSE(OwnFlavor_Clipboard(kTextType_Clipboard, bytes));
}

}  // namespace
}  // namespace ampllist
