// The current-clamp test of each hardware generation: the true current clamp
// (feed-through, step response, gains), the fast current clamp (feed-through,
// step response, V-monitor and stimulus gains from switch time courses) and
// the first CC amplifier of older boards; and the section that picks the one
// the board carries.
#include <cmath>
#include <cstdint>

#include "amptest/Protocol.h"
#include "amptest/TestBase.h"
#include "amptest/TestIO.h"
#include "interface/JVTBase.h"
#include "interface/VexaBoards.h"
#include "interface/Y5AD.h"
#include "y5/Y5Measure.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"
#include "y5test/Y5CCTest.h"
#include "y5test/Y5Generator.h"
#include "y5test/Y5TestGraphics.h"
#include "y5test/Y5Tester.h"

namespace {

// This one buffer is filled by every time course. PlotCourse and the tests read its samples by
// index, so each reading must come before the next TimeCourse.
constexpr int32_t kCourse = 32;
int16_t course[kCourse];

int32_t StimDac() { return State_Y5Types.StimDac; }
int32_t TestDac() { return State_Y5Types.TestDac; }
int32_t MuxAdc() { return State_Y5Types.MuxAdc; }

void Title(const char* text) { PutString_Protocol(StrRef::FromC(text)); }

// Changes one bit and sends the register at once. Set1Switch_Y5Set alone only stages the bit until
// SendSwitchValue_Y5Set.
void SetSwitch(int32_t reg, int32_t bit, bool on) {
  Set1Switch_Y5Set(reg, bit, on);
  SendSwitchValue_Y5Set(reg);
}

void SetRegister(int32_t reg, uint16_t value) {
  Set4Switches_Y5Set(reg, value);
  SendSwitchValue_Y5Set(reg);
}

// Falls back to 3200 when the mux ADC channel lies outside the table or its entry is 0, so the
// divisions by this value never use 0.
double UnitsPerVolt() {
  const int32_t adc = MuxAdc();
  return adc >= 0 && adc < kAdcChannels_JVTBase && AdcUnitsPerVolt_JVTBase[adc] != 0 ? AdcUnitsPerVolt_JVTBase[adc]
                                                                                      : 3200.0;
}

// 32 samples of the mux ADC while register 32 takes `value` at `at`.
void TimeCourse(uint16_t value, int32_t at, double interval) {
  SwitchTimeCourse_Y5Generator(32, at, static_cast<int16_t>(value), MuxAdc(), interval, kCourse, course);
}

// Plots the course over a span of plus and minus 5 V, and only when data plotting is on.
void PlotCourse() {
  const double u = UnitsPerVolt();
  if (DataPlotting_TestBase) PlotData_Y5TestGraphics(5 * u, -5 * u, kCourse, course, true);
}

// TRUE when the user aborted at the time course just taken.
bool PauseAborted_10() {
  if (WriteState_TestBase) WriteStateProc_Protocol();
  // Without pausing nothing is plotted and the test goes on.
  if (!Pausing_TestBase) return false;
  PlotCourse();
  return Abort_Y5TestGraphics(true);
}

bool Pause(int32_t dac, double amplitude, double interval, double displayGain) {
  return TestSignal_Y5Tester(dac, MuxAdc(), amplitude, interval, displayGain);
}

// The step value as a value, then a new line and the second as a gain.
void WriteStep(const Y5MainResults& m) {
  WriteRealValue_Protocol(m.ccStepResponse[0]);
  WriteLn_Protocol();
  WriteGain_Protocol(m.ccStepResponse[1]);
}

// Boards with gain switching (bit 0x0080) are measured with a sine through mux 14, with the offset
// DAC at 2047. The others have only scales 0 and 1, measured with a step through mux 9, and any
// higher index returns FALSE.
bool GetCCTransferGain_12(Y5MainResults& m, int32_t index) {
  const bool switched = (HardwareVersion_Y5Base & 0x0080) != 0;
  if (switched) {
    SetMux_Y5Panel(14);
    SetCCGain_Y5Panel(index);
    CCOffsetDac_Y5Set(2047);
    HFCompSwitches_Y5Set(0);
  } else {
    if (index > 1) return false;
    SetMux_Y5Panel(9);
    ResetCCMode_Y5CCTest();
    CCScale_Y5Set(static_cast<uint16_t>(index));
  }
  return GetTransfer_Y5CCTest(StimDac(), MuxAdc(), m.ccGains[index], 1.0, !switched, false, true);
}

}  // namespace

void ResetCCMode_Y5CCTest() {
  CCMode_Y5Set(false);
  LowGainCClamp_Y5Set(false);
  ProbeSpeed_Y5Set(false);
}

