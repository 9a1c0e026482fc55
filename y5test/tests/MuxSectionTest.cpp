// The mux section on the emulated interface without a board model behind
// it: no signal reaches the mux input, so the check fails with its one line,
// leaves the pausing flag as it was and the mux on channel 5.
#include <gtest/gtest.h>

#include <string>

#include "amptest/TestBase.h"
#include "base/TermIO.h"
#include "interface/ADMeasure.h"
#include "y5/tests/Y5Fixture.h"
#include "y5test/Y5TestGraphics.h"
#include "y5test/Y5Tester.h"

namespace {

std::string notebook;

class MuxSection : public y5test::Y5Test {
 protected:
  void SetUp() override {
    Y5Test::SetUp();
    notebook.clear();
    NotebookHooks_TermIO hooks{};
    hooks.write = [](StrRef text) { notebook += text.view(); };
    InstallNotebookHooks_TermIO(hooks);
    InitModule_TermIO();
    TestWriteMode_ADMeasure = 1;
    InitModule_TestBase();
    InitModule_Y5TestGraphics();
  }
  void TearDown() override {
    InstallNotebookHooks_TermIO({});
    TestWriteMode_ADMeasure = 0;
    Y5Test::TearDown();
  }
};

TEST_F(MuxSection, WithoutASignalAtTheMuxTheCheckFailsAndSaysSo) {
  OpenPort();
  MuxReference_Y5Tester[2].gain.value = 1.0;
  Pausing_TestBase = true;
  EXPECT_FALSE(CheckMux_Y5Tester());
  EXPECT_TRUE(Pausing_TestBase);
  EXPECT_EQ(State_Y5Types.Mux, 5);
  EXPECT_LT(MuxReference_Y5Tester[2].gain.value, 0.7);
  EXPECT_NE(notebook.find("StimDac to Mux: Gain should be 1.0; is       0.00"), std::string::npos) << notebook;
}

}  // namespace
