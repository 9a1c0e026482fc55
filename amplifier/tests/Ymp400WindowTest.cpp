// The amplifier window's procedures against the emulated YMP400, on the
// virtual clock: a recording mode chosen in the window reaches the unit, so
// its supervision has nothing to ask; without an interface the holding
// steps move the unit's holding, not the interface's output.
#include "amplifier/tests/Ymp400Fixture.h"

#include "amplifier/AmplParams.h"
#include "amplifier/AmplProcs.h"
#include "dialog/ModDialogTools.h"

#include <cmath>

namespace ymp400windowtest {
namespace {

using namespace ymp400test;

class Ymp400Window : public Ymp400AmplTest {
 protected:
  void SetUp() override {
    Ymp400AmplTest::SetUp();
    Window_AmplProcs = AmplWindow_AmplProcs{};
    Window_AmplProcs.built = true;
    State_Amplifier = AmplifierRun{};
    ShowTestWindow();
  }
  void TearDown() override {
    RemoveTestWindow();
    ShowAlerts_Ymp400Ampl = true;
    Window_AmplProcs = AmplWindow_AmplProcs{};
    State_Amplifier = AmplifierRun{};
    Ymp400AmplTest::TearDown();
  }
  static Ymp400Emu Unit() {
    Ymp400Emu copy;
    Edit_Ymp400Emulator([&](Ymp400Emu& unit) { copy = unit; });
    return copy;
  }
  static bool Near(double a, double b) { return std::fabs(a - b) <= 1e-9; }
};

TEST_F(Ymp400Window, AModeChosenWithAnInterfaceReachesTheUnitAndNothingIsAsked) {
  Start(InterfaceType::Jvt21);
  Settings_Setup.ADBoard = static_cast<uint8_t>(InterfaceType::Jvt21);
  Settings_Setup.ActiveAmpl = static_cast<uint8_t>(AmplifierModel::Ymp4Remote);
  Settings_Setup.AmplVersion = 'C';
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp400);
  State_StimBase.noInterface = false;
  SetMode_Amplifier(RecordingMode::WholeCell);
  // The emulated interface has no wire from the stimulus output to the
  // unit: the start only notes it.
  ShowAlerts_Ymp400Ampl = false;
  ASSERT_TRUE(StartRemote());
  ASSERT_TRUE(IsActive_Ymp400Ampl());
  ASSERT_TRUE(Steps([] { return Unit().mode == "vc" && CompareMode_Ymp400Ampl(); }));
  ShowAlerts_Ymp400Ampl = true;
  Reset_Responder();

  // The window's mode list: the program's mode, then the window's part.
  SetMode_Amplifier(RecordingMode::CClamp);
  ActivateYmp4Mode_AmplProcs();
  ASSERT_TRUE(Steps([] { return Unit().mode == "cc"; }));
  // Well past the supervision's silent wait.
  Steps([] { return false; }, 200);
  EXPECT_EQ(Asked("Waiting for YMP400 to switch mode..."), 0);
  EXPECT_EQ(State_Amplifier.recordingMode, RecordingMode::CClamp);

  SetMode_Amplifier(RecordingMode::OnCell);
  ActivateYmp4Mode_AmplProcs();
  ASSERT_TRUE(Steps([] { return Unit().mode == "vc"; }));
  Steps([] { return false; }, 200);
  EXPECT_EQ(Asked("Waiting for YMP400 to switch mode..."), 0);
  EXPECT_EQ(State_Amplifier.recordingMode, RecordingMode::OnCell);
}

TEST_F(Ymp400Window, WithoutAnInterfaceTheHoldingStepsMoveTheUnitsHolding) {
  ASSERT_TRUE(StartRemote());
  ASSERT_TRUE(Steps([] { return !Received().empty() && Received().back() == "set_vp 0.0"; }));
  Window_AmplProcs.vHold = 0.5;
  SetMode_Amplifier(RecordingMode::WholeCell);

  StepVHold_AmplProcs(0.01);
  StepVHold_AmplProcs(0.01);
  StepVHold_AmplProcs(-0.001);
  ASSERT_TRUE(Steps([] { return Near(Unit().vHold, 0.019) && Near(Window_Ymp400Ampl.vHold, 0.019); }))
      << Unit().vHold;
  // The interface's holding output is not the unit's: it is left alone.
  EXPECT_DOUBLE_EQ(Window_AmplProcs.vHold, 0.5);
  EXPECT_DOUBLE_EQ(State_Amplifier.lastVHold, 0.0);

  // At the item's limit a step keeps the limit.
  Window_AmplProcs.vHoldMax = 0.02;
  StepVHold_AmplProcs(0.01);
  ASSERT_TRUE(Steps([] { return Near(Unit().vHold, 0.02); })) << Unit().vHold;

  // "V-membrane" last holding, as the window's button applies it.
  SetHolding_AmplProcs(-0.06);
  ASSERT_TRUE(Steps([] { return Near(Unit().vHold, -0.06); })) << Unit().vHold;

  // In current clamp the step moves the unit's holding current (nA).
  SetMode_Amplifier(RecordingMode::CClamp);
  Window_AmplProcs.iHoldMin = -1;
  Window_AmplProcs.iHoldMax = 1;
  StepVHold_AmplProcs(0.01);
  ASSERT_TRUE(Steps([] { return Near(Unit().iHold, 1e-11) && Near(Window_Ymp400Ampl.iHold, 0.01); }))
      << Unit().iHold;
  EXPECT_NEAR(Unit().vHold, -0.06, 1e-9);
}

// The holding set outside the window (a protocol's or remote control's
// holding, the On-Cell cell potential, the I/O Control window) reaches a
// unit run without an interface, as the interface's output would have.
TEST_F(Ymp400Window, WithoutAnInterfaceEveryHoldingReachesTheUnit) {
  ASSERT_TRUE(StartRemote());
  ASSERT_TRUE(Steps([] { return !Received().empty() && Received().back() == "set_vp 0.0"; }));
  struct Case {
    RecordingMode mode;
    double holding;  // V, nA in current clamp
    double cellPotential;
    double vHold, iHold;  // the unit's, V and A
  } cases[] = {
      {RecordingMode::WholeCell, -0.07, 0.0, -0.07, 0.0},
      {RecordingMode::OnCell, 0.03, 0.01, 0.02, 0.0},
      {RecordingMode::CClamp, 0.5, 0.0, 0.02, 5e-10},
  };
  for (const Case& c : cases) {
    SetMode_Amplifier(c.mode);
    Settings_Setup.CellPotential.value = c.cellPotential;
    State_Amplifier.lastVHold = c.holding;
    SetVHold_Amplifier();
    EXPECT_TRUE(Steps([&] { return Near(Unit().vHold, c.vHold) && Near(Unit().iHold, c.iHold); }))
        << int(c.mode) << ": " << Unit().vHold << " V, " << Unit().iHold << " A";
  }
  // Remote control's current-clamp holding goes the same way.
  SetOCPValue_Amplifier(-0.25);
  EXPECT_TRUE(Steps([] { return Near(Unit().iHold, -2.5e-10); })) << Unit().iHold;
  Settings_Setup.CellPotential.value = 0.0;
}

}  // namespace
}  // namespace ymp400windowtest