// Measures each gain whose capability bit is set, in the order 0, 1, then 2 and 3, and stops at
// the first FALSE.
bool GetCCTransfer_Y5CCTest(Y5MainResults& m) {
  Title("CCGains");
  SetMode_Y5Panel(2);
  const uint16_t v = HardwareVersion_Y5Base;
  if ((v & 0x0010) != 0 && !GetCCTransferGain_12(m, 0)) return false;
  if ((v & 0x0020) != 0 && !GetCCTransferGain_12(m, 1)) return false;
  if ((v & 0x0080) != 0) {
    for (int32_t g = 2; g <= 3; ++g) {
      if (!GetCCTransferGain_12(m, g)) return false;
    }
  }
  return true;
}

// Runs the feed-through from the stimulus DAC, then the step response from a 0.1 V test step
// sampled every 5e-6 s, giving tau and half the fitted base. The CC gains follow with the test
// path back at 0.
bool TrueCCOption_Y5CCTest(Y5MainResults& m) {
  InitHardware_Y5Set();
  Title("CC FeedThru");
  SetMux_Y5Panel(10);
  // Both bits of register 24 are staged and then sent together.
  Set1Switch_Y5Set(24, 1, false);
  Set1Switch_Y5Set(24, 3, true);
  SendSwitchValue_Y5Set(24);
  SetSwitch(32, 3, true);
  GetAndWrite_Y5Tester(StimDac(), MuxAdc(), m.ccFeedThru, false, true);
  if (!Pause(StimDac(), 5.0, 5e-6, 1.0)) return false;
  ResetCCMode_Y5CCTest();
  Title("CCStepResponse ");
  SetMux_Y5Panel(15);
  SetTestDacPath_Y5Panel(1);
  double tau = 0, amplitude = 0, base = 0;
  TimeConstant_Y5Measure(TestDac(), MuxAdc(), 0.1, 5e-6, 1, tau, amplitude, base, true, true);
  m.ccStepResponse[0].value = tau;
  m.ccStepResponse[1].value = base * 0.5;
  WriteStep(m);
  if (!Pause(TestDac(), 0.1, 5e-4, 20.0)) return false;
  SetTestDacPath_Y5Panel(0);
  return GetCCTransfer_Y5CCTest(m);
}

bool FastCCOption_Y5CCTest(Y5MainResults& m) {
  InitHardware_Y5Set();
  Title("CC FeedThru");
  SetTestDacPath_Y5Panel(1);
  SetMux_Y5Panel(9);
  CCFastSpeed_Y5Set(true);
  GetAndWrite_Y5Tester(TestDac(), MuxAdc(), m.ccFeedThru, true, true);
  if (!Pause(TestDac(), 5.0, 5e-6, 1.0)) return false;
  SetDacReal_Y5AD(TestDac(), 0.0, true);
  Title("CCStepResponse ");
  CCFastSpeed_Y5Set(false);
  SetSwitch(32, 3, true);
  SetMux_Y5Panel(9);
  Wait_VexaBoards(0.1);
  double tau = 0, amplitude = 0, base = 0;
  TimeConstant_Y5Measure(TestDac(), MuxAdc(), 0.1, 2e-3, 1, tau, amplitude, base, true, true);
  m.ccStepResponse[0].value = tau;
  // Stored negated, so the V-monitor ratio below becomes the plain ratio of the two bases: bases
  // -0.4 and -0.2 give a step of 0.2 and a V-monitor of 0.5.
  m.ccStepResponse[1].value = -(base * 0.5);
  WriteStep(m);
  if (!Pause(TestDac(), 0.1, 5e-4, 20.0)) return false;
  Title("CCVmon");
  SetMux_Y5Panel(10);
  SetRegister(33, 11);
  TimeConstant_Y5Measure(TestDac(), MuxAdc(), 0.1, 2e-3, 1, tau, amplitude, base, true, true);
  m.ccVmon.value = m.ccStepResponse[1].value != 0 ? -(base * 0.5 / m.ccStepResponse[1].value) : 0;
  WriteGain_Protocol(m.ccVmon);
  if (!Pause(TestDac(), 0.1, 5e-4, 20.0)) return false;
  Title("CCStimGain");
  SetMux_Y5Panel(9);
  SetSwitch(32, 3, false);
  Wait_VexaBoards(0.1);
  // Zeroed first, so scale 0 keeps its absolute gain and the later scales are stored as their
  // difference from it.
  m.ccStim[0].value = 0;
  struct Step {
    double amplitude;
    uint16_t value;
  };
  constexpr Step steps[3] = {{1.0, 0x30}, {1.0, 0x10}, {0.4, 0x00}};
  const double u = UnitsPerVolt();
  for (int32_t i = 0; i < 3; ++i) {
    SetRegister(33, 3);
    Wait_VexaBoards(0.1);
    if (i > 0) {
      WriteLn_Protocol();
      WriteString_Protocol("      ");
    }
    SetDacReal_Y5AD(StimDac(), steps[i].amplitude, false);
    TimeCourse(steps[i].value, 10, 2e-3);
    ResetCCMode_Y5CCTest();
    // Sample 20 lies 10 samples after register 32 switches at sample 10. For example, 3200 units
    // at 3200 units per volt and 1 V give 1.0.
    const double gain = course[20] / (u * steps[i].amplitude);
    m.ccStim[i].value = gain - m.ccStim[0].value;
    WriteGain_Protocol(m.ccStim[i]);
    if (PauseAborted_10()) return false;
  }
  return true;
}

