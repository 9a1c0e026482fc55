// The "ExternalTest" instruction dialog on the headless desktop: Return
// presses Done and Escape Cancel, and the dialog is gone afterwards.
#include <gtest/gtest.h>

#include <string>

#include "dialog/tests/DialogFixture.h"
#include "y5/Y5Types.h"
#include "y5test/Y5TestUt.h"

namespace {

class ExternalTestDialog : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    InitModule_Y5Base();
    AmplKind_Y5Base = 3;
    State_Y5Types = Y5State{};
  }
  // Runs the dialog with the key already typed.
  bool Run(const std::string& key) {
    Key(key);
    Submit();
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
  }
}

}  // namespace
