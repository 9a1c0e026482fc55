// The "ExternalTest" instruction dialog on the headless desktop: its title
// and cable lines, Return for Done and Escape for Cancel, and the dialog
// gone afterwards. What it shows is read when its modal loop starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dialog/tests/DialogFixture.h"
#include "platform/Responder.h"
#include "y5/Y5Types.h"
#include "y5test/Y5TestUt.h"

namespace {

std::string seenTitle;
std::vector<std::string> seenLines;

// The toolkit hides the start-up logo as a modal loop begins: the dialog is
// open and filled then.
void SeeDialog() {
  for (DialogPtr d = RootDialog_ModDialogTools.Next; d; d = d->Next) {
    if (std::strcmp(d->IdName, "ExternalTest") != 0) continue;
    GetTitle_Desktop(d->MacWindow, seenTitle);
    for (int32_t i = 3; i <= d->ItemCount; ++i) seenLines.emplace_back(d->Items[i]->Text);
  }
}

class ExternalTestDialog : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    InitModule_Y5Base();
    AmplKind_Y5Base = 3;
    State_Y5Types = Y5State{};
    Hooks_ModDialog hooks = InstalledHooks_ModDialog();
    hooks.hideLogo = SeeDialog;
    InstallHooks_ModDialog(hooks);
  }
  // Runs the dialog with the key already typed.
  bool Run(const std::string& key) {
    Key(key);
    Submit();
    seenTitle.clear();
    seenLines.clear();
    return TestAlert_Y5TestUt(140, 100);
  }
};

TEST_F(ExternalTestDialog, ReturnMeansDoneAndEscapeCancel) {
  struct Case {
    const char* key;
    bool done;
  };
  for (const Case c : {Case{"return", true}, Case{"escape", false}}) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(Run(c.key), c.done);
    EXPECT_EQ(DialogById("ExternalTest"), nullptr);
    EXPECT_EQ(seenTitle, "External Test");
    const std::vector<std::string> lines = {"Connect:",
                                            "Dac-0 to Ext. Stim. Input CC",
                                            "Dac-1 to Ext. Stim. Input VC",
                                            "Adc-0 to V-Monitor",
                                            "Adc-1 to FILTER-1",
                                            "Adc-2 to FILTER-2"};
    EXPECT_EQ(seenLines, lines);
  }
}

}  // namespace

namespace {

// Only the YMP16 kinds ask for the sample-and-hold cable; Done goes on.
TEST_F(ExternalTestDialog, TheSampleAndHoldCableIsAskedForOnTheYmp16Kinds) {
  struct Case {
    uint8_t kind;
    int32_t answer;  // 0: nothing asked
    bool done;
  };
  for (const Case c : {Case{2, 0, true}, Case{3, 3, true}, Case{4, 1, false}}) {
    SCOPED_TRACE(+c.kind);
    Reset_Responder();
    AmplKind_Y5Base = c.kind;
    if (c.answer != 0) PushAnswer_Responder(ModalAnswer{c.answer, {}});
    EXPECT_EQ(TestDacSH_Alert_Y5TestUt(), c.done);
    bool shown = false;
    for (const ModalQuestion& q : Asked_Responder())
      shown = shown || std::find(q.texts.begin(), q.texts.end(), "Connect: Dac-0 to Adc-0") != q.texts.end();
    EXPECT_EQ(shown, c.answer != 0);
  }
}

}  // namespace
