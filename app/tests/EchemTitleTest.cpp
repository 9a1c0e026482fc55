// The amplifier window brought to the front renews the Oscilloscope's title
// and lets the amplifier (the potentiostat) add its own words to it. This
// system's amplifiers add none, so a stand-in in the Oscilloscope's hook
// shows where they go.
#include "display/tests/DisplayFixture.h"

#include "amplwin/AmplEvents.h"
#include "app/AmplWinLinks.h"
#include "base/Strings.h"
#include "display/OsciDialog.h"

#include <cstring>

namespace {

class EchemTitle : public DisplayFixture {
 protected:
  void TearDown() override {
    State_StimBase.protocolRunning = false;
    InstallHooks_AmplEvents({});
    InstallNeighbourHooks_OsciDialog({});
    DisplayFixture::TearDown();
  }
};

TEST_F(EchemTitle, TheAmplifierWindowInFrontLetsTheAmplifierAddToTheOscilloscopesTitle) {
  Install_AmplWinLinks();
  NeighbourHooks_OsciDialog osci = NeighbourHooks_OsciDialogNow();
  osci.addToOsciTitle = [](StrVar title) { Concat_Strings(title, " [Pot 2]"); };
  InstallNeighbourHooks_OsciDialog(osci);
  OpenOscilloscope();
  std::strcpy(h().displayName, "E-7");
  // A running protocol keeps the activation from resetting the stimulus.
  State_StimBase.protocolRunning = true;
  Activate_AmplEvents();
  EXPECT_STREQ(Dialog_OsciDialog.Items[0]->Text, "E-7 [Pot 2]");
}

}  // namespace