bool OldCCAmplifier_Y5CCTest(Y5MainResults& m) {
  Title("CC FeedThru");
  SetTestDacPath_Y5Panel(1);
  GetAndWrite_Y5Tester(TestDac(), MuxAdc(), m.ccFeedThru, true, true);
  if (!Pause(TestDac(), 5.0, 5e-6, 0.1)) return false;
  Title("CCStepResponse ");
  SetTestDacPath_Y5Panel(1);
  SetMux_Y5Panel(9);
  // Sample 5 is the baseline before the switch at sample 11; sample 12 gives the early reading and
  // sample 16 the later one.
  int32_t a = 12, b = 16;
  const double u = UnitsPerVolt();
  SetDacReal_Y5AD(TestDac(), 1.0, true);
  CCScale_Y5Set(0);
  TimeCourse(4, 11, 1e-4);
  ResetCCMode_Y5CCTest();
  m.ccStepResponse[0].value = (course[a] - course[5]) / u;
  m.ccStepResponse[1].value = (course[b] - course[5]) / u;
  WriteLn_Protocol();
  WriteRealValue_Protocol(m.ccStepResponse[0]);
  WriteLn_Protocol();
  WriteRealValue_Protocol(m.ccStepResponse[1]);
  // While pausing, the same course is taken and plotted again until the user continues or aborts.
  // The stored values come from the first course.
  if (Pausing_TestBase) {
    Activate_Y5TestGraphics(true, false, true, false, false);
    do {
      CCScale_Y5Set(0);
      TimeCourse(4, 11, 1e-4);
      ResetCCMode_Y5CCTest();
      PlotCourse();
      WaitForInput_Y5TestGraphics();
      if (DoAbort_Y5TestGraphics()) return false;
    } while (!DoContinue_Y5TestGraphics());
    Activate_Y5TestGraphics(false, false, false, false, false);
  }
  // A step of more than 2 V at sample 12 moves every later reading to sample 12 and makes both
  // step values equal.
  if (std::abs(m.ccStepResponse[0].value) > 2) {
    WriteLine_Protocol("### Short CC time constants? ###");
    b = a;
    m.ccStepResponse[1].value = m.ccStepResponse[0].value;
  }
  const double step = m.ccStepResponse[1].value;
  // Gains are taken relative to the step only when it exceeds 0.1; otherwise they are left
  // unscaled.
  const auto relative = [step](double gain) { return std::abs(step) > 0.1 ? gain / step : gain; };
  Title("CCVmon");
  SetDacReal_Y5AD(TestDac(), 1.0, true);
  SetMux_Y5Panel(10);
  SetRegister(33, 10);
  TimeCourse(0x84, 11, 1e-4);
  SetRegister(33, 2);
  m.ccVmon.value = relative((course[b] - course[5]) / u);
  WriteGain_Protocol(m.ccVmon);
  if (PauseAborted_10()) return false;
  Title("CCStim");
  SetMux_Y5Panel(9);
  SetDacReal_Y5AD(TestDac(), 0.0, true);
  struct Step {
    uint16_t scale;
    double amplitude;
    uint16_t value;
  };
  constexpr Step steps[3] = {{0, 1.0, 4}, {1, 10.0, 12}, {3, 2.0, 28}};
  for (int32_t i = 0; i < 3; ++i) {
    if (i > 0) {
      WriteLn_Protocol();
      WriteString_Protocol("      ");
    }
    CCScale_Y5Set(steps[i].scale);
    SetDacReal_Y5AD(StimDac(), steps[i].amplitude, false);
    TimeCourse(steps[i].value, 11, 1e-4);
    ResetCCMode_Y5CCTest();
    // Each scale's reading is per volt of its own amplitude, for example 10 V on scale 1.
    m.ccStim[i].value = relative((course[b] - course[5]) / (u * steps[i].amplitude));
    WriteGain_Protocol(m.ccStim[i]);
    if (PauseAborted_10()) return false;
  }
  return true;
}

// The true current clamp (bit 0x0100) takes precedence over the fast one (bit 0x0008) when both
// bits are set. end is destroyed on each of the three returns.
bool CCTest_Y5Tester(Y5MainResults& m) {
  SectionEnd_Y5Tester end;
  const uint16_t v = HardwareVersion_Y5Base;
  if ((v & 0x0100) != 0) return TrueCCOption_Y5CCTest(m);
  if ((v & 0x0008) != 0) return FastCCOption_Y5CCTest(m);
  InitHardware_Y5Set();
  SetTestDacPath_Y5Panel(3);
  SetMux_Y5Panel(10);
  StimScaleDacs_Y5Set(255, 128);
  SetStimScale_Y5Panel(0.0);
  SetStimFilter_Y5Panel(true);
  SetDac_Y5AD(StimDac(), 0, false);
  return OldCCAmplifier_Y5CCTest(m);
}
