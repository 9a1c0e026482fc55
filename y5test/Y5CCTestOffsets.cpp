// The current-clamp stimulus offsets of the calibration: on boards with the
// true current clamp, the CC offset DAC of each CC gain that brings the
// current monitor to the reference level with the stimulus at 0 V.
#include <algorithm>
#include <cmath>

#include "amptest/TestIO.h"
#include "interface/VexaBoards.h"
#include "numerics/LinSearch.h"
#include "y5/Y5Measure.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Scale.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"
#include "y5test/Y5CCTest.h"

namespace {

constexpr const char* kGainLabels[4] = {" CC1pA", " CC10pA", " CC100pA", " CC1000pA"};

uint16_t Dac(double x) { return static_cast<uint16_t>(std::clamp(std::trunc(x), 0.0, 4095.0)); }

// The offset DAC of the present CC gain that brings the monitor to target;
// the value it ends at when the search runs out of passes.
uint16_t SearchOffsetDac(double target) {
  LinSearchRecord search;
  Init_LinSearch(0, 4095.000000000001, 256, 16, 256, search);
  double x = 2047;
  int32_t passes = 0;
  while (passes < 26 && !search.done) {
    CCOffsetDac_Y5Set(Dac(x));
    Wait_VexaBoards(0.1);
    double mean = 0, rms = 0;
    MeanAndRms_Y5Measure(State_Y5Types.MuxAdc, 1e-4, 1000, mean, rms, true);
    WriteString_TestIO(StrRef("  "));
    WriteInt_TestIO(static_cast<int32_t>(x), 6);
    ++passes;
    Next_LinSearch(x, mean - target, search);
  }
  DataArrayInfo_Y5Measure(StrRef("Mean"));
  const uint16_t value = Dac(x);
  CCOffsetDac_Y5Set(value);
  WriteString_TestIO(StrRef(" iterations:"));
  WriteInt_TestIO(passes, 3);
  WriteInt_TestIO(value, 6);
  WriteString_TestIO(StrRef("  "));
  WriteRealFixed_TestIO((value - 2048) * 0.15, 10, 1);
  WriteString_TestIO(StrRef(" mV"));
  return value;
}

}  // namespace

void NewCCStimOffsets_Y5CCTest(double target) {
  InitHardware_Y5Set();
  SetMode_Y5Panel(2);
  SetMux_Y5Panel(14);
  for (int32_t g = 0; g < 4; ++g) {
    SetCCGain_Y5Panel(g);
    HFCompSwitches_Y5Set(0);
    WriteLn_TestIO();
    WriteString_TestIO(StrRef::FromC(kGainLabels[g]));
    WriteLn_TestIO();
    Scale_Y5Scale.CCOffsetDac[g] = SearchOffsetDac(target);
  }
  SetMode_Y5Panel(1);
}

bool CCStimOffsets_Y5CCTest() {
  if ((HardwareVersion_Y5Base & 0x0100) == 0) return false;
  NewCCStimOffsets_Y5CCTest(Scale_Y5Scale.MuxAmpOffset);
  return true;
}
