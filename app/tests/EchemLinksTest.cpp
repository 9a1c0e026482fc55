// The program hands the Protocol Editor the electrochemical methods' own
// check: a method event edited in its pane is corrected as the method
// corrects it at its start.
#include "amplifier/Amplifier.h"
#include "app/LowerHooks.h"
#include "base/Buffer.h"
#include "app/ProtEditLinks.h"
#include "app/tests/AppFixture.h"
#include "dialog/ModDialogTools.h"
#include "display/OsciDialog.h"
#include "echem/EISCalib.h"
#include "echem/EISMethod.h"
#include "measure/LockInSettings.h"
#include "protedit/ProtDialog.h"
#include "protocol/ProtPayload.h"
#include "protocol/ProtRun.h"
#include "tree/TreeTools.h"

namespace {

class EchemLinks : public AppFixture {
 protected:
  void TearDown() override {
    InstallHooks_ProtDialog({});
    InstallNeighbourHooks_TreeTools({});
    InstallNeighbourHooks_OsciDialog({});
    AppFixture::TearDown();
  }
};

TEST_F(EchemLinks, TheProtocolEditorChecksAMethodEventWithTheMethod) {
  Install_ProtEditLinks();
  ProtocolEventRecord e{};
  e.kind = static_cast<uint8_t>(ProtocolEventKind::CV);
  CvPayload& cv = As_ProtPayload<CvPayload>(e);
  cv.CvRate = -0.2;
  cv.CvRev1 = 0.5;
  cv.CvRev2 = -0.1;
  cv.CvCycles = 0;
  ActiveSelectionMode_ModDialogTools = kSelectionNone;
  EXPECT_TRUE(CheckMethod_ProtDialog(e, 381));
  EXPECT_EQ(cv.CvRate, 0.2);
  EXPECT_EQ(cv.CvCycles, 1);
  // The impedance pane's "Total Length" is the method's count and time.
  ProtocolEventRecord eis{};
  eis.kind = static_cast<uint8_t>(ProtocolEventKind::EIS);
  EisPayload& plan = As_ProtPayload<EisPayload>(eis);
  plan.EisStartFreq = 100.0;
  plan.EisEndFreq = 10.0;
  plan.EisFreqPerDecade = 1;
  plan.EisCycles = 3;
  plan.EisSkip = 1;
  const std::string length = ImpedanceLength_ProtDialog(plan);
  EXPECT_EQ(length, TotLength_EISMethod(&plan, false, 0.0));
  EXPECT_EQ(length.rfind("2 -> ", 0), 0u) << length;
}

// The potentiostat's say in the data file's trees and the oscilloscope's
// title: the modules below the amplifier ask it through what the program
// installs at its start.
TEST_F(EchemLinks, TheProgramLetsTheAmplifierAnswerForTheStateTreeAndTheTitle) {
  InstallNeighbourHooks_TreeTools({});
  InstallNeighbourHooks_OsciDialog({});
  Install_LowerHooks();
  EXPECT_EQ(NeighbourHooks_TreeToolsNow().useStateTree, &UseStateTree_Amplifier);
  EXPECT_EQ(NeighbourHooks_OsciDialogNow().addToOsciTitle, &AddToOsciTitle_Amplifier);
}

// The interpreter tells the impedance calibration each REPEAT block's end,
// where a calibration run stores its file.
TEST_F(EchemLinks, TheInterpreterTellsTheCalibrationEachRepeatEnd) {
  const Hooks_ProtRun saved = Hooks_ProtRun_Installed();
  InstallHooks_ProtRun({});
  Install_LowerHooks();
  EXPECT_EQ(Hooks_ProtRun_Installed().repeatEnded, &EndRepeat_EISCalib);
  InstallHooks_ProtRun(saved);
}

// Every stop of a run reaches the impedance calibration: a run cut short
// gives the lock-in window's phase range back as it found it.
TEST_F(EchemLinks, AStopGivesTheLockInsPhaseRangeBackFromACalibrationCutShort) {
  const Hooks_ProtRun saved = Hooks_ProtRun_Installed();
  const bool savedRange = Settings_LockInCalc.phaseRange180;
  Install_LowerHooks();
  InitModule_EISCalib();
  Settings_LockInCalc.phaseRange180 = false;
  RepeatPayload outer{};
  ASSERT_TRUE(FirstRange_EISCalib(outer, 1));
  Settings_LockInCalc.phaseRange180 = true;  // as each pass measures
  Hooks_ProtRun_Installed().thalesStop();
  EXPECT_FALSE(Settings_LockInCalc.phaseRange180);
  BufferHandle records = Lookup_Buffer(StrRef::FromC("EIS_Calibrate"));
  Delete_Buffer(records);
  Settings_LockInCalc.phaseRange180 = savedRange;
  InstallHooks_ProtRun(saved);
}

}  // namespace
