// The mux check's verdict, on numbers and on an emulated board measured
// through its registers.
#include <gtest/gtest.h>

#include <string>

#include "base/TermIO.h"
#include "hardware/Ymp5BoardEmu.h"
#include "hardware/Ymp5ModelEmu.h"
#include "hardware/tests/Ymp5ModelProbe.h"
#include "interface/ADMeasure.h"
#include "y5test/Y5Tester.h"

namespace {

std::string MuxNotebook;

class MuxCheck : public testing::Test {
 protected:
  void SetUp() override {
    MuxNotebook.clear();
    NotebookHooks_TermIO hooks{};
    hooks.write = [](StrRef text) { MuxNotebook += text.view(); };
    InstallNotebookHooks_TermIO(hooks);
    InitModule_TermIO();
    TestWriteMode_ADMeasure = 1;
  }
  void TearDown() override {
    InstallNotebookHooks_TermIO({});
    TestWriteMode_ADMeasure = 0;
  }
};

TEST_F(MuxCheck, GainBand) {
  struct Case {
    double gain;
    bool ok;
  };
  for (const Case c : {Case{0.69, false}, Case{0.7, true}, Case{1.0, true}, Case{1.40, true}, Case{1.41, false}}) {
    TestTransfer records[4];
    records[2].gain.value = c.gain;
    EXPECT_EQ(MuxGainOk_Y5Tester(records), c.ok) << c.gain;
  }
  EXPECT_NE(MuxNotebook.find("StimDac to Mux: Gain should be 1.0; is       1.41"), std::string::npos) << MuxNotebook;
}

TEST_F(MuxCheck, EmulatedBoardPassesAtItsTrueGainAndFailsWithTheFault) {
  Ymp5BoardEmu rack;
  Ymp5ModelEmu model;
  Reset_Ymp5BoardEmu(rack, 1, true);
  Seed_Ymp5ModelEmu(model, 3);
  SetRegister_Ymp5ModelProbe(rack, 0, 46, 1);
  SetRegister_Ymp5ModelProbe(rack, 0, 45, 1);   // test DAC on, quick mux
  SetRegister_Ymp5ModelProbe(rack, 0, 41, 13);  // the test DAC's channel
  for (const Ymp5FaultEmu fault : {Ymp5FaultEmu::None, Ymp5FaultEmu::MuxGain069}) {
    model.fault = fault;
    TestTransfer records[4];
    records[2].gain.value =
        DcGain_Ymp5ModelProbe(model, MuxPath_Ymp5ModelEmu(model, rack, Ymp5SourceEmu::TestDac));
    EXPECT_NEAR(records[2].gain.value, MuxGain_Ymp5ModelEmu(model, 0, 13), 1e-3);
    EXPECT_EQ(MuxGainOk_Y5Tester(records), fault == Ymp5FaultEmu::None);
  }
}

}  // namespace
