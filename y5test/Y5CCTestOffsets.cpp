// The current-clamp stimulus offsets of the calibration: on boards with the
// true current clamp, the CC offset DAC of each CC gain that brings the
// current monitor to the reference level with the stimulus at 0 V; on the
// others, the stimulus DAC value of each CC scale at which the first CC
// amplifier leaves the open probe input where it is.
#include <algorithm>
#include <cmath>

#include "amptest/TestIO.h"
#include "interface/JVTBase.h"
#include "interface/VexaBoards.h"
#include "interface/Y5AD.h"
#include "numerics/BinSearch.h"
#include "numerics/LinSearch.h"
#include "y5/Y5Measure.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Scale.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"
#include "y5test/Y5AutoCal.h"
#include "y5test/Y5CCTest.h"
#include "y5test/Y5Generator.h"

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

// The stimulus DAC value, within the search's span, at which the V-monitor
// stops falling below its start a moment after the first CC amplifier comes
// on with the switch word.
int16_t SearchStimDacOffset(uint16_t switchWord, int32_t start) {
  constexpr int32_t kCourse = 32;
  int16_t course[kCourse];
  BinSearchRecord search;
  Init_BinSearch(-3200, 3200, 128, 1, search);
  int32_t value = start;
  int32_t passes = 0;
  while (passes < 21 && !search.done) {
    SetDac_Y5AD(State_Y5Types.StimDac, static_cast<int16_t>(value), false);
    SwitchTimeCourse_Y5Generator(32, 11, static_cast<int16_t>(switchWord), State_Y5Types.MuxAdc, 0.02, kCourse,
                                 course);
    ResetCCMode_Y5CCTest();
    ++passes;
    Next_BinSearch(value, OldCCOffsetReading_Y5CCTest(course) < 3, search);
  }
  WriteInt_TestIO(passes, 4);
  WriteString_TestIO(StrRef(" iterations"));
  WriteLn_TestIO();
  WriteString_TestIO(StrRef(" CCStimDacOffset = "));
  WriteInt_TestIO(value, 6);
  WriteString_TestIO(StrRef("   ("));
  const double unitsPerVolt = DacUnitsPerVolt_JVTBase[std::abs(State_Y5Types.StimDac) % kDacChannels_JVTBase];
  WriteRealFixed_TestIO(unitsPerVolt != 0 ? value * 1000 / unitsPerVolt : 0, 6, 1);
  WriteString_TestIO(StrRef(" mV)"));
  WriteLn_TestIO();
  return static_cast<int16_t>(value);
}

void OldCCStimOffsets_13() {
  SetTestDacPath_Y5Panel(1);
  SetDacReal_Y5AD(State_Y5Types.TestDac, 0.0, true);
  SimpleProbeOffset_Y5AutoCal();
  SetMux_Y5Panel(10);
  struct Scale {
    const char* label;
    uint16_t pattern;
  };
  constexpr Scale kScales[2] = {{" CCx1", 1}, {" CCx10", 3}};
  int32_t value = 0;
  for (int32_t i = 0; i < 2; ++i) {
    WriteString_TestIO(StrRef::FromC(kScales[i].label));
    WriteLn_TestIO();
    CCScale_Y5Set(kScales[i].pattern);
    const auto word = static_cast<uint16_t>((SwitchValueToSend_Y5Set(32) & 0xF0) | 0x0C);
    // The x10 scale's offset is near a tenth of the x1 one's.
    value /= 10;
    value = SearchStimDacOffset(word, value);
    Scale_Y5Scale.CCStimDacOffset[i] = static_cast<int16_t>(value);
  }
}

}  // namespace

int32_t OldCCOffsetReading_Y5CCTest(const int16_t* course) {
  return std::abs(course[30] / 2) >= 15000 ? course[12] : course[30];
}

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
  if ((HardwareVersion_Y5Base & 0x0100) != 0) {
    NewCCStimOffsets_Y5CCTest(Scale_Y5Scale.MuxAmpOffset);
  } else {
    OldCCStimOffsets_13();
  }
  return true;
}
