/*
 * Switches the driver into tester mode and restores it afterwards, and keeps the mux reference
 * that the correction functions subtract from later measurements. It also builds the limits file's
 * name and version text and resets every self-test module. SetStart_Y5Tester and SetEnd_Y5Tester
 * must be called as a pair with the same save record.
 */
#include "y5test/Y5Tester.h"

#include "amptest/Protocol.h"
#include "amptest/TestBase.h"
#include "amptest/TestIO.h"
#include "base/Strings.h"
#include "interface/JVT.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"
#include "y5test/NoiseSpectrum.h"
#include "y5test/Y5AutoCal.h"
#include "y5test/Y5Generator.h"
#include "y5test/Y5MakeAuto.h"
#include "y5test/Y5TestGraphics.h"
#include "y5test/Y5TestUt.h"

char RangeVersion_Y5Tester[40] = "";
TestTransfer MuxReference_Y5Tester[4];

// Each old value is saved before it is overwritten. The state writer is never put back by
// SetEnd_Y5Tester.
void SetStart_Y5Tester(TesterSave_Y5Tester& save) {
  WriteStateProc_Protocol = WriteState_Y5Set;
  save.testerMode = TesterMode_Y5Base;
  save.timedRangeSwitch = TimedRangeSwitch_Y5Base;
  TesterMode_Y5Base = true;
  TimedRangeSwitch_Y5Base = false;
  save.scaling = ScalingIsEnabled_JVT();
  EnableScaling_JVT(true);
}

void SetEnd_Y5Tester(const TesterSave_Y5Tester& save) {
  EnableScaling_JVT(save.scaling);
  TesterMode_Y5Base = save.testerMode;
  TimedRangeSwitch_Y5Base = save.timedRangeSwitch;
}

void CorrectMuxOffset_Y5Tester(double& x) { x -= MuxReference_Y5Tester[0].offset.value; }

// The gain is divided first, so the offset uses the corrected gain. E.g. M[2].gain 0.98 turns
// t.gain 1.96 into 2.0; with M[0].offset 0.001 and M[2].offset 0.003, the offset loses 0.001 +
// 2.0·0.002 = 0.005.
void CorrectGainAndOffset_Y5Tester(TestTransfer& t) {
  const TestTransfer* m = MuxReference_Y5Tester;
  t.gain.value /= m[2].gain.value;
  t.offset.value -= m[0].offset.value + t.gain.value * (m[2].offset.value - m[0].offset.value);
}

void CorrectAC_Y5Tester(TestTransfer& t) {
  t.gain.value /= MuxReference_Y5Tester[2].gain.value;
  t.offset.value -= MuxReference_Y5Tester[0].offset.value;
}

void MakeRangesName_Y5Tester(StrRef prefix, StrVar name) {
  Assign_Strings(name, prefix);
  Concat_Strings(name, SoftwareVersion_Ymp5Base);
  Replace_Strings(name, name, '.', 'x');
  Concat_Strings(name, ".YMP");
}

int32_t LastF1Filter_Y5Tester() { return HasRefGainTrim_Y5Panel() ? 2 : 3; }

// Both bounds are inclusive: a gain of exactly 0.7 or 1.4 passes.
bool MuxGainOk_Y5Tester(const TestTransfer (&records)[4]) {
  const double gain = records[2].gain.value;
  if (gain >= 0.7 && gain <= 1.4) return true;
  WriteLn_TestIO();
  WriteString_TestIO("StimDac to Mux: Gain should be 1.0; is ");
  WriteRealFixed_TestIO(gain, 10, 2);
  return false;
}

// Runs on every exit from a section's scope, including early returns.
SectionEnd_Y5Tester::~SectionEnd_Y5Tester() { InitHardware_Y5Set(); }

// Builds RangeVersion_Y5Tester first, e.g. "Version " followed by the driver's version text.
void InitAllModules_Y5Tester() {
  Assign_Strings(RangeVersion_Y5Tester, "Version ");
  Concat_Strings(RangeVersion_Y5Tester, SoftwareVersion_Ymp5Base);
  InitModule_SpectrumReal();
  InitModule_Y5Generator();
  InitModule_Y5TestGraphics();
  InitModule_TestBase();
  InitModule_Y5TestUt();
  InitModule_Protocol();
  InitModule_Y5AutoCal();
  InitModule_Y5MakeAuto();
}
